// Migration wizard speed: converts a generated BDE project of 200 units and 200 text
// forms (about 10 MB, panels nested 12 levels deep, queries with fields and parameters at
// every level) and compares, in the same run, with reading and writing the same files
// once. MigrationMBps counts source and form bytes converted per second in memory on one
// core; MigrationOverCopy is the time of reading, converting and writing every file over
// the time of reading and writing them unchanged.
#include "migwizard/JexReplacer.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

namespace {

using namespace zemfa;
namespace fs = std::filesystem;

constexpr int UnitCount = 200;
// Depths run from 1 to this value, both in the forms' panels and in the units' query declarations,
// so a change here keeps the two in step. With three queries a level, 12 levels give 36 queries to
// a form.
constexpr int NestDepth = 12;
constexpr double MB = 1 << 20;

// Name serves as the file name under the benchmark's directory and as the unit name given to the
// converter; IsForm picks the conversion in ConvertOne.
struct TGeneratedFile {
    String Name;
    String Text;
    bool IsForm = false;
};

// Two blanks per level. Level must not be negative: the cast to size_t would turn it into a huge
// length.
String Indent(int Level) {
    return String(static_cast<size_t>(Level) * 2, ' ');
}

// A query with its statement, parameters and fields, at Level.
void AddQuery(String& Out, int Unit, int Depth, int Index, int Level) {
    String I = Indent(Level);
    // Depth and Index together make the name unique within a form, and MakeUnit declares the same
    // names: depth 3, index 1 gives Query3_1.
    String Name = "Query" + std::to_string(Depth) + "_" + std::to_string(Index);
    Out += I + "object " + Name + ": TQuery\r\n";
    // The same remainder as in MakeForm, so a query names its own form's database: unit 9 gives
    // SALES2 in both places.
    Out += I + "  DatabaseName = 'SALES" + std::to_string(Unit % 7) + "'\r\n";
    Out += I + "  SQL.Strings = (\r\n";
    Out += I + "    'select ID, NAME, PRICE, NOTE from ITEMS_" + std::to_string(Index) + "'\r\n";
    // Quotes are doubled once for the form's string and once more inside the SQL literal, so this
    // reads as NAME <> 'it''s'. The plus sign joins the next line to it, making one string of two
    // source lines.
    Out += I + "    'where GROUP_ID = :GROUP_ID and NAME <> ''it''''s'' ' +\r\n";
    Out += I + "      'order by ID')\r\n";
    Out += I + "  RequestLive = True\r\n";
    Out += I + "  Left = " + std::to_string(16 + Index * 40) + "\r\n";
    Out += I + "  Top = " + std::to_string(16 + Depth * 24) + "\r\n";
    Out += I + "  ParamData = <\r\n";
    Out += I + "    item\r\n" + I + "      DataType = ftInteger\r\n" + I +
           "      Name = 'GROUP_ID'\r\n" + I + "      ParamType = ptInput\r\n" + I + "    end>\r\n";
    // The query's name leads each field object's name, as in Query3_1PRICE, so that the fields of
    // different queries do not clash.
    for (const char* Field : {"ID", "NAME", "PRICE", "NOTE"}) {
        Out += I + "  object " + Name + Field + ": TStringField\r\n";
        Out += I + "    FieldName = '" + Field + "'\r\n";
        Out += I + "    Size = 40\r\n";
        Out += I + "  end\r\n";
    }
    Out += I + "end\r\n";
}

// Panels nested NestDepth deep, each holding queries and a label.
void AddPanel(String& Out, int Unit, int Depth, int Level) {
    String I = Indent(Level);
    Out += I + "object Panel" + std::to_string(Depth) + ": TPanel\r\n";
    // The caption joins a quoted part and a character code, so the form text also holds a string
    // that is not one plain literal.
    Out += I + "  Left = 4\r\n" + I + "  Top = 4\r\n" + I + "  Width = 600\r\n" + I +
           "  Height = 400\r\n" + I + "  Caption = 'Level " + std::to_string(Depth) +
           " ' + #8364\r\n";
    for (int q = 0; q < 3; ++q)
        AddQuery(Out, Unit, Depth, q, Level + 1);
    // The deeper panel is written before this one's closing end, which makes it a child. The
    // recursion stops at NestDepth, and Level grows with Depth, so the indentation follows the
    // nesting.
    if (Depth < NestDepth) AddPanel(Out, Unit, Depth + 1, Level + 1);
    Out += I + "end\r\n";
}

String MakeForm(int Unit) {
    String U = std::to_string(Unit);
    String Out = "object Form" + U + ": TForm" + U + "\r\n  Left = 100\r\n  Top = 100\r\n";
    Out += "  Caption = 'Form " + U + "'\r\n";
    Out += "  object Database1: TDatabase\r\n    DatabaseName = 'SALES" + std::to_string(Unit % 7) +
           "'\r\n    Params.Strings = (\r\n      'USER NAME=SYSDBA'\r\n      'PASSWORD=key')\r\n"
           "    Left = 8\r\n    Top = 8\r\n  end\r\n";
    AddPanel(Out, Unit, 1, 1);
    return Out + "end\r\n";
}

String MakeUnit(int Unit) {
    String U = std::to_string(Unit);
    String Out = "unit Unit" + U + ";\r\n\r\ninterface\r\n\r\nuses\r\n  SysUtils, Classes, DB, " +
                 "DBTables, Forms;\r\n\r\ntype\r\n  TForm" + U + " = class(TForm)\r\n" +
                 "    Database1: TDatabase;\r\n";
    // The bounds must match the queries that AddPanel writes, three for each depth, or the class
    // and its form would disagree.
    for (int d = 1; d <= NestDepth; ++d) {
        for (int q = 0; q < 3; ++q)
            Out += "    Query" + std::to_string(d) + "_" + std::to_string(q) + ": TQuery;\r\n";
    }
    Out += "  private\r\n    { TQuery helpers }\r\n  end;\r\n\r\nimplementation\r\n\r\n{$R "
           "*.dfm}\r\n\r\n";
    // Each function names TQuery as a parameter type, in a line comment and inside a string, so
    // the converter meets the word in code and outside it.
    for (int p = 0; p < 40; ++p) {
        String P = std::to_string(p);
        Out += "function Count" + P + "(Q: TQuery): Integer;\r\nbegin\r\n" +
               "  // runs the query and counts, as TQuery did\r\n  Q.Open;\r\n" +
               "  Result := Q.RecordCount + " + P + "; { 'TTable' in a comment }\r\n" +
               "  if Result < 0 then\r\n    raise EDBEngineError.Create('no rows: TQuery');\r\n" +
               "end;\r\n\r\n";
    }
    return Out + "end.\r\n";
}

const std::vector<TGeneratedFile>& Project() {
    // Built on the first call and kept for the process, so later passes read the same 400 texts,
    // each unit followed by its form.
    static const std::vector<TGeneratedFile> Files = [] {
        std::vector<TGeneratedFile> All;
        for (int u = 0; u < UnitCount; ++u) {
            All.push_back({"Unit" + std::to_string(u) + ".pas", MakeUnit(u), false});
            All.push_back({"Unit" + std::to_string(u) + ".dfm", MakeForm(u), true});
        }
        return All;
    }();
    return Files;
}

double ProjectMB() {
    size_t Bytes = 0;
    for (const TGeneratedFile& F : Project())
        Bytes += F.Text.size();
    return static_cast<double>(Bytes) / MB;
}

// Processor time of the calling thread, so other load on the machine is not counted.
double Seconds(const std::function<void()>& Work) {
    // Includes system time spent for this thread, but neither waiting for the disk nor work done
    // on other threads. 2 s and 500000000 ns become 2.5.
    auto Now = [] {
        timespec Time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Time);
        return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_nsec) * 1e-9;
    };
    const double Start = Now();
    Work();
    return Now() - Start;
}

