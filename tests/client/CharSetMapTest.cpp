// The character-set map.
#include "client/CharSetMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace zemfa;

namespace {

// Checks the table of character sets and the lookup that turns a character-set id into a code
// page. The first test reads the table directly: a row's position must equal its id, and ids
// without a character set keep a placeholder row so that later rows do not shift. The second test
// sends ids through CharSetIDToCodePage with the server kind, because one id can give different
// code pages on Firebird and InterBase, as 39 does with 28599 and 28605.
TEST(CharSetMap, SeventyOneRowsIndexedById) {
    ASSERT_EQ(CharSetMap.size(), 71u);
    const std::set<int> Unassigned = {7,  20, 24, 25, 26, 27, 28, 29, 30,
                                      31, 32, 33, 41, 42, 43, 61, 62};
    for (size_t Id = 0; Id < CharSetMap.size(); ++Id) {
        const TCharsetMap& Row = CharSetMap[Id];
        SCOPED_TRACE(Id);
        EXPECT_EQ(Row.CharsetID, Id);
        if (Unassigned.count(static_cast<int>(Id)) != 0) {
            EXPECT_STREQ(Row.CharSetName, "Unknown");
            EXPECT_EQ(Row.CharSetWidth, 0);
            EXPECT_EQ(Row.FBCodePage, 0);
            EXPECT_EQ(Row.InterBaseCodePage, 0);
        }
    }
    EXPECT_STREQ(CharSetMap[4].CharSetName, "UTF8");
    EXPECT_EQ(CharSetMap[4].CharSetWidth, 4);
    EXPECT_STREQ(CharSetMap[70].CharSetName, "BASE64 ");
    EXPECT_STREQ(CharSetMap[69].CharSetName, "GB18030");
    EXPECT_EQ(CharSetMap[69].CharSetWidth, 4);
}

struct TCharSetCase {
    int32_t Id;
    bool FBServer;
    // Tells whether the id has a row, not whether it has a code page: 7 is found with code page 0,
    // while 71 and -1 are not found.
    bool Found;
    uint16_t CodePage;
};

TEST(CharSetMap, CodePages) {
    const TCharSetCase Cases[] = {
        {39, true, true, 28599},
        {39, false, true, 28605},
        {59, true, true, 1256},
        {59, false, true, 65001},
        {8, true, true, 0},
        {8, false, true, 65001},
        {58, false, true, 20866},
        {64, false, true, 65001},
        {64, true, true, 21866},
        {7, true, true, 0},
        {70, false, true, 0},
        {3, true, true, 65001},
        // Shift-JIS is code page 932; 20932 is EUC-JP.
        {5, true, true, 932},
        {5, false, true, 932},
        {6, true, true, 20932},
        {71, true, false, 0},
        {-1, false, false, 0},
    };
    for (const TCharSetCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Id << (Case.FBServer ? " Firebird" : " InterBase"));
        // A marker value that no case expects, so that a failed lookup can be seen to leave the
        // output argument untouched.
        uint16_t CodePage = 12345;
        EXPECT_EQ(CharSetIDToCodePage(Case.Id, CodePage, Case.FBServer), Case.Found);
        EXPECT_EQ(CodePage, Case.Found ? Case.CodePage : 12345);
    }
}

} // namespace
