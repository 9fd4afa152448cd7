// ctest-labels: embedded
// The field-type maps of the framework and the components, the time-zone type names, and
// a round trip of every data type the embedded engine's record sets describe.
#include "components/Jex.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <set>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// The maps form a chain that the tests below walk link by link: Ky has to answer like Base, Custom
// departs from Base for a few types, and Jex departs from Custom just for the library's own types.
// The references are bound at namespace scope, so Class() already runs during static
// initialization.
const TFieldTypeMap& Base = *TFieldTypeMap::Class();
const TKyFieldTypeMap& Ky = *TKyFieldTypeMap::Class();
const TCustomJexFieldTypeMap& Custom = *TCustomJexFieldTypeMap::Class();
const TJexFieldTypeMap& Jex = *TJexFieldTypeMap::Class();

// Takes a plain int32_t so that the loops can ask about numbers that have no enumerator. The range
// check relies on the library's field types being numbered without a gap between its two ends.
bool IsLibraryFieldType(int32_t FieldType) {
    return FieldType >= ftJexArray && FieldType <= ftJexTimeStampTZ;
}

// A table pins the answers that matter, then a sweep over all 65536 data types shows that the maps
// differ nowhere else.
TEST(JexFieldTypeMap, FieldTypesOfDataTypes) {
    // One expected answer per map. Ky has no column, since the sweep requires it to equal Base for
    // every number.
    struct TCase {
        uint16_t DataType;
        TFieldType Base, Custom, Jex;
    };
    // dtJexArray is ftArray for Base and Custom, and just Jex names the library's own field type.
    // dtDbKey is unknown as a data type because a DB_KEY column is described as dtBytes with
    // dtDbKey as its sub type.
    const TCase Cases[] = {
        {dtFixedChar, ftString, ftFixedChar, ftFixedChar},
        {dtFixedWideChar, ftWideString, ftFixedWideChar, ftFixedWideChar},
        {dtJexArray, ftArray, ftArray, ftJexArray},
        {dtJexTimeTZEx, ftUnknown, ftUnknown, ftJexTimeTZEx},
        {dtJexTimeStampTZEx, ftUnknown, ftUnknown, ftJexTimeStampTZEx},
        {dtJexTimeTZ, ftUnknown, ftUnknown, ftJexTimeTZ},
        {dtJexTimeStampTZ, ftUnknown, ftUnknown, ftJexTimeStampTZ},
        // A DB_KEY is a bytes field to the class library.
        {dtBytes, ftBytes, ftBytes, ftBytes},
        {dtDbKey, ftUnknown, ftUnknown, ftUnknown},
        {dtObject, ftADT, ftADT, ftADT},
        {dtExtString, ftString, ftString, ftString},
        {dtUnknown, ftUnknown, ftUnknown, ftUnknown},
        {106, ftUnknown, ftUnknown, ftUnknown},
        {0xFFFF, ftUnknown, ftUnknown, ftUnknown},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(Base.GetFieldType(C.DataType), C.Base) << C.DataType;
        EXPECT_EQ(Custom.GetFieldType(C.DataType), C.Custom) << C.DataType;
        EXPECT_EQ(Jex.GetFieldType(C.DataType), C.Jex) << C.DataType;
    }
    // Every other answer is the base's, and none lies outside the known field types.
    for (int32_t D = 0; D <= 0xFFFF; ++D) {
        // The counter is wider than the data type on purpose: a uint16_t counter would wrap from
        // 0xFFFF to 0 and the loop would not end.
        const auto DataType = uint16_t(D);
        EXPECT_EQ(Ky.GetFieldType(DataType), Base.GetFieldType(DataType)) << D;
        // The two fixed-width character types are the whole difference between Custom and Base in
        // this direction, and the table above pins their answers.
        if (DataType != dtFixedChar && DataType != dtFixedWideChar) {
            EXPECT_EQ(Custom.GetFieldType(DataType), Base.GetFieldType(DataType)) << D;
        }
        const TFieldType FieldType = Jex.GetFieldType(DataType);
        // Jex is compared with Custom rather than Base, so the fixed-width exceptions are
        // inherited and need no mention here.
        if (DataType != dtJexArray && !IsJexTimeZoneDataType(DataType)) {
            EXPECT_EQ(FieldType, Custom.GetFieldType(DataType)) << D;
        }
        // A field type above ftSingle is accepted only within the library's range, so a stray
        // number between or beyond the two fails.
        EXPECT_TRUE(FieldType <= ftSingle || IsLibraryFieldType(FieldType)) << D;
    }
}

