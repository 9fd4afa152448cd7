// The tool window's model on a generated project: building the dataset list, and one
// component insert, rename and delete reaching the model. The reaction is measured on a
// small and a large project: its cost must not grow with the project, with or without
// the tool window shown. Each case builds its own model (and window) in a forked child,
// so that no case finds the heap an earlier one grew, and reports the median of its
// rounds. Goals, each a counter: ReactionWithWindowGrowth (the window's
// reaction at 10 000 datasets over that at 100) at most 1.3, with ReactionWithWindowUs at
// 10 000 datasets beside it at most 40; DataSetListBuildMs at 10 000 datasets at most 150;
// ProjectOpenPeakBytesPerDataSet (the model's open of 30 000 datasets) at most 22 KiB.
#include "ColdChild.h"
#include "ResidentPeak.h"
#include "idesim/SimIde.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrToolWindow.h"
#include "vantor/VtrUtils.h"
#include "widgets/Timers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace zemfa {
namespace {

constexpr int DataSetsPerForm = 50;
constexpr int FieldsPerDataSet = 20;

// A project of Forms forms, each with a connection and its datasets with persistent fields.
class TGeneratedProject {
public:
    explicit TGeneratedProject(int Forms) {
        FDir = std::filesystem::temp_directory_path() /
               ("vantor-bench-" + std::to_string(getpid()) + "-" + std::to_string(Forms));
        std::filesystem::create_directories(FDir);
        std::ofstream Dpr(FDir / "Project1.dpr");
        Dpr << "program Project1;\n\nuses\n  Forms";
        for (int F = 1; F <= Forms; ++F)
            Dpr << ",\n  Unit" << F << " in 'Unit" << F << ".pas' {Form" << F << "}";
        Dpr << ";\n\nbegin\nend.\n";
        for (int F = 1; F <= Forms; ++F)
            WriteUnit(F);
    }
    ~TGeneratedProject() { std::filesystem::remove_all(FDir); }
    String Dpr() const { return (FDir / "Project1.dpr").string(); }
    String Folder() const { return FDir.string(); }

private:
    void WriteUnit(int F) {
        std::ofstream Pas(FDir / ("Unit" + std::to_string(F) + ".pas"));
        Pas << "unit Unit" << F << ";\n\ninterface\n\ntype\n  TForm" << F
            << " = class(TForm)\n  end;\n\nimplementation\n\n{$R *.dfm}\n\nend.\n";
        std::ofstream Dfm(FDir / ("Unit" + std::to_string(F) + ".dfm"));
        Dfm << "object Form" << F << ": TForm" << F << "\n  object Conn1: TJexConnection\n  end\n";
        for (int D = 1; D <= DataSetsPerForm; ++D) {
            Dfm << "  object Query" << D << ": TJexQuery\n    Connection = Conn1\n";
            for (int I = 1; I <= FieldsPerDataSet; ++I)
                Dfm << "    object Query" << D << "F" << I
                    << ": TIntegerField\n      FieldName = 'F" << I << "'\n    end\n";
            Dfm << "  end\n";
        }
        Dfm << "end\n";
    }
    std::filesystem::path FDir;
};

double ThreadCpuMs() {
    timespec Now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) * 1e3 + static_cast<double>(Now.tv_nsec) / 1e6;
}

// The environment with every unit open and the services of the project running.
// With a window the tool window is shown over the model, as a user sees it.
class TBenchModel {
public:
    explicit TBenchModel(int Forms, bool WithWindow = false) : FProject(Forms) {
        VtrEnvironment().ProgramFolder = FProject.Folder();
        VtrEnvironment().RegistryFileName = FProject.Folder() + "/registry.reg";
        FIde.SetClockHandler([this](int64_t Ms) { FClock.Advance(static_cast<uint64_t>(Ms)); },
                             [this] { return static_cast<int64_t>(FClock.Now()); });
        auto Config = MakeSharedObject<TVtrConfigurationService>();
        SetVtrConfigurationService(Config);
        FProxy = std::make_unique<TVtrApiProxy>(FIde.Services(), Config, &FClock);
        if (WithWindow) {
            FWindow = MakeComponent<TVtrToolWindow>(FProxy.get());
            FWindow->Show();
        }
        // CPU time: the machine's other work does not count.
        const bench::TResidentPeak Peak;
        const double Start = ThreadCpuMs();
        FIde.OpenProject(FProject.Dpr());
        for (int F = 1; F <= Forms; ++F)
            FIde.OpenFile("Unit" + std::to_string(F) + ".pas");
        FIde.Tick(1000);
        if (FWindow) FWindow->ProcessMessages();
        FOpenMs = ThreadCpuMs() - Start;
        FOpenPeakBytes = Peak.GrowthBytes();
        TakeVtrLogLines();
    }
    ~TBenchModel() {
        FWindow.reset();
        FProxy.reset();
        SetVtrConfigurationService({});
        VtrEnvironment() = TVtrEnvironment();
    }
    TVtrToolWindow* Window() const { return FWindow.get(); }
    TDataSetList& List() const { return *FProxy->DataSetList(); }
    ide::TSimIde& Ide() { return FIde; }
    // The project's open with every unit, up to the deferred reactions having run.
    double OpenMs() const { return FOpenMs; }
    // The growth of the resident memory's peak over that open.
    int64_t OpenPeakBytes() const { return FOpenPeakBytes; }

private:
    double FOpenMs = 0;
    int64_t FOpenPeakBytes = 0;
    TGeneratedProject FProject;
    TClock FClock;
    ide::TSimIde FIde;
    std::unique_ptr<TVtrApiProxy> FProxy;
    TComponentPtr<TVtrToolWindow> FWindow;
};

