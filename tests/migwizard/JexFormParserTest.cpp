#include "migwizard/JexFormParser.h"

#include "migwizard/JexReplacer.h"

#include <gtest/gtest.h>

using namespace zemfa;

namespace {

String Crlf(std::string_view Text) {
    String Out;
    for (char C : Text) {
        if (C == '\n') Out += '\r';
        Out += C;
    }
    return Out;
}

// Matches the object at the start of Text and rebuilds it under NewClass at level 1.
String Rebuild(TJexFormParser& Parser, const String& Text, const String& NewClass) {
    Parser.SetNewClassName(NewClass);
    int32_t Pos = 0;
    if (!Parser.ParseString(Text, "<object>", Pos)) return "<no match>";
    return Parser.MakeObject(1);
}

class JexFormParser : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterJexClasses();
        Parser.SetOnGetPropertyValue([](const String&, const String& Alias) {
            return Alias == "SALES" ? String("MainForm.Database1") : String();
        });
    }

    TJexFormParser Parser;
};

} // namespace

// A BDE query: the alias becomes the connection, a property the new class lacks goes,
// nested fields stay as written and AutoCommit comes last. Further lines of a value
// keep their own blanks after the rebuilt object's indentation.
TEST_F(JexFormParser, BdeQueryGetsConnectionAndAutoCommitLast) {
    String Text = Crlf("object Query1: TQuery\n"
                       "    DatabaseName = 'SALES'\n"
                       "    SQL.Strings = (\n"
                       "      'select 1'\n"
                       "      'from RDB$DATABASE')\n"
                       "    RequestLive = True\n"
                       "    Left = 64\n"
                       "    Top = 16\n"
                       "    object Query1ID: TIntegerField\n"
                       "      FieldName = 'ID'\n"
                       "    end\n"
                       "  end");
    EXPECT_EQ(Rebuild(Parser, Text, "TJexQuery"), Crlf("object Query1: TJexQuery\n"
                                                       "    Connection = MainForm.Database1\n"
                                                       "    SQL.Strings = (\n"
                                                       "            'select 1'\n"
                                                       "            'from RDB$DATABASE')\n"
                                                       "    Left = 64\n"
                                                       "    Top = 16\n"
                                                       "    AutoCommit = True\n"
                                                       "    object Query1ID: TIntegerField\n"
                                                       "      FieldName = 'ID'\n"
                                                       "    end\n"
                                                       "  end"));
}

// A BDE database: the login parameters become properties, the server name is split
// into server and database, the rest of the list and the BDE-only properties go.
TEST_F(JexFormParser, BdeDatabaseParametersBecomeProperties) {
    String Text = Crlf("object Database1: TDatabase\n"
                       "  AliasName = 'IBLOCAL'\n"
                       "  DatabaseName = 'SALES'\n"
                       "  LoginPrompt = False\n"
                       "  Params.Strings = (\n"
                       "    'SERVER NAME=srv:/sales.fdb'\n"
                       "    'USER NAME=SYSDBA'\n"
                       "    'PASSWORD=it''s')\n"
                       "  SessionName = 'Default'\n"
                       "  Left = 24\n"
                       "  Top = 16\n"
                       "end");
    EXPECT_EQ(Rebuild(Parser, Text, "TJexConnection"), Crlf("object Database1: TJexConnection\n"
                                                            "    LoginPrompt = False\n"
                                                            "    Username = 'SYSDBA'\n"
                                                            "    Password = 'it''s'\n"
                                                            "    Server = 'srv'\n"
                                                            "    Database = '/sales.fdb'\n"
                                                            "    Left = 24\n"
                                                            "    Top = 16\n"
                                                            "  end"));
}

// A FIBPlus dataset keeps no AutoCommit of its own: its transaction decides.
TEST_F(JexFormParser, FibDataSetGetsNoAutoCommit) {
    String Text = Crlf("object Customers: TpFIBDataSet\n"
                       "  SelectSQL.Strings = (\n"
                       "    'select * from CUSTOMERS')\n"
                       "  Database = Db\n"
                       "end");
    EXPECT_EQ(Rebuild(Parser, Text, "TJexQuery"), Crlf("object Customers: TJexQuery\n"
                                                       "    SQL.Strings = (\n"
                                                       "          'select * from CUSTOMERS')\n"
                                                       "    Connection = Db\n"
                                                       "  end"));
}

