// ctest-labels: embedded
#include "components/JexFields.h"

#include "components/JexArrayComponent.h"
#include "components/JexConnection.h"
#include "components/JexDataSet.h"

#include "client/FakeClientLib.h"
#include "client/GDSList.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexProps.h"
#include "fakes/FakeFB4Types.h"
#include "framework/KyConsts.h"
#include "framework/SharedRef.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"
#include "support/VectorDataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::TFakeClientLib;

// A vector dataset whose ARRAY and time-zone slots hold value-object handles, with the
// library's field classes for the library's field types.
class TJexRowDataSet : public TVectorDataSet {
public:
    using TVectorDataSet::TVectorDataSet;

    // Copies the bytes of the pointer itself, not of the object, and takes no reference: the
    // caller must keep the object alive as long as the row. The parameter converts a derived
    // object to TSharedObject* first, so the slot holds the pointer type that a handle is read
    // back as. A null object gives all-zero bytes.
    static TBytes Handle(TSharedObject* Object) {
        void* Handle = Object;
        const auto* Bytes = reinterpret_cast<const uint8_t*>(&Handle);
        return TBytes(Bytes, Bytes + sizeof Handle);
    }

    // JexFieldClass answers null for a type the library has no class for, and the base then
    // chooses.
    TFieldClass GetFieldClass(TFieldType FieldType) const override {
        if (TFieldClass Class = JexFieldClass(FieldType)) return Class;
        return TVectorDataSet::GetFieldClass(FieldType);
    }

protected:
    // The array type is tested apart from the time-zone range because ftDbKey lies between them,
    // and its slot holds plain key bytes. The range test needs the four time-zone types to stay
    // consecutive.
    bool HoldsHandle(const TField* Field) const override {
        return Field->DataType() == ftJexArray ||
               (Field->DataType() >= ftJexTimeTZEx && Field->DataType() <= ftJexTimeStampTZ);
    }
    // A DB_KEY field is a bytes field to the class library.
    void CheckFieldCompatibility(const TField& Field, const TFieldDef& Def) const override {
        // TJexDbKeyField reports ftBytes while its definition says ftDbKey, so this one pair is
        // let through before the base compares the types.
        if (Def.DataType() == ftDbKey && dynamic_cast<const TJexDbKeyField*>(&Field)) return;
        TVectorDataSet::CheckFieldCompatibility(Field, Def);
    }
};

// The numbers are written as literals on purpose: with the named constants, renumbering a type
// would go unnoticed here.
TEST(JexFieldTypes, NumbersMapToTheInternalDataTypesAndBack) {
    struct TCase {
        TFieldType FieldType;
        uint16_t DataType;
        uint16_t SubDataType;
    };
    const TCase Cases[] = {{110, 37, 0},  {111, 27, 101}, {112, 102, 0},
                           {113, 103, 0}, {114, 104, 0},  {115, 105, 0}};
    for (const TCase& C : Cases) {
        uint16_t DataType = 0;
        // Starts at 7 so that a conversion which forgets to write the sub type fails, as five of
        // the six cases expect 0.
        uint16_t SubDataType = 7;
        ASSERT_TRUE(JexFieldTypeToDataType(C.FieldType, DataType, SubDataType));
        EXPECT_EQ(DataType, C.DataType);
        EXPECT_EQ(SubDataType, C.SubDataType);
        EXPECT_EQ(JexDataTypeToFieldType(C.DataType, C.SubDataType), C.FieldType);
    }
    uint16_t DataType = 9;
    uint16_t SubDataType = 9;
    // A type outside the library's gives false and leaves the DataType argument at its 9.
    EXPECT_FALSE(JexFieldTypeToDataType(ftBytes, DataType, SubDataType));
    EXPECT_FALSE(JexFieldTypeToDataType(116, DataType, SubDataType));
    EXPECT_EQ(DataType, 9);
    // Bytes count as a DB_KEY only together with their sub type: 27 with 101 gives 111, while
    // dtBytes with 0 gives ftUnknown.
    EXPECT_EQ(JexDataTypeToFieldType(dtBytes, 0), ftUnknown);
    EXPECT_EQ(JexDataTypeToFieldType(dtInt32, 0), ftUnknown);
}

