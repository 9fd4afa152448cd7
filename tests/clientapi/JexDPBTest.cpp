/*
 * Checks the bytes CreateDPB builds from a TDPBSettings and a list of text lines. B, Append and
 * StringItem assemble each expected block by hand: a leading 1, then items that mostly consist of
 * a code byte, a length byte and the value. Items from settings come before the dialect item, and
 * items from the text lines follow it, so the comparisons pin the order as well as the content.
 * Lines that cannot be used are expected to raise, with a message that lets the user find the
 * line.
 */
#include "clientapi/JexDPB.h"

#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// Values must lie in 0 to 255, because the cast keeps only the low byte: 256 would become 0.
TBytes B(std::initializer_list<int> Values) {
    TBytes Result;
    for (const int V : Values)
        Result.push_back(static_cast<uint8_t>(V));
    return Result;
}

TBytes Append(TBytes Head, const TBytes& Tail) {
    Head.insert(Head.end(), Tail.begin(), Tail.end());
    return Head;
}

// The length byte counts bytes, not characters, so "J\xC3\xBCrgen" gets length 7 although it shows
// six letters. Text must stay within 255 bytes for the length to fit.
TBytes StringItem(int Code, const String& Text) {
    return Append(B({Code, static_cast<int>(Text.size())}), TBytes(Text.begin(), Text.end()));
}

// Code 63, length 1, value 3. Tests that leave SQLDialect alone expect this item, so they depend
// on 3 being the default.
const TBytes Dialect3 = B({63, 1, 3});

TDPBSettings FB3() {
    TDPBSettings S;
    S.ClientVersion = 30000;
    return S;
}

TEST(DPB, MinimalBlockIsVersionAndDialect) {
    TDPBSettings S = FB3();
    S.SQLDialect = 1;
    EXPECT_EQ(CreateDPB(S, {}), B({1, 63, 1, 1}));
    // The flags add their items in a fixed order, 73, 72, then the text item 87, all ahead of the
    // dialect.
    S.TrustedAuthentication = S.NoDBTriggers = S.WireCompression = true;
    EXPECT_EQ(CreateDPB(S, {}),
              Append(Append(B({1, 73, 1, 0, 72, 1, 1}), StringItem(87, "WireCompression=True")),
                     B({63, 1, 1})));
}

TEST(DPB, SettingsInOrder) {
    TDPBSettings S = FB3();
    S.Username = "SYSDBA";
    S.Password = "pw";
    S.Charset = "WIN1252";
    S.Role = "R1";
    TBytes Expected = B({1});
    Expected = Append(Expected, StringItem(28, "SYSDBA"));
    Expected = Append(Expected, StringItem(29, "pw"));
    Expected = Append(Expected, StringItem(48, "WIN1252"));
    Expected = Append(Expected, StringItem(60, "R1"));
    EXPECT_EQ(CreateDPB(S, {}), Append(Expected, Dialect3));
}

TEST(DPB, UnicodeCharset) {
    // With UseUnicode set, a charset already given as "utf8" is kept in the caller's spelling,
    // even if Utf8Available is false. Another charset, or none, is replaced.
    struct Case {
        const char* Charset;
        bool Utf8Available;
        const char* Expected;
    };
    // UNICODE_FSS only where the server has no UTF8: it loses characters beyond the BMP.
    for (const Case C : {Case{"WIN1252", false, "UNICODE_FSS"}, Case{"", false, "UNICODE_FSS"},
                         Case{"utf8", false, "utf8"}, Case{"WIN1252", true, "UTF8"},
                         Case{"", true, "UTF8"}, Case{"utf8", true, "utf8"}}) {
        TDPBSettings S = FB3();
        S.UseUnicode = true;
        S.Utf8Available = C.Utf8Available;
        S.Charset = C.Charset;
        EXPECT_EQ(CreateDPB(S, {}), Append(Append(B({1}), StringItem(48, C.Expected)), Dialect3));
    }
}

TEST(DPB, ParameterLines) {
    struct Case {
        String Line;
        int64_t Version;
        TBytes Item;
    };
    // Names match with or without the isc_dpb_ prefix and in either case. Four-byte numbers are
    // stored low byte first: 20000 is 78 * 256 + 32, hence 32, 78, 0, 0. An item the client
    // version is too old for is dropped without an error, as WireCompression is at 25000.
    const Case Cases[] = {
        {"isc_dpb_num_buffers = 100", 30000, B({5, 1, 100})},
        {"NUM_BUFFERS=100", 30000, B({5, 1, 100})},
        {"sql_dialect=1", 30000, B({63, 1, 1})},
        {"sweep=anything", 30000, B({10, 1, 2})},
        {"activate_shadow=", 30000, B({21, 1, 0})},
        {"sweep_interval=20000", 30000, B({22, 4, 32, 78, 0, 0})},
        {"sweep_interval=2147483647", 30000, B({22, 4, 255, 255, 255, 127})},
        {"sweep_interval=0", 30000, B({22, 4, 0, 0, 0, 0})},
        {"num_buffers=255", 30000, B({5, 1, 255})},
        {"online_dump=1", 30000, B({33, 1})},
        {"utf8_filename", 30000, B({77, 0})},
        {" UTF8_FILENAME ", 30000, B({77, 0})},
        {"isc_dpb_utf8_filename", 30000, B({77, 0})},
        {"", 30000, B({})},
        {" \t ", 30000, B({})},
        // Clauses of CREATE DATABASE share the list; an attach leaves them alone.
        {"PAGE_SIZE 8192", 30000, B({})},
        {"DEFAULT CHARACTER SET UTF8", 30000, B({})},
        {"isc_dpb_utf8_filename=1", 30000, B({77, 0})},
        {"lc_messages=de", 30000, StringItem(47, "de")},
        {"process_name= app ", 30000, StringItem(74, "app")},
        {"sql_role_name=Boss", 20000, StringItem(60, "Boss")},
        {"WireCompression=true", 30000, StringItem(87, "WireCompression=true")},
        {"WireCompression=true", 25000, B({})},
        {"session_time_zone=UTC", 25000, B({})},
        {"session_time_zone=UTC", 40000, StringItem(91, "UTC")},
        {"set_bind=x", 60000, B({})},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        TDPBSettings S;
        S.ClientVersion = C.Version;
        // A line's item is added after the dialect from the settings and does not replace it:
        // "sql_dialect=1" gives 63, 1, 3 followed by 63, 1, 1.
        EXPECT_EQ(CreateDPB(S, {C.Line}), Append(Append(B({1}), Dialect3), C.Item));
    }
}

