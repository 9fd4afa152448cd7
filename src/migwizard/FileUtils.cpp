#include "migwizard/FileUtils.h"

namespace zemfa {

String JoinPath(const String& Dir, const String& Name) {
    return Dir + "/" + Name;
}
bool ForceFolders(const String&) {
    return false;
}
bool DeleteFolderTree(const String&) {
    return false;
}
bool CopyFolderTree(const String&, const String&) {
    return false;
}
String CreateTempFolder(const String&, int32_t) {
    return String();
}
String BackupFileName(const String& FileName) {
    return FileName;
}
bool CopyFileBytes(const String&, const String&) {
    return false;
}
bool IsRegularFile(const String&) {
    return false;
}
bool IsFolder(const String&) {
    return false;
}

void TLogWriter::TFileCloser::operator()(std::FILE* F) const {
    std::fclose(F);
}
TLogWriter::TLogWriter() = default;
TLogWriter::~TLogWriter() = default;
void TLogWriter::OpenLogFile(const String&) {}
void TLogWriter::WriteLine(const String&) {}
void TLogWriter::Write(const void*, int64_t) {}
void TLogWriter::CloseLogFile() {
    FLogFile.reset();
}

} // namespace zemfa