TEST(JexFieldTypes, EachClassHasItsTypeAndStreamsIt) {
    struct TCase {
        TComponentFactory Factory;
        TFieldType Type;
    };
    const TCase Cases[] = {{ComponentFactoryOf<TJexTimeStampTZField>(), 115},
                           {ComponentFactoryOf<TJexTimeTZField>(), 114},
                           {ComponentFactoryOf<TJexTimeStampTZExField>(), 113},
                           {ComponentFactoryOf<TJexTimeTZExField>(), 112}};
    for (const TCase& C : Cases) {
        // The factory is called without an owner, so the smart pointer has to free the field.
        TComponentPtr<TField> Field(static_cast<TField*>(C.Factory(nullptr)));
        ASSERT_EQ(Field->DataType(), C.Type);
        TFilerProperties Stored;
        TWriter Writer(Stored);
        Writer.WriteProperties(*Field);
        const auto DataType =
            std::find_if(Stored.begin(), Stored.end(),
                         [](const TFilerProperty& P) { return P.Name == "DataType"; });
        ASSERT_NE(DataType, Stored.end());
        EXPECT_EQ(DataType->Value.AsInteger(), C.Type);
        // Whatever number a form file stores, the field keeps its class's type.
        for (const int32_t StoredType : {0, 110, 115}) {
            // A fresh field for each stored number, so that one load cannot hide the effect of
            // another. 115 is the right type for the first class and a wrong one for the other
            // three.
            TComponentPtr<TField> Loaded(static_cast<TField*>(C.Factory(nullptr)));
            TReader(TFilerProperties{{"DataType", Variant(StoredType)}}).ReadProperties(*Loaded);
            EXPECT_EQ(Loaded->DataType(), C.Type) << StoredType;
        }
    }
    EXPECT_EQ(MakeComponent<TJexArrayField>()->DataType(), ftJexArray);
    // The DB_KEY class reports ftBytes and not ftDbKey, which is why the dataset above needs its
    // own compatibility check.
    EXPECT_EQ(MakeComponent<TJexDbKeyField>()->DataType(), ftBytes);
}

// The class registry is shared by the whole process, so the test takes its six classes out again
// at the end.
TEST(JexFieldTypes, RegisteringTwiceRegistersNothingMore) {
    RegisterFieldClasses();
    const TComponentFactory First = GetClass("TJexTimeTZExField");
    ASSERT_TRUE(First);
    EXPECT_NO_THROW(RegisterFieldClasses());
    for (const char* Name : {"TJexArrayField", "TJexDbKeyField", "TJexTimeTZField",
                             "TJexTimeStampTZField", "TJexTimeTZExField", "TJexTimeStampTZExField"})
        EXPECT_TRUE(GetClass(Name)) << Name;
    // The lower-case name shows that GetClass ignores case.
    TComponentPtr<TField> Field(static_cast<TField*>(GetClass("tjextimetzexfield")(nullptr)));
    EXPECT_EQ(Field->DataType(), ftJexTimeTZEx);
    for (const char* Name : {"TJexArrayField", "TJexDbKeyField", "TJexTimeTZField",
                             "TJexTimeStampTZField", "TJexTimeTZExField", "TJexTimeStampTZExField"})
        UnRegisterClass(Name);
}

TEST(JexFieldTypes, LargeDataTypesAreBlobsAndMemos) {
    EXPECT_TRUE(IsLargeDataTypeUsed(MakeComponent<TBlobField>().get()));
    EXPECT_TRUE(IsLargeDataTypeUsed(MakeComponent<TMemoField>().get()));
    EXPECT_TRUE(IsLargeDataTypeUsed(MakeComponent<TWideMemoField>().get()));
    EXPECT_FALSE(IsLargeDataTypeUsed(MakeComponent<TStringField>().get()));
    // An array field is not a large type although its slot refers to an object elsewhere, and a
    // null field is answered with false.
    EXPECT_FALSE(IsLargeDataTypeUsed(MakeComponent<TJexArrayField>().get()));
    EXPECT_FALSE(IsLargeDataTypeUsed(nullptr));
}

// Each group of four bytes is read as a little-endian 32-bit number and written as eight hex
// digits: 81 00 00 00 gives 00000081 and 00 01 02 03 gives 03020100. Bytes left over after the
// last whole group are dropped, so the six bytes of K6 show just the first four.
TEST(JexDbKeyField, TextIsTheWholeGroupsOfFourBytesInHex) {
    TComponentPtr<TJexRowDataSet> Data = MakeComponent<TJexRowDataSet>();
    Data->FieldDefs().Add("K8", ftDbKey, 8);
    Data->FieldDefs().Add("K6", ftDbKey, 6);
    Data->AddRow({{"K8", {0x81, 0, 0, 0, 0x01, 0, 0, 0}}, {"K6", {0x81, 0, 0, 0, 0xAB, 0xCD}}});
    // K6 is left out of this row, which makes it null there; its text must then be empty, not
    // zeros.
    Data->AddRow({{"K8", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x02, 0x03}}});
    Data->Open();
    TField* K8 = Data->FieldByName("K8");
    TField* K6 = Data->FieldByName("K6");
    EXPECT_EQ(K8->AsString(), "0000008100000001");
    EXPECT_EQ(K8->Text(), "0000008100000001");
    EXPECT_EQ(K8->DisplayText(), "0000008100000001");
    EXPECT_EQ(K6->AsString(), "00000081");
    Data->Next();
    EXPECT_EQ(K8->AsString(), "FFFFFFFF03020100");
    EXPECT_TRUE(K6->IsNull());
    EXPECT_EQ(K6->AsString(), "");
    EXPECT_EQ(K6->Text(), "");
}

