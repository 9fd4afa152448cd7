// UTF-8 to UTF-16 and back for 1 MB of mixed text, against memcpy of the same bytes in
// the same run; prints each time as a ratio to memcpy.
#include "client/GDSStrings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Times conversions of one shared text and expresses them as multiples of a plain copy. The text
// is built on first use, before the timed loop of whichever benchmark asks first, and then reused,
// so the benchmarks work on identical bytes. A custom reporter gathers times by function name
// while the library runs the benchmarks, and main divides them by the Memcpy figure afterwards.
// The names looked up in main must therefore match the benchmark functions.
constexpr size_t TextBytes = 1 << 20;

// Mostly ASCII, with two-, three- and four-byte characters: Latin, Cyrillic, CJK, emoji.
const std::string& MixedText() {
    static const std::string Text = [] {
        const char* Pieces[] = {"SELECT name, price FROM items WHERE id = 42; ",
                                "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                "e, ",
                                "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ",
                                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ",
                                "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 ",
                                "plain ASCII text runs make up most of real data. "};
        std::string Result;
        for (size_t Index = 0; Result.size() < TextBytes; ++Index)
            Result += Pieces[Index % (sizeof Pieces / sizeof *Pieces)];
        // End on a whole character.
        size_t Cut = TextBytes;
        // Result[Cut] is the first byte to be dropped; a continuation byte (10xxxxxx) there means
        // the limit splits a character, so Cut steps back to its lead byte. With these pieces, 149
        // bytes a round, the limit falls 63 bytes into a round, on the lead byte of a two-byte
        // character, so the full 1,048,576 bytes stay.
        while (Cut > 0 && (static_cast<unsigned char>(Result[Cut]) & 0xC0) == 0x80)
            --Cut;
        Result.resize(Cut);
        return Result;
    }();
    return Text;
}

struct TBuffers {
    // One unit per UTF-8 byte is enough: one to three bytes become one unit and four bytes become
    // two. The extra unit leaves a zero after the longest possible text.
    std::vector<char16_t> Wide = std::vector<char16_t>(TextBytes + 1);
    std::vector<char> Narrow = std::vector<char>(TextBytes);
};

void Memcpy(benchmark::State& State) {
    const std::string& Text = MixedText();
    std::vector<char> Copy(Text.size());
    for (auto _ : State) {
        std::memcpy(Copy.data(), Text.data(), Text.size());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
}

void Utf8ToUtf16(benchmark::State& State) {
    const std::string& Text = MixedText();
    TBuffers Buffers;
    for (auto _ : State) {
        // The destination size is passed in bytes, hence twice the number of char16_t units.
        benchmark::DoNotOptimize(
            zemfa::Utf8ToWs(Text.data(), static_cast<int32_t>(Text.size()), Buffers.Wide.data(),
                            static_cast<int32_t>(2 * Buffers.Wide.size()), true));
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
}

void Utf16ToUtf8(benchmark::State& State) {
    const std::string& Text = MixedText();
    TBuffers Buffers;
    // The UTF-16 input is prepared once outside the loop, so the measured time covers the way back
    // alone. WsToUtf8 receives no source length, so the text's end has to be found from the buffer
    // itself.
    zemfa::Utf8ToWs(Text.data(), static_cast<int32_t>(Text.size()), Buffers.Wide.data(),
                    static_cast<int32_t>(2 * Buffers.Wide.size()), true);
    for (auto _ : State) {
        benchmark::DoNotOptimize(zemfa::WsToUtf8(Buffers.Wide.data(), Buffers.Narrow.data(),
                                                 static_cast<int32_t>(Buffers.Narrow.size())));
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
}

void RoundTrip(benchmark::State& State) {
    const std::string& Text = MixedText();
    TBuffers Buffers;
    for (auto _ : State) {
        zemfa::Utf8ToWs(Text.data(), static_cast<int32_t>(Text.size()), Buffers.Wide.data(),
                        static_cast<int32_t>(2 * Buffers.Wide.size()), true);
        const int32_t Bytes = zemfa::WsToUtf8(Buffers.Wide.data(), Buffers.Narrow.data(),
                                              static_cast<int32_t>(Buffers.Narrow.size()));
        // Compares lengths, not contents. An error also keeps this benchmark out of the final
        // ratios, as the reporter skips failed runs.
        if (static_cast<size_t>(Bytes) != Text.size()) State.SkipWithError("round trip lost text");
        benchmark::ClobberMemory();
    }
    // Counts the input once per iteration, although both conversions run.
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Text.size()));
}

BENCHMARK(Memcpy);
BENCHMARK(Utf8ToUtf16);
BENCHMARK(Utf16ToUtf8);
BENCHMARK(RoundTrip);

// The console output plus the time of each benchmark, for the ratios at the end: the
// median when the run is repeated (--benchmark_repetitions), else the one measurement.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Reports) override {
        ConsoleReporter::ReportRuns(Reports);
        for (const Run& Report : Reports) {
            if (Report.error_occurred) continue;
            const bool Median =
                Report.run_type == Run::RT_Aggregate && Report.aggregate_name == "median";
            // A single measurement is stored until a median for that function is known, and a
            // later one cannot replace the median. Other aggregates, such as mean and deviation,
            // are ignored.
            if (Median || (Report.run_type == Run::RT_Iteration &&
                           !Medians.count(Report.run_name.function_name)))
                Times[Report.run_name.function_name] = Report.GetAdjustedRealTime();
            if (Median) Medians.insert(Report.run_name.function_name);
        }
    }
    std::map<std::string, double> Times;
    std::set<std::string> Medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    const auto Reference = Reporter.Times.find("Memcpy");
    // Without a usable Memcpy time, for example when a filter leaves it out, there is nothing to
    // divide by; the run still ends successfully, without ratios.
    if (Reference == Reporter.Times.end() || Reference->second <= 0) return 0;
    std::printf("\n1 MB of mixed text (%zu bytes), time relative to memcpy of the same bytes:\n",
                MixedText().size());
    // A benchmark that was filtered out or failed has no entry and gets no line. With 50 for
    // Memcpy and 400 for a conversion, the line shows 8.0x.
    for (const char* Name : {"Utf8ToUtf16", "Utf16ToUtf8", "RoundTrip"}) {
        const auto Found = Reporter.Times.find(Name);
        if (Found != Reporter.Times.end())
            std::printf("  %-12s %6.1fx memcpy\n", Name, Found->second / Reference->second);
    }
    return 0;
}
