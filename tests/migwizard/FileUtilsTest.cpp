// The wizard's folder routines on real folders, and the log writer's exact bytes.
#include "migwizard/FileUtils.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "support/FileTree.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace zemfa {
namespace {

using test::ReadAll;
using test::WriteAll;

// A slash is put between the parts unless one is already there, and an empty folder adds none. An
// empty name still gets its slash, and a name of just "/" is kept whole, which gives "/work//".
TEST(FileUtilsTest, JoinPathAndBackupNames) {
    struct TCase {
        const char* Dir;
        const char* Name;
        const char* Joined;
    };
    for (const TCase& C : {TCase{"/work", "/Sub/A.pas", "/work/Sub/A.pas"},
                           TCase{"", "A.pas", "A.pas"}, TCase{"/work/", "A.pas", "/work/A.pas"},
                           TCase{"/work", "", "/work/"}, TCase{"/work", "/", "/work//"}})
        EXPECT_EQ(JoinPath(C.Dir, C.Name), C.Joined) << C.Dir << " + " << C.Name;
    // The tilde goes after the last dot of the file name. Without a dot in the name, ".~" is
    // appended; the dot in the folder "/a.b" does not count.
    EXPECT_EQ(BackupFileName("/a/Unit1.pas"), "/a/Unit1.~pas");
    EXPECT_EQ(BackupFileName("/a/Form.dfm"), "/a/Form.~dfm");
    EXPECT_EQ(BackupFileName("/a/README"), "/a/README.~");
    EXPECT_EQ(BackupFileName("/a.b/README"), "/a.b/README.~");
    EXPECT_EQ(BackupFileName("/a/name."), "/a/name.~");
}

TEST(FileUtilsTest, SplitLinesEndsLinesAtEveryKindOfBreak) {
    // CR LF counts as one break, and a break ends a line without opening another. In "a\n\nb\r\r"
    // the four breaks end "a", an empty line, "b" and an empty line.
    const std::pair<String, std::vector<String>> Cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\n\nb\r\r", {"a", "", "b", ""}},
        {"\n", {""}},
    };
    for (const auto& [Text, Lines] : Cases)
        EXPECT_EQ(SplitLines(Text), Lines) << Text;
}

// Folders that already exist count as success, and a trailing slash is accepted. A plain file in
// the middle of the path gives false.
TEST(FileUtilsTest, ForceFoldersCreatesEveryLevel) {
    test::TempDir Tmp;
    EXPECT_TRUE(ForceFolders("/"));
    EXPECT_TRUE(ForceFolders(Tmp.File("A/B/")));
    EXPECT_TRUE(IsFolder(Tmp.File("A/B")));
    EXPECT_TRUE(ForceFolders(Tmp.File("A/B/C")));
    EXPECT_TRUE(IsFolder(Tmp.File("A/B/C")));
    WriteAll(Tmp.File("file"), "x");
    EXPECT_FALSE(ForceFolders(Tmp.File("file/sub")));
}

TEST(FileUtilsTest, DeleteFolderTreeRemovesLinksWithoutFollowingThem) {
    test::TempDir Tmp;
    const std::string Outside = Tmp.File("outside");
    ASSERT_TRUE(ForceFolders(Outside + "/deep"));
    WriteAll(Outside + "/keep.txt", "keep");
    WriteAll(Outside + "/deep/keep2.txt", "keep");
    const std::string Tree = Tmp.File("tree");
    ASSERT_TRUE(ForceFolders(Tree + "/sub"));
    WriteAll(Tree + "/sub/a.txt", "a");
    ASSERT_EQ(symlink(Outside.c_str(), (Tree + "/linkdir").c_str()), 0);
    ASSERT_EQ(symlink((Outside + "/keep.txt").c_str(), (Tree + "/sub/linkfile").c_str()), 0);

    EXPECT_TRUE(DeleteFolderTree(Tree));
    EXPECT_FALSE(IsFolder(Tree));
    EXPECT_EQ(ReadAll(Outside + "/keep.txt"), "keep");
    EXPECT_EQ(ReadAll(Outside + "/deep/keep2.txt"), "keep");
    // The tree is gone by now, and deleting a missing folder reports false.
    EXPECT_FALSE(DeleteFolderTree(Tree));
}