// This direction is no plain inverse, as several data types can share one field type. GetDataType
// therefore takes the column's own data type as a hint and falls back to a default: ftString with
// dtExtString gives dtExtString, while ftInteger with dtUnknown gives dtInt32.
TEST(JexFieldTypeMap, DataTypesOfFieldTypes) {
    struct TCase {
        // Kept as a number so that the table can hold 116 and 255; the loop casts it to
        // TFieldType.
        int32_t FieldType;
        uint16_t SubDataType;
        uint16_t Base, Custom, Jex;
    };
    // Custom turns ftADT into dtJexArray and answers dtUnknown for ftReference, ftDataSet and
    // ftVariant, which Base does map. The last row shows that a valid hint does not help an
    // unknown field type: 255 with dtInt32 stays dtUnknown.
    const TCase Cases[] = {
        {ftFixedChar, dtUnknown, dtString, dtFixedChar, dtFixedChar},
        {ftFixedWideChar, dtUnknown, dtWideString, dtFixedWideChar, dtFixedWideChar},
        {ftADT, dtUnknown, dtObject, dtJexArray, dtJexArray},
        {ftReference, dtUnknown, dtReference, dtUnknown, dtUnknown},
        {ftDataSet, dtUnknown, dtTable, dtUnknown, dtUnknown},
        {ftVariant, dtUnknown, dtVariant, dtUnknown, dtUnknown},
        {ftJexArray, dtUnknown, dtUnknown, dtUnknown, dtJexArray},
        {ftDbKey, dtUnknown, dtUnknown, dtUnknown, dtBytes},
        {ftJexTimeTZEx, dtUnknown, dtUnknown, dtUnknown, dtJexTimeTZEx},
        {ftJexTimeStampTZEx, dtUnknown, dtUnknown, dtUnknown, dtJexTimeStampTZEx},
        {ftJexTimeTZ, dtUnknown, dtUnknown, dtUnknown, dtJexTimeTZ},
        {ftJexTimeStampTZ, dtUnknown, dtUnknown, dtUnknown, dtJexTimeStampTZ},
        // The column's own type wins where it is one of the field type's.
        {ftString, dtExtString, dtExtString, dtExtString, dtExtString},
        {ftInteger, dtUnknown, dtInt32, dtInt32, dtInt32},
        {ftUnknown, dtUnknown, dtUnknown, dtUnknown, dtUnknown},
        {116, dtUnknown, dtUnknown, dtUnknown, dtUnknown},
        {255, dtInt32, dtUnknown, dtUnknown, dtUnknown},
    };
    for (const TCase& C : Cases) {
        const auto FieldType = TFieldType(C.FieldType);
        EXPECT_EQ(Base.GetDataType(FieldType, C.SubDataType), C.Base) << C.FieldType;
        EXPECT_EQ(Custom.GetDataType(FieldType, C.SubDataType), C.Custom) << C.FieldType;
        EXPECT_EQ(Jex.GetDataType(FieldType, C.SubDataType), C.Jex) << C.FieldType;
    }
    // The field types for which Custom may differ from Base. A new override in Custom has to be
    // added here and to the table, or the sweep below fails.
    const std::set<int32_t> CustomTypes = {ftFixedChar, ftFixedWideChar, ftADT,
                                           ftReference, ftDataSet,       ftVariant};
    for (int32_t F = 0; F <= 255; ++F) {
        const auto FieldType = TFieldType(F);
        // Leaving the second argument out must mean the same as passing dtUnknown.
        EXPECT_EQ(Ky.GetDataType(FieldType), Base.GetDataType(FieldType, dtUnknown)) << F;
        if (CustomTypes.count(F) == 0) {
            EXPECT_EQ(Custom.GetDataType(FieldType), Base.GetDataType(FieldType, dtUnknown)) << F;
        }
        const uint16_t DataType = Jex.GetDataType(FieldType);
        // The library's six field types are skipped because each has its own row in the table
        // above.
        if (!IsLibraryFieldType(F)) {
            EXPECT_EQ(DataType, Custom.GetDataType(FieldType)) << F;
        }
        EXPECT_TRUE(DataType <= dtGuid || IsJexTimeZoneDataType(DataType)) << F;
    }
}

