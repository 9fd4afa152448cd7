// ctest-labels: embedded
// The character-set query a connection runs after attaching, against the server's own
// tables, and the time-zone queries on a Firebird 3 server (where they are not used).
#include "clientapi/GDSConnection.h"

#include "client/GDSList.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexProps.h"
#include "rtl/Classes.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class GDSConnectionCharsetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Db = new EmbeddedDatabase("charset.fdb"); }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }

    // Counts the statements and transactions a connect starts, through the client's
    // entry points, for as long as it lives.
    class TQueryCounter {
    public:
        TQueryCounter() {
            TGDS& G = *GDSList.GetGDS(String());
            FPrepare = G.isc_dsql_prepare;
            FImmediate = G.isc_dsql_exec_immed2;
            FStart = G.isc_start_multiple;
            G.isc_dsql_prepare = &Prepare;
            G.isc_dsql_exec_immed2 = &Immediate;
            G.isc_start_multiple = &Start;
            Calls = 0;
        }
        ~TQueryCounter() {
            TGDS& G = *GDSList.GetGDS(String());
            G.isc_dsql_prepare = FPrepare;
            G.isc_dsql_exec_immed2 = FImmediate;
            G.isc_start_multiple = FStart;
        }
        TQueryCounter(const TQueryCounter&) = delete;
        TQueryCounter& operator=(const TQueryCounter&) = delete;
        // The calls since the last Take.
        int Take() { return std::exchange(Calls, 0); }

    private:
        static inline int Calls = 0;
        static inline decltype(TGDS::isc_dsql_prepare) FPrepare = nullptr;
        static inline decltype(TGDS::isc_dsql_exec_immed2) FImmediate = nullptr;
        static inline decltype(TGDS::isc_start_multiple) FStart = nullptr;
        static ISC_STATUS Prepare(ISC_STATUS* S, isc_tr_handle* T, isc_stmt_handle* H,
                                  unsigned short L, const char* SQL, unsigned short D, XSQLDA* X) {
            ++Calls;
            return FPrepare(S, T, H, L, SQL, D, X);
        }
        static ISC_STATUS Immediate(ISC_STATUS* S, isc_db_handle* Db, isc_tr_handle* T,
                                    unsigned short L, const char* SQL, unsigned short D,
                                    const XSQLDA* In, const XSQLDA* Out) {
            ++Calls;
            return FImmediate(S, Db, T, L, SQL, D, In, Out);
        }
        static ISC_STATUS Start(ISC_STATUS* S, isc_tr_handle* T, short N, void* V) {
            ++Calls;
            return FStart(S, T, N, V);
        }
    };

    static std::unique_ptr<TGDSConnection> NewConnection(const String& Path, const String& Charset,
                                                         bool UseUnicode = false) {
        auto C = std::make_unique<TGDSConnection>();
        C->SetUsername("SYSDBA");
        C->SetDatabase(Path);
        C->SetCharset(Charset);
        C->SetUseUnicode(UseUnicode);
        return C;
    }

    // A new database at Path, with the default character set DefaultSet unless empty.
    static void CreateDatabase(const String& Path, const String& DefaultSet = String()) {
        TGDS& GDS = *GDSList.GetGDS(String());
        isc_db_handle Handle = 0;
        isc_tr_handle Tr = 0;
        ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
        String SQL = "CREATE DATABASE '" + Path + "' USER 'SYSDBA'";
        if (!DefaultSet.empty()) SQL += " DEFAULT CHARACTER SET " + DefaultSet;
        ASSERT_EQ(GDS.isc_dsql_execute_immediate(Status, &Handle, &Tr, 0, SQL.c_str(), 3, nullptr),
                  0);
        GDS.isc_detach_database(Status, &Handle);
    }

    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* GDSConnectionCharsetTest::Db = nullptr;

