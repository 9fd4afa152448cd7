// Creating, dropping and dumping a database: the connection's operations beside the
// ordinary attach.
#include "clientapi/GDSConnection.h"

#include "client/GDSList.h"
#include "clientapi/JexCreateDatabase.h"
#include "clientapi/JexDPB.h"
#include "clientapi/JexEncoding.h"
#include "clientapi/JexMessages.h"
#include "rtl/Variants.h"

namespace zemfa {

namespace {

// A dump file's size: any integer (a Boolean is no size).
bool IsDumpFileSize(const Variant& V) {
    return VarIsOrdinal(V) && V.VarType() != varBoolean;
}

[[noreturn]] void RaiseBadDumpFiles() {
    RaiseError(Format(SInvalidArgument, {String("AdditionalDumpFiles")}));
}

// The parameter lines of a dump: the first file, then the further files with their
// sizes when the second value is a size.
std::vector<String> DumpLines(const String& FileName, bool Overwrite,
                              const std::vector<Variant>& AdditionalDumpFiles) {
    std::vector<String> Lines{"online_dump=1", Overwrite ? "old_overwrite=1" : "old_overwrite=0",
                              "old_file_name=" + FileName};
    const bool Pairs = AdditionalDumpFiles.size() >= 2 && IsDumpFileSize(AdditionalDumpFiles[1]);
    for (size_t I = 0; I < AdditionalDumpFiles.size(); ++I) {
        if (!VarIsStr(AdditionalDumpFiles[I])) RaiseBadDumpFiles();
        Lines.push_back("old_file_name=" + AdditionalDumpFiles[I].AsString());
        if (!Pairs) continue;
        if (++I >= AdditionalDumpFiles.size() || !IsDumpFileSize(AdditionalDumpFiles[I]))
            RaiseBadDumpFiles();
        Lines.push_back("old_file_size=" + IntToStr(AdditionalDumpFiles[I].AsInt64()));
    }
    return Lines;
}

} // namespace

void TGDSConnection::BindGDSWhenNeeded() {
    if (FGDS != nullptr) return;
    FGDS = GDSList.GetGDS(FClientLibrary);
    FGDS->RegisterNotification(TMethod::Of<&TGDSConnection::GDSNotification>(this));
}

String TGDSConnection::AttachString() const {
    return GetFullDatabaseName(FServer, FPort, FProtocol, FDatabase, IsClientFB3(), FIPVersion,
                               FSSLOptions->GetSSLString());
}

void TGDSConnection::CreateDatabase() {
    CheckInactive();
    BindGDSWhenNeeded();
    std::vector<String> Lines;
    bool SetNames = false;
    for (int32_t I = 0; I < FParams->Count(); ++I) {
        Lines.push_back(FParams->Strings(I));
        SetNames = SetNames || UpperCase(TrimLeft(Lines.back())).rfind("SET NAMES", 0) == 0;
    }
    // The new attachment speaks the connection's character set, as an attached one does.
    const String Charset = EffectiveCharset(FCharset, FUseUnicode, HasUtf8Charset());
    if (!SetNames && !Charset.empty()) Lines.push_back("SET NAMES " + Charset);
    const String Name = AttachString();
    CheckAttachText(Name);
    // The lines become clauses one by one; the user name and password go in as literals.
    const TCreateDatabaseSQL Create = BuildCreateDatabaseSQL(Name, Lines, FUsername, FPassword);
    TBytes Statement = DefaultEncodingBytes(Create.SQL);
    Statement.push_back(0);
    const int32_t Dialect = Create.Dialect != 0 ? Create.Dialect : FSQLDialect;
    isc_tr_handle Transaction = 0;
    *FDatabaseHandle = 0;
    // A new database: no kept facts of another one apply.
    FDatabaseIdentity.clear();
    const ISC_STATUS Status = CallClient(*FGDS, [&] {
        return FGDS->isc_dsql_execute_immediate(StatusVector(), FDatabaseHandle.get(), &Transaction,
                                                0, reinterpret_cast<const char*>(Statement.data()),
                                                static_cast<unsigned short>(Dialect), nullptr);
    });
    if (Status >= 1) *FDatabaseHandle = 0;
    Check(Status);
    ++FAttachmentNumber;
    FNativeConnection = true;
    try {
        // As after connecting: a client dialect above the new database's is lowered.
        FDBSQLDialect =
            static_cast<int32_t>(FDatabaseInfo->GetIntDatabaseInfo(isc_info_db_sql_dialect));
        if (FDBSQLDialect < FSQLDialect) FSQLDialect = FDBSQLDialect;
        // Ready for queries as after connecting: the character set's id and width.
        FConnected = true;
        GetDatabaseParameters();
    } catch (...) {
        FConnected = false;
        DetachQuietly();
        throw;
    }
}

void TGDSConnection::DropDatabase() {
    if (!FConnected) RaiseError(SConnectionClosed);
    const ISC_STATUS Status = CallClient(
        *FGDS, [&] { return FGDS->isc_drop_database(StatusVector(), FDatabaseHandle.get()); });
    Check(Status);
    *FDatabaseHandle = 0;
    FNativeConnection = true;
    FConnected = false;
    // The drop ended the attachment's transactions with it: a handle kept would be
    // used on the next attachment.
    if (FInternalTransaction) FInternalTransaction->Reset();
}

void TGDSConnection::OnlineDump(const String& FileName, bool Overwrite,
                                const std::vector<Variant>& AdditionalDumpFiles) {
    BindGDSWhenNeeded();
    // A Firebird server reads the dump's parameter-block items as other items and
    // would simply attach. Refused first: an open connection changes nothing about it.
    if (FGDS->ClientVersion().IsFirebird) RaiseError(SOnlineDumpNotSupported);
    CheckInactive();
    const String Name = AttachString();
    CheckAttachText(Name);
    TStringList Saved;
    Saved.Assign(*FParams);
    try {
        FParams->Clear();
        for (const String& Line : DumpLines(FileName, Overwrite, AdditionalDumpFiles))
            FParams->Add(Line);
        const int64_t Version = FGDS->ClientVersion().Version;
        if (Version >= 25000 && Version <= 59999 && FParams->IndexOf("utf8_filename") < 0)
            FParams->Add("utf8_filename");
        CreateDPB();
        // Attach leaves the cell empty when it fails; the dump is done once it succeeds.
        Attach(Name);
        const ISC_STATUS Status = CallClient(*FGDS, [&] {
            return FGDS->isc_detach_database(StatusVector(), FDatabaseHandle.get());
        });
        *FDatabaseHandle = 0;
        Check(Status);
    } catch (...) {
        SetParams(Saved);
        FParamsChanged = true;
        throw;
    }
    SetParams(Saved);
    FParamsChanged = true;
}

} // namespace zemfa
