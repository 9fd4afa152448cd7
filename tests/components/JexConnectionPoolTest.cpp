// The pool key of InterBase/Firebird connections, its text form and its properties.
#include "components/Jex.h"

#include "clientapi/JexProps.h"
#include "framework/ZrProps.h"

#include <gtest/gtest.h>

#include <functional>

namespace zemfa {
namespace {

std::unique_ptr<TJexConnectionParameters> Sample() {
    auto P = std::make_unique<TJexConnectionParameters>();
    P->Username = "SYSDBA";
    P->Password = "pw";
    P->Database = "/data/a.fdb";
    P->Port = "gds_db";
    P->Charset = "UTF8";
    P->SQLDialect = 3;
    P->Role = "R1";
    P->ClientLibrary = "libfbclient.so.2";
    P->DBParams.Add("lc_ctype = UTF8");
    P->DBParams.Add("sql_role_name=R1");
    return P;
}

// One difference between two otherwise equal parameter sets. Change is applied to the second set
// only, and SameKey tells whether both may still share a pool.
struct TKeyCase {
    const char* Name;
    std::function<void(TJexConnectionParameters&)> Change;
    bool SameKey;
};

TEST(JexConnectionParametersTest, WhichDifferencesSeparatePoolKeys) {
    // Case counts for some settings and not for others: "GDS_DB" matches "gds_db", but "r1" does
    // not match the role "R1". The case of other length repeats a line that is already there, and
    // 3 lines against 2 are enough to separate the keys. A caller's wait time leaves the key
    // alone, while the maximum pool size is part of it.
    const TKeyCase Cases[] = {
        {"database case", [](auto& P) { P.Database = "/DATA/A.FDB"; }, false},
        {"port case", [](auto& P) { P.Port = "GDS_DB"; }, true},
        {"port", [](auto& P) { P.Port = "3051"; }, false},
        {"charset case", [](auto& P) { P.Charset = "utf8"; }, true},
        {"role case", [](auto& P) { P.Role = "r1"; }, false},
        {"client library case", [](auto& P) { P.ClientLibrary = "LIBFBCLIENT.so.2"; }, false},
        {"params spelled otherwise",
         [](auto& P) {
             // The new lines differ in order, in case and in the blanks around the equals sign:
             // "lc_ctype = UTF8" has to match "LC_CTYPE=utf8". The Role field stays "R1", since a
             // change there would separate the keys.
             P.DBParams.Clear();
             P.DBParams.Add("SQL_ROLE_NAME = r1");
             P.DBParams.Add("LC_CTYPE=utf8");
         },
         true},
        {"params of other length", [](auto& P) { P.DBParams.Add("lc_ctype=UTF8"); }, false},
        {"params of other value", [](auto& P) { P.DBParams.SetStrings(0, "lc_ctype=WIN1252"); },
         false},
        {"password", [](auto& P) { P.Password = "other"; }, false},
        {"max pool size", [](auto& P) { P.MaxPoolSize = 3; }, false},
        {"the caller's wait", [](auto& P) { P.WaitTimeout = 1; }, true},
        {"no SSL options", [](auto& P) { P.SSLOptions.reset(); }, false},
        {"SSL enabled", [](auto& P) { P.SSLOptions->SetEnabled(true); }, false},
        {"SSL pass phrase", [](auto& P) { P.SSLOptions->SetClientPassPhrase("x"); }, false},
        {"SSL server file", [](auto& P) { P.SSLOptions->SetServerPublicFile("k.pem"); }, false},
        {"EnableMemos", [](auto& P) { P.EnableMemos = true; }, false},
        {"CharLength", [](auto& P) { P.CharLength = 4; }, false},
        {"time-zone values", [](auto& P) { P.EnableJexTimeStampTZ = true; }, false},
        {"protocol", [](auto& P) { P.Protocol = _Local; }, false},
    };
    const auto Base = Sample();
    for (const TKeyCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new sample for each case keeps one change from carrying over into the next.
        auto Other = Sample();
        C.Change(*Other);
        // Equality is asked in both directions, because a check made from one side only could miss
        // a difference such as SSL options that are null in just one of the sets.
        EXPECT_EQ(Base->Equals(*Other), C.SameKey);
        EXPECT_EQ(Other->Equals(*Base), C.SameKey);
    }
    EXPECT_TRUE(Base->Equals(*Base->Clone()));
}

TEST(JexConnectionParametersTest, ComparingLeavesTheParameterLinesInTheirOrder) {
    auto A = Sample();
    auto B = Sample();
    // Swapping the two lines gives B the same parameters in another order. Equals must accept that
    // without sorting the lists it was given, which the text comparisons below would reveal.
    B->DBParams.Exchange(0, 1);
    const String LinesA = A->DBParams.Text();
    const String LinesB = B->DBParams.Text();
    EXPECT_TRUE(A->Equals(*B));
    EXPECT_EQ(A->DBParams.Text(), LinesA);
    EXPECT_EQ(B->DBParams.Text(), LinesB);
}

TEST(JexConnectionParametersTest, TextShowsNoSecret) {
    auto P = Sample();
    P->Password = "Pw-Secret-71";
    P->SSLOptions->SetEnabled(true);
    P->SSLOptions->SetClientPassPhrase("Phrase-Secret-72");
    // The phrase is also placed inside the database name, where leaving out the SSL fields alone
    // would not hide it. All the secrets contain the word "Secret", so one search covers them.
    P->Database = "/data/a.fdb?ssl=true?clientPassPhrase=Phrase-Secret-72??";
    const String Text = P->ConnectParamsToString();
    EXPECT_EQ(Text.find("Secret"), String::npos) << Text;

    auto Q = Sample();
    Q->Database = "D";
    Q->Port = "3050";
    const String Tail = "Port=3050\rProtocol=_TCP\rDatabase=D\rSQLDialect=3\r";
    const String All = Q->ConnectParamsToString();
    // Without this check the unsigned subtraction below would wrap around for a text shorter than
    // the tail.
    ASSERT_GE(All.size(), Tail.size());
    EXPECT_EQ(All.substr(All.size() - Tail.size()), Tail);
    // Head and tail together account for the whole text, so nothing else, such as the password,
    // can stand between them. Server is empty because the sample sets none.
    EXPECT_EQ(All.substr(0, All.size() - Tail.size()), "Username=SYSDBA\rServer=\r");
}

// The return value tells whether some level of the class took the id. The SSL ids end up in the
// SSLOptions object, which a newly made parameter set already owns, and the number 3 given for the
// protocol reads back as _Local.
TEST(JexConnectionParametersTest, SetPropStoresItsIdsAndPassesTheRestOn) {
    TJexConnectionParameters P;
    EXPECT_TRUE(P.SetProp(pidDatabase, Variant(String("d"))));
    EXPECT_TRUE(P.SetProp(pidProtocol, Variant(int32_t(3))));
    EXPECT_TRUE(P.SetProp(pidClientPassPhrase, Variant(String("x"))));
    EXPECT_TRUE(P.SetProp(pidSSLEnabled, Variant(true)));
    EXPECT_TRUE(P.SetProp(pidEnableMemos, Variant(true)));
    EXPECT_TRUE(P.SetProp(pidCharLength, Variant(int32_t(2))));
    EXPECT_TRUE(P.SetProp(pidUsername, Variant(String("u"))));
    EXPECT_FALSE(P.SetProp(1002, Variant(int32_t(1))));
    EXPECT_EQ(P.Database, "d");
    EXPECT_EQ(P.Protocol, _Local);
    EXPECT_EQ(P.SSLOptions->ClientPassPhrase(), "x");
    EXPECT_TRUE(P.SSLOptions->Enabled());
    EXPECT_TRUE(P.EnableMemos);
    EXPECT_EQ(P.CharLength, 2);
    EXPECT_EQ(P.Username, "u");
}

// A refused value must leave the old one in place, so the maximum is still 100 after the attempt
// with 0. WriteTo then carries the accepted 2 into a parameter set.
TEST(JexConnectionParametersTest, PoolingOptionsRefuseValuesOutOfRange) {
    TKyPoolingOptions O;
    EXPECT_THROW(O.SetMaxPoolSize(0), EConvertError);
    EXPECT_THROW(O.SetConnectionLifetime(-1), EConvertError);
    EXPECT_THROW(O.SetWaitTimeout(-1), EConvertError);
    EXPECT_EQ(O.MaxPoolSize(), 100);
    O.SetMaxPoolSize(2);
    TJexConnectionParameters P;
    O.WriteTo(P);
    EXPECT_EQ(P.MaxPoolSize, 2);
}

} // namespace
} // namespace zemfa
