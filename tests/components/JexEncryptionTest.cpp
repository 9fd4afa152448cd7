// ctest-labels: embedded
// Encrypted fields on the embedded engine: values written through parameters are stored
// encrypted, read back decrypted through another connection, and unreadable without the
// key; a table's columns encrypted in place by the connection.
#include "components/JexEncryption.h"
#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Stores encrypted values in an embedded database and checks what the server holds, what the right
// password gives back and what is refused. Cards go in through WriteCards, where TJexEncryption
// encrypts the listed fields on their way into the parameters; ReadStored fetches the raw values,
// which the tests then decrypt. The derived fixture has the connection encrypt a filled table in
// place and reads it with ReadSecret. The static Db serves all tests of a suite, so each SetUp
// first resets the table its tests use.
class JexEncryptionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("encryption.fdb");
        // The types come from EncryptedColumnType because a stored value is binary and longer than
        // its plain text: CARD_NO takes 19 characters, yet a test below changes its byte 40.
        Db->Execute("CREATE TABLE CARDS (ID INTEGER NOT NULL PRIMARY KEY, OWNER VARCHAR(20), "
                    "CARD_NO " +
                    EncryptedColumnType(ftString, 19) + ", LIMIT_AMOUNT " +
                    EncryptedColumnType(ftFloat) + ", ISSUED " + EncryptedColumnType(ftDateTime) +
                    ", PHOTO " + EncryptedColumnType(ftBlob) + ")");
    }
    static void TearDownTestSuite() {
        delete Db;
        // The derived fixture inherits these two functions, so a database is made again for its
        // suite.
        Db = nullptr;
    }
    // The tests insert the same IDs 1 and 2, which the primary key would refuse if rows were left
    // over.
    void SetUp() override { Db->Execute("DELETE FROM CARDS"); }

    // Each call opens a connection of its own, so a test can write through one and read through
    // another.
    static TComponentPtr<TJexConnection> Connect() {
        auto C = test::EmbeddedConnection(Db->Path(), "UTF8");
        C->Connect();
        return C;
    }
    static TComponentPtr<TJexEncryptor> NewEncryptor(const String& Password) {
        auto E = MakeComponent<TJexEncryptor>();
        // The lowest count allowed keeps the tests quick, since many encryptors are made.
        E->SetKeyIterations(MinKeyIterations);
        E->SetPassword(Password);
        return E;
    }

    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* JexEncryptionTest::Db = nullptr;

// OWNER is left out, so it is stored as plain text and shows that unlisted columns are not
// touched.
const char* const EncryptedFields = "CARD_NO;LIMIT_AMOUNT;ISSUED;PHOTO";

struct TCard {
    int32_t Id;
    String CardNo;
    double Limit;
    TDateTime Issued;
    TBytes Photo;
};

// The values try the edges: a zero byte inside the first photo, a negative amount, times of day in
// the fractions (.5 is noon, .25 is six in the morning), and a photo of 70000 bytes, more than one
// blob segment of at most 65535 can hold.
const TCard Cards[] = {
    {1, "4111 1111 1111 1111", 2500.75, 46006.5, {0x89, 'P', 'N', 'G', 0, 0xff}},
    {2, "5500 0000 0000 0004", -0.125, 2.25, TBytes(70000, 0xab)},
};

void WriteCards(TJexConnection& Connection, const TJexEncryption& Encryption) {
    auto SQL = MakeComponent<TJexSQL>();
    SQL->SetConnection(&Connection);
    // Commits each card at once, so another connection can see it after this one is gone.
    SQL->SetAutoCommit(true);
    SQL->SetText("INSERT INTO CARDS (ID, OWNER, CARD_NO, LIMIT_AMOUNT, ISSUED, PHOTO) "
                 "VALUES (:ID, :OWNER, :CARD_NO, :LIMIT_AMOUNT, :ISSUED, :PHOTO)");
    for (const TCard& Card : Cards) {
        const std::pair<const char*, Variant> Values[] = {
            {"ID", Variant(Card.Id)},
            {"OWNER", Variant("owner " + std::to_string(Card.Id))},
            {"CARD_NO", Variant(Card.CardNo)},
            {"LIMIT_AMOUNT", Variant(Card.Limit)},
            {"ISSUED", Variant::FromDateTime(Card.Issued)},
            {"PHOTO", BytesToVariant(Card.Photo)}};
        // ID and OWNER take the same way as the rest; the field list of Encryption decides which
        // values are encrypted.
        for (const auto& [Name, Value] : Values)
            Encryption.SetParamValue(*SQL->ParamByName(Name), Name, Value);
        SQL->Execute();
    }
}

