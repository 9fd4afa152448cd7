/*
 * Drives the simulated environment from a text script, one command per line. A script goes through
 * Run, which feeds each line to RunLine; that splits it into words, looks the command up in a
 * table keyed by lower-case name and passes the remaining words to the handler. Handlers check
 * their own argument counts, call the environment object and write any answer to the output
 * stream. Failures travel as exceptions up to Run, which adds the line number and ends the script
 * there, so the effects of earlier lines remain. The base directory is shared state that must be
 * set before a line opens a project by relative path.
 */
#include "idesim/IdeScript.h"

#include "rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zemfa::ide {

namespace {

// Counts the arguments left after the command's own words. Handlers call this before they index
// Args, since the vector access itself checks nothing.
void NeedArgs(const std::vector<String>& Args, size_t Min, const char* Usage) {
    if (Args.size() < Min) throw EScriptError(Format("usage: %s", {Usage}));
}

void NoMoreArgs(const std::vector<String>& Args, size_t Max, const char* Usage) {
    if (Args.size() > Max) throw EScriptError(Format("usage: %s", {Usage}));
}

// Accepts plain decimal digits that fill the whole word. "250" gives 250; "12x" stops from_chars
// early, so End falls short of the text's end; "-5" parses but is refused as negative; a value too
// large for 64 bits comes back as an error code.
int64_t ScriptNumber(const String& Text) {
    int64_t Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (Error != std::errc() || End != Text.data() + Text.size() || Value < 0)
        throw EScriptError(Format("'%s' is not a number of milliseconds", {Text}));
    return Value;
}

// From may equal the size, which gives an empty list, but must not exceed it: the iterator range
// would then be invalid. Callers make sure of the word count first.
std::vector<String> Rest(const std::vector<String>& Args, size_t From) {
    return std::vector<String>(Args.begin() + static_cast<std::ptrdiff_t>(From), Args.end());
}

String EventText(const TIdeEvent& Event) {
    return Format("[%d] %s", {static_cast<int32_t>(Event.Time), Event.Text});
}

// Writes an item before its children and indents each level by two more blanks; an item without
// children ends the recursion.
void DumpMenu(std::ostream& Out, const std::vector<TMenuEntry>& Items, const String& Indent) {
    for (const TMenuEntry& Item : Items) {
        Out << Indent << Item.Name << " \"" << Item.Caption << "\"\n";
        DumpMenu(Out, Item.Items, Indent + "  ");
    }
}

} // namespace

// The built-in commands are registered first, so a later AddCommand under the same name replaces
// one.
TIdeScript::TIdeScript(TSimIde& Ide, std::ostream& Out) : FIde(Ide), FOut(Out) {
    AddBuiltIns();
}

void TIdeScript::AddCommand(const String& Name, TScriptCommand Command) {
    FCommands[LowerCase(Name)] = std::move(Command);
}

void TIdeScript::SetBaseDirectory(const String& Value) {
    FBaseDirectory = Value;
}

// Blanks, tabs and carriage returns separate words, so scripts with CR LF line ends need no other
// treatment. Quoted stretches join the text around them: Caption='My Button' is one word and keeps
// its quotes, while "My Button" loses them. A pair of double quotes with nothing between them
// still yields an empty word.
std::vector<String> TIdeScript::SplitWords(const String& Line) {
    std::vector<String> Words;
    size_t I = 0;
    while (I < Line.size()) {
        if (Line[I] == ' ' || Line[I] == '\t' || Line[I] == '\r') {
            ++I;
            continue;
        }
        String Word;
        while (I < Line.size() && Line[I] != ' ' && Line[I] != '\t' && Line[I] != '\r') {
            if (Line[I] == '\'') {
                // Form-file text keeps its quotes ('' stays doubled).
                Word += Line[I++];
                for (;;) {
                    if (I >= Line.size()) throw EScriptError("unterminated quoted text");
                    // A quote that is not followed by another one closes the text. For 'It''s',
                    // the quote after It is followed by a second, so both are copied and the scan
                    // goes on to the last quote.
                    if (Line[I] == '\'' && (I + 1 >= Line.size() || Line[I + 1] != '\'')) break;
                    if (Line[I] == '\'') Word += Line[I++];
                    Word += Line[I++];
                }
                Word += Line[I++];
            } else if (Line[I] == '"') {
                // Everything up to the next double quote is taken as it stands, single quotes
                // included; there is no escape for a double quote inside.
                const size_t End = Line.find('"', I + 1);
                if (End == String::npos) throw EScriptError("unterminated quoted text");
                Word += Line.substr(I + 1, End - I - 1);
                I = End + 1;
            } else {
                Word += Line[I++];
            }
        }
        Words.push_back(Word);
    }
    return Words;
}