double MsSince(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
        .count();
}

constexpr int ListBuildRounds = 5;

// The build is the model made for the project, as when the project opens: it starts from
// an empty list. Dropping the previous list is timed on its own (DataSetListClearMs).
// Both report the median of the rounds.
void BM_DataSetListBuild(benchmark::State& State) {
    const int Forms = static_cast<int>(State.range(0));
    std::vector<double> Figures;
    for (auto _ : State)
        Figures = bench::RunForked([Forms] {
            TBenchModel Model(Forms);
            std::vector<double> BuildMs;
            std::vector<double> ClearMs;
            for (int Round = 0; Round < ListBuildRounds; ++Round) {
                auto ClearStart = std::chrono::steady_clock::now();
                Model.List().Clear();
                ClearMs.push_back(MsSince(ClearStart));
                auto Start = std::chrono::steady_clock::now();
                Model.List().BuildDataSetList(true);
                BuildMs.push_back(MsSince(Start));
                TakeVtrLogLines();
            }
            return std::vector<double>{bench::Median(BuildMs), bench::Median(ClearMs),
                                       double(Model.List().GetCount())};
        });
    State.counters["DataSetListBuildMs"] = Figures.at(0);
    State.counters["DataSetListClearMs"] = Figures.at(1);
    State.counters["DataSets"] = Figures.at(2);
}
BENCHMARK(BM_DataSetListBuild)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

// One insert, rename and delete of a dataset through the designer, up to the deferred
// delete reaching the model.
double OneReactionUs(TBenchModel& Model, int64_t Round) {
    String Name = "Extra" + std::to_string(Round);
    auto Start = std::chrono::steady_clock::now();
    Model.Ide().InsertComponent("Form1", "TJexQuery", Name);
    Model.Ide().RenameComponent("Form1." + Name, Name + "R");
    Model.Ide().DeleteComponents({"Form1." + Name + "R"});
    Model.Ide().Tick(150);
    const double Us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count();
    TakeVtrLogLines();
    return Us;
}

// The median reaction of Rounds on a project of Forms forms, and its dataset count, on a
// model and window built in a fresh child for this case alone.
std::vector<double> MedianReactionUs(int Forms, int Rounds, bool WithWindow,
                                     TGroupMode Mode = gmNone) {
    return bench::RunForked([=] {
        TBenchModel Model(Forms, WithWindow);
        if (Model.Window() != nullptr) Model.Window()->SetGroupMode(Mode);
        std::vector<double> Us;
        for (int Round = 1; Round <= Rounds; ++Round)
            Us.push_back(OneReactionUs(Model, Round));
        return std::vector<double>{bench::Median(Us), double(Model.List().GetCount())};
    });
}

void RunReactions(benchmark::State& State, int Rounds, bool WithWindow, const char* Counter,
                  TGroupMode Mode = gmNone) {
    std::vector<double> Figures;
    for (auto _ : State)
        Figures = MedianReactionUs(static_cast<int>(State.range(0)), Rounds, WithWindow, Mode);
    State.counters[Counter] = Figures.at(0);
    State.counters["DataSets"] = Figures.at(1);
}

void BM_Reaction(benchmark::State& State) {
    RunReactions(State, 200, false, "ReactionUs");
}
BENCHMARK(BM_Reaction)->Arg(2)->Arg(200)->Unit(benchmark::kMicrosecond)->Iterations(1);

// The same with the window shown: the tree takes each change in place.
void BM_ReactionWithWindow(benchmark::State& State) {
    RunReactions(State, 100, true, "ReactionWithWindowUs");
}
BENCHMARK(BM_ReactionWithWindow)
    ->Arg(2)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1);