// The stored values of one card, as the server gives them back.
std::vector<Variant> ReadStored(TJexConnection& Connection, int32_t Id) {
    auto SQL = MakeComponent<TJexSQL>();
    SQL->SetConnection(&Connection);
    SQL->SetText("SELECT CARD_NO, LIMIT_AMOUNT, ISSUED, PHOTO FROM CARDS WHERE ID = :ID");
    SQL->ParamByName("ID")->SetAsInteger(Id);
    // The outputs are declared by hand as bytes, so the encrypted values are not taken for text.
    // 200 has to hold the longest of them.
    for (const char* Name : {"CARD_NO", "LIMIT_AMOUNT", "ISSUED"})
        SQL->Params().CreateParam(ftVarBytes, Name, ptOutput)->SetSize(200);
    SQL->Params().CreateParam(ftBlob, "PHOTO", ptOutput);
    SQL->Execute();
    EXPECT_TRUE(SQL->ExecuteNext());
    std::vector<Variant> Values;
    for (const char* Name : {"CARD_NO", "LIMIT_AMOUNT", "ISSUED"})
        Values.push_back(SQL->ParamByName(Name)->Value());
    // The blob is read before the commit, because its handle is valid only within the transaction.
    // The order of Values, with PHOTO last, is what the callers index by.
    Values.push_back(BytesToVariant(SQL->ParamByName("PHOTO")->AsIbBlob()->AsBytes()));
    Connection.DefaultTransaction()->Commit();
    return Values;
}

TEST_F(JexEncryptionTest, FieldsWrittenEncryptedReadBackThroughAnotherConnection) {
    {
        // The block ends the writer's connection and encryptor, so the reading part cannot lean on
        // anything they kept.
        auto Writer = Connect();
        auto Encryptor = NewEncryptor("correct horse");
        TJexEncryption Encryption;
        Encryption.SetFields(EncryptedFields);
        Encryption.SetEncryptor(Encryptor.get());
        WriteCards(*Writer, Encryption);
    }
    // The server holds no plaintext of an encrypted column; the others are as written.
    EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM CARDS WHERE CARD_NO CONTAINING '4111' "
                             "OR CARD_NO CONTAINING '5500'")
                  .value_or("?"),
              "0");
    EXPECT_EQ(Db->QueryValue("SELECT OWNER FROM CARDS WHERE ID = 2").value_or("?"), "owner 2");

    auto Reader = Connect();
    // A new encryptor from the same password: the password and the stored bytes must be enough to
    // read the values.
    auto Encryptor = NewEncryptor("correct horse");
    TJexEncryption Encryption;
    Encryption.SetFields(EncryptedFields);
    Encryption.SetEncryptor(Encryptor.get());
    for (const TCard& Card : Cards) {
        SCOPED_TRACE(Card.Id);
        const std::vector<Variant> Stored = ReadStored(*Reader, Card.Id);
        EXPECT_EQ(Encryption.DecryptFieldValue("CARD_NO", Stored[0]).AsString(), Card.CardNo);
        EXPECT_EQ(Encryption.DecryptFieldValue("LIMIT_AMOUNT", Stored[1]).AsDouble(), Card.Limit);
        const Variant Issued = Encryption.DecryptFieldValue("ISSUED", Stored[2]);
        // The date must come back as a date variant, not as a bare number of the same value.
        EXPECT_EQ(Issued.VarType(), varDate);
        EXPECT_EQ(Issued.AsDateTime(), Card.Issued);
        EXPECT_EQ(VariantToBytes(Encryption.DecryptFieldValue("PHOTO", Stored[3])), Card.Photo);
        // Without the key the stored bytes stay closed.
        auto Wrong = NewEncryptor("battery staple");
        for (const Variant& V : Stored)
            EXPECT_THROW(Wrong->DecryptValue(V), EEncryptionError);
    }
}

