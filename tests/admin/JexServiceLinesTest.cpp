// ctest-labels: embedded
// An action's output read line by line and in chunks, against the log service of an
// embedded engine whose log file belongs to this program alone: the text is known
// byte for byte, so each read is compared whole.
#include "AdminTools.h"

#include "support/PrivateFirebirdRoot.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <memory>

namespace zemfa {
namespace {

using test::ReadChunks;
using test::ReadLines;

// The engine reads its root once: the folder is made before any test runs, and only
// in a run of this file's tests (the folder's other files share the executable).
std::unique_ptr<test::PrivateFirebirdRoot> Root;

class PrivateRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (test::RunsTestsOf(__FILE__)) Root = std::make_unique<test::PrivateFirebirdRoot>();
    }
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new PrivateRootEnvironment);

// A reply of the largest size holds this much text.
constexpr size_t ReplyText = 0xFFFF - 5;

// The log service reading lines as the server's line reads give them.
class TLineReadLog : public TJexLogService {
public:
    explicit TLineReadLog(TComponent* Owner) : TJexLogService(Owner) {
        SetLinesFromRawOutput(false);
    }
};

// Log's lines as the server gives them: each line feed turned into a blank, the
// text after the last line feed a line of its own.
std::vector<String> ServerLines(const std::string& Log) {
    std::vector<String> Lines;
    size_t Begin = 0;
    for (size_t End = Log.find('\n'); End != std::string::npos; End = Log.find('\n', Begin)) {
        Lines.push_back(Log.substr(Begin, End - Begin) + " ");
        Begin = End + 1;
    }
    if (Begin < Log.size()) Lines.push_back(Log.substr(Begin));
    return Lines;
}

// Lines of tens of kilobytes: the first difference is shown, not the whole.
void ExpectSameLines(const std::vector<String>& Read, const std::vector<String>& Want) {
    EXPECT_EQ(Read.size(), Want.size());
    for (size_t I = 0; I < std::min(Read.size(), Want.size()); ++I) {
        if (Read[I] == Want[I]) continue;
        const size_t At = static_cast<size_t>(
            std::mismatch(Read[I].begin(), Read[I].end(), Want[I].begin(), Want[I].end()).first -
            Read[I].begin());
        ADD_FAILURE() << "line " << I << " has " << Read[I].size() << " bytes, not "
                      << Want[I].size() << "; they part at byte " << At;
        return;
    }
}

template <class T> TComponentPtr<T> StartedLog(int32_t BufferSize) {
    auto Log = test::MakeService<T>(nullptr);
    Log->SetBufferSize(BufferSize);
    Log->Attach();
    Log->ServiceStart();
    return Log;
}

// Line by line and in chunks, the log comes whole.
template <class T = TJexLogService>
void ExpectReadWhole(const std::string& Log, int32_t BufferSize) {
    SCOPED_TRACE("buffer " + std::to_string(BufferSize));
    Root->WriteLog(Log);
    auto Lines = StartedLog<T>(BufferSize);
    ExpectSameLines(ReadLines(*Lines), ServerLines(Log));
    EXPECT_EQ(Lines->GetNextLine(), "");
    auto Chunks = StartedLog<T>(BufferSize);
    const String Text = ReadChunks(*Chunks);
    EXPECT_TRUE(Text == Log) << "chunks of " << Text.size() << " bytes, the log has " << Log.size();
}

TEST(JexServiceLinesTest, LinesLongerThanTheBufferComeWhole) {
    std::string Log = "host\tTue Dec 15 18:36:48 2026\n\tshort\n\n";
    for (size_t Length : {39u, 40u, 41u, 120u, 333u}) {
        for (size_t I = 0; I < Length; ++I)
            Log += I % 7 == 6 ? ' ' : static_cast<char>('a' + I % 26);
        Log += "\n";
    }
    Log += "carriage return and line feed\r\n\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n";
    Log += "the last line, without a line feed, longer than forty bytes";
    for (int32_t BufferSize : {40, 41, 64, 32000})
        ExpectReadWhole(Log, BufferSize);
}

// Lines longer than a reply, cut where the reply ends at each kind of byte.
TEST(JexServiceLinesTest, LinesLongerThanAReplyAreJoinedWhereverTheCutFalls) {
    const std::string Front(ReplyText - 1, 'x');
    const struct {
        const char* Name;
        std::string Line;
    } Cases[] = {
        {"a letter", Front + "yz"},
        {"a blank", Front + " z"},
        {"the carriage return of a line end", Front + "\r"},
        {"inside a two-byte character", Front + "\xC3\xA9z"},
        {"three replies", std::string(3 * ReplyText + 17, 'w')},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ExpectReadWhole("before\n" + Case.Line + "\nafter\n", 32000);
        // The last line, without a line feed.
        ExpectReadWhole("before\n" + Case.Line, 40);
    }
}

TEST(JexServiceLinesTest, OutputEndsWithItsLastLine) {
    const struct {
        const char* Name;
        std::string Log;
    } Cases[] = {
        {"empty", ""},
        {"one line feed", "\n"},
        {"ends with a line feed", "one\ntwo\n"},
        {"ends with a carriage return and a line feed", "one\r\ntwo\r\n"},
        {"last line without a line feed", "one\ntwo"},
        {"one byte", "x"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ExpectReadWhole(Case.Log, 40);
    }
}

// The server's line reads, joined: lines longer than its output queue come whole
// unless cut right after a blank, and the last line without a line feed comes too.
TEST(JexServiceLinesTest, LineReadsAreJoinedAndLoseNoLastLine) {
    std::string Log = "host\tTue Dec 15 18:36:48 2026\n\tshort\n\n";
    Log += "carriage return and line feed\r\n\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n";
    Log += std::string(5000, 'q') + "\n" + std::string(900, 'p') + " ends with a blank \n";
    Log += "the last line, without a line feed, longer than forty bytes";
    for (int32_t BufferSize : {40, 32000})
        ExpectReadWhole<TLineReadLog>(Log, BufferSize);
    ExpectReadWhole<TLineReadLog>("", 40);
    ExpectReadWhole<TLineReadLog>("one\n", 40);
}

// A reading that mixes lines and chunks loses nothing.
TEST(JexServiceLinesTest, ChunksAfterLinesGoOnWhereTheLinesStopped) {
    const std::string Log =
        "first line\nsecond line\n" + std::string(ReplyText + 10, 'v') + "\nend";
    Root->WriteLog(Log);
    for (int32_t BufferSize : {40, 32000}) {
        auto S = StartedLog<TJexLogService>(BufferSize);
        EXPECT_EQ(S->GetNextLine(), "first line ");
        const String Rest = ReadChunks(*S);
        EXPECT_TRUE(Rest == Log.substr(Log.find("second")));
    }
}

} // namespace
} // namespace zemfa