// The window's reaction at 10 000 datasets over that at 100, by the median of the rounds
// of each: the tree takes a node in and out beside its neighbours, whatever their count.
void BM_ReactionWithWindowGrowth(benchmark::State& State) {
    double SmallUs = 0;
    double LargeUs = 0;
    for (auto _ : State) {
        SmallUs = MedianReactionUs(2, 101, true).at(0);
        LargeUs = MedianReactionUs(200, 101, true).at(0);
    }
    State.counters["ReactionWithWindowUs"] = LargeUs;
    State.counters["ReactionWithWindowGrowth"] = LargeUs / SmallUs;
    State.counters["DataSets"] = 200 * DataSetsPerForm;
}
BENCHMARK(BM_ReactionWithWindowGrowth)->Unit(benchmark::kMicrosecond)->Iterations(1);

// The same at 2 500 datasets in each grouping of the window.
void BM_ReactionWithWindowGrouped(benchmark::State& State) {
    const auto Mode = static_cast<TGroupMode>(State.range(1));
    const char* Counters[] = {"ReactionWithWindowUs", "ReactionWithWindowByFormUs",
                              "ReactionWithWindowByConnectionUs"};
    RunReactions(State, 50, true, Counters[Mode], Mode);
}
BENCHMARK(BM_ReactionWithWindowGrouped)
    ->Args({50, gmNone})
    ->Args({50, gmForm})
    ->Args({50, gmSession})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1);

// Opening a project of 1 000 and of 10 000 datasets, with and without the window shown:
// the window's share must stay a fraction of the model's, and grow with the project as
// the model does, not with its square. Each open runs in a fresh process: in one process
// the later opens would find the heap the earlier ones grew, and a growth figure would
// compare a warm open with a cold one. The open of 30 000 datasets gives the peak of the
// resident memory over the open, per dataset, with and without the window.
constexpr const char* OpenVariable = "ZEMFA_BENCH_PROJECT_OPEN";

// The open's milliseconds; PeakBytes receives the growth of its resident peak.
double FreshOpenMs(int Forms, bool WithWindow, double* PeakBytes = nullptr) {
    const std::string Run = std::to_string(Forms) + (WithWindow ? "w" : "");
    return bench::RunColdChild(OpenVariable, Run.c_str(), nullptr, nullptr, PeakBytes) * 1e3;
}

void BM_ProjectOpen(benchmark::State& State) {
    double Model1k = 0, Window1k = 0, Model10k = 0, Window10k = 0;
    double ModelPeak = 0, WindowPeak = 0;
    for (auto _ : State) {
        Model1k += FreshOpenMs(20, false);
        Window1k += FreshOpenMs(20, true);
        Model10k += FreshOpenMs(200, false);
        Window10k += FreshOpenMs(200, true);
        FreshOpenMs(600, false, &ModelPeak);
        FreshOpenMs(600, true, &WindowPeak);
    }
    const auto N = static_cast<double>(State.iterations());
    const double DataSets = 600.0 * DataSetsPerForm;
    State.counters["ProjectOpenMs1k"] = Model1k / N;
    State.counters["ProjectOpenWithWindowMs1k"] = Window1k / N;
    State.counters["ProjectOpenMs10k"] = Model10k / N;
    State.counters["ProjectOpenWithWindowMs10k"] = Window10k / N;
    State.counters["ProjectOpenWithWindowOverModel"] = Window10k / Model10k;
    State.counters["ProjectOpenGrowth"] = Window10k / Window1k;
    State.counters["ProjectOpenPeakBytesPerDataSet"] = ModelPeak / DataSets;
    State.counters["ProjectOpenWithWindowPeakBytesPerDataSet"] = WindowPeak / DataSets;
}
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

// The child's side: one open of the project it was started for ("20", or "20w" with the
// window shown).
void BM_ColdChild(benchmark::State& State) {
    const std::string Run = std::getenv(OpenVariable);
    double Ms = 0;
    int64_t PeakBytes = 0;
    for (auto _ : State) {
        const TBenchModel Model(std::atoi(Run.c_str()), Run.back() == 'w');
        Ms = Model.OpenMs();
        PeakBytes = Model.OpenPeakBytes();
    }
    std::printf("%s%.6f\n%s%lld\n", bench::ColdPrefix, Ms / 1e3, bench::ColdPeakBytesPrefix,
                static_cast<long long>(PeakBytes));
}
const bool ColdChildRegistered = [] {
    if (std::getenv(OpenVariable) != nullptr)
        benchmark::RegisterBenchmark("BM_ColdChild", BM_ColdChild)->Iterations(1);
    return true;
}();

} // namespace
} // namespace zemfa
