#include "vantor/VtrUtils.h"

#include "rtl/DateUtils.h"

namespace zemfa {

TVtrEnvironment& VtrEnvironment() {
    static TVtrEnvironment environment;
    return environment;
}

TDateTime VtrNow() {
    const auto& clock = VtrEnvironment().Clock;
    return clock ? clock() : Now();
}

String IncludeTrailingDelimiter(const String& Folder) {
    if (Folder.empty() || Folder.back() == '/') return Folder;
    return Folder + "/";
}

String VtrProgramFolder() {
    return IncludeTrailingDelimiter(VtrEnvironment().ProgramFolder);
}

const std::vector<TIDEInfo>& IDEInfos() {
    static const std::vector<TIDEInfo> infos;
    return infos;
}

const TIDEInfo& CurrentIDEInfo() {
    static const TIDEInfo info;
    return info;
}

void TVtrUtils::AddLogMessage(const String& Message) {
    (void)Message;
}
String TVtrUtils::LogFileName() {
    return {};
}
void TVtrUtils::ShowHelp(int32_t Context) {
    (void)Context;
}
String TVtrUtils::FindHelpProduct(String* Folder) {
    (void)Folder;
    return {};
}
int32_t TVtrUtils::StrToInt(const String& Str, int32_t DefValue) {
    (void)Str;
    return DefValue;
}
bool TVtrUtils::IsProject(const String& FileName) {
    (void)FileName;
    return false;
}
void TVtrUtils::EnsurePackageLoaded(const String& ClassName) {
    (void)ClassName;
}
std::unique_ptr<TNodeData> TVtrUtils::CreateNodeData(TNodeDataType NodeType,
                                                     TSharedRef<TSharedObject> DataRef) {
    return std::make_unique<TNodeData>(NodeType, std::move(DataRef));
}

} // namespace zemfa
