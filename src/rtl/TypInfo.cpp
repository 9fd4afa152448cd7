#include "rtl/TypInfo.h"

#include "rtl/TextHash.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zemfa {
namespace {

// Class names ignore case; the table is hashed, for a look-up runs per designed
// component. Entries are kept by pointer so that a found class stays put while others register.
struct TClassTable {
    std::mutex Lock;
    std::unordered_map<String, std::unique_ptr<TClassInfo>, TTextHashIgnoreCase,
                       TTextEqualIgnoreCase>
        Classes;
    // Counts the registrations: remembered answers of an older count are forgotten.
    std::atomic<uint64_t> Generation{0};
};

TClassTable& ClassTable() {
    static TClassTable Table;
    return Table;
}

// Callers hold the table's lock.
const TClassInfo* FindLocked(TClassTable& Table, std::string_view Name) {
    auto It = Table.Classes.find(Name);
    return It == Table.Classes.end() ? nullptr : It->second.get();
}

// The class and its registered ancestors, the class first. Registration refuses
// cycles, so the walk ends.
std::vector<const TClassInfo*> LineageLocked(TClassTable& Table, std::string_view Name) {
    std::vector<const TClassInfo*> Result;
    for (const TClassInfo* Info = FindLocked(Table, Name); Info;
         Info = FindLocked(Table, Info->ParentName))
        Result.push_back(Info);
    return Result;
}

std::vector<TPublishedProp> PublishedLocked(TClassTable& Table, std::string_view Name) {
    std::vector<TPublishedProp> Result;
    auto Lineage = LineageLocked(Table, Name);
    for (auto It = Lineage.rbegin(); It != Lineage.rend(); ++It)
        for (const TPublishedProp& Prop : (*It)->Published) {
            auto Same = std::find_if(Result.begin(), Result.end(), [&](const TPublishedProp& P) {
                return SameText(P.Name, Prop.Name);
            });
            if (Same == Result.end())
                Result.push_back(Prop);
            else
                *Same = Prop;
        }
    return Result;
}

} // namespace

void RegisterClassInfo(TClassInfo Info) {
    if (Info.Name.empty()) throw EArgumentException(SClassInfoNoName);
    auto& Table = ClassTable();
    std::lock_guard Guard(Table.Lock);
    for (const TClassInfo* Parent = FindLocked(Table, Info.ParentName); Parent;
         Parent = FindLocked(Table, Parent->ParentName))
        if (SameText(Parent->Name, Info.Name) || SameText(Parent->ParentName, Info.Name))
            throw EArgumentException(Format(SClassInfoCycle, {Info.Name}));
    if (SameText(Info.ParentName, Info.Name))
        throw EArgumentException(Format(SClassInfoCycle, {Info.Name}));
    Table.Generation.fetch_add(1, std::memory_order_release);
    auto Entry = std::make_unique<TClassInfo>(std::move(Info));
    auto It = Table.Classes.find(Entry->Name);
    if (It != Table.Classes.end()) Table.Classes.erase(It);
    String Key = Entry->Name;
    Table.Classes.emplace(std::move(Key), std::move(Entry));
}

const TClassInfo* FindClassInfo(std::string_view ClassName) {
    auto& Table = ClassTable();
    std::lock_guard Guard(Table.Lock);
    return FindLocked(Table, ClassName);
}

namespace {

bool InheritsLocked(TClassTable& Table, std::string_view ClassName, std::string_view AncestorName) {
    for (const TClassInfo* Info = FindLocked(Table, ClassName); Info;
         Info = FindLocked(Table, Info->ParentName)) {
        if (SameText(Info->Name, AncestorName)) return true;
        // An ancestor that is named but not registered still counts.
        if (SameText(Info->ParentName, AncestorName)) return true;
    }
    return false;
}

} // namespace

bool InheritsFrom(std::string_view ClassName, std::string_view AncestorName) {
    auto& Table = ClassTable();
    // Asked for every designed component: each thread remembers the answers, by the
    // class name's length, the class and the ancestor, until a class registers; the
    // length keeps any two pairs of names apart, whatever bytes they hold.
    thread_local std::unordered_map<String, bool, TTextHashIgnoreCase, TTextEqualIgnoreCase>
        Answers;
    thread_local uint64_t AnswersGeneration = 0;
    thread_local String Key;
    const uint64_t Generation = Table.Generation.load(std::memory_order_acquire);
    if (Generation != AnswersGeneration) {
        Answers.clear();
        AnswersGeneration = Generation;
    }
    // The same few questions come in turn: the latest answers are checked first.
    struct TRecent {
        String ClassName;
        String AncestorName;
        bool Result = false;
    };
    thread_local std::array<TRecent, 4> Recent;
    thread_local size_t RecentNext = 0;
    thread_local uint64_t RecentGeneration = 0;
    if (RecentGeneration != Generation) {
        Recent = {};
        RecentGeneration = Generation;
    }
    for (const TRecent& R : Recent)
        if (!R.ClassName.empty() && R.ClassName == ClassName && R.AncestorName == AncestorName)
            return R.Result;
    Key = std::to_string(ClassName.size());
    Key += ':';
    Key += ClassName;
    Key += AncestorName;
    auto Remember = [&](bool Result) {
        TRecent& R = Recent[RecentNext++ % Recent.size()];
        R.ClassName.assign(ClassName);
        R.AncestorName.assign(AncestorName);
        R.Result = Result;
        return Result;
    };
    auto It = Answers.find(Key);
    if (It != Answers.end()) return Remember(It->second);
    bool Result;
    {
        std::lock_guard Guard(Table.Lock);
        Result = InheritsLocked(Table, ClassName, AncestorName);
    }
    Answers.emplace(Key, Result);
    return Remember(Result);
}

std::vector<TPublishedProp> GetPublishedProps(std::string_view ClassName) {
    auto& Table = ClassTable();
    std::lock_guard Guard(Table.Lock);
    return PublishedLocked(Table, ClassName);
}

bool FindPublishedProp(std::string_view ClassName, std::string_view PropName,
                       TPublishedProp& Prop) {
    auto& Table = ClassTable();
    std::lock_guard Guard(Table.Lock);
    String Class(ClassName);
    std::string_view Rest = PropName;
    while (true) {
        size_t Dot = Rest.find('.');
        std::string_view Step = Rest.substr(0, Dot);
        auto Props = PublishedLocked(Table, Class);
        auto It = std::find_if(Props.begin(), Props.end(),
                               [&](const TPublishedProp& P) { return SameText(P.Name, Step); });
        if (It == Props.end()) return false;
        if (Dot == std::string_view::npos) {
            Prop = *It;
            return true;
        }
        if (It->Kind != TPropKind::pkClass) return false;
        Class = It->ClassName;
        Rest = Rest.substr(Dot + 1);
    }
}

} // namespace zemfa
