// Parsing the client's version text.
#include "client/ClientVersion.h"
#include "client/GDS.h"
#include "rtl/SysUtils.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

using namespace zemfa;

namespace {

// Checks how a client's version text is split into platform code, distribution letter, four
// numbers and one comparable version number. Parse wraps the two fallback numbers in callables, as
// ParseClientVersion expects, and the table test compares the resulting fields. Further tests
// cover texts whose numbers cannot be converted and a process locale with a decimal comma, where a
// loaded client must give the same version as the parser alone.
TClientVersion Parse(const String& Text, int Major = 0, int Minor = 0) {
    return ParseClientVersion(
        Text, [Major] { return Major; }, [Minor] { return Minor; });
}

struct TClientVersionCase {
    const char* Text;
    // Major and Minor stand for what the client's own version functions would return. They supply
    // the version when the text does not name Firebird: 7 and 1 give "7.1" and 71000.
    int Major;
    int Minor;
    const char* PlatformCode;
    char16_t Distribution;
    int32_t Numbers[4];
    bool IsFirebird;
    const char* VersionStr;
    // Major times 10000 plus minor times 1000, so 2.5 becomes 25000 and 14.0 becomes 140000. For
    // Firebird it comes from the number behind the name and not from the groups: "li-v6.3.11.33637
    // firebird 3.0" gives 30000.
    int64_t Version;
};

const TClientVersionCase Cases[] = {
    {"wi-v2.5.9.27139 firebird 2.5", 0, 0, "wi", u'v', {2, 5, 9, 27139}, true, "2.5", 25000},
    {"li-v6.3.11.33637 firebird 3.0", 0, 0, "li", u'v', {6, 3, 11, 33637}, true, "3.0", 30000},
    {"li-t5.0.0.123 firebird 5.0", 0, 0, "li", u't', {5, 0, 0, 123}, true, "5.0", 50000},
    // The version runs to the next blank.
    {"li-v4.0.2.2816 firebird 4.0 beta", 0, 0, "li", u'v', {4, 0, 2, 2816}, true, "4.0", 40000},
    // Without a blank after "firebird" the number starts right there.
    {"li-v4.0.2.2816 firebird4.0", 0, 0, "li", u'v', {4, 0, 2, 2816}, true, "4.0", 40000},
    {"wi-v14.0.1.200 interbase", 14, 0, "wi", u'v', {14, 0, 1, 200}, false, "14.0", 140000},
    {"wi-v7.1.0.0", 7, 1, "wi", u'v', {7, 1, 0, 0}, false, "7.1", 71000},
    // An apostrophe ends the number groups.
    {"wi-v2.5'9.27139 firebird 2.5", 0, 0, "wi", u'v', {2, 5, 0, 0}, true, "2.5", 25000},
    // Consecutive non-digits leave empty groups.
    {"li-v2..5 firebird 2.5", 0, 0, "li", u'v', {2, 0, 5, 0}, true, "2.5", 25000},
    // Short texts.
    {"li", 1, 0, "li", 0, {0, 0, 0, 0}, false, "1.0", 10000},
    {"", 0, 0, "", 0, {0, 0, 0, 0}, false, "0.0", 0},
};

TEST(ClientVersion, Parsing) {
    for (const TClientVersionCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const TClientVersion Version = Parse(Case.Text, Case.Major, Case.Minor);
        EXPECT_EQ(Version.PlatformCode, Case.PlatformCode);
        EXPECT_EQ(Version.Distribution, Case.Distribution);
        EXPECT_EQ(Version.Major, Case.Numbers[0]);
        EXPECT_EQ(Version.Minor, Case.Numbers[1]);
        EXPECT_EQ(Version.MinorMinor, Case.Numbers[2]);
        EXPECT_EQ(Version.Build, Case.Numbers[3]);
        EXPECT_EQ(Version.IsFirebird, Case.IsFirebird);
        EXPECT_EQ(Version.VersionStr, Case.VersionStr);
        EXPECT_EQ(Version.Version, Case.Version);
    }
}

TEST(ClientVersion, BadNumbersRaise) {
    // In turn: no number after the name, a number with two points, a word in its place, and a
    // group too large for 32 bits.
    for (const char* Text : {"li-v6.3.11.33637 firebird", "li-v6.3.11.33637 firebird 3.0.1",
                             "li-v6.3.11.33637 firebird x", "li-v99999999999.3 firebird 3.0"}) {
        SCOPED_TRACE(Text);
        EXPECT_THROW(Parse(Text), EConvertError);
    }
}

// A process locale with a decimal comma: the version is read the same.
TEST(ClientVersion, TheProcessLocaleDoesNotChangeTheVersion) {
    test::TempDir Folder;
    const std::string Command =
        "localedef -i de_DE -f UTF-8 '" + Folder.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(Command.c_str()) != 0) GTEST_SKIP() << "localedef cannot make de_DE here";
    const char* SavedPath = std::getenv("LOCPATH");
    // Both old values are copied into strings, because later setenv and setlocale calls may
    // invalidate the pointers that getenv and setlocale returned.
    const std::string SavedPathValue = SavedPath != nullptr ? SavedPath : "";
    const std::string SavedLocale = std::setlocale(LC_ALL, nullptr);
    setenv("LOCPATH", Folder.Path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    const TClientVersion Version = Parse("li-v6.3.11.33637 firebird 3.0");
    int64_t Loaded = 0;
    {
        TGDS GDS("libfbclient.so.2");
        Loaded = GDS.ClientVersion().Version;
    }
    // Locale and LOCPATH are process-wide, so they are put back before the results are checked and
    // before later tests run.
    std::setlocale(LC_ALL, SavedLocale.c_str());
    if (SavedPath != nullptr)
        setenv("LOCPATH", SavedPathValue.c_str(), 1);
    else
        unsetenv("LOCPATH");
    EXPECT_EQ(Version.Version, 30000);
    EXPECT_EQ(Version.VersionStr, "3.0");
    EXPECT_EQ(Loaded, 30000);
}

} // namespace
