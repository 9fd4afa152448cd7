/*
 * Checks how connection text is split into server, port, protocol and database, and how those
 * parts are joined into an attach string again. On the way in, GetDBNamePos finds where the
 * database part starts and ParseDatabaseName cuts the text at that position. On the way out,
 * GetFullDatabaseName picks a form from the protocol, the IP version and the FB3 flag, and places
 * the text made by SSLParamsToString between host and path. Further cases cover masking the pass
 * phrase, checking port text and comparing and copying the SSL options object. Most cases are
 * table rows, so a new form usually needs just a new row.
 */
#include "clientapi/JexDatabaseName.h"
#include "clientapi/GDSSSLOptions.h"
#include "clientapi/JexGlobals.h"

#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// Restores the process-wide setting that some cases change.
class ForcePortGuard {
public:
    // FOld takes the current setting in the initializer list, before the body overwrites it. The
    // other order would restore the forced value.
    explicit ForcePortGuard(bool Value) : FOld(ForceUsingDefaultPort) {
        ForceUsingDefaultPort = Value;
    }
    // Runs on every way out of the scope, a failed ASSERT or an exception included, so later tests
    // see the old setting.
    ~ForcePortGuard() { ForceUsingDefaultPort = FOld; }

private:
    bool FOld;
};

// Pos is the zero-based index of the first database character, or -1 when no server part is found.
// In "host:/var/db/a.fdb" the colon is at 4, so Pos is 5.
struct ParseCase {
    const char* Text;
    int32_t Pos;
    const char* Server;
    const char* Port;
    _TJexProtocol Protocol;
    const char* Database;
};

