// Facts about the attached database read through isc_database_info. Nothing is
// cached: every read asks the server again.
#pragma once

#include "rtl/Classes.h"

#include <cstdint>
#include <memory>

namespace zemfa {

class TGDSConnection;

// Every list handed out belongs to this object and dies with it; callers copy what they want to
// keep.
class TGDSDatabaseInfo : public TObject {
public:
    TGDSDatabaseInfo();
    ~TGDSDatabaseInfo() override;
    TGDSDatabaseInfo(const TGDSDatabaseInfo&) = delete;
    TGDSDatabaseInfo& operator=(const TGDSDatabaseInfo&) = delete;

    // The connection whose attachment is asked; not owned.
    TGDSConnection* Owner() const { return FGDSConnection; }
    // Must be set before the first read, or CheckConnection raises an error. The connection has to
    // outlive its use here. Changing it leaves lists already filled as they are until they are
    // read again.
    void SetOwner(TGDSConnection* Value) { FGDSConnection = Value; }

    // Integer replies of 1, 2, 4 or 8 bytes; 8-byte values are kept whole.
    int64_t GetIntDatabaseInfo(uint8_t Item);
    // For the read-only item this makes two server calls, the first for the on-disk structure
    // version. Version 9 or lower, or no answer to that question (which reads as 0), gives false
    // without asking for the flag.
    bool GetBooleanDatabaseInfo(uint8_t Item);
    // Expects a single counted string: length in byte 3, text from byte 4. The item code in the
    // reply is not compared with Item.
    String GetStringDatabaseInfo(uint8_t Item);
    // Expects a string count ahead of the string, so the text starts at byte 5, one later than in
    // GetStringDatabaseInfo. The two cannot be swapped for an item. A reply to another item gives
    // an empty string.
    String GetVersion(uint8_t Item);
    // Creates List on first use and refills that same object later, so a reference from an earlier
    // call stays valid but shows the new counts.
    TStringList& GetOperationCounts(uint8_t Item, std::unique_ptr<TStringList>& List);

    // The numbers in these getters are the item codes sent to the server. A new getter needs both
    // the right code and the helper that matches the shape of its reply.
    int64_t Reads() { return GetIntDatabaseInfo(5); }
    int64_t Writes() { return GetIntDatabaseInfo(6); }
    int64_t Fetches() { return GetIntDatabaseInfo(7); }
    int64_t Marks() { return GetIntDatabaseInfo(8); }
    String Version() { return GetVersion(12); }
    // Code 13 takes its own path in ParseIntReply, which picks one byte instead of the whole
    // value.
    int64_t BaseLevel() { return GetIntDatabaseInfo(13); }
    int64_t PageSize() { return GetIntDatabaseInfo(14); }
    int64_t NumBuffers() { return GetIntDatabaseInfo(15); }
    int64_t CurrentMemory() { return GetIntDatabaseInfo(17); }
    int64_t MaxMemory() { return GetIntDatabaseInfo(18); }
    int64_t Allocation() { return GetIntDatabaseInfo(21); }
    int64_t AttachmentID() { return GetIntDatabaseInfo(22); }
    int64_t SweepInterval() { return GetIntDatabaseInfo(31); }
    int64_t ODSMajorVersion() { return GetIntDatabaseInfo(32); }
    int64_t ODSMinorVersion() { return GetIntDatabaseInfo(33); }
    int64_t NoReserve() { return GetIntDatabaseInfo(34); }
    int64_t LogFile() { return GetIntDatabaseInfo(35); }
    String CurLogFileName() { return GetStringDatabaseInfo(36); }
    int64_t CurLogPartitionOffset() { return GetIntDatabaseInfo(37); }
    int64_t NumWALBuffers() { return GetIntDatabaseInfo(38); }
    int64_t WALBufferSize() { return GetIntDatabaseInfo(39); }
    int64_t WALCheckpointLength() { return GetIntDatabaseInfo(40); }
    int64_t WALCurCheckpointInterval() { return GetIntDatabaseInfo(41); }
    String WALPrvCheckpointFilename() { return GetStringDatabaseInfo(42); }
    int64_t WALPrvCheckpointPartOffset() { return GetIntDatabaseInfo(43); }
    int64_t WALGroupCommitWaitUSecs() { return GetIntDatabaseInfo(47); }
    int64_t WALNumIO() { return GetIntDatabaseInfo(48); }
    int64_t WALAverageIOSize() { return GetIntDatabaseInfo(49); }
    int64_t WALNumCommits() { return GetIntDatabaseInfo(50); }
    int64_t WALAverageGroupCommitSize() { return GetIntDatabaseInfo(51); }
    // Returned as the raw number, not a bool; 0 also results when the reply does not begin with
    // this item.
    int64_t ForcedWrites() { return GetIntDatabaseInfo(52); }
    // Gives 1, not 0, when the server does not answer the item.
    int64_t DBSQLDialect() { return GetIntDatabaseInfo(62); }
    bool ReadOnly() { return GetBooleanDatabaseInfo(63); }
    bool IsEncrypted() { return GetBooleanDatabaseInfo(75); }
    bool IsEUAActive() { return GetBooleanDatabaseInfo(76); }
    int64_t InfoAttCharset() { return GetIntDatabaseInfo(101); }
    int64_t InfoDbClass() { return GetIntDatabaseInfo(102); }
    String FBVersion() { return GetVersion(103); }
    int64_t InfoOldestTransaction() { return GetIntDatabaseInfo(104); }
    int64_t InfoOldestActive() { return GetIntDatabaseInfo(105); }
    int64_t InfoOldestSnapshot() { return GetIntDatabaseInfo(106); }
    int64_t InfoNextTransaction() { return GetIntDatabaseInfo(107); }
    int64_t InfoDbProvider() { return GetIntDatabaseInfo(108); }