TEST(JexFieldTypeInfos, NamesTheTimeZoneTypesInOrder) {
    const TJexFieldTypeInfos& Infos = JexFieldTypeInfos();
    // Comparing addresses shows that both calls return one shared list, not a fresh copy.
    EXPECT_EQ(&Infos, &JexFieldTypeInfos());
    const std::pair<int32_t, const char*> Expected[] = {
        {ftJexTimeTZEx, "JexTime With Extended Time Zone"},
        {ftJexTimeStampTZEx, "JexTimeStamp With Extended Time Zone"},
        {ftJexTimeTZ, "JexTime With Time Zone"},
        {ftJexTimeStampTZ, "JexTimeStamp With Time Zone"},
    };
    // ASSERT rather than EXPECT, because with fewer entries Items(I) in the loop would throw.
    ASSERT_EQ(Infos.Count(), 4);
    for (int32_t I = 0; I < 4; ++I) {
        const TFieldTypeInfo& Info = Infos.Items(I);
        EXPECT_EQ(Info.FieldType, Expected[I].first);
        EXPECT_EQ(Info.Name, Expected[I].second);
        EXPECT_FALSE(Info.Flag1);
        EXPECT_FALSE(Info.Flag2);
        EXPECT_EQ(Infos.GetName(TFieldType(Expected[I].first)), Expected[I].second);
    }
    // The array type belongs to the library but is not in this list. For an unlisted type Find
    // gives nullptr and GetName an empty name, whereas Items throws for an index outside 0 to
    // Count - 1.
    EXPECT_EQ(Infos.Find(ftJexArray), nullptr);
    EXPECT_EQ(Infos.GetName(ftString), "");
    EXPECT_THROW(Infos.Items(4), EListError);
    EXPECT_THROW(Infos.Items(-1), EListError);
}

// The second Add of ftString overwrites the entry where it stands. Count stays 2 and "Number" is
// still at index 1; removing and appending would have moved it to index 0.
TEST(JexFieldTypeInfos, AddingATypeAgainReplacesItsEntry) {
    TFieldTypeInfos Infos;
    Infos.Add(ftString, "Text", false, false);
    Infos.Add(ftInteger, "Number", false, false);
    Infos.Add(ftString, "Plain Text", true, false);
    ASSERT_EQ(Infos.Count(), 2);
    EXPECT_EQ(Infos.GetName(ftString), "Plain Text");
    EXPECT_TRUE(Infos.Find(ftString)->Flag1);
    EXPECT_EQ(Infos.Items(1).Name, "Number");
}

// A rules target that keeps just the data type of each rule, in the order in which the rules
// arrive, and ignores the other arguments.
class TRecordingRules : public TKyMapRulesTarget {
public:
    void Clear() override { DataTypes.clear(); }
    void SetIgnoreInvalidRules(bool) override {}
    void AddRule(const String&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 uint16_t DataType, int32_t, int32_t, bool, const String&) override {
        DataTypes.push_back(DataType);
    }
    std::vector<uint16_t> DataTypes;
};

// The using-declarations make GetFieldTypeMapClass callable from the test and let MakeComponent
// construct the class like its base.
class TProbeSQL : public TJexSQL {
public:
    using TJexSQL::GetFieldTypeMapClass;
    using TJexSQL::TJexSQL;
};

// Rules are added with field types and must be written out as data types. The first and last tell
// the maps apart: Base would turn ftFixedChar into dtString, and Custom would turn ftJexArray into
// dtUnknown.
TEST(JexFieldTypeMap, TheComponentsMapTheirTypesThroughTheLibrarysMap) {
    auto Connection = MakeComponent<TJexConnection>();
    TJexConnectionMapRules& Rules = Connection->DataTypeMap();
    Rules.AddCharsetRule(dbtChar, 4, ftFixedChar, false);
    Rules.AddCharsetRule(dbtTimeStampTZ, 0, TFieldType(ftJexTimeStampTZ), false);
    Rules.AddCharsetRule(dbtArray, 0, TFieldType(ftJexArray), false);
    TRecordingRules Target;
    Rules.WriteTo(Target);
    EXPECT_EQ(Target.DataTypes, (std::vector<uint16_t>{dtFixedChar, dtJexTimeStampTZ, dtJexArray}));

    auto SQL = MakeComponent<TProbeSQL>();
    // Compared by address, so an equal but separate map object would not pass.
    EXPECT_EQ(&SQL->GetFieldTypeMapClass(), TJexFieldTypeMap::Class());
}