void TIdeScript::Run(const String& Text) {
    std::istringstream Lines(Text);
    String Line;
    int32_t Number = 0;
    while (std::getline(Lines, Line)) {
        // Counted before the line runs and for blank lines too, so the number in a message matches
        // the script text, starting at 1.
        ++Number;
        try {
            RunLine(Line);
        } catch (const Exception& E) {
            throw EScriptError(Format("line %d: %s", {Number, E.Message()}));
        } catch (const std::exception& E) {
            throw EScriptError(Format("line %d: %s", {Number, String(E.what())}));
        }
    }
}

void TIdeScript::RunFile(const String& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) throw EScriptError(Format("Cannot open script %s", {FileName}));
    std::ostringstream Text;
    Text << In.rdbuf();
    // A directory set beforehand wins, and the folder of the first script file stays in force for
    // later ones. A file name without a folder part leaves the base empty, and relative names are
    // then passed on unchanged.
    if (FBaseDirectory.empty())
        FBaseDirectory = std::filesystem::path(FileName).parent_path().string();
    Run(Text.str());
}

void TIdeScript::RunLine(const String& Line) {
    const std::vector<String> Words = SplitWords(Line);
    if (Words.empty() || Words[0][0] == '#') return;
    if (Words.size() >= 2) {
        // The two-word name is tried before the one-word name. "project open A.dpr" matches here
        // with A.dpr as its argument; "tick 50" finds no "tick 50" command and falls through to
        // "tick" with 50.
        auto Two = FCommands.find(LowerCase(Words[0] + " " + Words[1]));
        if (Two != FCommands.end()) return Two->second(Rest(Words, 2));
    }
    auto One = FCommands.find(LowerCase(Words[0]));
    if (One == FCommands.end()) {
        String Command = Words[0];
        for (size_t I = 1; I < Words.size(); ++I)
            Command += " " + Words[I];
        throw EScriptError(Format("unknown command '%s'", {Command}));
    }
    One->second(Rest(Words, 1));
}

