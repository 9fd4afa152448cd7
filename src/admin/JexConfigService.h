// Changes the properties of one database through the service manager: dialect, page
// buffers, sweep interval, write and access modes, reserve space, shadows, shutdown and
// bringing it back online. The journal and tuning statements belong to InterBase
// servers: here they are refused with a clear error before anything is sent.
#pragma once

#include "admin/JexService.h"

namespace zemfa {

// The journal settings of a database, and the clauses of the statements that set them.
class TJexJournalInformation : public TComponent {
public:
    explicit TJexJournalInformation(TComponent* Owner) : TComponent(Owner) {}

    const String& Directory() const { return FDirectory; }
    void SetDirectory(const String& Value) { FDirectory = Value; }
    bool HasArchive() const { return FHasArchive; }
    void SetHasArchive(bool Value) { FHasArchive = Value; }
    bool HasJournal() const { return FHasJournal; }
    void SetHasJournal(bool Value) { FHasJournal = Value; }
    int32_t CheckpointInterval() const { return FCheckpointInterval; }
    void SetCheckpointInterval(int32_t Value) { FCheckpointInterval = Value; }
    int32_t CheckpointLength() const { return FCheckpointLength; }
    void SetCheckpointLength(int32_t Value) { FCheckpointLength = Value; }
    int32_t PageCache() const { return FPageCache; }
    void SetPageCache(int32_t Value) { FPageCache = Value; }
    int32_t PageLength() const { return FPageLength; }
    void SetPageLength(int32_t Value) { FPageLength = Value; }
    int32_t PageSize() const { return FPageSize; }
    void SetPageSize(int32_t Value) { FPageSize = Value; }
    bool TimestampName() const { return FTimestampName; }
    void SetTimestampName(bool Value) { FTimestampName = Value; }

    // Empty for the default length, else " LENGTH <n>".
    String CreateJournalLength() const;
    String CreateJournalAttributes() const;

private:
    String FDirectory;
    bool FHasArchive = false;
    bool FHasJournal = false;
    int32_t FCheckpointInterval = 0;
    int32_t FCheckpointLength = 500;
    int32_t FPageCache = 100;
    int32_t FPageLength = 500;
    int32_t FPageSize = 0;
    bool FTimestampName = true;
};

enum TJexShutdownMode : uint8_t { smForced, smDenyTransaction, smDenyAttachment };
enum TJexShutdownOptions : uint8_t { soNormal, soMulti, soSingle, soFull };

class TJexConfigService : public TCustomJexService {
public:
    explicit TJexConfigService(TComponent* Owner);

    TJexJournalInformation& JournalInformation() { return *FJournalInformation; }

    // Refused: each change has its own call.
    void ServiceStart() override;

    void SetDBSqlDialect(int32_t Value);
    void SetPageBuffers(int32_t Value);
    void SetSweepInterval(int32_t Value);
    // True: asynchronous writes (forced writes off).
    void SetAsyncMode(bool Value);
    void SetReadOnly(bool Value);
    void SetReserveSpace(bool Value);
    void ActivateShadow();
    // Wait: seconds the server waits for attachments or transactions to go.
    void ShutdownDatabase(TJexShutdownMode Mode, int32_t Wait,
                          TJexShutdownOptions Options = soNormal);
    void BringDatabaseOnline(TJexShutdownOptions Options = soNormal);

    // InterBase only: each raises the "not supported by this server" error.
    void SweepDatabase();
    void FlushDatabase();
    void ReclaimMemory();
    void SetGroupCommit(bool Value);
    void SetLingerInterval(int32_t Value);
    void SetFlushInterval(int32_t Value);
    void SetReclaimInterval(int32_t Value);
    void DisableFlush();
    void CreateJournal();
    void AlterJournal();
    void DropJournal();
    void CreateJournalArchive(const String& Directory);
    void DropJournalArchive();
    void GetJournalInformation();

private:
    void StartProperties();
    void Run();
    void ConfigServiceStart(uint8_t Item, uint8_t Value);
    void Config32ServiceStart(uint8_t Item, int32_t Value);
    [[noreturn]] static void InterBaseOnly(const String& What);

    TComponentPtr<TJexJournalInformation> FJournalInformation;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexConfigService() override = default;
};

} // namespace zemfa
