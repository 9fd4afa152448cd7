// ctest-labels: embedded
// Parameters with value objects: blobs, arrays and time-zone values on the command's
// connection, through TJexSQL into real rows; type changes, Clear, copies, and
// by-reference object variants.
#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Runs value-object parameters through three settings: real inserts over an embedded connection, a
// bind descriptor filled without executing, and parameters that belong to no command. The typed
// getters such as AsIbBlob and AsArray create the value object on first use, and the tests then
// follow who holds it through reference counts and pointer comparison. The database and its two
// tables are shared by the whole suite, so committed rows outlive a test, while the connection and
// command are new for each one. Stored results are read back through Db rather than through the
// command under test.
class JexParamsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("params.fdb");
        Db->Execute("CREATE TABLE B (ID INTEGER, B BLOB, M BLOB SUB_TYPE TEXT)");
        // The array bounds are 0 to 2 and 1 to 2, six elements; ArrayOf builds its variant with
        // the same bounds.
        Db->Execute("CREATE TABLE A (ID INTEGER, A INTEGER[0:2, 1:2])");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        SQL = MakeComponent<TJexSQL>();
        SQL->SetConnection(Connection.get());
    }
    void TearDown() override {
        // The command goes first because it was given a plain pointer to the connection.
        SQL.reset();
        Connection.reset();
    }
    // A parameter of a collection without a command.
    TJexParam* FreeParam(TFieldType Type) {
        auto* P = static_cast<TJexParam*>(FreeParams.CreateParam(Type, "P", ptInput));
        return P;
    }
    // A query that yields no value comes back as the text "<null>", so a comparison fails readably
    // instead of dereferencing an empty optional.
    String Query(const String& Text) { return Db->QueryValue(Text).value_or("<null>"); }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexSQL> SQL;
    // Built with a null owner, so value objects made by its parameters have no connection to pick
    // up.
    TJexParams FreeParams{nullptr};
};

EmbeddedDatabase* JexParamsTest::Db = nullptr;

// Fills each element with Base + I * 10 + J, so the value tells its own position: with Base 100,
// element {2, 1} holds 121.
Variant ArrayOf(int32_t Base) {
    Variant V = VarArrayCreate({0, 2, 1, 2}, varInteger);
    for (int32_t I = 0; I <= 2; ++I)
        for (int32_t J = 1; J <= 2; ++J)
            VarArrayPut(V, Variant(Base + I * 10 + J), {I, J});
    return V;
}

TEST_F(JexParamsTest, BlobParametersReachTheRowThroughTheCommand) {
    SQL->SetText("INSERT INTO B (ID, B, M) VALUES (:ID, :B, :M)");
    Connection->Connect();
    TJexParam* B = SQL->ParamByName("B");
    // No type was set beforehand: asking for the blob both creates it and turns the parameter into
    // ftBlob.
    TJexBlob* Blob = B->AsIbBlob();
    ASSERT_NE(Blob, nullptr);
    EXPECT_EQ(B->DataType(), ftBlob);
    // Made on the command's connection.
    EXPECT_EQ(Blob->GetConnection(), Connection->GetIConnection());
    const std::string Data = "binary \x01\x02 data";
    Blob->Write(0, int64_t(Data.size()), Data.data());
    EXPECT_FALSE(B->IsNull());
    // The type has to be set before AsIbBlob, since the blob takes its kind from the parameter
    // when it is made.
    SQL->ParamByName("M")->SetDataType(ftMemo);
    SQL->ParamByName("M")->AsIbBlob()->Write(0, 4, "memo");
    SQL->ParamByName("ID")->SetAsInteger(1);
    SQL->Execute();
    // A value given after the object replaces it, and leaves the object as it was.
    TSharedRef<TJexBlob> Kept = TSharedRef<TJexBlob>::AddRefOf(Blob);
    B->SetAsString("second");
    SQL->ParamByName("ID")->SetAsInteger(2);
    SQL->Execute();
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Kept->GetSize(), int64_t(Data.size()));
    EXPECT_EQ(Query("SELECT OCTET_LENGTH(B) FROM B WHERE ID = 1"), std::to_string(Data.size()));
    EXPECT_EQ(Query("SELECT CAST(SUBSTRING(B FROM 1 FOR 6) AS VARCHAR(6)) FROM B WHERE ID = 1"),
              "binary");
    EXPECT_EQ(Query("SELECT CAST(M AS VARCHAR(10)) FROM B WHERE ID = 1"), "memo");
    EXPECT_EQ(Query("SELECT CAST(B AS VARCHAR(10)) FROM B WHERE ID = 2"), "second");
    // M was not touched between the two executions, so the same memo blob is bound to both rows.
    EXPECT_EQ(Query("SELECT CAST(M AS VARCHAR(10)) FROM B WHERE ID = 2"), "memo");
}