TEST_F(JexEncryptionTest, AChangedStoredValueIsRefused) {
    auto Connection = Connect();
    auto Encryptor = NewEncryptor("k");
    TJexEncryption Encryption;
    Encryption.SetFields("CARD_NO;PHOTO");
    Encryption.SetEncryptor(Encryptor.get());
    WriteCards(*Connection, Encryption);
    // Someone with write access swaps one card's stored number for another's: the
    // values still decrypt (same key), but flipping a byte on the server does not.
    Connection->ExecSQL("UPDATE CARDS SET CARD_NO = OVERLAY(CARD_NO PLACING "
                        "ASCII_CHAR(BIN_XOR(ASCII_VAL(SUBSTRING(CARD_NO FROM 40 FOR 1)), 1)) "
                        "FROM 40 FOR 1) WHERE ID = 1");
    // XOR with 1 turns over the lowest bit of byte 40, for example 0x41 into 0x40, and keeps the
    // length, so the refusal below is due to the content alone.
    const std::vector<Variant> Stored = ReadStored(*Connection, 1);
    EXPECT_THROW(Encryption.DecryptFieldValue("CARD_NO", Stored[0]), EEncryptionError);
}

// The decrypted text of column Column of table Table for row Id; "null" for NULL.
String ReadSecret(TJexConnection& Connection, TZrEncryptor& Encryptor, const String& Column,
                  int32_t Id) {
    auto SQL = MakeComponent<TJexSQL>();
    SQL->SetConnection(&Connection);
    SQL->SetText("SELECT " + Column + " AS V FROM \"Secret Data\" WHERE ID = :ID");
    SQL->ParamByName("ID")->SetAsInteger(Id);
    // The comparison is exact, so callers must pass NOTE in capitals to have it read as a blob.
    // Column goes into the statement as it stands, with its quotes where the name needs them.
    const bool Blob = Column == "NOTE";
    SQL->Params().CreateParam(Blob ? ftBlob : ftVarBytes, "V", ptOutput)->SetSize(200);
    SQL->Execute();
    EXPECT_TRUE(SQL->ExecuteNext());
    TJexParam* V = SQL->ParamByName("V");
    // Taken before the commit, as a blob cannot be read once its transaction has ended.
    const Variant Stored = V->GetIsNull() ? Null()
                           : Blob         ? BytesToVariant(V->AsIbBlob()->AsBytes())
                                          : V->Value();
    Connection.DefaultTransaction()->Commit();
    // Returns before decrypting, since a NULL is stored as NULL and has nothing to decrypt.
    if (VarIsNull(Stored)) return "null";
    const TBytes Plain = VariantToBytes(Encryptor.DecryptValue(Stored));
    return String(Plain.begin(), Plain.end());
}

class JexEncryptTableTest : public JexEncryptionTest {
protected:
    // Takes the place of the base SetUp without calling it: the table is made anew for each test,
    // and CARDS is left alone.
    void SetUp() override {
        Db->Execute("RECREATE TABLE \"Secret Data\" (ID INTEGER NOT NULL PRIMARY KEY, "
                    "\"card no\" VARCHAR(100) CHARACTER SET OCTETS, NOTE BLOB SUB_TYPE BINARY, "
                    "SHORT_ONE VARCHAR(20) CHARACTER SET OCTETS, PLAIN VARCHAR(10))");
        Db->Execute("INSERT INTO \"Secret Data\" VALUES (1, 'abc', 'note one', 'x', 'p1')");
        Db->Execute("INSERT INTO \"Secret Data\" VALUES (2, NULL, NULL, NULL, 'p2')");
    }
    String Raw(const String& Sql) { return Db->QueryValue(Sql).value_or("null"); }
};

