// Lexer speed: tokenizes a generated 20 MB SQL script (blanks and comments returned
// as tokens, as when a script is split) and compares it, in the same run, with a plain
// scan of the same buffer for line ends (memchr). Scale10x is the time for ten times
// the input over the time for the input (linear cost gives 10).
#include "foundation/JexParser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <map>

namespace {

using namespace zemfa;

constexpr size_t MB = 1 << 20;

// A deterministic script of about Size bytes: statements with names, numbers,
// strings, quoted text, comments and multi-byte characters.
String MakeScript(size_t Size) {
    static const char* const Pieces[] = {
        "SELECT a.ID, a.\"Größe\", b.NAME, 12.5 * a.PRICE AS TOTAL\n",
        "  FROM ORDERS a JOIN CUSTOMERS b ON b.ID = a.CUSTOMER_ID\n",
        " WHERE a.STATUS = 'open' AND b.CITY <> 'Zürich' -- only open ones\n",
        "   AND a.NOTE <> q'{it's :not a parameter}' /* block\n comment */\n",
        " ORDER BY a.ID DESC NULLS LAST ROWS 100;\n",
        "INSERT INTO LOG (ID, MSG, AT) VALUES (:ID, 'message €', CURRENT_TIMESTAMP);\n",
        "UPDATE ITEMS SET QTY = QTY - 1, NAME = 'x''y' WHERE ID IN (1, 2, 3, 42);\n"};
    String Script;
    Script.reserve(Size + 256);
    uint32_t Seed = 12345;
    while (Script.size() < Size) {
        Seed = Seed * 1103515245u + 12345u;
        Script += Pieces[(Seed >> 16) % (sizeof(Pieces) / sizeof(Pieces[0]))];
    }
    return Script;
}

const String& Script(size_t Size) {
    static std::map<size_t, String> Scripts;
    auto Found = Scripts.find(Size);
    if (Found == Scripts.end()) Found = Scripts.emplace(Size, MakeScript(Size)).first;
    return Found->second;
}

// The text is handed over, so the parser does not copy it.
int64_t Tokenize(String Text) {
    auto Parser = TParser::Create<TJexParser>(std::move(Text));
    Parser->SetOmitBlank(false);
    Parser->SetOmitComment(false);
    Parser->SetQuotedString(true);
    int64_t Count = 0;
    while (Parser->GetNextToken() != TokenEnd)
        ++Count;
    return Count;
}

int64_t CountLines(const String& Text) {
    int64_t Count = 0;
    const char* At = Text.data();
    const char* End = At + Text.size();
    while ((At = static_cast<const char*>(std::memchr(At, '\n', End - At))) != nullptr) {
        ++Count;
        ++At;
    }
    return Count;
}

// Processor time of the calling thread: time that other load on the machine takes
// away is not counted.
double Seconds(const std::function<void()>& Work) {
    auto Now = [] {
        timespec Time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Time);
        return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_nsec) * 1e-9;
    };
    const double Start = Now();
    Work();
    return Now() - Start;
}

void BM_LexText(benchmark::State& State) {
    const String& Text = Script(20 * MB);
    int64_t Tokens = 0;
    for (auto _ : State) {
        State.PauseTiming();
        String Copy = Text;
        State.ResumeTiming();
        benchmark::DoNotOptimize(Tokens = Tokenize(std::move(Copy)));
    }
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Text.size()));
    State.counters["tokens"] = static_cast<double>(Tokens);
}
BENCHMARK(BM_LexText)->Unit(benchmark::kMillisecond);

void BM_LexStream(benchmark::State& State) {
    const String& Text = Script(20 * MB);
    TMemoryStream Stream;
    Stream.Write(Text.data(), static_cast<int64_t>(Text.size()));
    for (auto _ : State) {
        Stream.SetPosition(0);
        auto Parser = TParser::Create<TJexParser>(&Stream, nullptr);
        Parser->SetOmitBlank(false);
        Parser->SetOmitComment(false);
        int64_t Count = 0;
        while (Parser->GetNextToken() != TokenEnd)
            ++Count;
        benchmark::DoNotOptimize(Count);
    }
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_LexStream)->Unit(benchmark::kMillisecond);

void BM_MemchrLines(benchmark::State& State) {
    const String& Text = Script(20 * MB);
    for (auto _ : State)
        benchmark::DoNotOptimize(CountLines(Text));
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Text.size()));
}
BENCHMARK(BM_MemchrLines)->Unit(benchmark::kMillisecond);

// Both ratios from one run: the best processor time of several interleaved rounds of
// each, so that other load on the machine disturbs them alike. Scale10x compares the script with
// one ten times as long.
void BM_Ratios(benchmark::State& State) {
    const String& Input = Script(20 * MB);
    const String& TenTimes = Script(200 * MB);
    double Lex = 1e9, LexTenTimes = 1e9, Scan = 1e9;
    for (auto _ : State) {
        String InputCopy = Input;
        String TenTimesCopy = TenTimes;
        Scan = std::min(Scan, Seconds([&] { benchmark::DoNotOptimize(CountLines(Input)); }));
        Lex = std::min(Lex,
                       Seconds([&] { benchmark::DoNotOptimize(Tokenize(std::move(InputCopy))); }));
        LexTenTimes =
            std::min(LexTenTimes,
                     Seconds([&] { benchmark::DoNotOptimize(Tokenize(std::move(TenTimesCopy))); }));
    }
    const double InputMB = static_cast<double>(Input.size()) / MB;
    State.counters["LexerMBps"] = InputMB / Lex;
    State.counters["MemchrMBps"] = InputMB / Scan;
    State.counters["MemchrOverLexer"] = Lex / Scan;
    State.counters["Scale10x"] = (LexTenTimes / Lex) * (static_cast<double>(Input.size()) * 10 /
                                                        static_cast<double>(TenTimes.size()));
}
BENCHMARK(BM_Ratios)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