// A persistent DB_KEY field made in code has a table's key size.
TEST(JexDbKeyField, APersistentFieldHoldsEightBytes) {
    EXPECT_EQ(MakeComponent<TJexDbKeyField>()->Size(), 8);
    TComponentPtr<TJexRowDataSet> Data = MakeComponent<TJexRowDataSet>();
    Data->FieldDefs().Add("K8", ftDbKey, 8);
    Data->AddRow({{"K8", {0x81, 0, 0, 0, 0x01, 0, 0, 0}}});
    // The field is attached before Open, so the dataset binds this one to the K8 definition, and
    // the size of 8 it has by default must fit.
    auto Key = MakeComponent<TJexDbKeyField>();
    Key->SetFieldName("K8");
    Key->SetDataSet(Data.get());
    Data->Open();
    EXPECT_EQ(Key->AsString(), "0000008100000001");
    // Key is declared after Data and so is destroyed first; closing here keeps the dataset from
    // being open at that moment.
    Data->Close();
}

// ---- Time-zone fields ----

// Dates in time-stamp text follow the format settings.
String StampText(TDateTime Date, const char* TimeAndZone) {
    return DateToStr(Date) + " " + TimeAndZone;
}

// Time-zone values convert through a Firebird 4 client's utilities: the fake one here.
class JexTimeZoneFieldTest : public ::testing::Test {
protected:
    // The client list and the TZ variable are process-wide, so both are set to a known state for
    // each test, and tzset makes the new zone take effect. With a fixed zone the local times
    // expected below do not depend on the machine.
    void SetUp() override {
        GDSList.Clear();
        GDSList.GetGDS(FFake.Path());
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        Stamp = MakeSharedObject<TJexTimeStampTZ>(nullptr, dtJexTimeStampTZ);
        Time = MakeSharedObject<TJexTimeStampTZ>(nullptr, dtJexTimeTZ);
        Data = MakeComponent<TJexRowDataSet>();
        Data->FieldDefs().Add("TS", ftJexTimeStampTZ);
        Data->FieldDefs().Add("T", ftJexTimeTZ);
        // The row stores bare pointers; the references in Stamp and Time are what keeps the two
        // objects alive.
        Data->AddRow({{"TS", TJexRowDataSet::Handle(Stamp.Get())},
                      {"T", TJexRowDataSet::Handle(Time.Get())}});
        // A row without any object, as opposed to the first row, whose objects exist but hold
        // null.
        Data->AddRow({});
        Data->Open();
        TS = static_cast<TJexTimeStampTZField*>(Data->FieldByName("TS"));
    }
    // The dataset goes first because its rows point to the objects, and the client list is cleared
    // after the objects are released.
    void TearDown() override {
        Data.reset();
        Stamp = {};
        Time = {};
        GDSList.Clear();
        unsetenv("TZ");
        tzset();
    }
    // Checks each conversion of a null field. A zero AsDateTime could also be a real date, so
    // IsNull is what tells null from a value.
    static void ExpectNull(TField* Field) {
        EXPECT_TRUE(Field->IsNull());
        EXPECT_EQ(Field->AsDateTime(), 0);
        EXPECT_TRUE(Field->AsVariant().IsNull());
        EXPECT_EQ(Field->AsString(), "");
        EXPECT_EQ(Field->AsSQLTimeStamp(), NullSQLTimeStamp);
        EXPECT_EQ(Field->AsSQLTimeStampOffset(), NullSQLTimeStampOffset);
    }

    TFakeClientLib FFake{"fakefb4"};
    TSharedRef<TJexTimeStampTZ> Stamp;
    TSharedRef<TJexTimeStampTZ> Time;
    TComponentPtr<TJexRowDataSet> Data;
    TJexTimeStampTZField* TS = nullptr;
};

// Null comes in two forms that must read alike: on the first row AsTimeStampTZ returns an object
// whose value is null, on the second it returns nullptr.
TEST_F(JexTimeZoneFieldTest, NullValuesAndMissingObjectsReadAsNull) {
    EXPECT_EQ(TS->AsTimeStampTZ(), Stamp.Get());
    ExpectNull(TS);
    ExpectNull(Data->FieldByName("T"));
    Data->Next();
    EXPECT_EQ(TS->AsTimeStampTZ(), nullptr);
    ExpectNull(TS);
    // Without an object writing changes nothing and raises nothing.
    Data->Edit();
    TS->SetAsString(StampText(EncodeDate(2021, 7, 15), "12:00 +02:00"));
    TS->SetAsDateTime(EncodeDate(2021, 7, 15));
    Data->Post();
    ExpectNull(TS);
}