TEST_F(GDSConnectionCharsetTest, ParametersComeFromTheServersTables) {
    struct TCase {
        const char* Charset;
        bool UseUnicode;
        uint16_t CharsetId;
        uint16_t CharLength;
    };
    const TCase Cases[] = {
        {"UTF8", false, 4, 4},
        {"utf8", false, 4, 4},
        {"WIN1252", false, 53, 1},
        {"WIN1251", false, 52, 1},
        // Unicode mode attaches with UTF8 on Firebird and reads that set.
        {"WIN1252", true, 4, 4},
        {"", true, 4, 4},
        {"UTF8", true, 4, 4},
        // No set of its own: the database's, without an id.
        {"", false, 0, 4},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(String(Case.Charset) + (Case.UseUnicode ? " unicode" : ""));
        auto C = NewConnection(Db->Path(), Case.Charset, Case.UseUnicode);
        C->Connect("");
        EXPECT_EQ(C->GetCharsetId(), Case.CharsetId);
        EXPECT_EQ(C->GetCharLength(), Case.CharLength);
        // The test database's default set is UTF8.
        EXPECT_EQ(C->GetDBCharsetId(), 4);
        EXPECT_EQ(C->GetDBCharLength(), 4);
        C->Disconnect();
    }
}

TEST_F(GDSConnectionCharsetTest, ExplicitBytesPerCharacterSurviveAConnect) {
    auto C = NewConnection(Db->Path(), "UTF8");
    C->SetProp(pidCharLength, Variant(2));
    C->Connect("");
    EXPECT_EQ(C->GetCharsetId(), 4);
    EXPECT_EQ(C->GetCharLength(), 2);
    C->Disconnect();
    C->SetProp(pidCharLength, Variant(0)); // asks the server again
    C->Connect("");
    EXPECT_EQ(C->GetCharLength(), 4);
}

TEST_F(GDSConnectionCharsetTest, ChangingTheSetWhileConnectedRereadsIt) {
    auto C = NewConnection(Db->Path(), "UTF8");
    C->Connect("");
    C->SetCharset("WIN1252");
    EXPECT_EQ(C->GetCharsetId(), 53);
    EXPECT_EQ(C->GetCharLength(), 1);
}

TEST_F(GDSConnectionCharsetTest, UnknownSetWhileConnectedIsNamedAndChangesNothing) {
    auto C = NewConnection(Db->Path(), "UTF8");
    C->Connect("");
    for (const char* Name : {"NO_SUCH_SET", "utf9"}) {
        SCOPED_TRACE(Name);
        try {
            C->SetCharset(Name);
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_NE(E.Message().find(Name), String::npos) << E.Message();
        }
        EXPECT_EQ(C->GetCharset(), "UTF8");
        EXPECT_EQ(C->GetCharsetId(), 4);
        EXPECT_EQ(C->GetCharLength(), 4);
    }
    C->SetCharset("WIN1252");
    EXPECT_EQ(C->GetCharsetId(), 53);
}

TEST_F(GDSConnectionCharsetTest, TheQueryLeavesTheInternalTransactionAsItFoundIt) {
    auto C = NewConnection(Db->Path(), "UTF8");
    C->Connect("");
    TZrTransaction* Internal = C->GetInternalTransaction();
    EXPECT_FALSE(Internal->GetInTransaction());
    // Running already: used as it is and left running.
    Internal->StartTransaction();
    C->SetCharset("WIN1251");
    EXPECT_EQ(C->GetCharsetId(), 52);
    EXPECT_TRUE(Internal->GetInTransaction());
    Internal->Commit();
}

TEST_F(GDSConnectionCharsetTest, DatabaseWithoutADefaultSet) {
    test::TempDir Dir;
    const String Path = Dir.File("nocharset.fdb");
    CreateDatabase(Path);
    {
        auto C = NewConnection(Path, "UTF8");
        C->Connect("");
        EXPECT_EQ(C->GetCharsetId(), 4);
        EXPECT_EQ(C->GetDBCharsetId(), 0);
        EXPECT_EQ(C->GetDBCharLength(), 1);
        C->Disconnect();
        auto Plain = NewConnection(Path, "");
        Plain->Connect("");
        EXPECT_EQ(Plain->GetCharsetId(), 0);
        EXPECT_EQ(Plain->GetCharLength(), 1); // NONE
        Plain->Disconnect();
    }
    test::DropDatabase(Path, EmbeddedDatabase::Login());
}

