// The framework's SQL generator on a dataset in memory: which fields each statement
// writes, how the record is found again, and that names never become SQL.
#include "dbaccess/KySQLGenerator.h"

#include "support/VectorDataSet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zemfa {
namespace {

// Gives the integer in the machine's own byte order, the form in which the rows of the dataset in
// memory take it.
TBytes IntBytes(int32_t Value) {
    TBytes Bytes(sizeof(Value));
    std::memcpy(Bytes.data(), &Value, sizeof(Value));
    return Bytes;
}

// Gives each test a fresh open dataset and a generator bound to it, with table T and key ID. Data
// is declared before Gen, so the generator is destroyed first, while its dataset still exists.
class KySQLGeneratorTest : public ::testing::Test {
protected:
    // Integer fields ID, A, B and the text field "my name"; one stored row (1, 2, null).
    void SetUp() override {
        Data->FieldDefs().Add("ID", ftInteger);
        Data->FieldDefs().Add("A", ftInteger);
        Data->FieldDefs().Add("B", ftInteger);
        Data->FieldDefs().Add("my name", ftString, 10);
        // B gets no value, which makes it null; the tests of IS NULL rest on this.
        Data->AddRow({{"ID", IntBytes(1)}, {"A", IntBytes(2)}});
        Data->Open();
        Gen.Service().SetDataSet(Data.get());
        Gen.Service().SetUpdatingTable("T");
        Gen.Service().SetKeyFields("ID");
    }
    TField& F(const char* Name) { return *Data->FieldByName(Name); }
    // "NAME=role" per parameter of the last statement.
    String Params() const {
        // Shows the parameters in the order of the statement, so a test can check both the name
        // and whether the old or the current value of the field is bound.
        String Result;
        for (const TSQLGenParam& P : Gen.ParamFields())
            Result += (Result.empty() ? "" : " ") + P.Name + "=" + P.Field->FieldName() +
                      (P.Role == prOldValue ? "(old)"
                       : P.Role == prReturn ? "(ret)"
                                            : "");
        return Result;
    }

    TComponentPtr<TVectorDataSet> Data = MakeComponent<TVectorDataSet>();
    TKySQLGenerator Gen;
};

TEST_F(KySQLGeneratorTest, InsertWritesTheAssignedFieldsAndLeavesTheRestToDefaults) {
    Data->Append();
    // Nothing has been assigned since Append, so there is no column to list.
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stInsert), "INSERT INTO T DEFAULT VALUES");
    F("ID").SetAsInteger(5);
    F("my name").SetAsString("x");
    // A name with a space is quoted both as a column and as a parameter, yet the parameter list
    // holds it without quotes.
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stInsert),
              "INSERT INTO T (ID, \"my name\") VALUES (:ID, :\"my name\")");
    EXPECT_EQ(Params(), "ID=ID my name=my name");
    // A read-only field is the server's.
    F("ID").SetReadOnly(true);
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stInsert),
              "INSERT INTO T (\"my name\") VALUES (:\"my name\")");
}

TEST_F(KySQLGeneratorTest, UpdateWritesTheChangedFieldsAndFindsTheRowByTheOldKey) {
    Data->First();
    Data->Edit();
    // An edit without changes gives an empty text, not an error, so a caller must check for it
    // before running the statement.
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stUpdate), "");
    F("A").SetAsInteger(2); // the same value: no change
    F("B").SetAsInteger(7);
    F("ID").SetAsInteger(9);
    // The key itself goes from 1 to 9. SET takes the new value and WHERE the old one; with the new
    // value in both places the row, still stored as 1, would not be found.
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stUpdate),
              "UPDATE T SET ID = :ID, B = :B WHERE ID = :OLD_ID");
    EXPECT_EQ(Params(), "ID=ID B=B OLD_ID=ID(old)");
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stDelete), "DELETE FROM T WHERE ID = :OLD_ID");
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stLock),
              "SELECT ID FROM T WHERE ID = :OLD_ID FOR UPDATE");
}

TEST_F(KySQLGeneratorTest, NullKeysAreMatchedByIsNullAndParameterNamesStayApart) {
    // The dataset was opened in SetUp, so it is closed while the extra field is defined and then
    // opened again.
    Data->Close();
    Data->FieldDefs().Add("OLD_A", ftInteger);
    Data->Open();
    Gen.Service().SetKeyFields("A; B");
    Data->First();
    Data->Edit();
    F("OLD_A").SetAsInteger(3);
    // The changed field already takes the parameter name OLD_A, so the old value of A moves on to
    // OLD_A_2. The old B is null, and a comparison with = never holds for null, so it becomes IS
    // NULL and needs no parameter.
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stUpdate),
              "UPDATE T SET OLD_A = :OLD_A WHERE A = :OLD_A_2 AND B IS NULL");
    EXPECT_EQ(Params(), "OLD_A=OLD_A OLD_A_2=A(old)");
}