// The field keeps no value of its own: after each write the test looks at Stamp or Time directly
// and expects the field to agree.
TEST_F(JexTimeZoneFieldTest, WritesGoThroughTheValueObject) {
    Data->Edit();
    TS->SetAsString(StampText(EncodeDate(2021, 7, 15), "12:00 +02:00"));
    Data->Post();
    EXPECT_FALSE(Stamp->GetIsNull());
    EXPECT_EQ(TS->AsString(), Stamp->GetAsString());
    EXPECT_EQ(TS->AsVariant().AsString(), Stamp->GetAsString());
    // The written offset is +02:00, which is also Berlin's offset in July, so the local time is
    // noon as well. The tolerance of 1e-9 days is about 0.09 milliseconds.
    EXPECT_NEAR(TS->AsDateTime(), EncodeDate(2021, 7, 15) + EncodeTime(12, 0, 0, 0), 1e-9);

    Data->Edit();
    // A variant that holds an SQL time stamp is accepted, and its fields come back unchanged as
    // local time.
    TS->SetAsVariant(VarSQLTimeStampCreate(EncodeDate(2022, 1, 2) + EncodeTime(3, 4, 5, 0)));
    Data->Post();
    const TSQLTimeStamp Local = TS->AsSQLTimeStamp();
    EXPECT_EQ(Local.Year, 2022);
    EXPECT_EQ(Local.Hour, 3);
    EXPECT_EQ(Local.Second, 5);

    Data->Edit();
    TField* TimeField = Data->FieldByName("T");
    TimeField->SetAsString("10:00 -03:00");
    EXPECT_FALSE(Time->GetIsNull());
    EXPECT_EQ(TimeField->AsString(), Time->GetAsString());
    // Empty text means null. The object changes at once, inside the edit, so it can be checked
    // before Post.
    TimeField->SetAsString("");
    EXPECT_TRUE(Time->GetIsNull());
    ExpectNull(TimeField);
    Data->Post();
}

TEST_F(JexTimeZoneFieldTest, BadVariantsAndBrowseModeWritesLeaveTheValue) {
    Data->Edit();
    TS->SetAsString(StampText(EncodeDate(2021, 7, 15), "12:00 +02:00"));
    Data->Post();
    const String Before = TS->AsString();
    Data->Edit();
    for (const Variant& Bad : {Variant(int32_t(5)), Variant(2.5), Variant(true)})
        EXPECT_THROW(TS->SetAsVariant(Bad), EConvertError);
    // A failed conversion must leave the old value whole, which the next line checks while the
    // edit is still open.
    EXPECT_THROW(TS->SetAsString("no time here"), EConvertError);
    EXPECT_EQ(TS->AsString(), Before);
    Data->Cancel();
    // The object is the stored record's: outside an edit it stays as it was.
    EXPECT_THROW(TS->SetAsString(StampText(EncodeDate(2000, 1, 1), "00:00 +00:00")),
                 EDatabaseError);
    // Clearing by empty text is a write too and is refused in browse mode like the others.
    EXPECT_THROW(TS->SetAsString(""), EDatabaseError);
    EXPECT_EQ(TS->AsString(), Before);
}

// A query over a Firebird 4 client on the embedded engine (tests/fakes/fb4forward.c):
// its records hold their own time-zone values, which an edit must not change under the
// old record.
class JexTimeZoneQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("tzquery.fdb");
        Db->Execute("CREATE TABLE Z (ID INTEGER NOT NULL PRIMARY KEY, TS " +
                    std::string(FB4_DOMAIN_TIMESTAMP_TZ) + ")");
        Db->Execute("CREATE TABLE ZK (K " + std::string(FB4_DOMAIN_TIMESTAMP_TZ) +
                    " NOT NULL PRIMARY KEY, N INTEGER)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // Both rows start with the same time stamp, so a value wrongly shared between records would
    // show up in row 2.
    void SetUp() override {
        Db->Execute("DELETE FROM Z");
        Db->Execute("INSERT INTO Z VALUES (1, '2021-07-15 12:00:00.0000 +02:00')");
        Db->Execute("INSERT INTO Z VALUES (2, '2021-07-15 12:00:00.0000 +02:00')");
        Connection = MakeComponent<TJexConnection>();
        // Set before Query opens, because the connection needs its client library by then.
        Connection->SetClientLibrary(test::FakeLibPath("fb4forward"));
        Connection->SetDatabase(Db->Path());
        Connection->SetUsername("SYSDBA");
        Query = test::QueryOn(*Connection);
        Query->SetText("SELECT ID, TS FROM Z ORDER BY ID");
        Query->Open();
        TS = dynamic_cast<TJexTimeStampTZField*>(Query->FieldByName("TS"));
        // A fatal failure in SetUp makes the test framework skip the test body, so no test goes on
        // with a null TS.
        ASSERT_NE(TS, nullptr);
    }
    // The query is released before its connection, and the list of client libraries is cleared
    // last, when neither needs one any more.
    void TearDown() override {
        Query.reset();
        Connection.reset();
        GDSList.Clear();
    }
    // Reads through Db and not through the query's connection, so a test has to commit its change
    // before it asks.
    static std::string Stored(int Id) {
        return Db
            ->QueryValue("SELECT CAST(TS AS VARCHAR(60) CHARACTER SET NONE) FROM Z "
                         "WHERE ID = " +
                         std::to_string(Id))
            .value_or("<null>");
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
    TJexTimeStampTZField* TS = nullptr;
};

EmbeddedDatabase* JexTimeZoneQueryTest::Db = nullptr;

TEST_F(JexTimeZoneQueryTest, WritersChangeTheEditedRecordsOwnValue) {
    const String Before = TS->AsString();
    const TSQLTimeStamp Later{2022, 1, 2, 3, 4, 5, 0};
    // Each way of writing the field, clearing included, must detach the edited record's value from
    // the old one. If one of them changed a shared object, OldValue would show the new text and
    // Cancel could not restore it.
    const std::function<void()> Writers[] = {
        [&] { TS->SetAsString(StampText(EncodeDate(2022, 1, 2), "03:04 +05:00")); },
        [&] { TS->SetAsDateTime(EncodeDate(2022, 1, 2) + EncodeTime(3, 4, 5, 0)); },
        [&] { TS->SetAsSQLTimeStamp(Later); },
        [&] {
            // The last two numbers are the zone's hours and minutes, here +05:00.
            TS->SetAsSQLTimeStampOffset(TSQLTimeStampOffset{2022, 1, 2, 3, 4, 5, 0, 5, 0});
        },
        [&] { TS->Clear(); },
    };
    for (size_t I = 0; I < std::size(Writers); ++I) {
        SCOPED_TRACE(I);
        Query->Edit();
        Writers[I]();
        EXPECT_NE(TS->AsString(), Before);
        // The old record keeps its value, and a cancel brings it back.
        EXPECT_EQ(TS->OldValue().AsString(), Before);
        // The cancel also gives the next writer the same starting record.
        Query->Cancel();
        EXPECT_EQ(TS->AsString(), Before);
    }
    Query->Edit();
    TS->SetAsString(StampText(EncodeDate(2022, 1, 2), "03:04 +05:00"));
    Query->Post();
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Stored(1), "2022-01-02 03:04:00.0000 +05:00");
    EXPECT_EQ(Stored(2), "2021-07-15 12:00:00.0000 +02:00");
    Query->Next();
    EXPECT_EQ(TS->AsString(), Before);
}