// The facts are kept per database (its name and creation stamp) and character set: a
// second connect takes them without the query, a database made again under the same
// name is asked again, and an error on the connection drops them.
TEST_F(GDSConnectionCharsetTest, FactsAreKeptPerDatabaseAndDroppedOnErrors) {
    test::TempDir Dir;
    const String Path = Dir.File("kept.fdb");
    TGDSConnection::ForgetCharsetFacts();
    CreateDatabase(Path, "WIN1251");
    TQueryCounter Queries;
    auto C = NewConnection(Path, "UTF8");
    C->Connect("");
    EXPECT_GT(Queries.Take(), 0);
    EXPECT_TRUE(C->CharsetFactsKept());
    EXPECT_EQ(C->GetDBCharsetId(), 52);
    C->Disconnect();
    Queries.Take();
    // Kept: the same facts without asking; another set is asked and kept beside them.
    C->Connect("");
    EXPECT_EQ(Queries.Take(), 0);
    EXPECT_EQ(C->GetCharsetId(), 4);
    EXPECT_EQ(C->GetCharLength(), 4);
    EXPECT_EQ(C->GetDBCharsetId(), 52);
    EXPECT_EQ(C->GetDBCharLength(), 1);
    C->Disconnect();
    auto Win = NewConnection(Path, "WIN1252");
    Win->Connect("");
    EXPECT_GT(Queries.Take(), 0);
    EXPECT_EQ(Win->GetCharsetId(), 53);
    EXPECT_TRUE(Win->CharsetFactsKept());
    // An error drops every set's facts of the database.
    EXPECT_THROW(Win->ExecuteSQL("SELECT bogus FROM nowhere"), EJexError);
    EXPECT_FALSE(Win->CharsetFactsKept());
    Win->Disconnect();
    Queries.Take();
    C->Connect("");
    EXPECT_GT(Queries.Take(), 0);
    EXPECT_TRUE(C->CharsetFactsKept());
    C->Disconnect();
    // The same name, a new database with another default set: asked again.
    test::DropDatabase(Path, EmbeddedDatabase::Login());
    CreateDatabase(Path, "UTF8");
    Queries.Take();
    C->Connect("");
    EXPECT_GT(Queries.Take(), 0);
    EXPECT_EQ(C->GetDBCharsetId(), 4);
    EXPECT_EQ(C->GetDBCharLength(), 4);
    C->Disconnect();
    test::DropDatabase(Path, EmbeddedDatabase::Login());
}

