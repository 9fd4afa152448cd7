// The server's repair action: validation and mending, sweep, and the listing and
// resolving of transactions left in limbo by two-phase commits.
#pragma once

#include "admin/JexControlAndQueryService.h"
#include "components/JexTransaction.h"

#include <set>
#include <vector>

namespace zemfa {

enum TJexValidateOption : uint8_t {
    voCheckDB,
    voIgnoreChecksum,
    voKillShadows,
    voMendDB,
    voValidateDB,
    voValidateFull
};
using TJexValidateOptions = std::set<TJexValidateOption>;

enum TJexTransactionGlobalAction : uint8_t { tgNoGlobalAction, tgCommitGlobal, tgRollbackGlobal };
enum TJexTransactionState : uint8_t {
    tsLimboState,
    tsCommitState,
    tsRollbackState,
    tsUnknownState
};
enum TJexTransactionAdvise : uint8_t { taCommitAdvise, taRollbackAdvise, taUnknownAdvise };

struct TJexLimboTransactionInfo {
    bool MultiDatabase = false;
    // Firebird's transaction numbers reach 48 bits.
    int64_t ID = 0;
    String HostSite;
    String RemoteSite;
    String RemoteDatabasePath;
    TJexTransactionState State = tsLimboState;
    TJexTransactionAdvise Advise = taCommitAdvise;
    TJexTransactionAction Action = taCommit;
    // Each database of a multi-database transaction: its path and the transaction's
    // number there.
    std::vector<std::pair<String, int64_t>> Sites;
};

// Reads a limbo listing (the answer to isc_info_svc_limbo_trans, from its item byte)
// into Entries by the tags of each field. Raises SOutputParsingError for an answer of
// another shape; the entries read so far stay.
void ParseLimboTransactions(TServiceOutputReader& Reader,
                            std::vector<TJexLimboTransactionInfo>& Entries);

class TJexValidationService : public TJexControlAndQueryService {
public:
    using TJexControlAndQueryService::TJexControlAndQueryService;

    const TJexValidateOptions& Options() const { return FOptions; }
    void SetOptions(const TJexValidateOptions& Value) { FOptions = Value; }
    TJexTransactionGlobalAction GlobalAction() const { return FGlobalAction; }
    void SetGlobalAction(TJexTransactionGlobalAction Value) { FGlobalAction = Value; }
    // Let the server decide each listed transaction by its advice.
    bool RecoverTwoPhaseGlobal() const { return FRecoverTwoPhaseGlobal; }
    void SetRecoverTwoPhaseGlobal(bool Value) { FRecoverTwoPhaseGlobal = Value; }
    int32_t SweepParallelWorkers() const { return FSweepParallelWorkers; }
    void SetSweepParallelWorkers(int32_t Value) { FSweepParallelWorkers = Value; }

    int32_t LimboTransactionInfoCount() const {
        return static_cast<int32_t>(FLimboTransactionInfoList.size());
    }
    // Raises EListError for an index outside the list; the entry's Action may be set.
    TJexLimboTransactionInfo& LimboTransactionInfo(int32_t Index);

    void SweepDatabase();
    // Firebird 3 cannot upgrade the on-disk structure: "not supported by this server".
    void UpgradeDatabase();
    void FetchLimboTransactionInfo();
    // Resolves the listed transactions, then lists and resolves again until none is in
    // limbo; raises SLimboNotResolved, naming those still listed, when a round resolves
    // none. The list stays as it was fetched.
    void FixLimboTransactionErrors();

protected:
    void SetServiceStartOptions() override;

private:
    void InitRepair();
    // The actions started without reading their output end before the call returns,
    // so that what they did is there for the next statement.
    void WaitForEnd();
    // Adds the transactions in limbo of Database to Entries.
    void ListLimbo(std::vector<TJexLimboTransactionInfo>& Entries);
    // One start for one transaction, by the global action or its entry's action.
    void ResolveLimbo(const TJexLimboTransactionInfo& Info);
    void AddTransactionItem(uint8_t Code32, uint8_t Code64, int64_t ID);
    // As gfix does: in each database of the transaction, reconnect to it and roll it back.
    void RollbackInEachDatabase(const TJexLimboTransactionInfo& Info);

    TJexValidateOptions FOptions;
    TJexTransactionGlobalAction FGlobalAction = tgNoGlobalAction;
    bool FRecoverTwoPhaseGlobal = false;
    std::vector<TJexLimboTransactionInfo> FLimboTransactionInfoList;
    int32_t FSweepParallelWorkers = 0;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexValidationService() override = default;
};

} // namespace zemfa