// A repeated update gives the same text and parameters; each input of the text
// changes it.
TEST_F(KySQLGeneratorTest, UpdateTextFollowsEveryChangeOfItsInputs) {
    Data->First();
    Data->Edit();
    F("B").SetAsInteger(7);
    const String First = Gen.GenerateSQL(TStatementType::stUpdate);
    EXPECT_EQ(First, "UPDATE T SET B = :B WHERE ID = :OLD_ID");
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stDelete), "DELETE FROM T WHERE ID = :OLD_ID");
    // The delete in between has replaced the parameter list, so the repeated update must bring
    // back its own parameters along with the text.
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stUpdate), First);
    EXPECT_EQ(Params(), "B=B OLD_ID=ID(old)");
    F("A").SetAsInteger(5);
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stUpdate),
              "UPDATE T SET A = :A, B = :B WHERE ID = :OLD_ID");
    Gen.Service().SetKeyFields("ID; B");
    // B now holds 7, but the stored row still has null there, and WHERE must match what is stored.
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stUpdate),
              "UPDATE T SET A = :A, B = :B WHERE ID = :OLD_ID AND B IS NULL");
    Gen.Service().SetUpdatingTable("U");
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stUpdate),
              "UPDATE U SET A = :A, B = :B WHERE ID = :OLD_ID AND B IS NULL");
    EXPECT_EQ(Params(), "A=A B=B OLD_ID=ID(old)");
}

TEST_F(KySQLGeneratorTest, MissingTableOrKeysRaiseAndTheGeneratorStaysUsable) {
    Data->First();
    Gen.Service().SetKeyFields("");
    EXPECT_THROW(Gen.GenerateSQL(TStatementType::stDelete), EDatabaseError);
    Gen.Service().SetKeyFields("NOPE");
    EXPECT_THROW(Gen.GenerateSQL(TStatementType::stDelete), EDatabaseError);
    Gen.Service().SetKeyFields("ID");
    // A name made of blanks counts as no table.
    Gen.Service().SetUpdatingTable(" ");
    EXPECT_THROW(Gen.GenerateSQL(TStatementType::stDelete), EDatabaseError);
    EXPECT_THROW(Gen.GenerateSQL(TStatementType::stRefresh), EDatabaseError);
    Gen.Service().SetUpdatingTable("T");
    // The failed calls must leave nothing behind: with table and key in place again, the same
    // generator gives the normal text.
    EXPECT_EQ(Gen.GenerateSQL(TStatementType::stDelete), "DELETE FROM T WHERE ID = :OLD_ID");
}

TEST_F(KySQLGeneratorTest, TableStatementChecksAndQuotesTheOrderFields) {
    // Order names are looked up without regard to case and written as the field spells them, so id
    // becomes ID. ASC is dropped because it is the default order. "my name" is found whole, so its
    // space does not split it into a name and a direction.
    const struct {
        const char* Table;
        const char* Order;
        const char* Expected;
    } Cases[] = {
        {"T", "", "SELECT * FROM T"},
        {" T ", "id, \"my name\" desc", "SELECT * FROM T ORDER BY ID, \"my name\" DESC"},
        {"T", "A ASC ,B", "SELECT * FROM T ORDER BY A, B"},
        {"T x", "my name", "SELECT * FROM \"T x\" ORDER BY \"my name\""},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Gen.GenerateTableSQL(Case.Table, Case.Order, &Data->Fields()), Case.Expected)
            << Case.Order;
    // Free SQL in the order is a field name that is not there.
    EXPECT_THROW(Gen.GenerateTableSQL("T", "ID; DROP TABLE T", &Data->Fields()), EDatabaseError);
    EXPECT_THROW(Gen.GenerateTableSQL("T", "(SELECT 1 FROM T)", &Data->Fields()), EDatabaseError);
    // Without the fields each item is one name.
    EXPECT_EQ(Gen.GenerateTableSQL("T", "ID; DROP TABLE T DESC"),
              "SELECT * FROM T ORDER BY \"ID; DROP TABLE T\" DESC");
    EXPECT_THROW(Gen.GenerateTableSQL("", "ID"), EDatabaseError);
}

TEST_F(KySQLGeneratorTest, RecordCountWrapsOneSelect) {
    // The line break before the closing bracket matters: on the same line as the -- comment, the
    // bracket would be part of the comment. The final semicolon is removed, since it would end the
    // statement inside the brackets.
    EXPECT_EQ(Gen.GenerateRecCountSQL(" SELECT * FROM T -- all\n ;\n"),
              "SELECT COUNT(*) FROM (\n SELECT * FROM T -- all\n)");
    EXPECT_EQ(Gen.GenerateRecCountSQL("/* c */ select A from T where A = :A"),
              "SELECT COUNT(*) FROM (\n/* c */ select A from T where A = :A\n)");
    // A statement that is not a select cannot be wrapped, and the empty text tells the caller so.
    EXPECT_EQ(Gen.GenerateRecCountSQL("EXECUTE PROCEDURE P"), "");
    EXPECT_EQ(Gen.GenerateRecCountSQL(""), "");
}

TEST_F(KySQLGeneratorTest, SettingsOfTheKeyGenerator) {
    EXPECT_EQ(Gen.GeneratorMode(), gmPost);
    EXPECT_EQ(Gen.GeneratorStep(), 1);
    // The key field ID is set already, but without a generator name there is no field to fill.
    EXPECT_EQ(Gen.KeyGeneratorField(), nullptr);
    Gen.SetKeyGeneratorName("  GEN_T ");
    EXPECT_EQ(Gen.KeyGeneratorName(), "GEN_T");
    EXPECT_EQ(Gen.KeyGeneratorField(), &F("ID"));
    Data->Append();
    EXPECT_TRUE(Gen.IsNullField(F("ID"), false));
    EXPECT_TRUE(Gen.IsNullField(F("ID"), true));
    F("ID").SetAsInteger(3);
    EXPECT_FALSE(Gen.IsNullField(F("ID"), false));
}

} // namespace
} // namespace zemfa
