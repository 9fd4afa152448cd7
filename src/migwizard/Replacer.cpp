#include "migwizard/Replacer.h"

namespace zemfa {

String TReplaceOptions::Caption() const {
    return FSourceName + " Migration Wizard";
}
void TReplaceOptions::LoadFromIniFile(TOptionsIniFile&, const String&) {}
void TReplaceOptions::SaveToIniFile(TOptionsIniFile&, const String&) const {}

TProjectInfo ParseProjectFile(const String& DprFileName) {
    return {DprFileName, {}};
}
TProjectInfo ParseProjectText(const String&, const String& DprFileName) {
    return {DprFileName, {}};
}

TComponentReplacer::TComponentReplacer(TFormParserFactory FormParserClass,
                                       const String& OldUsesUnit, const String& NewUsesList,
                                       TReplaceOptions* AReplaceOptions)
    : FFormParserClass(std::move(FormParserClass)), FOldUsesUnit(OldUsesUnit),
      FNewUsesList(NewUsesList), FReplaceOptions(AReplaceOptions) {}
TComponentReplacer::~TComponentReplacer() = default;
void TComponentReplacer::AddReplacePair(const String&, const String&) {}
void TComponentReplacer::ClearPairs() {}
bool TComponentReplacer::FindNewClass(const String&, String&) const {
    return false;
}
bool TComponentReplacer::PerformReplace() {
    return false;
}
bool TComponentReplacer::PerformRestore(const String&) {
    return false;
}
String TComponentReplacer::LogFileName() const {
    return String();
}
TFormParser& TComponentReplacer::FormParser() {
    throw Exception("not yet");
}
int32_t TComponentReplacer::RewritePasText(const String& Text, const String&, String& Out,
                                           std::vector<String>*) {
    Out = Text;
    return 0;
}
int32_t TComponentReplacer::RewriteFormText(const String& Text, String& Out) {
    Out = Text;
    return 0;
}
void TComponentReplacer::CollectAliasesFromText(const String&) {}
String TComponentReplacer::ReadTextFile(const String&, TTextEncoding& Encoding) {
    Encoding = TTextEncoding::Ansi;
    return String();
}
void TComponentReplacer::WriteTextFile(const String&, const String&, TTextEncoding) {}
String TComponentReplacer::ReadFormFile(const String&, TTextEncoding& Encoding, bool& IsBinary,
                                        TRCData&) {
    Encoding = TTextEncoding::Ansi;
    IsBinary = false;
    return String();
}
void TComponentReplacer::WriteFormFile(const String&, const String&, TTextEncoding, bool,
                                       const TRCData&) {}
String TComponentReplacer::GetNewClassText(const String&, const String& NewName, bool) {
    return NewName;
}
String TComponentReplacer::ReplaceIdent(const String& Ident, bool) {
    return Ident;
}
bool TComponentReplacer::CommitFile(const String&, const String&) {
    return false;
}
String TComponentReplacer::DoGetPropertyValue(const String&, const String&) {
    return String();
}

} // namespace zemfa