// The update has to look for the row by the key as it was fetched, the value from 2021. If the
// edit had changed the old record's object too, the search would use the value from 2022 and find
// no row. N is still 1, so it is the same row with a new key.
TEST_F(JexTimeZoneQueryTest, AChangedTimeZoneKeyFindsItsRowByTheOldValue) {
    Db->Execute("DELETE FROM ZK");
    Db->Execute("INSERT INTO ZK VALUES ('2021-07-15 12:00:00.0000 +02:00', 1)");
    // SetUp has opened the query on table Z, so it is closed before its text changes.
    Query->Close();
    Query->SetText("SELECT K, N FROM ZK");
    Query->Open();
    Query->Edit();
    Query->FieldByName("K")->SetAsString(StampText(EncodeDate(2022, 1, 2), "03:04 +05:00"));
    Query->Post();
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Db->QueryValue("SELECT CAST(K AS VARCHAR(60) CHARACTER SET NONE) || ' ' || N "
                             "FROM ZK"),
              "2022-01-02 03:04:00.0000 +05:00 1");
}

// ---- Arrays ----

class JexArrayFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("arrayfield.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER[0:2], "
                    "V VARCHAR(6)[1:3], D DOUBLE PRECISION[1:2], N NUMERIC(9,2)[1:2])");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // The only row starts with null in its array columns. The connection and transaction are plain
    // client objects that array objects and record sets share.
    void SetUp() override {
        Db->Execute("DELETE FROM T");
        Db->Execute("INSERT INTO T (ID) VALUES (1)");
        Conn = std::make_unique<TGDSConnection>();
        Conn->SetUsername("SYSDBA");
        Conn->SetDatabase(Db->Path());
        Conn->SetCharset("UTF8");
        Conn->Connect("");
        Tr = std::make_unique<TGDSTransaction>();
        Tr->AddConnection(Conn.get());
        Tr->StartTransaction();
    }
    void TearDown() override {
        // A test may have ended the transaction itself, and a rollback is due just while one is
        // open. The transaction object is then freed before the connection it refers to is closed.
        if (Tr->GetInTransaction()) Tr->Rollback();
        Tr.reset();
        Conn->Disconnect();
    }

    // Stores the array as the column's value of row 1.
    void Store(const char* Column, TCustomJexArray& Array) {
        TGDSCommand Update;
        Update.SetConnection(Conn.get());
        Update.SetTransaction(Tr.get());
        Update.SetSQL(std::string("UPDATE T SET ") + Column + " = :A WHERE ID = 1");
        // The parameter is typed by hand and given the array object itself instead of a value,
        // then marked as bound.
        Update.Params()[0]->SetDataType(dtJexArray);
        Update.Params()[0]->SetItemObject(0, &Array);
        Update.Params()[0]->SetIsBound(true);
        Update.Execute();
        // Makes the new array visible to Element, which reads through Db, while keeping the
        // transaction in use for the arrays that refer to it.
        Tr->CommitRetaining();
    }
    void StoreValues(const char* Column, const Variant& Values) {
        // Built from table and column names, so the element type and bounds come from the column.
        TSharedRef<TJexArray> Array =
            MakeSharedObject<TJexArray>(Conn.get(), Tr.get(), "T", Column);
        Array->SetCached(true);
        Array->SetItems(Values);
        Store(Column, *Array);
    }
    // The array of row 1 as the record set fetched it.
    TSharedRef<TCustomJexArray> Fetched(const char* Column) {
        TGDSRecordSet Rs;
        Rs.SetConnection(Conn.get());
        Rs.SetTransaction(Tr.get());
        Rs.GetCommand()->SetProp(pidCacheArrays, true);
        Rs.SetSQL(std::string("SELECT ") + Column + " FROM T WHERE ID = 1");
        Rs.Open();
        EXPECT_TRUE(Rs.GetNextRecord(nullptr));
        const TFieldDesc& Field = Rs.Fields()[0];
        // The slot of an array column holds an object handle, the same form that
        // TJexRowDataSet::Handle produces.
        auto* Array = static_cast<TCustomJexArray*>(
            TSharedObject::FromHandle(ReadSlotPtr(Rs.GetFieldSlot(Field, Rs.GetCurrentRecord()))));
        EXPECT_NE(Array, nullptr);
        // Takes a reference of its own before the local record set is destroyed, so the array
        // outlives the record it came from.
        return TSharedRef<TCustomJexArray>::AddRefOf(Array);
    }
    // Asks the server for a single element in SQL, which gives the tests a result that does not
    // pass through the array classes.
    static std::string Element(const char* Column, int32_t Index) {
        return Db
            ->QueryValue(std::string("SELECT ") + Column + "[" + std::to_string(Index) +
                         "] FROM T WHERE ID = 1")
            .value_or("<null>");
    }
    // Both bounds are inclusive: three values with Low 0 fill the indexes 0 to 2.
    static Variant Ints(std::initializer_list<int32_t> Values, int32_t Low) {
        Variant Result = VarArrayCreate({Low, Low + int32_t(Values.size()) - 1}, varVariant);
        int32_t I = Low;
        for (const int32_t V : Values)
            VarArrayPut(Result, Variant(V), {I++});
        return Result;
    }
    // The first row holds the array and the second a null handle. No reference is taken, so the
    // caller keeps the array alive while the dataset is in use.
    TComponentPtr<TJexRowDataSet> DataSetOver(TCustomJexArray* Array) {
        TComponentPtr<TJexRowDataSet> Data = MakeComponent<TJexRowDataSet>();
        Data->FieldDefs().Add("A", ftJexArray);
        Data->AddRow({{"A", TJexRowDataSet::Handle(Array)}});
        Data->AddRow({{"A", TJexRowDataSet::Handle(nullptr)}});
        Data->Open();
        return Data;
    }

    static EmbeddedDatabase* Db;
    std::unique_ptr<TGDSConnection> Conn;
    std::unique_ptr<TGDSTransaction> Tr;
};

