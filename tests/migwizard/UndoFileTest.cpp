// The undo file's text: any path goes in and comes out unchanged, the older form without
// escapes still reads, and a damaged file is told apart from an empty list.
#include "migwizard/UndoFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zemfa {
namespace {

TEST(UndoFileTest, AnyPathRoundTrips) {
    const std::vector<TUndoEntry> Entries{
        {"/w/a=b/Unit1.pas", "/bk/a=b/Unit1.~pas"},
        {"/w/100%/x%3D.pas", "/bk/100%/x%3D.~pas"},
        {"/w/line\nbreak\r.pas", "/bk/line\nbreak\r.~pas"},
        {"/w/ spaced ;#[x] \xE4\xFF.pas", "/bk/ spaced ;#[x] \xE4\xFF.~pas"}};
    const String Text = FormatUndoFile(Entries);
    std::vector<TUndoEntry> Read;
    String Error;
    ASSERT_TRUE(ParseUndoFile(Text, Read, Error)) << Error;
    EXPECT_EQ(Read, Entries);
    // One line a file, readable where nothing needs escaping.
    EXPECT_EQ(FormatUndoFile({{"/w/A.pas", "/bk/A.~pas"}}),
              String(UndoFileHeader) + "\n/w/A.pas=/bk/A.~pas\n");
    EXPECT_EQ(FormatUndoFile({{"/w/a=b%.pas", "/bk/a\r\n"}}),
              String(UndoFileHeader) + "\n/w/a%3Db%25.pas=/bk/a%0D%0A\n");
}

TEST(UndoFileTest, OlderFormStillReads) {
    test::TempDir Tmp;
    // A line with several "=" is split before the backup that exists.
    const std::string Backup = Tmp.File("x=y.~pas");
    std::ofstream(Backup) << "original";
    const String Text = "/w/A.pas=/bk/A.~pas\r\n\r\n/w/a=b.pas=" + Backup + "\n/w/C=D\n";
    std::vector<TUndoEntry> Read;
    String Error;
    ASSERT_TRUE(ParseUndoFile(Text, Read, Error)) << Error;
    EXPECT_EQ(Read, (std::vector<TUndoEntry>{
                        {"/w/A.pas", "/bk/A.~pas"}, {"/w/a=b.pas", Backup}, {"/w/C", "D"}}));
}

TEST(UndoFileTest, DamagedFilesAreRefused) {
    const String Header = String(UndoFileHeader) + "\n";
    struct TCase {
        String Text;
        const char* Error;
    };
    const TCase Cases[] = {
        {"", "it is empty"},
        {"\r\n\n", "it is empty"},
        {"/w/A.pas\n", "line 1 has no \"=\""},
        {Header + "/w/A.pas=/bk/A.~pas\n/w/B.pas\n", "line 3 has no \"=\""},
        {Header + "/w/A.pas=/bk/A.~pas\n/w/B.pas=/bk/B", "its last line is cut off"},
        {Header + "/w/A.pas=/bk/A=pas\n", "line 2 is damaged"},
        {Header + "/w/A%2.pas=/bk/A.~pas\n", "line 2 is damaged"},
        {Header + "/w/A.pas=/bk/A%G0\n", "line 2 is damaged"}};
    for (const TCase& C : Cases) {
        std::vector<TUndoEntry> Read;
        String Error;
        EXPECT_FALSE(ParseUndoFile(C.Text, Read, Error)) << C.Text;
        EXPECT_EQ(Error, C.Error) << C.Text;
    }
    // A run that changed nothing leaves the header alone: an empty list, no damage.
    std::vector<TUndoEntry> Read{{"x", "y"}};
    String Error;
    EXPECT_TRUE(ParseUndoFile(Header, Read, Error));
    EXPECT_TRUE(Read.empty());
}

} // namespace
} // namespace zemfa