// A first connect asks in one call into the client; its facts are those that the
// character-set query gives through a record set, with and without a set of the
// connection's own, on a database with a default set and on one without.
TEST_F(GDSConnectionCharsetTest, FirstConnectReadsWhatTheQueryGives) {
    const String Query =
        "SELECT CST.RDB$CHARACTER_SET_ID CONN_CH, CST.RDB$BYTES_PER_CHARACTER CONN_CH_LEN,\r\n"
        "DB.RDB$CHARACTER_SET_NAME DB_CH, DB_CST.RDB$BYTES_PER_CHARACTER DB_CH_LEN, "
        "DB_CST.RDB$CHARACTER_SET_ID DB_CH_ID\r\n"
        "FROM RDB$CHARACTER_SETS CST, RDB$DATABASE DB, RDB$CHARACTER_SETS DB_CST\r\n"
        "WHERE ((DB_CST.RDB$CHARACTER_SET_NAME = DB.RDB$CHARACTER_SET_NAME) OR "
        "((DB_CST.RDB$CHARACTER_SET_NAME = 'NONE') AND (DB.RDB$CHARACTER_SET_NAME IS NULL) AND "
        "NOT(DB.RDB$RELATION_ID IS NULL)))\r\n";
    const String Named = "AND (CST.RDB$CHARACTER_SET_NAME = :CHARSET_NAME)";
    const String Own =
        "AND ((CST.RDB$CHARACTER_SET_NAME = DB.RDB$CHARACTER_SET_NAME) OR "
        "((CST.RDB$CHARACTER_SET_NAME = 'NONE') AND (DB.RDB$CHARACTER_SET_NAME IS NULL) AND "
        "NOT(DB.RDB$RELATION_ID IS NULL)))";
    test::TempDir Dir;
    const String Plain = Dir.File("plain.fdb");
    CreateDatabase(Plain);
    for (const String& Path : {Db->Path(), Plain}) {
        for (const char* Charset : {"UTF8", "NONE", "WIN1252", ""}) {
            SCOPED_TRACE(Path + " " + Charset);
            TGDSConnection::ForgetCharsetFacts();
            auto C = NewConnection(Path, Charset);
            C->Connect("");
            ASSERT_TRUE(C->CharsetFactsKept());
            TGDSTransaction Tr;
            Tr.AddConnection(C.get());
            Tr.StartTransaction();
            TGDSRecordSet Rs;
            Rs.SetConnection(C.get());
            Rs.SetTransaction(&Tr);
            Rs.SetSQL(Query + (*Charset != 0 ? Named : Own));
            if (*Charset != 0) {
                TParamDesc* Name = Rs.GetGDSCommand()->Params().FindParam("CHARSET_NAME");
                Name->SetDataType(dtString);
                Name->SetValue(Variant(String(Charset)));
            }
            Rs.Open();
            ASSERT_TRUE(Rs.GetNextRecord(nullptr));
            const auto Column = [&Rs](int32_t I) {
                return Rs.GetFieldValue(Rs.Fields()[I], Rs.GetCurrentRecord());
            };
            EXPECT_EQ(C->GetCharsetId(), *Charset != 0 ? Column(0).AsInteger() : 0);
            EXPECT_EQ(C->GetCharLength(), Column(1).AsInteger());
            const bool DBSet = !Column(2).IsNull();
            EXPECT_EQ(C->GetDBCharLength(), DBSet ? Column(3).AsInteger() : 1);
            EXPECT_EQ(C->GetDBCharsetId(), DBSet ? Column(4).AsInteger() : 0);
            // UTF8 by the test database's default, NONE without one.
            EXPECT_EQ(C->GetDBCharsetId(), Path == Db->Path() ? 4 : 0);
            EXPECT_FALSE(Rs.GetNextRecord(nullptr));
            Rs.Close();
            Tr.Commit();
            C->Disconnect();
        }
    }
    test::DropDatabase(Plain, EmbeddedDatabase::Login());
}

// A set name that the attach takes (an alias) but the query does not find: the first
// connect fails with the set named, keeps nothing and is left detached.
TEST_F(GDSConnectionCharsetTest, FirstConnectWithAnUnknownSetNamesIt) {
    for (const char* Name : {"WIN_1252", "utf-8"}) {
        SCOPED_TRACE(Name);
        TGDSConnection::ForgetCharsetFacts();
        auto C = NewConnection(Db->Path(), Name);
        try {
            C->Connect("");
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(), "Unknown character set \"" + String(Name) + "\"");
        }
        EXPECT_FALSE(C->GetConnected());
        EXPECT_FALSE(C->CharsetFactsKept());
    }
}

TEST_F(GDSConnectionCharsetTest, TimeZoneQueriesOnFirebird3) {
    auto C = NewConnection(Db->Path(), "UTF8");
    // Detached: no server is asked.
    EXPECT_EQ(C->GetEffectiveOffset("Europe/Berlin", 45000.5), 0);
    C->Connect("");
    ASSERT_FALSE(C->IsFB4Server());
    // Firebird 3 has no time-zone values: nothing is prepared for them.
    EXPECT_EQ(C->GetOffsetRecordSet(), nullptr);
    EXPECT_EQ(C->GetEffectiveOffset("Europe/Berlin", 45000.5), 0);
    // The server has no time-zone table: the error reaches the caller, the list and the
    // connection stay as they were.
    TStringList Names;
    Names.Add("kept");
    EXPECT_THROW(C->GetTimeZoneNamesList(Names), EJexError);
    EXPECT_EQ(Names.Count(), 1);
    EXPECT_FALSE(C->GetInternalTransaction()->GetInTransaction());
    C->SetCharset("WIN1252");
    EXPECT_EQ(C->GetCharsetId(), 53);
}

} // namespace
} // namespace zemfa