EmbeddedDatabase* JexArrayFieldTest::Db = nullptr;

TEST_F(JexArrayFieldTest, FieldReadsAndWritesTheFetchedArray) {
    StoreValues("I", Ints({-7, 0, 2147483647}, 0));
    auto Array = Fetched("I");
    auto Data = DataSetOver(Array.Get());
    auto* Field = static_cast<TJexArrayField*>(Data->FieldByName("A"));
    ASSERT_EQ(Field->AsArray(), Array.Get());
    EXPECT_FALSE(Field->IsNull());
    // Size is that of the array's data, three integers of 4 bytes, while GetDataSize is that of
    // the record slot, a single pointer.
    EXPECT_EQ(Field->Size(), 12);
    EXPECT_EQ(Field->GetDataSize(), int32_t(sizeof(void*)));
    EXPECT_EQ(Field->AsString(), "(-7; 0; 2147483647)");
    EXPECT_EQ(Field->Text(), Field->AsString());
    const Variant Items = Field->AsVariant();
    for (int32_t I = 0; I <= 2; ++I)
        EXPECT_EQ(VarToStr(VarArrayGet(Items, {I})), Element("I", I));
    EXPECT_FALSE(Field->Modified());

    Data->Edit();
    Field->SetAsString("(1; -2; 3)");
    EXPECT_TRUE(Data->Modified());
    EXPECT_TRUE(Field->Modified());
    Data->Post();
    // Post ends the edit in the in-memory dataset but does not reach the database. Storing the
    // same object shows that the field wrote into it.
    Store("I", *Array);
    EXPECT_EQ(Element("I", 0), "1");
    EXPECT_EQ(Element("I", 1), "-2");
    EXPECT_EQ(Element("I", 2), "3");

    Data->Edit();
    Field->SetAsVariant(Ints({40, 50, 60}, 0));
    Data->Post();
    Store("I", *Array);
    EXPECT_EQ(Element("I", 0), "40");
    EXPECT_EQ(Element("I", 2), "60");

    // The object is the stored record's: a write outside an edit leaves it.
    EXPECT_THROW(Field->SetAsString("(9; 9; 9)"), EDatabaseError);
    EXPECT_THROW(Field->SetAsVariant(Ints({9, 9, 9}, 0)), EDatabaseError);
    EXPECT_EQ(Field->AsString(), "(40; 50; 60)");
    Data->Edit();
    Field->Clear();
    EXPECT_TRUE(Field->IsNull());
    Data->Cancel();
}