TEST_F(JexParamsTest, ArrayParametersAreWrittenAndReadBackByElement) {
    SQL->SetText("INSERT INTO A (ID, A) VALUES (:ID, :A)");
    Connection->Connect();
    Connection->DefaultTransaction()->StartTransaction();
    TJexParam* P = SQL->ParamByName("A");
    TCustomJexArray* Array = P->AsArray();
    ASSERT_NE(Array, nullptr);
    EXPECT_EQ(P->DataType(), ftJexArray);
    EXPECT_EQ(Array->GetConnection(), Connection->GetIConnection());
    // The array object exists by now but holds no value, and the parameter reports null through
    // it.
    EXPECT_TRUE(P->IsNull());
    // GetArrayInfo describes the column named here, so both names must be set before it is called.
    Array->SetTableName("A");
    Array->SetColumnName("A");
    Array->GetArrayInfo();
    Array->SetCached(true);
    P->SetValue(ArrayOf(100));
    EXPECT_FALSE(P->IsNull());
    SQL->ParamByName("ID")->SetAsInteger(1);
    SQL->Execute();
    EXPECT_EQ(VarArrayGet(P->Value(), {2, 1}).AsInteger(), 121);
    // Null goes in as a null column.
    P->Clear();
    EXPECT_TRUE(P->IsNull());
    SQL->ParamByName("ID")->SetAsInteger(2);
    SQL->Execute();
    Connection->DefaultTransaction()->Commit();
    for (int32_t I = 0; I <= 2; ++I)
        for (int32_t J = 1; J <= 2; ++J)
            EXPECT_EQ(Query("SELECT A[" + std::to_string(I) + "," + std::to_string(J) +
                            "] FROM A WHERE ID = 1"),
                      std::to_string(100 + I * 10 + J));
    // Counting with both conditions shows that row 2 was inserted and that its array is null; a
    // missing row would give 0.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM A WHERE ID = 2 AND A IS NULL"), "1");
}

// Firebird 3 has no time-zone columns: what the command binds is checked on the
// client-API descriptor it gets.
class TBindingSQL : public TJexSQL {
public:
    using TJexSQL::AssignParam;
    using TJexSQL::TJexSQL;
};

TEST_F(JexParamsTest, TimeZoneValuesAreBoundAsTheirObjects) {
    auto Binder = MakeComponent<TBindingSQL>();
    // The command has no connection and is never executed; setting the text is enough to create
    // parameter T.
    Binder->SetText("SELECT 1 FROM RDB$DATABASE WHERE :T IS NOT NULL");
    TJexParam* P = Binder->ParamByName("T");
    TJexTimeStampTZ* Value = P->AsTimeStampTZ();
    Value->AllocBuffer();
    TJexParamDesc Desc;
    Binder->AssignParam(Desc, *P);
    EXPECT_EQ(Desc.GetDataType(), dtJexTimeStampTZ);
    // The descriptor refers to the very object the parameter holds, not to a copy.
    EXPECT_EQ(Desc.GetItemObject(0), Value);
    EXPECT_FALSE(Desc.GetNull());
    EXPECT_TRUE(Desc.GetIsBound());
    // A null value object binds null; a plain value afterwards drops the object.
    P->Clear();
    // The same descriptor is filled again, so each AssignParam must overwrite what the previous
    // one left.
    Binder->AssignParam(Desc, *P);
    EXPECT_TRUE(Desc.GetNull());
    P->SetDataType(ftInteger);
    P->SetAsInteger(3);
    Binder->AssignParam(Desc, *P);
    EXPECT_EQ(Desc.GetItemObject(0), nullptr);
    EXPECT_EQ(Desc.GetValue().AsInteger(), 3);
}

