// Attaches to an embedded database from a few threads at once, so that the
// client library, the engine and its plugins run their TLS on several threads.
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zemfa::test {
namespace {

TEST(EngineThreads, AttachFromSeveralThreads) {
    EmbeddedDatabase Database;
    Database.Execute("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20) CHARACTER SET WIN1251)");
    std::vector<std::thread> Threads;
    std::vector<std::string> Errors(4);
    for (size_t I = 0; I < Errors.size(); ++I) {
        Threads.emplace_back([&Database, &Errors, I] {
            try {
                RawAttachment Attachment(Database.Path());
                Attachment.Execute("INSERT INTO T VALUES (" + std::to_string(I) + ", 'x')");
                Attachment.QueryValue("SELECT COUNT(*) FROM T");
            } catch (const std::exception& E) {
                Errors[I] = E.what();
            }
        });
    }
    for (auto& Thread : Threads)
        Thread.join();
    for (const auto& Error : Errors)
        EXPECT_EQ(Error, "");
    EXPECT_EQ(Database.QueryValue("SELECT COUNT(*) FROM T"), "4");
}

} // namespace
} // namespace zemfa::test