    String GetDBFileName();
    String GetDBSiteName();
    bool GetIsRemoteConnect();
    int32_t GetDBImplementationNo();
    int32_t GetDBImplementationClass();
    // The connection supplies both version numbers; no item request is made here.
    int32_t GetMajorServerVersion();
    int32_t GetMinorServerVersion();

    TStringList& GetUserNames();
    TStringList& GetActiveTransactions();
    // The eight counters share one decoder but have a list each, so reading one leaves references
    // to the others unchanged. Entries have the form "table number=count": table 128 with 15
    // operations becomes "128=15".
    TStringList& ReadSeqCount() { return GetOperationCounts(23, FReadSeqCount); }
    TStringList& ReadIdxCount() { return GetOperationCounts(24, FReadIdxCount); }
    TStringList& InsertCount() { return GetOperationCounts(25, FInsertCount); }
    TStringList& UpdateCount() { return GetOperationCounts(26, FUpdateCount); }
    TStringList& DeleteCount() { return GetOperationCounts(27, FDeleteCount); }
    TStringList& BackoutCount() { return GetOperationCounts(28, FBackoutCount); }
    TStringList& PurgeCount() { return GetOperationCounts(29, FPurgeCount); }
    TStringList& ExpungeCount() { return GetOperationCounts(30, FExpungeCount); }

    // Reply decoding, apart from the server call. Every length in a reply is
    // checked against the reply's size: nothing is read past its end.
    static int64_t ParseIntReply(uint8_t Item, const TBytes& Reply);
    static String ParseStringReply(const TBytes& Reply);
    static String ParseVersionReply(uint8_t Item, const TBytes& Reply);
    // All three outputs are overwritten. IsRemote is true just when byte 3 of the reply is 4.
    static void ParseDBIdReply(const TBytes& Reply, String& FileName, String& SiteName,
                               bool& IsRemote);
    // Clears List first, so a reply without names leaves it empty. Each value is a length byte and
    // the name: 6 followed by "SYSDBA".
    static void ParseUserNames(const TBytes& Reply, TStrings& List);
    static void ParseOperationCounts(const TBytes& Reply, TStrings& List);
    // Clears List, then adds one decimal number per item. A value that is neither 4 nor 8 bytes
    // long ends the reading, keeping the numbers already added.
    static void ParseActiveTransactions(const TBytes& Reply, TStrings& List);

    // The raw reply to one item, BufferLength bytes.
    TBytes GetDatabaseInfo(uint8_t Item, uint16_t BufferLength);
    // Public so that helpers outside the class can run it before calling GetDatabaseInfo, which
    // does not check for itself.
    void CheckConnection() const;

private:
    TGDSConnection* FGDSConnection = nullptr;
    // Created in the constructor, so GetUserNames can dereference it at once. The other lists stay
    // null until their first read.
    std::unique_ptr<TStringList> FUserNames;
    std::unique_ptr<TStringList> FBackoutCount;
    std::unique_ptr<TStringList> FDeleteCount;
    std::unique_ptr<TStringList> FExpungeCount;
    std::unique_ptr<TStringList> FInsertCount;
    std::unique_ptr<TStringList> FPurgeCount;
    std::unique_ptr<TStringList> FReadIdxCount;
    std::unique_ptr<TStringList> FReadSeqCount;
    std::unique_ptr<TStringList> FUpdateCount;
    // Filled by GetActiveTransactions itself, not through GetOperationCounts, as its reply repeats
    // an item per transaction instead of packing entries into one.
    std::unique_ptr<TStringList> FActiveTransactions;
};

} // namespace zemfa
