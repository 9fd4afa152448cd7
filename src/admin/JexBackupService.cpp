/*
 * Builds the parameter blocks that start a backup or a restore on the Firebird service manager.
 * Each SetServiceStartOptions override picks the logical or the nbackup action, resets the reading
 * state with SetAction, opens the block with InitServiceStartParams and then appends its items.
 * The version checks come first and concern only the logical actions, since the nbackup branches
 * send neither parallel workers nor skipped tables.
 */
#include "admin/JexBackupService.h"

#include "admin/JexAdminConsts.h"
#include "client/JexError.h"
#include "rtl/SysUtils.h"

#include <array>

namespace zemfa {

namespace {

constexpr uint8_t isc_action_svc_backup = 1;
constexpr uint8_t isc_action_svc_restore = 2;
constexpr uint8_t isc_action_svc_nbak = 20;
constexpr uint8_t isc_action_svc_nrest = 21;

constexpr uint8_t isc_spb_bkp_file = 5;
constexpr uint8_t isc_spb_bkp_factor = 6;
constexpr uint8_t isc_spb_bkp_length = 7;
constexpr uint8_t isc_spb_bkp_skip_data = 8;
constexpr uint8_t isc_spb_res_buffers = 9;
constexpr uint8_t isc_spb_res_page_size = 10;
constexpr uint8_t isc_spb_res_length = 11;
constexpr uint8_t isc_spb_res_fix_fss_data = 13;
constexpr uint8_t isc_spb_res_fix_fss_metadata = 14;
constexpr uint8_t isc_spb_bkp_parallel_workers = 21;
// The nbackup items reuse the numbers of isc_spb_bkp_file and isc_spb_bkp_factor: a number has its
// meaning only within the action that opens the block, so the two sets must not be mixed.
constexpr uint8_t isc_spb_nbk_level = 5;
constexpr uint8_t isc_spb_nbk_file = 6;

// Indexed by TJexBackupOption, so the order must follow the enum: boMetadataOnly is 2 and gives 4.
// boSkipData is 7, past the end, and travels as an item of its own.
constexpr std::array<int32_t, 7> BackupBits{1, 2, 4, 8, 16, 32, 64};
// Indexed by TJexRestoreOption. roMetadataOnly, at index 8, takes the same bit 4 as in a backup;
// the options after it have no bit and are sent by AddLogicalItems.
constexpr std::array<int32_t, 9> RestoreBits{256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 4};

// A file line: the name and, after "=", a whole number (EConvertError otherwise).
bool SplitFileLine(const String& Line, String& Name, int32_t& Length) {
    const size_t Eq = Line.find('=');
    // Length keeps the caller's value here, so the result tells whether there is one to send.
    if (Eq == String::npos) {
        Name = Line;
        return false;
    }
    Name = Line.substr(0, Eq);
    // The first equals sign decides: "a.fbk=1000" gives the name "a.fbk" and the length 1000.
    Length = StrToInt(Line.substr(Eq + 1));
    return true;
}

// The name of a file line; a length after "=" belongs to the logical backup alone, and
// taking it into the name would make a file of another name.
String FileName(const String& Line) {
    return Line.substr(0, Line.find('='));
}

} // namespace

int32_t TJexBackupRestoreService::NBackupMask() const {
    return FNBackupOptions.count(nboNoTriggers) != 0 ? 1 : 0;
}

void TJexBackupRestoreService::CheckBackupFile() const {
    if (FBackupFile.GetCount() == 0) throw Exception(SBackupFileNotSpecified);
}

void TJexBackupRestoreService::CheckSupported(int32_t ParallelWorkers, bool SkipData) {
    // The same limit decides whether the item is added later: with 0 no workers are sent, so no
    // version is asked for.
    if (ParallelWorkers >= 1)
        CheckServerVersion("5.0", SAreNotSupportedByServer, "Parallel workers");
    if (SkipData) CheckServerVersion("4.0", SNotSupportedByServer, "Skipping the data of tables");
}

bool TJexBackupRestoreService::SkipsData(bool Option, const String& Tables) {
    return Option || !Trim(Tables).empty();
}

void TJexBackupService::SetServiceStartOptions() {
    const bool SkipData = SkipsData(FOptions.count(boSkipData) != 0, FSkipDataTables);
    if (!UseNBackup()) CheckSupported(FParallelWorkers, SkipData);
    const uint8_t Code = UseNBackup() ? isc_action_svc_nbak : isc_action_svc_backup;
    SetAction(Code);
    InitServiceStartParams(Code);
    AddServiceStartParam(isc_spb_dbname, TCustomJexService::Database());
    int32_t Mask = 0;
    // The bound keeps options without a bit from reading past the table. boIgnoreLimbo with
    // boMetadataOnly gives 2 | 4 = 6.
    for (TJexBackupOption Option : FOptions)
        if (Option < BackupBits.size()) Mask |= BackupBits[Option];
    AddServiceStartParam32(isc_spb_options, UseNBackup() ? NBackupMask() : Mask);
    if (UseNBackup()) {
        AddServiceStartParam32(isc_spb_nbk_level, NBackupLevel());
        // Must precede Get(0), which needs a first line; an nbackup run writes just that one file.
        CheckBackupFile();
        AddServiceStartParam(isc_spb_nbk_file, FileName(BackupFile().Get(0)));
        return;
    }
    if (SkipData) AddServiceStartParam(isc_spb_bkp_skip_data, FSkipDataTables);
    if (Verbose()) AddServiceStartParam(isc_spb_verbose, uint8_t{0});
    if (FBlockingFactor >= 1) AddServiceStartParam32(isc_spb_bkp_factor, FBlockingFactor);
    if (FParallelWorkers >= 1)
        AddServiceStartParam32(isc_spb_bkp_parallel_workers, FParallelWorkers);
    AddBackupFiles();
}

void TJexBackupService::AddBackupFiles() {
    // A length directly follows the file it belongs to: "a.fbk=1000" and then "b.fbk" give file,
    // length, file.
    for (int32_t I = 0; I < BackupFile().GetCount(); ++I) {
        const String Line = BackupFile().Get(I);
        if (Trim(Line).empty()) continue;
        String Name;
        int32_t Length = 0;
        const bool HasLength = SplitFileLine(Line, Name, Length);
        AddServiceStartParam(isc_spb_bkp_file, Name);
        if (HasLength) AddServiceStartParam32(isc_spb_bkp_length, Length);
    }
}

void TJexRestoreService::SetServiceStartOptions() {
    // Checked before SetAction, so a refusal leaves the reading state of the previous action as it
    // was.
    if (!UseNBackup())
        CheckSupported(FParallelWorkers,
                       SkipsData(FOptions.count(roSkipData) != 0, FSkipDataTables));
    const uint8_t Code = UseNBackup() ? isc_action_svc_nrest : isc_action_svc_restore;
    SetAction(Code);
    InitServiceStartParams(Code);
    int32_t Mask = 0;
    for (TJexRestoreOption Option : FOptions)
        if (Option < RestoreBits.size()) Mask |= RestoreBits[Option];
    AddServiceStartParam32(isc_spb_options, UseNBackup() ? NBackupMask() : Mask);
    if (UseNBackup()) {
        AddServiceStartParam32(isc_spb_nbk_level, NBackupLevel());
        CheckBackupFile();
        // List order is kept, and nbackup restores a chain of files from level 0 upward.
        for (int32_t I = 0; I < BackupFile().GetCount(); ++I)
            if (!Trim(BackupFile().Get(I)).empty())
                AddServiceStartParam(isc_spb_nbk_file, FileName(BackupFile().Get(I)));
    } else {
        AddLogicalItems();
    }
    AddDatabaseFiles();
}

void TJexRestoreService::AddLogicalItems() {
    if (FOptions.count(roFixFssData) != 0)
        AddServiceStartParam(isc_spb_res_fix_fss_data, FFixFssCharset);
    if (FOptions.count(roFixFssMetadata) != 0)
        AddServiceStartParam(isc_spb_res_fix_fss_metadata, FFixFssCharset);
    if (SkipsData(FOptions.count(roSkipData) != 0, FSkipDataTables))
        AddServiceStartParam(isc_spb_bkp_skip_data, FSkipDataTables);
    if (Verbose()) AddServiceStartParam(isc_spb_verbose, uint8_t{0});
    // FPageSize starts at 4096, so this item is sent unless the size is set below 1; FPageBuffers
    // starts at 0 and is left out by default.
    if (FPageSize >= 1) AddServiceStartParam32(isc_spb_res_page_size, FPageSize);
    if (FPageBuffers >= 1) AddServiceStartParam32(isc_spb_res_buffers, FPageBuffers);
    if (FParallelWorkers >= 1)
        AddServiceStartParam32(isc_spb_bkp_parallel_workers, FParallelWorkers);
    for (int32_t I = 0; I < BackupFile().GetCount(); ++I) {
        const String Line = BackupFile().Get(I);
        if (Trim(Line).empty()) continue;
        AddServiceStartParam(isc_spb_bkp_file, FileName(Line));
    }
}

// Serves both kinds of restore. The targets come from the FDatabase list, not from the base's
// Database text that a backup sends.
void TJexRestoreService::AddDatabaseFiles() {
    for (int32_t I = 0; I < FDatabase.GetCount(); ++I) {
        const String Line = FDatabase.Get(I);
        if (Trim(Line).empty()) continue;
        String Name;
        int32_t Length = 0;
        const bool HasLength = SplitFileLine(Line, Name, Length);
        AddServiceStartParam(isc_spb_dbname, Name);
        if (HasLength) AddServiceStartParam32(isc_spb_res_length, Length);
    }
}

} // namespace zemfa
