/*
 * Decodes hand-written replies to database information requests with the static parsers of
 * TGDSDatabaseInfo, so these checks need no server. A reply is a run of blocks, each with an item
 * byte, a two-byte length with the low byte first and then the data; a 1 in the item's place ends
 * it. The parsers return numbers or texts or fill a list. The last test calls the instance methods
 * instead and expects an error when no attachment is there.
 */
#include "clientapi/GDSDatabaseInfo.h"
#include "clientapi/GDSConnection.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

TBytes B(std::initializer_list<int> Values) {
    TBytes Result;
    for (const int V : Values)
        Result.push_back(static_cast<uint8_t>(V));
    return Result;
}

// Zeros fill the reply to 64 bytes, so the parser has to go by the length bytes and not by the
// size of the array.
TBytes Padded(TBytes Reply) {
    Reply.resize(64, 0);
    return Reply;
}

TEST(DatabaseInfoReply, Integers) {
    struct Case {
        uint8_t Item;
        TBytes Reply;
        int64_t Expected;
    };
    // Two and four bytes are read as signed, so 0 and 0x80 give -32768, but a single byte is
    // unsigned and 200 stays 200. Item 13 skips a leading byte and takes the 9. A reply that ends
    // at once gives 1 for item 62 and 0 for item 7.
    const Case Cases[] = {
        {62, B({62, 1, 0, 3}), 3},
        {62, B({1, 0, 0, 0}), 1},
        {14, B({14, 2, 0, 0, 16}), 4096},
        {14, B({14, 2, 0, 0, 0x80}), -32768},
        {5, B({5, 0, 0}), 0},
        {5, B({5, 1, 0, 200}), 200},
        {22, B({22, 4, 0, 0xFE, 0xFF, 0xFF, 0xFF}), -2},
        {107, B({107, 8, 0, 1, 0, 0, 0, 2, 0, 0, 0}), (int64_t(2) << 32) | 1},
        {13, B({13, 2, 0, 1, 9}), 9},
        {7, B({1, 0, 0, 0}), 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(int(C.Item));
        EXPECT_EQ(TGDSDatabaseInfo::ParseIntReply(C.Item, Padded(C.Reply)), C.Expected);
    }
    try {
        TGDSDatabaseInfo::ParseIntReply(14, Padded(B({14, 3, 0, 1, 2, 3})));
        FAIL() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), "Unsupported length");
    }
}

TEST(DatabaseInfoReply, Texts) {
    EXPECT_EQ(TGDSDatabaseInfo::ParseStringReply(B({36, 5, 0, 3, 'a', 'b', 'c'})), "abc");
    // A length past the end of the reply reads what is there.
    EXPECT_EQ(TGDSDatabaseInfo::ParseStringReply(B({36, 5, 0, 200, 'a', 'b'})), "ab");
    EXPECT_EQ(TGDSDatabaseInfo::ParseVersionReply(103, B({103, 6, 0, 1, 3, 'F', 'B', '3'})), "FB3");
    EXPECT_EQ(TGDSDatabaseInfo::ParseVersionReply(103, B({1, 0, 0, 0, 0})), "");
    String File, Site;
    // Starts as true so that the false below must have been written by the parser.
    bool Remote = true;
    TGDSDatabaseInfo::ParseDBIdReply(B({4, 9, 0, 2, 3, 'a', '.', 'f', 2, 'h', 'x'}), File, Site,
                                     Remote);
    EXPECT_EQ(File, "a.f");
    EXPECT_EQ(Site, "hx");
    EXPECT_FALSE(Remote);
    // The first data byte decides: 2 was local, 4 is remote. The name claims 9 bytes and none
    // follow, so the old "a.f" is replaced by an empty text.
    TGDSDatabaseInfo::ParseDBIdReply(B({4, 9, 0, 4, 9}), File, Site, Remote);
    EXPECT_TRUE(Remote);
    EXPECT_EQ(File, "");
}

TEST(DatabaseInfoReply, Lists) {
    TStringList Users;
    TGDSDatabaseInfo::ParseUserNames(
        B({53, 7, 0, 6, 'S', 'Y', 'S', 'D', 'B', 'A', 53, 5, 0, 4, 'A', 'N', 'N', 'A', 1}), Users);
    ASSERT_EQ(Users.Count(), 2);
    EXPECT_EQ(Users[0], "SYSDBA");
    EXPECT_EQ(Users[1], "ANNA");

    TStringList Counts;
    // Each entry takes six bytes, a two-byte id and a four-byte count, so a length of 18 holds
    // three. 40, 0, 0, 0 reads as 40 and 0, 0, 0, 1 as 16777216.
    TGDSDatabaseInfo::ParseOperationCounts(
        B({25, 18, 0, 128, 0, 40, 0, 0, 0, 129, 0, 1, 0, 0, 0, 0xFF, 0x7F, 0, 0, 0, 1}), Counts);
    ASSERT_EQ(Counts.Count(), 3);
    EXPECT_EQ(Counts[0], "128=40");
    EXPECT_EQ(Counts[1], "129=1");
    EXPECT_EQ(Counts[2], "32767=16777216");
    // A length that claims more entries than the reply holds.
    TGDSDatabaseInfo::ParseOperationCounts(B({25, 60, 0, 128, 0, 40, 0, 0, 0}), Counts);
    // One entry, not four: the parser clears the list before it fills it.
    EXPECT_EQ(Counts.Count(), 1);

    TStringList Active;
    TGDSDatabaseInfo::ParseActiveTransactions(
        B({109, 4, 0, 7, 0, 0, 0, 109, 8, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}), Active);
    ASSERT_EQ(Active.Count(), 2);
    EXPECT_EQ(Active[0], "7");
    // The eight-byte form: 1 in the low half and 1 in the high half give 4294967296 + 1.
    EXPECT_EQ(Active[1], "4294967297");
}

TEST(DatabaseInfo, NeedsABoundConnection) {
    TGDSDatabaseInfo Orphan;
    EXPECT_THROW(Orphan.PageSize(), EJexError);
    // This one has a connection, but the connection has no attachment.
    TGDSConnection Unbound;
    EXPECT_THROW(Unbound.DatabaseInfo().PageSize(), EJexError);
    EXPECT_THROW(Unbound.DatabaseInfo().GetUserNames(), EJexError);
}

} // namespace
} // namespace zemfa
