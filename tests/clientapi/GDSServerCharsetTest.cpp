// ctest-labels: server
// The private test server has every character set of the embedded engine: attachments and
// columns in WIN1252 and ISO8859_1 over TCP.
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexClasses.h"

#include "framework/KyConsts.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::ServerDatabase;
using test::ServerTest;

// Both tests make a database through ServerDatabase and attach to it with a charset of their
// choice. ServerDatabase also gives a second view of the data, apart from the connection under
// test.
class GDSServerCharsetTest : public ServerTest {
protected:
    // Returns the connection set up but not attached: the caller calls Connect, and may check
    // whether that raises.
    std::unique_ptr<TGDSConnection> NewConnection(const ServerDatabase& Db, const String& Charset,
                                                  bool UseUnicode) const {
        auto C = std::make_unique<TGDSConnection>();
        C->SetUsername(Server.User);
        C->SetPassword(Server.Password);
        C->SetServer(Server.Host);
        C->SetPort(std::to_string(Server.Port));
        C->SetDatabase(Db.Path());
        C->SetCharset(Charset);
        C->SetUseUnicode(UseUnicode);
        return C;
    }
};

TEST_F(GDSServerCharsetTest, AttachesInEverySingleByteCharset) {
    // Declared before the connections, so it is destroyed after them.
    ServerDatabase Db(Server, "cs");
    const struct {
        const char* Charset;
        uint16_t Id;
    } Cases[] = {{"WIN1252", 53}, {"ISO8859_1", 21}, {"WIN1251", 52}, {"DOS437", 10}};
    // Id is the engine's own number for the character set. UseUnicode is off, so the charset asked
    // for is the one the attachment reports, with one byte per character.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Charset);
        auto C = NewConnection(Db, Case.Charset, false);
        ASSERT_NO_THROW(C->Connect(""));
        EXPECT_EQ(C->GetCharsetId(), Case.Id);
        EXPECT_EQ(C->GetCharLength(), 1);
        C->Disconnect();
    }
}

TEST_F(GDSServerCharsetTest, ColumnsInWin1252AndIso8859_1HoldTheirText) {
    ServerDatabase Db(Server, "cscol");
    Db.Execute("CREATE TABLE T (ID INTEGER, W VARCHAR(10) CHARACTER SET WIN1252, "
               "L CHAR(4) CHARACTER SET ISO8859_1)");
    auto C = NewConnection(Db, "UTF8", true);
    C->Connect("");
    TGDSTransaction Tr;
    Tr.AddConnection(C.get());
    Tr.StartTransaction();
    TGDSCommand Insert;
    Insert.SetConnection(C.get());
    Insert.SetTransaction(&Tr);
    Insert.SetSQL("INSERT INTO T VALUES (1, :W, :L)");
    Insert.Params()[0]->SetDataType(dtWideString);
    // "é€ž" takes 7 bytes in UTF-8 and 3 in WIN1252. The euro sign and "ž" do not exist in
    // ISO8859_1, so the other column gets "üß" instead.
    Insert.Params()[0]->SetValue("\xC3\xA9\xE2\x82\xAC\xC5\xBE");
    Insert.Params()[1]->SetDataType(dtWideString);
    Insert.Params()[1]->SetValue("\xC3\xBC\xC3\x9F");
    Insert.Execute();
    // Makes the row visible to the query through Db. It expects 3 bytes for W and 4 for L, because
    // CHAR(4) pads the two characters with two spaces.
    Tr.Commit();
    // One byte per character on the server.
    EXPECT_EQ(Db.QueryValue("SELECT OCTET_LENGTH(W) || ',' || OCTET_LENGTH(L) FROM T"), "3,4");
    Tr.StartTransaction();
    TGDSRecordSet Rs;
    Rs.SetConnection(C.get());
    Rs.SetTransaction(&Tr);
    Rs.SetSQL("SELECT W, L FROM T");
    Rs.Open();
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_EQ(Rs.GetFieldValue(Rs.Fields()[0], Rs.GetCurrentRecord()).AsString(),
              "\xC3\xA9\xE2\x82\xAC\xC5\xBE");
    // Expected without the two padding spaces, since trimming is left at its default here.
    EXPECT_EQ(Rs.GetFieldValue(Rs.Fields()[1], Rs.GetCurrentRecord()).AsString(),
              "\xC3\xBC\xC3\x9F");
    // The cursor is closed before its transaction ends, and the transaction before the connection.
    Rs.Close();
    Tr.Commit();
    C->Disconnect();
}

} // namespace
} // namespace zemfa
