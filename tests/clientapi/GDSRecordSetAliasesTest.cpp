// Relation aliases of the record set without a server: the statement-information reply
// and, for servers that do not report aliases, the FROM lists of the SQL text.
#include "clientapi/GDSRecordSet.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zemfa {
namespace {

// A reply: select, describe variables, the count, then per column its sequence number
// and alias, each alias closed by describe-end.
std::vector<char> Reply(const std::vector<std::pair<int32_t, String>>& Columns,
                        int32_t Count = -1) {
    std::vector<char> R = {4, 7, 4, 0};
    const int32_t N = Count < 0 ? int32_t(Columns.size()) : Count;
    for (int k = 0; k < 4; ++k)
        R.push_back(char((N >> (8 * k)) & 0xFF));
    for (const auto& [Seq, Alias] : Columns) {
        R.insert(R.end(), {9, 4, 0});
        for (int k = 0; k < 4; ++k)
            R.push_back(char((Seq >> (8 * k)) & 0xFF));
        R.insert(R.end(), {25, char(Alias.size() & 0xFF), char(Alias.size() >> 8)});
        R.insert(R.end(), Alias.begin(), Alias.end());
        R.push_back(8);
    }
    R.push_back(1);
    return R;
}

std::map<int32_t, String> Parse(const std::vector<char>& Bytes, int32_t Size = -1) {
    std::map<int32_t, String> Aliases;
    TGDSRecordSet::ParseRelationAliases(
        Bytes.data(), Size < 0 ? int32_t(Bytes.size()) : Size,
        [&](int32_t Column, const String& Alias) { Aliases[Column] = Alias; });
    return Aliases;
}

TEST(GDSRecordSetAliases, RepliesGiveTheAliasOfEachColumn) {
    const auto Aliases = Parse(Reply({{1, "X"}, {2, ""}, {3, "LONG_ALIAS"}}));
    EXPECT_EQ(Aliases, (std::map<int32_t, String>{{0, "X"}, {1, ""}, {2, "LONG_ALIAS"}}));
}

TEST(GDSRecordSetAliases, BrokenRepliesNeverReadPastTheBuffer) {
    const std::vector<char> Full = Reply({{1, "X"}, {2, "Y"}});
    // Cut anywhere: whatever was complete is taken, nothing beyond the end is read.
    for (size_t Cut = 0; Cut < Full.size(); ++Cut) {
        std::vector<char> Part(Full.begin(), Full.begin() + std::ptrdiff_t(Cut));
        Parse(Part);
    }
    EXPECT_TRUE(Parse({4, 8}).empty());
    EXPECT_TRUE(Parse({0, 0, 0}).empty());
    // An alias length beyond the reply stops the reading.
    std::vector<char> Long = Reply({{1, "X"}});
    Long[Long.size() - 4] = char(0x7F);
    EXPECT_TRUE(Parse(Long).empty());
    // The count limits the columns read.
    EXPECT_EQ(Parse(Reply({{1, "X"}, {2, "Y"}}, 1)).size(), 1u);
}

TEST(GDSRecordSetAliases, TablesAndAliasesFromTheSqlText) {
    TGDSRecordSet Rs;
    Rs.SetSQL("SELECT * FROM A X, B AS Y JOIN C ON C.ID = Y.ID WHERE X.ID > 0 "
              "UNION SELECT * FROM \"d\" ORDER BY 1");
    Rs.FillTablesAliases();
    std::vector<std::pair<String, String>> Tables;
    for (int32_t i = 0; i < Rs.TablesInfo().Count(); ++i)
        Tables.emplace_back(Rs.TablesInfo()[i].GetTableName(), Rs.TablesInfo()[i].GetTableAlias());
    EXPECT_EQ(Tables, (std::vector<std::pair<String, String>>{
                          {"A", "X"}, {"B", "Y"}, {"C", ""}, {"\"d\"", ""}}));
}

TEST(GDSRecordSetAliases, AWithClauseAndSubqueriesAreSkipped) {
    TGDSRecordSet Rs;
    Rs.SetSQL("WITH T AS (SELECT ID FROM E) SELECT (SELECT MAX(ID) FROM F) FROM G Z");
    Rs.FillTablesAliases();
    ASSERT_EQ(Rs.TablesInfo().Count(), 1);
    EXPECT_EQ(Rs.TablesInfo()[0].GetTableName(), "G");
    EXPECT_EQ(Rs.TablesInfo()[0].GetTableAlias(), "Z");
}

} // namespace
} // namespace zemfa
