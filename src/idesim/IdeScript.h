// The line-based script that drives the simulated environment: one command per line,
// "#" starts a comment line. Plug-ins (vantor-sim) add their own commands.
#pragma once

#include "idesim/SimIde.h"

#include <map>
#include <ostream>

namespace zemfa::ide {

ZEMFA_EXCEPTION_CLASS(EScriptError, Exception);

// A command gets the words after its name (quoted words keep their blanks).
using TScriptCommand = std::function<void(const std::vector<String>& Args)>;

class TIdeScript {
public:
    TIdeScript(TSimIde& Ide, std::ostream& Out);

    // Adds or replaces a command; Name may have two words ("dump tree").
    void AddCommand(const String& Name, TScriptCommand Command);
    // Runs every line; the first failing line raises EScriptError
    // "line N: <message>" and ends the run.
    void Run(const String& Text);
    void RunFile(const String& FileName);
    // The folder relative file names of the script are taken from.
    void SetBaseDirectory(const String& Value);

    // Splits a line into words ("a b 'c d'" -> a, b, c d).
    static std::vector<String> SplitWords(const String& Line);

private:
    void RunLine(const String& Line);
    void AddBuiltIns();

    TSimIde& FIde;
    std::ostream& FOut;
    String FBaseDirectory;
    std::map<String, TScriptCommand> FCommands;
};

} // namespace zemfa::ide