TEST_F(JexParamsTest, ChangingTheDataTypeFreesTheObjectAndMakesAnotherOfTheNewType) {
    TJexParam* P = FreeParam(ftUnknown);
    TJexTimeStampTZ* First = P->AsTimeStampTZ();
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(P->DataType(), ftJexTimeStampTZ);
    EXPECT_TRUE(First->GetIsNull());
    EXPECT_EQ(First->GetConnection(), nullptr); // no command, no connection
    // Holding the first object also keeps its address in use, so the later check that Second
    // differs from First cannot fail through reused memory.
    TSharedRef<TJexTimeStampTZ> Held = TSharedRef<TJexTimeStampTZ>::AddRefOf(First);
    EXPECT_EQ(Held->RefCount(), 2);
    P->SetDataType(ftJexTimeTZ);
    EXPECT_EQ(Held->RefCount(), 1); // the parameter let its object go
    TJexTimeStampTZ* Second = P->AsTimeTZ();
    ASSERT_NE(Second, nullptr);
    EXPECT_NE(Second, First);
    EXPECT_EQ(Second->GetDataType(), dtJexTimeTZ);
    // Typed views of another type are null; writing one sets the type.
    EXPECT_EQ(P->AsTimeStampTZ(), nullptr);
    EXPECT_EQ(P->AsArray(), nullptr);
    EXPECT_EQ(P->AsIbBlob(), nullptr);
    // The setter takes the given object itself and adds a reference, which brings the count from 1
    // back to 2.
    P->SetAsTimeStampTZEx(Held.Get());
    EXPECT_EQ(P->DataType(), ftJexTimeStampTZEx);
    EXPECT_EQ(P->AsTimeStampTZEx(), Held.Get());
    EXPECT_EQ(Held->RefCount(), 2);
    // Blob kinds.
    struct TCase {
        TFieldType Type;
        bool UnicodeMemo;
        int32_t SubType;
        bool Unicode;
    };
    for (const TCase C : {TCase{ftBlob, false, 0, false}, TCase{ftMemo, false, 1, false},
                          TCase{ftMemo, true, 1, true}, TCase{ftWideMemo, false, 1, true}}) {
        SCOPED_TRACE(int(C.Type) * 10 + C.UnicodeMemo);
        UnicodeMemoParameters = C.UnicodeMemo;
        // Two successive cases use ftMemo. Passing through ftUnknown drops the previous blob, so
        // each case gets one made under its own flag setting.
        P->SetDataType(ftUnknown);
        P->SetDataType(C.Type);
        TJexBlob* Blob = P->AsIbBlob();
        // The flag is global, so it is reset before the ASSERT, which could leave the test early
        // and pass the setting on to later tests.
        UnicodeMemoParameters = false;
        ASSERT_NE(Blob, nullptr);
        EXPECT_EQ(Blob->GetSubType(), C.SubType);
        EXPECT_EQ(Blob->IsUnicode(), C.Unicode);
        if (C.Unicode) {
            EXPECT_EQ(Blob->GetCharsetID(), 4);
        }
    }
    // Sizes count only for sized types.
    P->SetDataType(ftString);
    P->SetSize(20);
    EXPECT_EQ(P->Size(), 20);
    P->SetDataType(ftInteger);
    EXPECT_EQ(P->Size(), 0);
}

TEST_F(JexParamsTest, ClearNullsArraysAndTimeZoneValuesAndKeepsTheirObjects) {
    TJexParam* P = FreeParam(ftJexTimeStampTZ);
    TJexTimeStampTZ* Value = P->AsTimeStampTZ();
    Value->AllocBuffer();
    EXPECT_FALSE(P->IsNull());
    P->Clear();
    // Clear nulls the object in place: the pointer stays the same and only its state changes.
    EXPECT_EQ(P->AsTimeStampTZ(), Value);
    EXPECT_TRUE(Value->GetIsNull());
    EXPECT_TRUE(P->IsNull());
    EXPECT_TRUE(VarIsNull(P->Value()));

    TJexParam* B = static_cast<TJexParam*>(FreeParams.CreateParam(ftBlob, "B", ptInput));
    B->AsIbBlob()->Write(0, 3, "abc");
    EXPECT_FALSE(B->IsNull());
    B->Clear();
    EXPECT_TRUE(B->IsNull());
}

