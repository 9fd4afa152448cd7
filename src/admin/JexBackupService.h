// Backup and restore through the service manager: the server's logical backup (its
// verbose output read with GetNextLine) or its physical incremental backup (nbackup).
#pragma once

#include "admin/JexControlAndQueryService.h"

#include <set>

namespace zemfa {

enum TJexNBackupOption : uint8_t { nboNoTriggers };
using TJexNBackupOptions = std::set<TJexNBackupOption>;

enum TJexBackupOption : uint8_t {
    boIgnoreChecksums,
    boIgnoreLimbo,
    boMetadataOnly,
    boNoGarbageCollection,
    boOldMetadataDesc,
    boNonTransportable,
    boConvertExtTables,
    boSkipData
};
using TJexBackupOptions = std::set<TJexBackupOption>;

enum TJexRestoreOption : uint8_t {
    roDeactivateIndexes,
    roNoShadow,
    roNoValidityCheck,
    roOneRelationAtATime,
    roReplace,
    roCreateNewDB,
    roUseAllSpace,
    roValidationCheck,
    roMetadataOnly,
    roFixFssData,
    roFixFssMetadata,
    roSkipData
};
using TJexRestoreOptions = std::set<TJexRestoreOption>;

class TJexBackupRestoreService : public TJexControlAndQueryService {
public:
    using TJexControlAndQueryService::TJexControlAndQueryService;

    bool Verbose() const { return FVerbose; }
    void SetVerbose(bool Value) { FVerbose = Value; }
    // One file a line: a name, or a name, "=" and its length (the backup's limit in
    // bytes; the restore does not send it).
    TStringList& BackupFile() { return FBackupFile; }
    void SetBackupFile(const TStrings& Value) { FBackupFile.Assign(Value); }
    bool UseNBackup() const { return FUseNBackup; }
    void SetUseNBackup(bool Value) { FUseNBackup = Value; }
    int32_t NBackupLevel() const { return FNBackupLevel; }
    void SetNBackupLevel(int32_t Value) { FNBackupLevel = Value; }
    const TJexNBackupOptions& NBackupOptions() const { return FNBackupOptions; }
    void SetNBackupOptions(const TJexNBackupOptions& Value) { FNBackupOptions = Value; }

protected:
    int32_t NBackupMask() const;
    // Raises the general exception SBackupFileNotSpecified when there is no file.
    void CheckBackupFile() const;
    // Parallel workers come with Firebird 5 and skipping the data of tables with
    // Firebird 4; an older server ignores the one and answers the other with a bare
    // "unknown parameter", so the server's version is asked first.
    void CheckSupported(int32_t ParallelWorkers, bool SkipData);
    // Tables named to be skipped are skipped, also without the option: taking their
    // data into the backup would do the opposite of what was asked.
    static bool SkipsData(bool Option, const String& Tables);

private:
    bool FVerbose = false;
    TStringList FBackupFile;
    bool FUseNBackup = false;
    int32_t FNBackupLevel = 0;
    TJexNBackupOptions FNBackupOptions;
};

class TJexBackupService : public TJexBackupRestoreService {
public:
    using TJexBackupRestoreService::TJexBackupRestoreService;

    int32_t BlockingFactor() const { return FBlockingFactor; }
    void SetBlockingFactor(int32_t Value) { FBlockingFactor = Value; }
    const TJexBackupOptions& Options() const { return FOptions; }
    void SetOptions(const TJexBackupOptions& Value) { FOptions = Value; }
    const String& SkipDataTables() const { return FSkipDataTables; }
    void SetSkipDataTables(const String& Value) { FSkipDataTables = Value; }
    int32_t ParallelWorkers() const { return FParallelWorkers; }
    void SetParallelWorkers(int32_t Value) { FParallelWorkers = Value; }

protected:
    void SetServiceStartOptions() override;

private:
    void AddBackupFiles();

    int32_t FBlockingFactor = 0;
    TJexBackupOptions FOptions;
    String FSkipDataTables;
    int32_t FParallelWorkers = 0;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexBackupService() override = default;
};

class TJexRestoreService : public TJexBackupRestoreService {
public:
    using TJexBackupRestoreService::TJexBackupRestoreService;

    // The database files, one a line: a name, or a name, "=" and its length in pages.
    TStringList& Database() { return FDatabase; }
    void SetDatabase(const TStrings& Value) { FDatabase.Assign(Value); }
    int32_t PageSize() const { return FPageSize; }
    void SetPageSize(int32_t Value) { FPageSize = Value; }
    int32_t PageBuffers() const { return FPageBuffers; }
    void SetPageBuffers(int32_t Value) { FPageBuffers = Value; }
    const TJexRestoreOptions& Options() const { return FOptions; }
    void SetOptions(const TJexRestoreOptions& Value) { FOptions = Value; }
    const String& FixFssCharset() const { return FFixFssCharset; }
    void SetFixFssCharset(const String& Value) { FFixFssCharset = Value; }
    const String& SkipDataTables() const { return FSkipDataTables; }
    void SetSkipDataTables(const String& Value) { FSkipDataTables = Value; }
    int32_t ParallelWorkers() const { return FParallelWorkers; }
    void SetParallelWorkers(int32_t Value) { FParallelWorkers = Value; }

protected:
    void SetServiceStartOptions() override;

private:
    void AddLogicalItems();
    void AddDatabaseFiles();

    TStringList FDatabase;
    int32_t FPageSize = 4096;
    int32_t FPageBuffers = 0;
    TJexRestoreOptions FOptions{roCreateNewDB};
    String FFixFssCharset;
    String FSkipDataTables;
    int32_t FParallelWorkers = 0;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexRestoreService() override = default;
};

} // namespace zemfa