// Binary mode keeps the CR LF line ends as they are. A file that cannot be opened yields an empty
// string.
String ReadFile(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// The temporary stream is closed at the end of the statement, so flushing and closing fall within
// the caller's timing.
void WriteFile(const fs::path& File, const String& Data) {
    std::ofstream(File, std::ios::binary)
        .write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

int64_t ConvertOne(TComponentReplacer& Replacer, const TGeneratedFile& File, String& Out) {
    if (File.IsForm) return Replacer.RewriteFormText(File.Text, Out);
    return Replacer.RewritePasText(File.Text, File.Name, Out);
}

// Only the sum of the returned counts leaves the function; callers hand it to DoNotOptimize so
// that the work is not dropped.
int64_t ConvertAll(TComponentReplacer& Replacer) {
    int64_t Changes = 0;
    String Out;
    for (const TGeneratedFile& File : Project())
        Changes += ConvertOne(Replacer, File, Out);
    return Changes;
}

// Options must stay declared before Replacer: members are initialised in that order and Replacer
// is created with the address of Options. Destruction runs in reverse, so Options outlives it.
struct TBenchReplacer {
    TReplaceOptions Options{"BDE/IBX/FibPlus"};
    std::unique_ptr<TJexComponentReplacer> Replacer =
        CreateJexReplacer(SourceLibraries()[0], &Options);
};

void BM_MigrateInMemory(benchmark::State& State) {
    TBenchReplacer R;
    int64_t Changes = 0;
    // Changes is overwritten by each pass, so the counter shows one pass over the project, not the
    // sum of the iterations.
    for (auto _ : State)
        benchmark::DoNotOptimize(Changes = ConvertAll(*R.Replacer));
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(ProjectMB() * MB));
    State.counters["changes"] = static_cast<double>(Changes);
}
BENCHMARK(BM_MigrateInMemory)->Unit(benchmark::kMillisecond);

// Both counters from one run: the best of interleaved rounds, so that other load on
// the machine disturbs them alike.
void BM_Ratios(benchmark::State& State) {
    TBenchReplacer R;
    // The process id keeps benchmarks running at the same time out of each other's files.
    fs::path Dir =
        fs::temp_directory_path() / ("zemfa-migration-bench-" + std::to_string(getpid()));
    fs::create_directories(Dir);
    // Project() is called here before any timer starts, so generating the texts does not count in
    // the rounds.
    for (const TGeneratedFile& F : Project())
        WriteFile(Dir / F.Name, F.Text);
    // Starting values above any real round, so the first measurement replaces them.
    double InMemory = 1e9, Migrate = 1e9, Copy = 1e9;
    for (auto _ : State) {
        InMemory =
            std::min(InMemory, Seconds([&] { benchmark::DoNotOptimize(ConvertAll(*R.Replacer)); }));
        // Results go to names ending in .out, which leaves the inputs unchanged for the next
        // round.
        Copy = std::min(Copy, Seconds([&] {
                            for (const TGeneratedFile& F : Project())
                                WriteFile(Dir / (F.Name + ".out"), ReadFile(Dir / F.Name));
                        }));
        // The same reads and writes as the copy, with the conversion between them: 0.2 s against a
        // copy of 0.05 s would give MigrationOverCopy 4.
        Migrate = std::min(Migrate, Seconds([&] {
                               String Out;
                               for (const TGeneratedFile& F : Project()) {
                                   TGeneratedFile Read{F.Name, ReadFile(Dir / F.Name), F.IsForm};
                                   ConvertOne(*R.Replacer, Read, Out);
                                   WriteFile(Dir / (F.Name + ".out"), Out);
                               }
                           }));
    }
    // With an error code, a failed removal does not throw, and the counters below are still set.
    std::error_code Ignored;
    fs::remove_all(Dir, Ignored);
    State.counters["ProjectMB"] = ProjectMB();
    State.counters["MigrationMBps"] = ProjectMB() / InMemory;
    State.counters["MigrationOverCopy"] = Migrate / Copy;
}
BENCHMARK(BM_Ratios)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