TEST(FileUtilsTest, CopyFolderTreeOverwritesAndCreates) {
    test::TempDir Tmp;
    ASSERT_TRUE(ForceFolders(Tmp.File("src/a/b")));
    WriteAll(Tmp.File("src/top.pas"), "new top");
    // The length is given because the third byte is zero; without it the string would end there.
    WriteAll(Tmp.File("src/a/b/deep.dfm"), std::string("\xFF\x0A\x00x", 4));
    ASSERT_TRUE(ForceFolders(Tmp.File("dst")));
    // Longer than the new text, so an old tail left in the file would show.
    WriteAll(Tmp.File("dst/top.pas"), "old top that is longer");
    WriteAll(Tmp.File("dst/other.pas"), "untouched");

    EXPECT_TRUE(CopyFolderTree(Tmp.File("src"), Tmp.File("dst")));
    EXPECT_EQ(ReadAll(Tmp.File("dst/top.pas")), "new top");
    EXPECT_EQ(ReadAll(Tmp.File("dst/a/b/deep.dfm")), std::string("\xFF\x0A\x00x", 4));
    EXPECT_EQ(ReadAll(Tmp.File("dst/other.pas")), "untouched");
    EXPECT_FALSE(CopyFolderTree(Tmp.File("missing"), Tmp.File("dst")));
}

TEST(FileUtilsTest, TempFoldersAreNewPrivateAndKeepThePrefix) {
    test::TempDir Tmp;
    const char* Old = getenv("TMPDIR");
    // Copied before setenv, which may change what the pointer refers to.
    const std::string Saved = Old ? Old : "";
    setenv("TMPDIR", Tmp.Path().c_str(), 1);
    const std::string A = CreateTempFolder("$DS", 1);
    const std::string B = CreateTempFolder("$DS", 1);
    // A folder that already exists under the old predictable name changes nothing.
    ForceFolders(Tmp.File("$DS1"));
    const std::string C = CreateTempFolder("$DS", 1);
    // With a temporary folder that does not exist, the result is an empty name.
    setenv("TMPDIR", (Tmp.Path() + "/missing").c_str(), 1);
    const std::string None = CreateTempFolder("$DS", 1);
    // TMPDIR is put back before the checks, since a failed ASSERT leaves the test at once.
    if (Old)
        setenv("TMPDIR", Saved.c_str(), 1);
    else
        unsetenv("TMPDIR");

    for (const std::string& F : {A, B, C}) {
        ASSERT_FALSE(F.empty());
        EXPECT_EQ(F.rfind(Tmp.Path() + "/$DS", 0), 0u) << F;
        struct stat St;
        ASSERT_EQ(stat(F.c_str(), &St), 0);
        // The lower nine bits are the permissions: full access for the owner and none for group or
        // others.
        EXPECT_EQ(St.st_mode & 0777, 0700u) << F;
    }
    EXPECT_NE(A, B);
    EXPECT_NE(C, Tmp.File("$DS1"));
    EXPECT_EQ(None, "");
}

TEST(FileUtilsTest, LogWriterLinesAndHeader) {
    test::TempDir Tmp;
    TLogWriter Log;
    EXPECT_EQ(Log.CreationTimeString(), "Log created at:");
    EXPECT_FALSE(Log.EmptyLineAfterString());
    // This line must not turn up in plain.txt, which is opened later.
    Log.WriteLine("dropped: no file is open");
    Log.SetHeader("BDE Migration Wizard log");
    Log.SetClock([] { return 46000.5; }); // 2025-12-09 12:00:00
    Log.OpenLogFile(Tmp.File("plain.txt"));
    Log.WriteLine("one");
    // A single space writes an empty line.
    Log.WriteLine(" ");
    // Text that already ends in LF or CR gets no further line break, so the following line starts
    // right after it.
    Log.WriteLine("ends in LF\n");
    Log.WriteLine("ends in CR\r");
    Log.WriteLine("caf\xC3\xA9 \xE2\x82\xAC");
    Log.CloseLogFile();
    EXPECT_EQ(ReadAll(Tmp.File("plain.txt")),
              "BDE Migration Wizard log\r\nLog created at: 12/09/2025 12:00:00\r\none\r\n\r\n"
              "ends in LF\nends in CR\rcaf\xC3\xA9 \xE2\x82\xAC\r\n");

    Log.SetCreationTimeString("Created at:");
    // Header, time stamp and lines are now each followed by an empty line, so "step" ends in two
    // CR LF pairs and the single space adds two more. The header and clock set earlier still hold
    // for the second file.
    Log.SetEmptyLineAfterString(true);
    Log.OpenLogFile(Tmp.File("spaced.txt"));
    Log.WriteLine("step");
    Log.WriteLine(" ");
    Log.CloseLogFile();
    EXPECT_EQ(ReadAll(Tmp.File("spaced.txt")),
              "BDE Migration Wizard log\r\n\r\nCreated at: 12/09/2025 12:00:00\r\n\r\n"
              "step\r\n\r\n\r\n\r\n");
    // A log whose folder is missing raises an exception instead of dropping its lines.
    EXPECT_THROW(Log.OpenLogFile(Tmp.File("missing/log.txt")), EFCreateError);
}

} // namespace
} // namespace zemfa