TEST_F(JexArrayFieldTest, FieldWithoutAnArrayIsNullAndIgnoresWrites) {
    auto Data = DataSetOver(nullptr);
    // Moves to the second row, whose handle is null in every dataset that DataSetOver makes.
    Data->Next();
    auto* Field = static_cast<TJexArrayField*>(Data->FieldByName("A"));
    EXPECT_EQ(Field->AsArray(), nullptr);
    EXPECT_TRUE(Field->IsNull());
    EXPECT_EQ(Field->Size(), 0);
    EXPECT_EQ(Field->AsString(), "");
    // The variant is Empty here, not Null as for a time-zone field without a value.
    EXPECT_TRUE(Field->AsVariant().IsEmpty());
    EXPECT_FALSE(Field->Modified());
    Data->Edit();
    // With no object to write to, the assignments are dropped without an error, and the field is
    // still null afterwards.
    EXPECT_NO_THROW(Field->SetAsString("(1; 2; 3)"));
    EXPECT_NO_THROW(Field->SetAsVariant(Ints({1, 2, 3}, 0)));
    EXPECT_TRUE(Field->IsNull());
    Data->Post();
}

// The item type is derived from the array's descriptor, and setting it rewrites the descriptor's
// type code and length together. NUMERIC(9,2) reads as ftFMTBcd because of its decimals.
TEST_F(JexArrayFieldTest, ItemTypeReadsAndWritesTheDescriptor) {
    struct TCase {
        const char* Column;
        TFieldType Type;
    };
    for (const TCase& C :
         {TCase{"I", ftInteger}, TCase{"V", ftString}, TCase{"D", ftFloat}, TCase{"N", ftFMTBcd}}) {
        TSharedRef<TJexArray> Array =
            MakeSharedObject<TJexArray>(Conn.get(), Tr.get(), "T", C.Column);
        EXPECT_EQ(Array->GetItemType(), C.Type) << C.Column;
    }
    // The constructor that takes raw handles must look up the column just as the one with
    // connection objects does.
    TSharedRef<TJexArray> ByHandles = MakeSharedObject<TJexArray>(
        Conn->GetDatabaseHandle(), Tr->GetTransactionHandle(), "T", "V");
    EXPECT_EQ(ByHandles->GetItemType(), ftString);
    EXPECT_EQ(ByHandles->GetArrayHighBound(0), 3);
    TSharedRef<TJexArray> Array = MakeSharedObject<TJexArray>(Conn.get(), Tr.get(), "T", "I");
    Array->SetItemType(ftDate);
    EXPECT_EQ(Array->GetDescAccessor().GetDataType(), 12);
    EXPECT_EQ(Array->GetDescAccessor().GetLength(), 4);
    EXPECT_EQ(Array->GetItemType(), ftDate);
    // Firebird's boolean, not InterBase's code 17.
    Array->SetItemType(ftBoolean);
    EXPECT_EQ(Array->GetDescAccessor().GetDataType(), blr_bool);
    EXPECT_EQ(Array->GetDescAccessor().GetLength(), 1);
    EXPECT_EQ(Array->GetItemType(), ftBoolean);
    for (const TFieldType Bad : {ftCurrency, ftWord, ftBCD, ftLargeint, TFieldType(ftJexArray)}) {
        try {
            Array->SetItemType(Bad);
            ADD_FAILURE() << int(Bad);
        } catch (const Exception& E) {
            EXPECT_STREQ(E.what(), SDataTypeNotSupported);
        }
        // A refused type must leave the descriptor as the last accepted one, ftBoolean, had set
        // it.
        EXPECT_EQ(Array->GetItemType(), ftBoolean);
        EXPECT_EQ(Array->GetDescAccessor().GetDataType(), blr_bool);
    }
}

// The column of a dataset field, however the query names it, describes the array.
TEST_F(JexArrayFieldTest, AnArrayOfADataSetFieldIsTypedByItsColumn) {
    auto Connection = test::EmbeddedConnection(Db->Path());
    auto Query = test::QueryOn(*Connection);
    // The names are chosen to mislead: ALIASED hides column I, and the quoted "d" differs from D
    // in case. The array must take its table and column from where the field comes from, not from
    // the field's name.
    Query->SetText("SELECT I AS ALIASED, V, N, D AS \"d\" FROM T");
    Query->Open();
    struct TCase {
        const char* Field;
        const char* Column;
        TFieldType Type;
        int32_t Low;
        int32_t High;
    };
    for (const TCase& C : {TCase{"ALIASED", "I", ftInteger, 0, 2}, TCase{"V", "V", ftString, 1, 3},
                           TCase{"N", "N", ftFMTBcd, 1, 2}, TCase{"d", "D", ftFloat, 1, 2}}) {
        SCOPED_TRACE(C.Field);
        const TField& Field = *Query->FieldByName(C.Field);
        // The field belongs to a query on another connection, while the array itself works on Conn
        // and Tr.
        TSharedRef<TJexArray> Array = MakeSharedObject<TJexArray>(Conn.get(), Tr.get(), Field);
        EXPECT_EQ(Array->GetTableName(), "T");
        EXPECT_EQ(Array->GetColumnName(), C.Column);
        EXPECT_EQ(Array->GetItemType(), C.Type);
        EXPECT_EQ(Array->GetArrayLowBound(0), C.Low);
        EXPECT_EQ(Array->GetArrayHighBound(0), C.High);
        TSharedRef<TJexArray> ByHandles = MakeSharedObject<TJexArray>(
            Conn->GetDatabaseHandle(), Tr->GetTransactionHandle(), Field);
        EXPECT_EQ(ByHandles->GetItemType(), C.Type);
    }
    auto Other = DataSetOver(nullptr);
    try {
        MakeSharedObject<TJexArray>(Conn.get(), Tr.get(), *Other->FieldByName("A"));
        ADD_FAILURE();
    } catch (const EAssertionFailed& E) {
        // rfind with position 0 tests for a prefix, so whatever follows the opening bracket is not
        // compared.
        EXPECT_EQ(E.Message().rfind("Field.DataSet is not TCustomJexDataSet (", 0), 0u)
            << E.Message();
    }
}