void TIdeScript::AddBuiltIns() {
    // The base directory is read when a command runs, not when it is registered, so a value set
    // later by RunFile still counts. The handlers hold this object's address and must not outlive
    // it.
    auto Path = [this](const String& Name) {
        const std::filesystem::path P(Name);
        if (P.is_absolute() || FBaseDirectory.empty()) return Name;
        return (std::filesystem::path(FBaseDirectory) / P).string();
    };
    AddCommand("project open", [this, Path](const std::vector<String>& A) {
        NeedArgs(A, 1, "project open FILE.dpr [PERSONALITY]");
        NoMoreArgs(A, 2, "project open FILE.dpr [PERSONALITY]");
        FIde.OpenProject(Path(A[0]), A.size() > 1 ? A[1] : String(SPersonalityPascal));
    });
    AddCommand("project close", [this](const std::vector<String>& A) {
        NoMoreArgs(A, 0, "project close");
        FIde.CloseProject();
    });
    AddCommand("project rename", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "project rename NEWNAME");
        TIntf<IProject> Project = FIde.ActiveProject();
        if (!Project) throw EScriptError("No project is open");
        FIde.RenameFile(Project->GetFileName(), A[0]);
    });
    AddCommand("file open", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "file open NAME...");
        for (const String& Name : A)
            FIde.OpenFile(Name);
    });
    AddCommand("file close", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "file close NAME...");
        for (const String& Name : A)
            FIde.CloseFile(Name);
    });
    AddCommand("file save", [this](const std::vector<String>& A) {
        // Without names the whole environment is saved; with names, the files are saved one by one
        // in the order given.
        if (A.empty()) return FIde.SaveAll();
        for (const String& Name : A)
            FIde.SaveFile(Name);
    });
    AddCommand("file rename", [this](const std::vector<String>& A) {
        NeedArgs(A, 2, "file rename OLD NEW");
        NoMoreArgs(A, 2, "file rename OLD NEW");
        FIde.RenameFile(A[0], A[1]);
    });
    AddCommand("form activate", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "form activate FORM");
        FIde.ActivateForm(A[0]);
    });
    AddCommand("component insert", [this](const std::vector<String>& A) {
        NeedArgs(A, 3, "component insert FORM CLASS NAME [PROP=VALUE...]");
        // The words after the third go on as property assignments, and the list may be empty. A
        // value with blanks has to be quoted to stay in one word.
        FIde.InsertComponent(A[0], A[1], A[2], Rest(A, 3));
    });
    AddCommand("component delete", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "component delete FORM.NAME...");
        // The whole list goes over in a single call, unlike the file commands, which make one call
        // per name.
        FIde.DeleteComponents(A);
    });
    AddCommand("component rename", [this](const std::vector<String>& A) {
        NeedArgs(A, 2, "component rename FORM.OLD NEW");
        NoMoreArgs(A, 2, "component rename FORM.OLD NEW");
        FIde.RenameComponent(A[0], A[1]);
    });
    AddCommand("component set", [this](const std::vector<String>& A) {
        NeedArgs(A, 3, "component set FORM.NAME PROP VALUE");
        NoMoreArgs(A, 3, "component set FORM.NAME PROP VALUE");
        FIde.SetProperty(A[0], A[1], A[2]);
    });
    AddCommand("designer select", [this](const std::vector<String>& A) { FIde.Select(A); });
    AddCommand("tick", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "tick MS");
        NoMoreArgs(A, 1, "tick MS");
        FIde.Tick(ScriptNumber(A[0]));
    });
    AddCommand("verbs", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "verbs FORM.NAME");
        TComponent* C = FIde.FindComponentPath(A[0]);
        TIntf<IComponentEditor> Editor = FIde.Services().GetComponentEditor(C, nullptr);
        FOut << "verbs " << A[0] << ":";
        // Sub-items follow their verb on the same line, marked with >, as in "Add" >"First"
        // >"Last".
        for (int32_t I = 0; I < Editor->GetVerbCount(); ++I) {
            FOut << " \"" << Editor->GetVerb(I) << "\"";
            for (const String& Sub : Editor->GetSubVerbs(I))
                FOut << " >\"" << Sub << "\"";
        }
        FOut << "\n";
    });
    AddCommand("verb", [this](const std::vector<String>& A) {
        NeedArgs(A, 2, "verb FORM.NAME CAPTION [SUBCAPTION]");
        TComponent* C = FIde.FindComponentPath(A[0]);
        TIntf<IComponentEditor> Editor = FIde.Services().GetComponentEditor(C, nullptr);
        for (int32_t I = 0; I < Editor->GetVerbCount(); ++I) {
            // Captions must match exactly, including case, although command names do not. The
            // first verb with the caption is the one that runs.
            if (Editor->GetVerb(I) != A[1]) continue;
            int32_t Sub = -1;
            if (A.size() > 2) {
                const std::vector<String> Subs = Editor->GetSubVerbs(I);
                for (size_t J = 0; J < Subs.size(); ++J)
                    if (Subs[J] == A[2]) Sub = static_cast<int32_t>(J);
                // Sub is still -1 here when no sub-item matched. Without this check ExecuteVerb
                // would take that value as a request for the verb itself.
                if (Sub < 0) throw EScriptError(Format("verb %s has no item %s", {A[1], A[2]}));
            }
            Editor->ExecuteVerb(I, Sub);
            return;
        }
        throw EScriptError(Format("%s has no verb %s", {A[0], A[1]}));
    });
    AddCommand("answer newfield", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "answer newfield ok FIELD | cancel");
        // The answer is only queued here, so this command has to come before the step that shows
        // the dialog.
        if (SameText(A[0], "cancel")) return FIde.QueueNewFieldAnswer(false);
        if (!SameText(A[0], "ok") || A.size() != 2)
            throw EScriptError("usage: answer newfield ok FIELD | cancel");
        FIde.QueueNewFieldAnswer(true, A[1]);
    });
    AddCommand("echo", [this](const std::vector<String>& A) {
        // Words are joined by single blanks, so wider spacing in the script survives only inside
        // quotes.
        for (size_t I = 0; I < A.size(); ++I)
            FOut << (I ? " " : "") << A[I];
        FOut << "\n";
    });
    AddCommand("dump project", [this](const std::vector<String>&) { FOut << FIde.DumpProject(); });
    AddCommand("dump form", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "dump form FORM");
        FOut << FIde.DumpForm(A[0]);
    });
    AddCommand("dump formfile", [this](const std::vector<String>& A) {
        NeedArgs(A, 1, "dump formfile FORM");
        String Text = FIde.FormFileText(A[0]);
        // The script's output has one line end.
        Text.erase(std::remove(Text.begin(), Text.end(), '\r'), Text.end());
        FOut << Text;
    });
    AddCommand("dump selection",
               [this](const std::vector<String>&) { FOut << FIde.DumpSelection(); });
    AddCommand("dump ide-events", [this](const std::vector<String>&) {
        for (const TIdeEvent& Event : FIde.Events())
            FOut << EventText(Event) << "\n";
        // Clearing after the dump makes the next one show just the events that came since. The
        // help dump below does not clear, so it repeats earlier calls.
        FIde.ClearEvents();
    });
    AddCommand("dump help", [this](const std::vector<String>&) {
        for (const String& Call : FIde.HelpCalls())
            FOut << "help " << Call << "\n";
    });
    AddCommand("dump menu",
               [this](const std::vector<String>&) { DumpMenu(FOut, FIde.MainMenu(), ""); });
}

} // namespace zemfa::ide