TEST_F(JexParamsTest, CopiesHaveTheirOwnValueObjects) {
    Connection->Connect();
    Connection->DefaultTransaction()->StartTransaction();
    SQL->SetText("INSERT INTO A (ID, A) VALUES (:ID, :A)");
    TJexParam* Source = SQL->ParamByName("A");
    TCustomJexArray* Array = Source->AsArray();
    Array->SetTableName("A");
    Array->SetColumnName("A");
    Array->GetArrayInfo();
    Array->SetCached(true);
    Source->SetValue(ArrayOf(200));
    TJexParam* Copy = FreeParam(ftUnknown);
    Copy->Assign(*Source);
    EXPECT_EQ(Copy->DataType(), ftJexArray);
    ASSERT_NE(Copy->AsArray(), nullptr);
    EXPECT_NE(Copy->AsArray(), Array);
    // Clearing the source first is what proves independence: with a shared array the copy would
    // turn null too. Its element {2, 2} still reads 200 + 20 + 2 = 222.
    Source->Clear();
    EXPECT_FALSE(Copy->IsNull());
    EXPECT_EQ(VarArrayGet(Copy->Value(), {2, 2}).AsInteger(), 222);

    // A parameter whose object was never made copies without reading it.
    TJexParam* Untouched = FreeParam(ftJexArray);
    TJexParam* UntouchedCopy = FreeParam(ftUnknown);
    EXPECT_NO_THROW(UntouchedCopy->Assign(*Untouched));
    EXPECT_EQ(UntouchedCopy->DataType(), ftJexArray);

    TJexParam* Zone = FreeParam(ftJexTimeTZ);
    Zone->AsTimeTZ()->AllocBuffer();
    TJexParam* ZoneCopy = FreeParam(ftUnknown);
    ZoneCopy->Assign(*Zone);
    Zone->Clear();
    ASSERT_NE(ZoneCopy->AsTimeTZ(), nullptr);
    EXPECT_FALSE(ZoneCopy->IsNull());
    // Nothing was executed; the rollback just ends the transaction opened for the array lookup.
    Connection->DefaultTransaction()->Rollback();
}

TEST_F(JexParamsTest, ByReferenceObjectsAreHeldNotPointedAt) {
    TJexParam* P = FreeParam(ftJexTimeStampTZ);
    auto Object = MakeSharedObject<TJexTimeStampTZ>(nullptr, dtJexTimeStampTZ);
    TJexTimeStampTZ* Raw = Object.Get();
    // The cast passes the object as a plain TObject pointer, so the parameter has to find out for
    // itself whether it is a shared object.
    P->SetValue(Variant::ByRef(static_cast<TObject*>(Raw)));
    // The caller lets its object go; the parameter's reference keeps it alive.
    Object = TSharedRef<TJexTimeStampTZ>();
    ASSERT_EQ(P->AsTimeStampTZ(), Raw);
    Raw->AllocBuffer();
    EXPECT_FALSE(P->IsNull());
    // Only the parameter's reference is left, so Raw stays valid just as long as P keeps this
    // object.
    EXPECT_EQ(Raw->RefCount(), 1);

    // Nothing but a shared object can be the value object.
    TObject Plain;
    EXPECT_THROW(P->SetValue(Variant::ByRef(&Plain)), EAssertionFailed);
    // The rejected assignment leaves the earlier object in place.
    EXPECT_EQ(P->AsTimeStampTZ(), Raw);
    // An object target has no value to read.
    EXPECT_THROW(Variant::ByRef(&Plain).AsInteger(), EVariantTypeCastError);
    // A parameter without a value object takes no object, and stays usable.
    TJexParam* I = FreeParam(ftInteger);
    auto Other = MakeSharedObject<TJexTimeStampTZ>(nullptr, dtJexTimeStampTZ);
    EXPECT_THROW(I->SetValue(Variant::ByRef(static_cast<TObject*>(Other.Get()))), EDatabaseError);
    // A count still at 1 shows that the failed SetValue kept no reference.
    EXPECT_EQ(Other->RefCount(), 1);
    // Plain values by reference are copied.
    int32_t Target = 5;
    I->SetValue(Variant::ByRef(&Target));
    Target = 7;
    // The target was read when SetValue ran, so the later change to 7 is not seen, and the stored
    // variant is a plain integer without the reference.
    EXPECT_EQ(I->AsInteger(), 5);
    EXPECT_EQ(I->Value().VarType(), varInteger);
}

} // namespace
} // namespace zemfa
