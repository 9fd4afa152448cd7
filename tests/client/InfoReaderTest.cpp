// The reader of information replies on hand-made replies.
#include "client/InfoReader.h"

#include "client/IbaseApi.h"
#include "client/JexConsts.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zemfa {
namespace {

using TItems = std::vector<std::pair<int, int64_t>>;

// Every item with its value, and whether the reply said it was cut.
TItems ReadAll(const TBytes& Reply, bool* Truncated = nullptr) {
    TInfoReader R(Reply);
    TItems Items;
    while (R.Next())
        Items.emplace_back(R.Item(), R.Value());
    // Read after the loop, because the marker that sets the flag is met only by the Next() call
    // that returns false.
    if (Truncated != nullptr) *Truncated = R.Truncated();
    return Items;
}

TEST(InfoReader, ItemsAndTheirValues) {
    struct Case {
        const char* Name;
        TBytes Reply;
        TItems Expected;
        bool Truncated;
    };
    // An item is one code byte, a two-byte length with the low byte first, then that many value
    // bytes. In the fifth case from the end the second item is 9, length 2, bytes 1 and 1, so its
    // value is 1 + 256 = 257. A one-byte value is read unsigned, so 200 stays 200, while longer
    // ones carry a sign.
    const Case Cases[] = {
        {"empty", TBytes{}, {}, false},
        {"end only", TBytes{1, 9, 9}, {}, false},
        {"no bytes", TBytes{4, 0, 0, 1}, {{4, 0}}, false},
        {"1 byte unsigned", TBytes{5, 1, 0, 200, 1}, {{5, 200}}, false},
        {"2 bytes signed", TBytes{6, 2, 0, 0x00, 0x80, 1}, {{6, -32768}}, false},
        {"4 bytes signed", TBytes{7, 4, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1}, {{7, -2}}, false},
        {"8 bytes", TBytes{8, 8, 0, 1, 0, 0, 0, 2, 0, 0, 0}, {{8, (int64_t(2) << 32) | 1}}, false},
        {"several, no end", TBytes{4, 1, 0, 3, 9, 2, 0, 1, 1}, {{4, 3}, {9, 257}}, false},
        {"stops at end", TBytes{4, 1, 0, 3, 1, 9, 1, 0, 7}, {{4, 3}}, false},
        {"truncation marker", TBytes{4, 1, 0, 3, 2, 0, 0}, {{4, 3}}, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Starts as the opposite of the expected flag, so a ReadAll that never wrote it would fail
        // the check.
        bool Truncated = !C.Truncated;
        EXPECT_EQ(ReadAll(C.Reply, &Truncated), C.Expected);
        EXPECT_EQ(Truncated, C.Truncated);
    }
}

TEST(InfoReader, MalformedRepliesRaiseAndReadNothingPastTheEnd) {
    // The item takes 7 bytes: code, two length bytes and four value bytes. Cuts of 1 to 6
    // therefore break it, while 0 or 7 bytes would leave a well-formed reply.
    const TBytes Full = TBytes{4, 4, 0, 1, 2, 3, 4, 1};
    // Every cut inside the item: its length or value runs past the reply.
    for (size_t Cut = 1; Cut < 7; ++Cut) {
        SCOPED_TRACE(Cut);
        const TBytes Part(Full.begin(), Full.begin() + std::ptrdiff_t(Cut));
        EXPECT_THROW(ReadAll(Part), EJexError);
    }
    try {
        ReadAll(TBytes{4, 5, 0, 1, 2, 3, 4});
        FAIL() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), Format(SInfoItemPastEnd, {4, 0}));
    }
    // Integer lengths other than 0, 1, 2, 4 and 8.
    for (const int Length : {3, 5, 6, 7, 9}) {
        TBytes Reply = {4, static_cast<uint8_t>(Length), 0};
        Reply.resize(3 + size_t(Length), 0);
        // All value bytes are present, so Next() accepts the item; only asking for its integer
        // value raises.
        TInfoReader R(Reply);
        ASSERT_TRUE(R.Next());
        EXPECT_THROW(R.Value(), EJexError) << Length;
    }
    // Reads at offsets see nothing past the reply.
    const TBytes Short = TBytes{7, 8};
    // Word and Unsigned take missing bytes as zero, so Word(1) is 8 + 0, whereas Integer raises
    // when its full length is not there.
    const TInfoReader R(Short);
    EXPECT_EQ(R.Word(1), 8);
    EXPECT_EQ(R.Unsigned(0, 8), 0x0807u);
    EXPECT_FALSE(R.Has(1, 2));
    EXPECT_EQ(R.Available(1, 5), 1u);
    EXPECT_EQ(R.Available(3, 5), 0u);
    EXPECT_THROW(R.Integer(1, 2), EJexError);
    EXPECT_THROW(R.Integer(0, 4), EJexError);
}

TEST(InfoReader, NestedItems) {
    // isc_info_sql_records: the counts are items of their own inside the value.
    const TBytes Reply = TBytes{23, 15, 0, 13, 4, 0, 0, 0, 0, 0, 14, 4, 0, 5, 0, 0, 0, 1, 1};
    TInfoReader R(Reply);
    ASSERT_TRUE(R.Next());
    EXPECT_EQ(R.Item(), isc_info_sql_records);
    EXPECT_EQ(ReadAll(TBytes(Reply.begin() + 3, Reply.begin() + 18)), (TItems{{13, 0}, {14, 5}}));
    // The nested reader keeps its own position. It stops at the end byte inside the 15-byte value,
    // and the outer reader then goes on to the one behind it.
    TInfoReader Counts = R.Items();
    ASSERT_TRUE(Counts.Next());
    ASSERT_TRUE(Counts.Next());
    EXPECT_EQ(Counts.Value(), 5);
    EXPECT_FALSE(Counts.Next());
    EXPECT_FALSE(R.Next());
}

} // namespace
} // namespace zemfa
