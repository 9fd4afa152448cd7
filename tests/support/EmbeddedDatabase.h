// A fresh database file of the embedded engine in a temporary folder of its
// own (dialect 3, UTF8, user SYSDBA without password); dropped on destruction.
#pragma once

#include "support/RawClient.h"
#include "support/TempDir.h"

#include <optional>
#include <string>

namespace zemfa::test {

class EmbeddedDatabase {
public:
    explicit EmbeddedDatabase(const std::string& Name = "test.fdb", int PageSize = 8192,
                              Linger Keep = Linger::Minute);
    // Drops the database. A drop that fails (an attachment left open) is a
    // test failure; the folder is removed either way.
    ~EmbeddedDatabase();
    EmbeddedDatabase(const EmbeddedDatabase&) = delete;
    EmbeddedDatabase& operator=(const EmbeddedDatabase&) = delete;

    // File path: also the connection string for the embedded engine.
    const std::string& Path() const { return FPath; }
    // Folder of the database, for other files a test needs beside it.
    const TempDir& Dir() const { return FDir; }
    static Credentials Login() { return {}; }

    void Execute(const std::string& Sql) const { ExecuteSQL(FPath, Sql, Login()); }
    std::optional<std::string> QueryValue(const std::string& Sql) const {
        return zemfa::test::QueryValue(FPath, Sql, Login());
    }

private:
    TempDir FDir;
    std::string FPath;
};

} // namespace zemfa::test
