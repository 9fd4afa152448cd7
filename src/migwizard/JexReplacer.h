// The three replacers that convert BDE, IBX and FIBPlus applications to this library:
// their uses-clause texts and class pairs, and the transaction field that a converted
// BDE database declaration gets.
#pragma once

#include "migwizard/Replacer.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace zemfa {

// One old class and the class that replaces it.
struct TClassPair {
    std::string_view OldName;
    std::string_view NewName;
};

// What one source library brings: its name (as the command line and the dialog give
// it), the unit whose occurrence in a uses clause is extended, the appended text and
// the class pairs in order; then the library's other units, any of which gets the
// appended text in a clause that lacks the first (a unit that uses only datasets).
struct TSourceLibrary {
    std::string_view Name;
    std::string_view OldUsesUnit;
    std::string_view NewUsesList;
    std::vector<TClassPair> Pairs;
    std::vector<std::string_view> MoreUsesUnits;
};

// BDE, IBX and FIBPlus, in the order of the dialog's list (indexes 0, 1, 2).
const std::array<TSourceLibrary, 3>& SourceLibraries();
// The library of that name (any letter case), or nullptr.
const TSourceLibrary* FindSourceLibrary(std::string_view Name);

// The classes registered with the class registry for the general keep rule, in order.
const std::vector<std::string_view>& JexRegisteredClasses();
// Registers the classes of JexRegisteredClasses that this system has; idempotent.
void RegisterJexClasses();

// A replacer whose converted BDE database declarations get a transaction field.
class TJexComponentReplacer : public TComponentReplacer {
public:
    TJexComponentReplacer(const TSourceLibrary& Library, TReplaceOptions* AReplaceOptions);

protected:
    String GetNewClassText(const String& OldName, const String& NewName,
                           const TClassTextContext& Context) override;
};

// A replacer for the library, with its pairs, using the library's form parser.
std::unique_ptr<TJexComponentReplacer> CreateJexReplacer(const TSourceLibrary& Library,
                                                         TReplaceOptions* AReplaceOptions);

// The wizard's replacers, one per source library in the order of SourceLibraries, and
// the one options object they share (source name "BDE/IBX/FibPlus").
class TJexReplacers {
public:
    TJexReplacers();
    TJexReplacers(const TJexReplacers&) = delete;
    TJexReplacers& operator=(const TJexReplacers&) = delete;

    TReplaceOptions& Options() { return FOptions; }
    // 0 BDE, 1 IBX, 2 FIBPlus; EListError for another index.
    TJexComponentReplacer& Replacer(int32_t Index);
    TJexComponentReplacer& Replacer(const TSourceLibrary& Library);

private:
    TReplaceOptions FOptions{"BDE/IBX/FibPlus"};
    std::array<std::unique_ptr<TJexComponentReplacer>, 3> FReplacers;
};

} // namespace zemfa
