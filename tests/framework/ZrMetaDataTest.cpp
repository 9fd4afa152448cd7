/*
 * Checks how metadata queries are put together and how their results are kept: the WHERE text, the
 * list of table types, and the in-memory table. The table is used in a fixed order: set the
 * fields, open, fill and append each row, then go back to the beginning and read.
 */
#include "framework/ZrMetaData.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

TEST(ZrMetaDataTest, AddWhereQuotesValues) {
    String Where;
    TZrMetaData::AddWhere(Where, "A", "");
    EXPECT_EQ(Where, "");
    TZrMetaData::AddWhere(Where, "A", "x");
    TZrMetaData::AddWhere(Where, "B", "");
    // The quotes are doubled, so the whole value stays one literal. Empty values add neither a
    // condition nor an AND.
    TZrMetaData::AddWhere(Where, "C", "O'Hara' OR '1'='1");
    EXPECT_EQ(Where, "A = 'x' AND C = 'O''Hara'' OR ''1''=''1'");
}

TEST(ZrMetaDataTest, ParseTypes) {
    const std::vector<String> Names = {"TABLE", "VIEW", "SYSTEM TABLE"};
    // The flags follow the order of Names, not of the text; case and outer spaces do not matter.
    EXPECT_EQ(TZrMetaData::ParseTypes(" view ,system table", Names),
              (std::vector<bool>{false, true, true}));
    // Only whole names match.
    EXPECT_EQ(TZrMetaData::ParseTypes("TABLES,VIEW S", Names),
              (std::vector<bool>{false, false, false}));
    EXPECT_EQ(TZrMetaData::ParseTypes("", Names), (std::vector<bool>{false, false, false}));
}

std::unique_ptr<TFieldDesc> Field(const String& Name, uint16_t Type, int32_t Length,
                                  const TData& Data) {
    auto F = std::make_unique<TFieldDesc>();
    F->SetName(Name);
    F->SetDataType(Type);
    F->SetLength(Length);
    F->SetSize(Data.GetBufferSize(Type, Length));
    return F;
}

TEST(ZrMetaDataTest, TableKeepsAppendedRows) {
    TZrMetaDataTable Table;
    std::vector<std::unique_ptr<TFieldDesc>> Fields;
    Fields.push_back(Field("NAME", dtString, 5, Table));
    Fields.push_back(Field("N", dtInt32, 0, Table));
    Fields.push_back(Field("TEXT", dtMemo, 0, Table));
    Table.SetFields(Fields);
    Table.Open();
    for (int32_t I = 0; I < 3; ++I) {
        Table.SetValue(1, String("ab") + IntToStr(I));
        // Row 1 leaves N unset and has to read as null, not as the 0 of the row before. SetValue
        // counts fields from 1, Fields() from 0.
        if (I != 1) Table.SetValue(2, Variant(I * 10));
        // Longer than a 16-bit length could hold.
        Table.SetValue(3, String(70000, char('a' + I)));
        Table.AppendRow();
    }
    EXPECT_THROW(Table.SetValue(1, String("toolong")), EDatabaseError);
    Table.SetToBegin();
    int32_t Row = 0;
    while (Table.GetNextRecord(nullptr)) {
        const void* Rec = Table.GetCurrentRecord();
        EXPECT_EQ(Table.GetFieldValue(Table.Fields()[0], Rec).AsString(), "ab" + IntToStr(Row));
        const Variant N = Table.GetFieldValue(Table.Fields()[1], Rec);
        if (Row == 1)
            EXPECT_TRUE(N.IsNull());
        else
            EXPECT_EQ(N.AsInteger(), Row * 10);
        EXPECT_EQ(Table.GetFieldValue(Table.Fields()[2], Rec).AsString(),
                  String(70000, char('a' + Row)));
        ++Row;
    }
    EXPECT_EQ(Row, 3);
    // New fields start an empty table.
    Table.SetFields(Fields);
    Table.Open();
    Table.SetToBegin();
    EXPECT_FALSE(Table.GetNextRecord(nullptr));
}

} // namespace
} // namespace zemfa