TEST(DatabaseName, ParsesEveryForm) {
    // A colon splits only if more than one character follows: "server:x" stays whole, "server:xy"
    // splits at 7. Characters are counted, not bytes, so a single two-byte letter after the colon
    // is not enough either. A backslash after the colon also keeps the text whole, as in a drive
    // path. The port left out of the text becomes "3050" for _TCP, "gds_db" for _NetBEUI and empty
    // for _SPX. An "@" wins over an earlier slash, so "host/3050@x:/db" has the server
    // "host/3050".
    const ParseCase Cases[] = {
        {"/var/db/a.fdb", -1, "", "3050", _TCP, "/var/db/a.fdb"},
        {"host:/var/db/a.fdb", 5, "host", "3050", _TCP, "/var/db/a.fdb"},
        {"host/3051:/db.fdb", 10, "host", "3051", _TCP, "/db.fdb"},
        {"host/:/db.fdb", 6, "host/", "3050", _TCP, "/db.fdb"},
        {"C:\\data\\a.fdb", -1, "", "3050", _TCP, "C:\\data\\a.fdb"},
        {"server:x", -1, "", "3050", _TCP, "server:x"},
        {"server:xy", 7, "server", "3050", _TCP, "xy"},
        {"[fe80::1]:/db.fdb", 10, "[fe80::1]", "3050", _TCP, "/db.fdb"},
        {"[::1]/3052:employee", 11, "[::1]", "3052", _TCP, "employee"},
        {"\\\\srv\\db.fdb", 6, "srv", "gds_db", _NetBEUI, "db.fdb"},
        {"\\\\srv@4000\\db.fdb", 11, "srv", "4000", _NetBEUI, "db.fdb"},
        {"\\\\nothing", 2, "", "gds_db", _NetBEUI, "nothing"},
        {"srv@vol:db.fdb", 4, "srv", "", _SPX, "vol:db.fdb"},
        {"host/3050@x:/db", 10, "host/3050", "", _SPX, "x:/db"},
        {"host:\\db", -1, "", "3050", _TCP, "host:\\db"},
        {"h\xC3\xA9:\xC3\xA9", -1, "", "3050", _TCP, "h\xC3\xA9:\xC3\xA9"},
        {"h:\xC3\xA9\xC3\xA9", 2, "h", "3050", _TCP, "\xC3\xA9\xC3\xA9"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        const int32_t Pos = GetDBNamePos(C.Text);
        EXPECT_EQ(Pos, C.Pos);
        // The "old" text and _Local match no expected row, so an output that ParseDatabaseName
        // leaves unwritten shows up as a failure, even where the expected text is empty.
        String Server = "old", Port = "old", Database;
        _TJexProtocol Protocol = _Local;
        ParseDatabaseName(C.Text, Server, Port, Protocol, Database, true, Pos);
        EXPECT_EQ(Server, C.Server);
        EXPECT_EQ(Port, C.Port);
        EXPECT_EQ(Protocol, C.Protocol);
        EXPECT_EQ(Database, C.Database);
    }
}

TEST(DatabaseName, PortOfHost) {
    String Port = "keep";
    // A separator with nothing after it counts as no port: the result is -1 and the caller's Port
    // keeps its value.
    EXPECT_EQ(GetPortPosFromHost("host/", "/", Port), -1);
    EXPECT_EQ(Port, "keep");
    // The result is the index of the separator, not of the first digit after it.
    EXPECT_EQ(GetPortPosFromHost("host/3051", "/", Port), 4);
    EXPECT_EQ(Port, "3051");
    EXPECT_TRUE(GetPortFromHost("srv@gds", Port));
    EXPECT_EQ(Port, "gds");
    EXPECT_FALSE(GetPortFromHost("srv@", Port));
    EXPECT_TRUE(GetIsURLConnectionString("inet://h/db"));
    EXPECT_FALSE(GetIsURLConnectionString("h:/db"));
}

struct AttachCase {
    const char* Server;
    const char* Port;
    _TJexProtocol Protocol;
    const char* Database;
    bool FB3;
    TIPVersion IP;
    const char* Expected;
};

TEST(DatabaseName, BuildsAttachStrings) {
    // "3050", "0", an empty port and "GDS_DB" all count as the default and are left out of the
    // plain _TCP form. A port already in the server text wins over the Port argument, and a
    // trailing "/" or "@" is completed rather than doubled. An explicit IP version gives a URL
    // that does write 3050; the slash after the port is added to the database text, so "/db" ends
    // up as "host:3051//db". Text that is already a URL passes through unchanged, and _SPX drops
    // the port.
    const AttachCase Cases[] = {
        {"", "3050", _TCP, "/db/a.fdb", true, ivIPBoth, "/db/a.fdb"},
        {"host", "3050", _TCP, "/db/a.fdb", true, ivIPBoth, "host:/db/a.fdb"},
        {"host", "0", _TCP, "/db", true, ivIPBoth, "host:/db"},
        {"host", "", _TCP, "/db", true, ivIPBoth, "host:/db"},
        {"host", "GDS_DB", _TCP, "/db", true, ivIPBoth, "host:/db"},
        {"host", "3051", _TCP, "/db", true, ivIPBoth, "host/3051:/db"},
        {"host/", "3051", _TCP, "/db", true, ivIPBoth, "host/3051:/db"},
        {"host/3052", "3051", _TCP, "/db", true, ivIPBoth, "host/3052:/db"},
        {"host", "3051", _TCP, "inet://x/db", true, ivIPv4, "inet://x/db"},
        {"host", "3051", _Local, "/db", true, ivIPBoth, "inet:///db"},
        {"host", "3051", _Local, "/db", false, ivIPBoth, "/db"},
        {"host", "3051", _TCP, "/db", true, ivIPv4, "inet4://host:3051//db"},
        {"host", "3050", _TCP, "db", true, ivIPv4, "inet4://host:3050/db"},
        {"::1/3055", "3050", _TCP, "db", true, ivIPv6, "inet6://::1:3055/db"},
        {"", "", _TCP, "db", true, ivIPv6, "inet6://db"},
        {"", "3050", _TCP, "db", true, ivIPv6, "inet6://:3050/db"},
        {"srv", "3050", _NetBEUI, "db", true, ivIPBoth, "\\\\srv\\db"},
        {"srv", "4000", _NetBEUI, "db", true, ivIPBoth, "\\\\srv@4000\\db"},
        {"srv@", "4000", _NetBEUI, "db", true, ivIPBoth, "\\\\srv@4000\\db"},
        {"srv@9", "4000", _NetBEUI, "db", true, ivIPBoth, "\\\\srv@9\\db"},
        {"srv", "4000", _SPX, "vol:db", true, ivIPBoth, "srv@vol:db"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(String(C.Server) + "|" + C.Port + "|" + C.Database);
        EXPECT_EQ(GetFullDatabaseName(C.Server, C.Port, C.Protocol, C.Database, C.FB3, C.IP, ""),
                  C.Expected);
    }
}

// Forcing writes even a default port, "0" included, but an empty port has nothing to write and the
// host stays bare.
TEST(DatabaseName, ForcedDefaultPortIsWritten) {
    ForcePortGuard Force(true);
    EXPECT_EQ(GetFullDatabaseName("h", "3050", _TCP, "/db", true, ivIPBoth, ""), "h/3050:/db");
    EXPECT_EQ(GetFullDatabaseName("h", "0", _TCP, "/db", true, ivIPBoth, ""), "h/0:/db");
    EXPECT_EQ(GetFullDatabaseName("h", "", _TCP, "/db", true, ivIPBoth, ""), "h:/db");
}

TEST(SSLText, Format) {
    EXPECT_EQ(SSLParamsToString(false, {"a", "b", "c", "d", "e"}), "");
    EXPECT_EQ(SSLParamsToString(true, {}), "?ssl=true??");
    EXPECT_EQ(SSLParamsToString(true, {"", "", "cert.pem", "", ""}),
              "?ssl=true?clientCertFile=cert.pem??");
    EXPECT_EQ(SSLParamsToString(true, {"s", "p", "c", "f", "x"}),
              "?ssl=true?serverPublicFile=s?serverPublicPath=p?clientCertFile=c"
              "?clientPassPhraseFile=f?clientPassPhrase=x??");
}

// The SSL text follows the port and comes before the colon that starts the path, whether the port
// came from the argument or from the server text.
TEST(SSLText, GoesBetweenHostAndPath) {
    const String SSL = SSLParamsToString(true, {"pub.pem"});
    EXPECT_EQ(GetFullDatabaseName("h", "3051", _TCP, "/db", true, ivIPBoth, SSL),
              "h/3051?ssl=true?serverPublicFile=pub.pem??:/db");
    EXPECT_EQ(GetFullDatabaseName("h/3052", "3050", _TCP, "/db", true, ivIPBoth, SSL),
              "h/3052?ssl=true?serverPublicFile=pub.pem??:/db");
    // The default port is not written, but the SSL text still is.
    EXPECT_EQ(GetFullDatabaseName("h", "3050", _TCP, "/db", true, ivIPBoth, SSL),
              "h?ssl=true?serverPublicFile=pub.pem??:/db");
}

// Only the plain _TCP form with a server has a place for SSL text. The other forms must raise
// rather than drop it silently, which would attach without the SSL the caller asked for.
TEST(SSLText, FormsThatCannotCarryItRaise) {
    const String SSL = SSLParamsToString(true, {"", "", "", "", "secret-phrase"});
    struct Form {
        const char* Server;
        _TJexProtocol Protocol;
        const char* Database;
        TIPVersion IP;
    };
    const Form Forms[] = {{"h", _TCP, "inet://h/db", ivIPBoth}, {"h", _Local, "/db", ivIPBoth},
                          {"h", _TCP, "/db", ivIPv4},           {"h", _TCP, "/db", ivIPv6},
                          {"", _TCP, "/db", ivIPBoth},          {"h", _NetBEUI, "db", ivIPBoth},
                          {"h", _SPX, "db", ivIPBoth}};
    for (const auto& F : Forms) {
        SCOPED_TRACE(F.Database);
        try {
            GetFullDatabaseName(F.Server, "3051", F.Protocol, F.Database, true, F.IP, SSL);
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find("SSL"), String::npos);
            // Error messages tend to be logged or shown, so the pass phrase must not be in them.
            EXPECT_EQ(E.Message().find("secret-phrase"), String::npos);
        }
    }
}

TEST(SSLText, PassPhraseIsHidden) {
    // The pass phrase is the last SSL parameter: whatever follows it up to the closing
    // "??" is part of it, "?" included.
    const struct {
        const char* Text;
        const char* Hidden;
    } Cases[] = {
        {"h?ssl=true?clientCertFile=c?clientPassPhrase=abc??:/db",
         "h?ssl=true?clientCertFile=c?clientPassPhrase=***??:/db"},
        {"h?ssl=true?clientPassPhrase=abc?clientCertFile=c??:/db",
         "h?ssl=true?clientPassPhrase=***??:/db"},
        {"file \"h/3051?ssl=true?clientPassPhrase=ab?cd??:/db\" not found",
         "file \"h/3051?ssl=true?clientPassPhrase=***??:/db\" not found"},
        {"h?ssl=true?clientPassPhrase=a??b??:/db", "h?ssl=true?clientPassPhrase=***??:/db"},
        {"a clientPassPhrase=x?y", "a clientPassPhrase=***"},
        {"nothing here", "nothing here"},
    };
    for (const auto& C : Cases) {
        const String Hidden = HideSSLPassPhrase(C.Text);
        EXPECT_EQ(Hidden, C.Hidden);
        // Every fragment is looked for in every result, which also catches a mask that covers only
        // the part of the phrase before a "?".
        for (const char* Secret : {"abc", "cd", "b??", "x?y"})
            EXPECT_EQ(Hidden.find(Secret), String::npos) << Secret;
    }
}

// Numbers from 0 to 65535, empty text and "gds_db" in either case pass. Signs, spaces and trailing
// letters fail.
TEST(PortText, NumbersAndDefaultsOnly) {
    for (const char* Port : {"", "0", "1", "3050", "65535", "gds_db", "GDS_DB"})
        EXPECT_TRUE(IsValidPortText(Port)) << Port;
    for (const char* Port : {"abc", "-1", "65536", "99999", "123456", "30 50", "3050x", "+3050"})
        EXPECT_FALSE(IsValidPortText(Port)) << Port;
}

} // namespace
} // namespace zemfa

namespace zemfa {
namespace {

TEST(SSLOptions, EqualsAssignAndText) {
    TGDSSSLOptions A;
    EXPECT_FALSE(A.Equals(nullptr));
    EXPECT_EQ(A.GetSSLString(), "");
    A.SetEnabled(true);
    A.SetServerPublicFile("Pub.pem");
    A.SetClientPassPhrase("pp");
    EXPECT_EQ(A.GetSSLString(), "?ssl=true?serverPublicFile=Pub.pem?clientPassPhrase=pp??");
    TGDSSSLOptions B;
    B.Assign(A);
    EXPECT_TRUE(B.Equals(&A));
    // The file names now differ only in the case of one letter, and that is enough to make the
    // options unequal.
    B.SetServerPublicFile("pub.pem");
    EXPECT_FALSE(B.Equals(&A));
    TStringList Other;
    // A target of an unrelated class must raise, so a wrong assignment is not mistaken for a copy.
    EXPECT_THROW(Other.Assign(A), EConvertError);
}

} // namespace
} // namespace zemfa