// Text elements need room for the element's text: a VARCHAR column's own length, the
// longest number text for an INTEGER column.
TEST_F(JexArrayFieldTest, TextItemTypeReadsAndWritesElementsAsText) {
    StoreValues("I", Ints({-2147483647 - 1, 5, 2147483647}, 0));
    Variant Texts = VarArrayCreate({1, 3}, varVariant);
    for (int32_t I = 1; I <= 3; ++I)
        VarArrayPut(Texts, Variant(String(size_t(I + 3), char('a' + I))), {I});
    // The texts grow with the index: "bbbb", "ccccc" and "dddddd", the last filling VARCHAR(6)
    // completely.
    StoreValues("V", Texts);

    struct TCase {
        const char* Column;
        int32_t Low;
        uint16_t Length;
        const char* NewText;
    };
    // The lengths are in bytes, at four for a UTF8 character: "-2147483648" has 11 characters and
    // needs 44, and VARCHAR(6) needs 24. The new text for V has six characters of two bytes each,
    // so a length counted as 6 bytes would cut it.
    for (const TCase& C : {TCase{"I", 0, 44, "-1234567890"}, TCase{"V", 1, 24, "ÄÖÜßéè"}}) {
        SCOPED_TRACE(C.Column);
        TSharedRef<TJexArray> Array =
            MakeSharedObject<TJexArray>(Conn.get(), Tr.get(), "T", C.Column);
        // A new array object is pointed at the stored data by its ID, and the item type is changed
        // before any element is read.
        Array->SetArrayID(Fetched(C.Column)->GetArrayID());
        Array->SetItemType(ftString);
        EXPECT_EQ(Array->GetDescAccessor().GetDataType(), blr_varying);
        EXPECT_EQ(Array->GetDescAccessor().GetLength(), C.Length);
        EXPECT_EQ(Array->GetItemType(), ftString);
        for (const bool Cached : {false, true}) {
            // Elements must read the same with and without caching.
            Array->SetCached(Cached);
            for (int32_t I = C.Low; I < C.Low + 3; ++I) {
                const Variant Item = Array->GetItemValue(std::vector<int32_t>{I});
                EXPECT_TRUE(VarIsStr(Item)) << Cached;
                EXPECT_EQ(VarToStr(Item), Element(C.Column, I));
            }
        }
        // Only the middle element is written; the checks at the end of the test show that the
        // outer ones survived the change.
        Array->SetItemValue(std::vector<int32_t>{C.Low + 1}, Variant(String(C.NewText)));
        Store(C.Column, *Array);
        EXPECT_EQ(Element(C.Column, C.Low + 1), C.NewText);
        EXPECT_EQ(VarToStr(Array->GetItemValue(std::vector<int32_t>{C.Low + 1})), C.NewText);
    }
    // The widest texts of a DOUBLE PRECISION element fit as well.
    Variant Doubles = VarArrayCreate({1, 2}, varVariant);
    // A minus sign, 17 digits and a three-digit exponent make these texts about as long as a
    // double's can be.
    VarArrayPut(Doubles, Variant(-1.2345678901234567e300), {1});
    VarArrayPut(Doubles, Variant(-2.2250738585072014e-308), {2});
    StoreValues("D", Doubles);
    TSharedRef<TJexArray> D = MakeSharedObject<TJexArray>(Conn.get(), Tr.get(), "T", "D");
    D->SetArrayID(Fetched("D")->GetArrayID());
    D->SetItemType(ftString);
    for (int32_t I = 1; I <= 2; ++I) {
        const String Text = VarToStr(D->GetItemValue(std::vector<int32_t>{I}));
        // The quotient is compared with 1 because the values are near 1e300 and 1e-308, where one
        // absolute tolerance could not suit both.
        EXPECT_NEAR(std::strtod(Text.c_str(), nullptr) / VarArrayGet(Doubles, {I}).AsDouble(), 1,
                    1e-15)
            << Text;
    }
    EXPECT_EQ(Element("I", 0), "-2147483648");
    EXPECT_EQ(Element("I", 2), "2147483647");
    EXPECT_EQ(Element("V", 3), "dddddd");
}

} // namespace
} // namespace zemfa
