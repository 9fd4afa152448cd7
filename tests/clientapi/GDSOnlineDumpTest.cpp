// The online dump of an InterBase server, through a fake InterBase client that keeps
// the parameter block of the dump's attach.
#include "client/JexConsts.h"
#include "clientapi/JexClasses.h"
#include "clientapi/JexCreateDatabase.h"

#include "client/FakeClientLib.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zemfa {
namespace {

using test::TFakeClientLib;

class GDSOnlineDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        Connection.SetClientLibrary(Fake.Path());
        Connection.SetDatabase("/db/main.gdb");
        Connection.GetParams().Add("lc_ctype=WIN1252");
    }
    // The buffer is offered at 1024 bytes and then cut to the length the library returns, so the
    // searches below run over the bytes of the last attach only and never over the zero filling
    // behind them.
    std::vector<uint8_t> LastDpb() const {
        std::vector<uint8_t> Buffer(1024);
        Buffer.resize(static_cast<size_t>(
            Fake.Function<int (*)(unsigned char*)>("fake_last_dpb")(Buffer.data())));
        return Buffer;
    }
    int OpenAttachments() const { return Fake.Function<int (*)()>("fake_open_attachments")(); }
    int AttachCalls() const { return Fake.Function<int (*)()>("fake_attach_calls")(); }
    // Looks for Part as a run of bytes at any offset, without regard to where an item of the block
    // begins. A negative expectation is therefore strict, while a short Part such as two bytes
    // could also match inside a longer text.
    static bool Contains(const std::vector<uint8_t>& Block, const std::vector<uint8_t>& Part) {
        return std::search(Block.begin(), Block.end(), Part.begin(), Part.end()) != Block.end();
    }
    // The dump must leave the parameter line from SetUp in place and still marked as changed, so
    // that a later ordinary connect would use it. The count is asserted first because Strings(0)
    // needs an entry; a fatal failure here ends this helper, not the calling test.
    void ExpectParamsKept() const {
        ASSERT_EQ(Connection.GetParams().Count(), 1);
        EXPECT_EQ(Connection.GetParams().Strings(0), "lc_ctype=WIN1252");
        EXPECT_TRUE(Connection.GetParamsChanged());
    }

    // Declared before Connection and so destroyed after it: the client library outlives the
    // connection that was given its path.
    TFakeClientLib Fake{"ibdump"};
    TGDSConnection Connection;
};

// Builds the bytes of one text item: the code, one length byte, then the text without a
// terminator. Item(48, "WIN1252") gives 48, 7 and seven letters, nine bytes in all. The single
// length byte limits Text to 255 bytes.
std::vector<uint8_t> Item(uint8_t Code, const std::string& Text) {
    std::vector<uint8_t> Result(Text.size() + 2);
    Result[0] = Code;
    Result[1] = static_cast<uint8_t>(Text.size());
    std::copy(Text.begin(), Text.end(), Result.begin() + 2);
    return Result;
}

TEST_F(GDSOnlineDumpTest, DumpsAndDetaches) {
    Connection.OnlineDump("/dump/one.gbk", false, {});
    const std::vector<uint8_t> Dpb = LastDpb();
    EXPECT_TRUE(Contains(Dpb, {33, 1}));
    EXPECT_TRUE(Contains(Dpb, {76, 0}));
    EXPECT_TRUE(Contains(Dpb, Item(36, "/dump/one.gbk")));
    // The character set stands in the connection's parameters, yet the dump's attach must not
    // carry it.
    EXPECT_FALSE(Contains(Dpb, Item(48, "WIN1252")));
    EXPECT_EQ(OpenAttachments(), 0);
    EXPECT_FALSE(Connection.GetConnected());
    EXPECT_EQ(Connection.GetDatabaseHandle(), 0u);
    ExpectParamsKept();

    // The additional files come as one flat list in which each name is followed by its number. The
    // second argument shows up as the last byte of the pair checked below, 1 here and 0 in the
    // first dump.
    Connection.OnlineDump("/dump/a.gbk", true,
                          {Variant(String("/dump/b.gbk")), Variant(int32_t(100)),
                           Variant(String("/dump/c.gbk")), Variant(int32_t(200))});
    const std::vector<uint8_t> Pairs = LastDpb();
    EXPECT_TRUE(Contains(Pairs, {76, 1}));
    EXPECT_TRUE(Contains(Pairs, Item(36, "/dump/b.gbk")));
    EXPECT_TRUE(Contains(Pairs, Item(36, "/dump/c.gbk")));
    EXPECT_EQ(OpenAttachments(), 0);
    ExpectParamsKept();
}

TEST_F(GDSOnlineDumpTest, FailedAttachLeavesNoAttachment) {
    Fake.Function<void (*)(int)>("fake_fail_attach")(1);
    EXPECT_THROW(Connection.OnlineDump("/dump/one.gbk", false, {}), EJexError);
    EXPECT_EQ(OpenAttachments(), 0);
    EXPECT_EQ(Connection.GetDatabaseHandle(), 0u);
    EXPECT_FALSE(Connection.GetConnected());
    ExpectParamsKept();
}

TEST_F(GDSOnlineDumpTest, BadAdditionalFilesRaiseBeforeAttaching) {
    // Three ways to break the pairs: a third entry that is a name without its number, a lone
    // number, and a name where a number has to follow.
    const std::vector<std::vector<Variant>> Cases = {
        {Variant(String("/b")), Variant(int32_t(1)), Variant(String("/c"))},
        {Variant(int32_t(1))},
        {Variant(String("/b")), Variant(String("/c")), Variant(int32_t(3))},
    };
    for (const auto& Files : Cases) {
        try {
            Connection.OnlineDump("/dump/one.gbk", false, Files);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(E.Message(), Format(SInvalidArgument, {String("AdditionalDumpFiles")}));
        }
        ExpectParamsKept();
    }
    // Checked after the loop, so it covers the three cases together: the list is examined before
    // the client library is asked to attach.
    EXPECT_EQ(AttachCalls(), 0);
}

} // namespace
} // namespace zemfa
