#include "idesim/IdeScript.h"

namespace zemfa::ide {

TIdeScript::TIdeScript(TSimIde& Ide, std::ostream& Out) : FIde(Ide), FOut(Out) {
    AddBuiltIns();
}
void TIdeScript::AddCommand(const String& Name, TScriptCommand Command) {
    FCommands[Name] = std::move(Command);
}
void TIdeScript::Run(const String&) {
    throw EScriptError("Scripts are not offered yet");
}
void TIdeScript::RunFile(const String&) {
    throw EScriptError("Scripts are not offered yet");
}
void TIdeScript::SetBaseDirectory(const String& Value) {
    FBaseDirectory = Value;
}
std::vector<String> TIdeScript::SplitWords(const String&) {
    return {};
}
void TIdeScript::RunLine(const String&) {}
void TIdeScript::AddBuiltIns() {}

} // namespace zemfa::ide
