// Message boxes: the console sink's lines and log, scripted answers in tests.
#include "winsim/MessageBox.h"

#include "WinsimTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace zemfa {
namespace {

using test::ReadWhole;
using test::TEnvSetting;

// Standard error into a file for the object's life.
class TStderrCapture {
public:
    // Flushes first, so that text already buffered goes to the old target. It then keeps a
    // duplicate of descriptor 2 and points 2 at the file; the file's own descriptor can be closed,
    // because 2 keeps the file open.
    explicit TStderrCapture(const std::string& FileName) {
        std::fflush(stderr);
        FSaved = ::dup(2);
        int fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // The flush must come before the switch back, or buffered text would miss the file.
    ~TStderrCapture() {
        std::fflush(stderr);
        ::dup2(FSaved, 2);
        ::close(FSaved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    TStderrCapture(const TStderrCapture&) = delete;
    TStderrCapture& operator=(const TStderrCapture&) = delete;

private:
    int FSaved;
};

TEST(MessageBoxTest, ConsoleSinkPrintsLogsAndTakesTheDefaultButton) {
    test::TempDir dir;
    TEnvSetting log("ZEMFA_MSGLOG", dir.File("messages.log"));
    test::WriteWhole(dir.File("messages.log"), "earlier line\n");
    // A null sink selects the console one.
    TMessageSinkScope console(nullptr);
    int32_t answers[4];
    {
        // The inner block ends the capture before the file is read below.
        TStderrCapture capture(dir.File("stderr.txt"));
        answers[0] = MessageBox("Invalid IDE parameters list", "KySetup.exe", MB_OK | MB_ICONERROR);
        answers[1] = MessageBox("Delphi 26 is not installed.", "Warning", MB_OK);
        answers[2] = MessageBox("Go on?", "Question", MB_YESNO | MB_DEFBUTTON2);
        answers[3] = MessageBox("Save?", "Q", MB_YESNOCANCEL);
    }
    EXPECT_EQ(answers[0], IDOK);
    EXPECT_EQ(answers[1], IDOK);
    // MB_DEFBUTTON2 picks the second button of Yes and No; without such a flag the first one
    // answers, as in the next box.
    EXPECT_EQ(answers[2], IDNO);
    EXPECT_EQ(answers[3], IDYES);
    const String lines = "KySetup.exe: Invalid IDE parameters list\n"
                         "Warning: Delphi 26 is not installed.\n"
                         "Question: Go on?\n"
                         "Q: Save?\n";
    EXPECT_EQ(ReadWhole(dir.File("stderr.txt")), lines);
    // The log is appended to, so the line written beforehand stays.
    EXPECT_EQ(ReadWhole(dir.File("messages.log")), "earlier line\n" + lines);
}

TEST(MessageBoxTest, ScriptedSinkAnswersFromItsQueueAndRecords) {
    auto sink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope scope(sink);
    sink->QueueAnswer(IDNO);
    sink->QueueAnswer(IDCANCEL);
    EXPECT_EQ(MessageBox("Replace?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
    // An OK box takes a queued answer too, when it is one of its buttons...
    EXPECT_THROW(MessageBox("Done", "Info", MB_OK), EInvalidOperation);
    // The queued IDCANCEL is used up although an OK box has no such button and throws.
    EXPECT_EQ(sink->PendingAnswers(), 0u);
    // ...and with an empty queue it is simply acknowledged; a question is not.
    EXPECT_EQ(MessageBox("Done", "Info"), IDOK);
    EXPECT_THROW(MessageBox("Link?", "Vantor", MB_YESNOCANCEL), EInvalidOperation);
    // Boxes are recorded before they are answered, so the two that threw are listed as well.
    EXPECT_EQ(sink->ShownLines(), (std::vector<String>{"Confirm: Replace?", "Info: Done",
                                                       "Info: Done", "Vantor: Link?"}));
    EXPECT_EQ(sink->Shown()[0].Flags, MB_YESNO | MB_ICONQUESTION);
}

TEST(MessageBoxTest, SinkScopesNestAndRestore) {
    auto outer = std::make_shared<TScriptedMessageSink>();
    auto inner = std::make_shared<TScriptedMessageSink>();
    // Keeps the sink in force before the scopes, to compare once both have ended.
    std::shared_ptr<IMessageSink> before = MessageSink();
    {
        TMessageSinkScope a(outer);
        {
            TMessageSinkScope b(inner);
            MessageBox("one", "c");
        }
        MessageBox("two", "c");
    }
    // Each scope puts back the sink it found: the inner one brings back outer, the outer one the
    // first.
    EXPECT_EQ(MessageSink(), before);
    EXPECT_EQ(inner->ShownLines(), (std::vector<String>{"c: one"}));
    EXPECT_EQ(outer->ShownLines(), (std::vector<String>{"c: two"}));
}

} // namespace
} // namespace zemfa