TEST(DPB, UserNameEncodingFollowsClientVersion) {
    // Only the UTF-8 path can be told apart where the system code page is UTF-8;
    // what matters here is that no version loses or reorders bytes.
    for (const int64_t Version : {21000, 25000, 30000, 40000, 50000, 60000}) {
        TDPBSettings S;
        S.ClientVersion = Version;
        S.Username = "J\xC3\xBCrgen";
        EXPECT_EQ(CreateDPB(S, {}),
                  Append(Append(B({1}), StringItem(28, "J\xC3\xBCrgen")), Dialect3));
    }
}

TEST(DPB, BadLinesRaise) {
    struct Case {
        const char* Line;
        const char* InMessage;
    };
    // An unknown name is reported in lower case without its prefix, so "isc_dpb_Foo=1" yields
    // "foo". Other bad lines are quoted whole, with outer blanks trimmed. Note that page_size
    // raises with an equals sign, while "PAGE_SIZE 8192" counts as a CREATE DATABASE clause and is
    // skipped.
    const Case Cases[] = {{"page_size=8192", "page_size"},
                          {"pagesize=8192", "pagesize"},
                          {"trusted_auth=1", "trusted_auth"},
                          {"no_db_triggers=1", "no_db_triggers"},
                          {"isc_dpb_Foo=1", "foo"},
                          {"num_buffers=300", "\"num_buffers=300\""},
                          {"num_buffers=-1", "\"num_buffers=-1\""},
                          {"online_dump=256", "\"online_dump=256\""},
                          {" sweep_interval=-5", "\"sweep_interval=-5\""},
                          {"=x", "\"=x\""},
                          {"=", "\"=\""},
                          {"no equals sign", "\"no equals sign\""},
                          {"num_buffers", "\"num_buffers\""},
                          {"activate_shadow", "\"activate_shadow\""},
                          {";;;", "\";;;\""},
                          {"utf8_filename x", "\"utf8_filename x\""}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        try {
            CreateDPB(FB3(), {C.Line});
            // ADD_FAILURE records the miss without leaving the test, so the remaining cases still
            // run.
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_NE(E.Message().find(C.InMessage), String::npos) << E.Message();
        }
    }
    // Text that is no number, or a number too large for 32 bits, fails in the conversion and
    // raises a different type than the range checks above.
    EXPECT_THROW(CreateDPB(FB3(), {"num_buffers=many"}), EConvertError);
    EXPECT_THROW(CreateDPB(FB3(), {"sweep_interval=99999999999"}), EConvertError);
}

TEST(DPB, ValuesLongerThan255BytesRaise) {
    const String Long(256, 'x');
    const String Fits(255, 'x');
    TDPBSettings S = FB3();
    S.Password = Fits;
    // Byte 0 is the leading 1, byte 1 the password's code and byte 2 its length; 255 is the most
    // one byte can hold.
    EXPECT_EQ(CreateDPB(S, {})[2], 255);
    S.Password = Long;
    try {
        CreateDPB(S, {});
        ADD_FAILURE() << "no error";
    } catch (const EJexError& E) {
        EXPECT_NE(E.Message().find("password"), String::npos);
        // The message names the setting but must not reveal the password itself.
        EXPECT_EQ(E.Message().find(Long), String::npos);
    }
    S.Password.clear();
    S.Role = Long;
    EXPECT_THROW(CreateDPB(S, {}), EJexError);
    EXPECT_THROW(CreateDPB(FB3(), {"lc_messages=" + Long}), EJexError);
    EXPECT_THROW(CreateDPB(FB3(), {"set_bind=" + Long}), EJexError);
}

TEST(DPB, HundredsOfLinesFit) {
    std::vector<String> Lines(600, "lc_messages=abcdef");
    const TBytes Block = CreateDPB(FB3(), Lines);
    // Four bytes are the leading 1 and the dialect item. Each line adds code, length and six
    // letters, so 600 lines make 4804 bytes in total; repeated parameters are not merged.
    EXPECT_EQ(Block.size(), 4u + 600u * 8u);
}

} // namespace
} // namespace zemfa