TEST_F(JexEncryptTableTest, ColumnsAreEncryptedInPlaceOnce) {
    auto Connection = Connect();
    auto Encryptor = NewEncryptor("table key");
    // The quoted name keeps its case and blank, while note without quotes finds the column NOTE.
    // The blank after the semicolon does no harm.
    Connection->EncryptTable("\"Secret Data\"", Encryptor.get(), "\"card no\"; note");
    EXPECT_EQ(Raw("SELECT COUNT(*) FROM \"Secret Data\" WHERE \"card no\" = 'abc' "
                  "OR NOTE = 'note one'"),
              "0");
    EXPECT_EQ(Raw("SELECT PLAIN FROM \"Secret Data\" WHERE ID = 1"), "p1");
    EXPECT_EQ(Raw("SELECT COUNT(*) FROM \"Secret Data\" WHERE ID = 2 AND \"card no\" IS NULL "
                  "AND NOTE IS NULL"),
              "1");
    // A second run finds the values encrypted already and leaves them.
    Connection->EncryptTable("\"Secret Data\"", Encryptor.get(), "\"card no\";NOTE");
    auto Other = Connect();
    auto Reader = NewEncryptor("table key");
    // ReadSecret decrypts once, so abc shows that the second run did not encrypt the value again.
    // That another connection sees it shows that the work was committed.
    EXPECT_EQ(ReadSecret(*Other, *Reader, "\"card no\"", 1), "abc");
    EXPECT_EQ(ReadSecret(*Other, *Reader, "NOTE", 1), "note one");
    EXPECT_EQ(ReadSecret(*Other, *Reader, "NOTE", 2), "null");
    EXPECT_THROW(ReadSecret(*Other, *NewEncryptor("guess"), "NOTE", 1), EEncryptionError);
}

TEST_F(JexEncryptTableTest, BadRequestsRaiseAndLeaveTheRows) {
    auto Connection = Connect();
    auto Encryptor = NewEncryptor("table key");
    auto NoPassword = MakeComponent<TJexEncryptor>();
    // The first three cases name a good column before the bad one, so they also show that a
    // failure on the second leaves the first as it was.
    const struct {
        const char* Table;
        const char* Fields;
        TJexEncryptor* Encryptor;
    } Cases[] = {
        {"\"Secret Data\"", "\"card no\";SHORT_ONE", Encryptor.get()}, // too short
        {"\"Secret Data\"", "\"card no\";PLAIN", Encryptor.get()},     // a text column
        {"\"Secret Data\"", "\"card no\";MISSING", Encryptor.get()},
        {"CARDS; DROP TABLE CARDS", "CARD_NO", Encryptor.get()},
        {"\"Secret Data\"", "\"card no\"", nullptr},
        {"\"Secret Data\"", "\"card no\"", NoPassword.get()},
        {"\"Secret Data\"", " ; ", Encryptor.get()},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Table + String(" / ") + C.Fields);
        EXPECT_THROW(Connection->EncryptTable(C.Table, C.Encryptor, C.Fields), EDatabaseError);
        EXPECT_EQ(Raw("SELECT \"card no\" FROM \"Secret Data\" WHERE ID = 1"), "abc");
    }
    // The table name with a second statement in it was refused, and CARDS still exists.
    EXPECT_EQ(Raw("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'CARDS'"), "1");
    // The connection stays usable.
    Connection->EncryptTable("\"Secret Data\"", Encryptor.get(), "\"card no\"");
    // The same request without a bad column now succeeds on the connection that raised all the
    // errors, so no failed work was left open on it.
    EXPECT_EQ(ReadSecret(*Connection, *Encryptor, "\"card no\"", 1), "abc");
}

} // namespace
} // namespace zemfa