// Every Firebird 3 column kind; the modes below give every data type a record set makes.
constexpr const char* AllKinds =
    "CREATE TABLE KINDS (C_SMALLINT SMALLINT, C_INTEGER INTEGER, C_BIGINT BIGINT, "
    "C_FLOAT FLOAT, C_DOUBLE DOUBLE PRECISION, C_NUM92 NUMERIC(9,2), C_NUM184 NUMERIC(18,4), "
    "C_DEC183 DECIMAL(18,3), C_DATE DATE, C_TIME TIME, C_TIMESTAMP TIMESTAMP, "
    "C_BOOLEAN BOOLEAN, C_CHAR CHAR(5) CHARACTER SET UTF8, "
    "C_VARCHAR VARCHAR(10) CHARACTER SET UTF8, C_LONG VARCHAR(50) CHARACTER SET UTF8, "
    "C_CHAR_1252 CHAR(5) CHARACTER SET WIN1252, C_OCTETS CHAR(4) CHARACTER SET OCTETS, "
    "C_VAROCTETS VARCHAR(8) CHARACTER SET OCTETS, "
    "C_LONGOCTETS VARCHAR(100) CHARACTER SET OCTETS, C_BLOB BLOB SUB_TYPE BINARY, "
    "C_TEXT BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
    "C_TEXT_1252 BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, C_ARRAY INTEGER [3])";

// The table is created once for the suite and gets no rows, since the test reads column
// descriptions and not values.
class JexFieldTypeMapDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("typemap.fdb");
        Db->Execute(AllKinds);
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* JexFieldTypeMapDbTest::Db = nullptr;

TEST_F(JexFieldTypeMapDbTest, EveryDescribedDataTypeMapsToAFieldTypeAndBack) {
    struct TMode {
        bool UseUnicode, EnableMemos, EnableBCD, EnableFMTBCD;
    };
    // The type a column is described with depends on these options, so no single mode shows all of
    // them. Seen collects the data types over the three runs.
    const TMode Modes[] = {
        {false, false, false, false}, {true, true, true, false}, {false, true, true, true}};
    std::set<uint16_t> Seen;
    for (const TMode& Mode : Modes) {
        // Each mode gets a new connection, with its options set before Connect.
        TGDSConnection Connection;
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.SetCharset("UTF8");
        Connection.SetUseUnicode(Mode.UseUnicode);
        Connection.SetEnableMemos(Mode.EnableMemos);
        Connection.Connect("");
        TGDSTransaction Transaction;
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
        {
            // The inner block destroys the record set before the transaction is rolled back and
            // the connection closed, both of which it points to.
            TGDSRecordSet Rs;
            Rs.SetConnection(&Connection);
            Rs.SetTransaction(&Transaction);
            // K.* does not include RDB$DB_KEY, so the key is selected by name.
            Rs.SetSQL("SELECT K.*, K.RDB$DB_KEY FROM KINDS K");
            // Unlike the two options above, these belong to the record set's command, and they are
            // set before Open describes the fields.
            Rs.GetGDSCommand()->SetEnableBCD(Mode.EnableBCD);
            Rs.GetGDSCommand()->SetEnableFMTBCD(Mode.EnableFMTBCD);
            Rs.Open();
            for (int32_t I = 0; I < Rs.Fields().Count(); ++I) {
                const TFieldDesc& Field = Rs.Fields()[I];
                const uint16_t DataType = Field.GetDataType();
                const TFieldType FieldType = Jex.GetFieldType(DataType);
                EXPECT_NE(FieldType, ftUnknown) << Field.GetName();
                // Passing the described type as the hint is what makes the way back exact:
                // dtExtString becomes ftString and returns as dtExtString.
                EXPECT_EQ(Jex.GetDataType(FieldType, DataType), DataType) << Field.GetName();
                Seen.insert(DataType);
                // The key column's data type alone leads to ftBytes. With the sub type it becomes
                // ftDbKey, and that must lead back to the same data type.
                if (Field.GetSubDataType() == dtDbKey) {
                    EXPECT_EQ(Jex.GetDataType(JexDataTypeToFieldType(DataType, dtDbKey)), DataType);
                }
            }
            Rs.Close();
        }
        Transaction.Rollback();
        Connection.Disconnect();
    }
    const std::set<uint16_t> Expected = {
        dtInt16, dtInt32,    dtInt64,       dtFloat,  dtBCD,       dtFMTBCD,     dtDate,
        dtTime,  dtDateTime, dtBoolean,     dtString, dtExtString, dtWideString, dtExtWideString,
        dtBytes, dtVarBytes, dtExtVarBytes, dtBlob,   dtMemo,      dtWideMemo,   dtJexArray};
    // Whole sets are compared, so a data type that no longer appears fails as much as a new one.
    EXPECT_EQ(Seen, Expected);
}

} // namespace
} // namespace zemfa