// A FIBPlus dataset whose conditions are stored ("Conditions.Data = (True)") converts:
// its statements, connection and update options get their new names, and the conditions,
// which the new dataset has no counterpart for, are named in the log with their value.
TEST_F(JexFormParser, FibDataSetWithConditionsConverts) {
    String Text = Crlf("object Orders: TpFIBDataSet\n"
                       "  UpdateSQL.Strings = (\n"
                       "    'update ORDERS set N = :N where ID = :OLD_ID')\n"
                       "  DeleteSQL.Strings = (\n"
                       "    'delete from ORDERS where ID = :OLD_ID')\n"
                       "  InsertSQL.Strings = (\n"
                       "    'insert into ORDERS (ID, N) values (:ID, :N)')\n"
                       "  RefreshSQL.Strings = (\n"
                       "    'select * from ORDERS where ID = :OLD_ID')\n"
                       "  SelectSQL.Strings = (\n"
                       "    'select * from ORDERS')\n"
                       "  AutoUpdateOptions.UpdateTableName = 'ORDERS'\n"
                       "  AutoUpdateOptions.KeyFields = 'ID'\n"
                       "  Database = Db\n"
                       "  Conditions.Data = (\n"
                       "    True)\n"
                       "end");
    EXPECT_EQ(Rebuild(Parser, Text, "TJexQuery"),
              Crlf("object Orders: TJexQuery\n"
                   "    SQLUpdate.Strings = (\n"
                   "          'update ORDERS set N = :N where ID = :OLD_ID')\n"
                   "    SQLDelete.Strings = (\n"
                   "          'delete from ORDERS where ID = :OLD_ID')\n"
                   "    SQLInsert.Strings = (\n"
                   "          'insert into ORDERS (ID, N) values (:ID, :N)')\n"
                   "    SQLRefresh.Strings = (\n"
                   "          'select * from ORDERS where ID = :OLD_ID')\n"
                   "    SQL.Strings = (\n"
                   "          'select * from ORDERS')\n"
                   "    UpdatingTable = 'ORDERS'\n"
                   "    KeyFields = 'ID'\n"
                   "    Connection = Db\n"
                   "  end"));
    EXPECT_EQ(Parser.Notes(), std::vector<String>{"Orders: Conditions.Data = (True) was left out; "
                                                  "TJexQuery has no counterpart"});
}

// A BDE detail table without an index named linked through its primary index: it links
// through its fields named like the master's, which its persistent fields give.
TEST_F(JexFormParser, DetailTableLinksThroughItsFieldsOfTheMastersNames) {
    String Text = Crlf("object Orders: TTable\n"
                       "  MasterFields = 'CustNo'\n"
                       "  MasterSource = CustSource\n"
                       "  TableName = 'orders.db'\n"
                       "  object OrdersOrderNo: TFloatField\n"
                       "    FieldName = 'ORDERNO'\n"
                       "  end\n"
                       "  object OrdersCustNo: TFloatField\n"
                       "    FieldName = 'CUSTNO'\n"
                       "  end\n"
                       "end");
    const String Rebuilt = Rebuild(Parser, Text, "TJexTable");
    EXPECT_NE(Rebuilt.find("\r\n    MasterFields = 'CustNo'\r\n    MasterSource = CustSource\r\n"
                           "    TableName = 'orders.db'\r\n    AutoCommit = True\r\n"
                           "    DetailFields = 'CUSTNO'\r\n"),
              String::npos)
        << Rebuilt;
    EXPECT_EQ(Parser.Notes(), std::vector<String>{});
}

// The base parser applies the base rules itself: a BDE database without a server name
// connects to its alias and gets its login parameters as properties, without the
// library's rules.
TEST_F(JexFormParser, BaseParserAppliesTheBaseRules) {
    TFormParser Base;
    Base.SetNewClassName("TJexConnection");
    String Text = Crlf("object Database1: TDatabase\n"
                       "  DatabaseName = 'SALES'\n"
                       "  Params.Strings = (\n"
                       "    'USER NAME=SYSDBA')\n"
                       "  IndexDefs = <>\n"
                       "  Left = 24\n"
                       "end");
    int32_t Pos = 0;
    ASSERT_TRUE(Base.ParseString(Text, "<object>", Pos));
    EXPECT_EQ(Base.MakeObject(0), Crlf("object Database1: TJexConnection\n"
                                       "  Database = 'SALES'\n"
                                       "  Username = 'SYSDBA'\n"
                                       "  Left = 24\n"
                                       "end"));
}
