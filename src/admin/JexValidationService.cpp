/*
 * Drives the server's repair action: validation, sweep, on-disk upgrade and the resolving of limbo
 * transactions. Each request begins with InitRepair, which opens a start block naming the
 * database, and then adds its own items. For limbo transactions, ListLimbo has the answer parsed
 * into entries, ResolveLimbo settles one entry per call, and FixLimboTransactionErrors repeats
 * both in rounds. The fetched list is shared state: the caller may change the actions in it, and
 * the rounds read them back from there.
 */
#include "admin/JexValidationService.h"

#include "admin/JexAdminConsts.h"
#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/JexProps.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <array>

namespace zemfa {

namespace {

constexpr uint8_t isc_action_svc_repair = 3;
constexpr uint8_t isc_spb_rpr_commit_trans = 15;
constexpr uint8_t isc_spb_rpr_recover_two_phase = 17;
constexpr uint8_t isc_spb_rpr_rollback_trans = 34;
constexpr uint8_t isc_spb_rpr_par_workers = 52;
constexpr uint8_t isc_spb_rpr_commit_trans_64 = 49;
constexpr uint8_t isc_spb_rpr_rollback_trans_64 = 50;
constexpr uint8_t isc_spb_rpr_recover_two_phase_64 = 51;
constexpr int32_t isc_spb_rpr_sweep_db = 2;
constexpr int32_t isc_spb_rpr_list_limbo_trans = 8;
constexpr int32_t isc_spb_rpr_upgrade_db = 4096;

// Tags of the limbo listing.
constexpr uint8_t isc_spb_tra_id = 18;
constexpr uint8_t isc_spb_single_tra_id = 19;
constexpr uint8_t isc_spb_multi_tra_id = 20;
constexpr uint8_t isc_spb_tra_state = 21;
constexpr uint8_t isc_spb_tra_host_site = 26;
constexpr uint8_t isc_spb_tra_remote_site = 27;
constexpr uint8_t isc_spb_tra_db_path = 28;
constexpr uint8_t isc_spb_tra_advise = 29;
constexpr uint8_t isc_spb_single_tra_id_64 = 46;
constexpr uint8_t isc_spb_multi_tra_id_64 = 47;
constexpr uint8_t isc_spb_tra_id_64 = 48;

// Indexed by TJexValidateOption, so it must follow the order of that enum. voMendDB is 3 and
// selects 4, voValidateDB is 4 and selects 1; both together give a mask of 5.
constexpr std::array<int32_t, 6> ValidateBits{16, 32, 64, 4, 1, 128};

TJexTransactionState StateOf(uint8_t Code) {
    switch (Code) {
    case 22:
        return tsLimboState;
    case 23:
        return tsCommitState;
    case 24:
        return tsRollbackState;
    case 25:
        return tsUnknownState;
    default:
        RaiseError(SOutputParsingError);
    }
}

// Advise keeps what the server said, while Action is the preset that ResolveLimbo follows when no
// global action is set. Unknown advice presets a commit, so a caller who wants a rollback has to
// change Action.
void SetAdvise(TJexLimboTransactionInfo& Info, uint8_t Code) {
    switch (Code) {
    case 30:
        Info.Advise = taCommitAdvise;
        Info.Action = taCommit;
        return;
    case 31:
        Info.Advise = taRollbackAdvise;
        Info.Action = taRollback;
        return;
    case 33:
        Info.Advise = taUnknownAdvise;
        Info.Action = taCommit;
        return;
    default:
        RaiseError(SOutputParsingError);
    }
}

// A multi-database entry describes each database of the transaction in turn; the
// first description is kept.
void KeepFirst(String& Field, String Value) {
    // An empty field counts as not yet filled, so an empty first text gives way to the next one.
    if (Field.empty()) Field = std::move(Value);
}

// A database's path and its transaction number come in either order: each fills the
// last site that lacks it.
void AddSitePath(TJexLimboTransactionInfo& Info, String Path) {
    // An empty path or a number of -1 marks the half still lacking. Path A, 5, path B, 6 gives (A,
    // 5) and (B, 6), and so does 5, path A, 6, path B: when the last site already has the half
    // that arrives, a new site begins.
    if (Info.Sites.empty() || !Info.Sites.back().first.empty())
        Info.Sites.emplace_back(std::move(Path), -1);
    else
        Info.Sites.back().first = std::move(Path);
}

void AddSiteID(TJexLimboTransactionInfo& Info, int64_t ID) {
    if (Info.Sites.empty() || Info.Sites.back().second >= 0)
        Info.Sites.emplace_back(String(), ID);
    else
        Info.Sites.back().second = ID;
}

} // namespace

void ParseLimboTransactions(TServiceOutputReader& Reader,
                            std::vector<TJexLimboTransactionInfo>& Entries) {
    Reader.Expect(isc_info_svc_limbo_trans);
    // The word is stepped over and not used; the loop finds its end by isc_info_end.
    Reader.Word();
    TJexLimboTransactionInfo* Entry = nullptr;
    const auto Current = [&]() -> TJexLimboTransactionInfo& {
        // A field that arrives before any transaction number has no entry to go to, so the answer
        // is rejected.
        if (Entry == nullptr) RaiseError(SOutputParsingError);
        return *Entry;
    };
    while (Reader.Peek() != isc_info_end) {
        const uint8_t Tag = Reader.Byte();
        switch (Tag) {
        case isc_spb_single_tra_id:
        case isc_spb_multi_tra_id:
        case isc_spb_single_tra_id_64:
        case isc_spb_multi_tra_id_64: {
            // Adding an entry can move the vector's storage. Entry is set anew in the same step,
            // so the old pointer is not used again.
            Entry = &Entries.emplace_back();
            Entry->MultiDatabase = Tag == isc_spb_multi_tra_id || Tag == isc_spb_multi_tra_id_64;
            const bool Wide = Tag == isc_spb_single_tra_id_64 || Tag == isc_spb_multi_tra_id_64;
            // The narrow number is taken as unsigned before widening: FF FF FF FF becomes
            // 4294967295, not -1, which matters because a negative site number means "missing".
            Entry->ID = Wide ? Reader.Integer64() : static_cast<uint32_t>(Reader.Integer());
            break;
        }
        case isc_spb_tra_id:
            AddSiteID(Current(), static_cast<uint32_t>(Reader.Integer()));
            break;
        case isc_spb_tra_id_64:
            AddSiteID(Current(), Reader.Integer64());
            break;
        case isc_spb_tra_host_site:
            // The text is read even when the field is already filled, because the reader has to
            // step over it to reach the next tag.
            KeepFirst(Current().HostSite, Reader.Text());
            break;
        case isc_spb_tra_remote_site:
            KeepFirst(Current().RemoteSite, Reader.Text());
            break;
        case isc_spb_tra_db_path: {
            const String Path = Reader.Text();
            KeepFirst(Current().RemoteDatabasePath, Path);
            AddSitePath(Current(), Path);
            break;
        }
        case isc_spb_tra_state:
            Current().State = StateOf(Reader.Byte());
            break;
        case isc_spb_tra_advise:
            SetAdvise(Current(), Reader.Byte());
            break;
        default:
            RaiseError(SOutputParsingError);
        }
    }
}

TJexLimboTransactionInfo& TJexValidationService::LimboTransactionInfo(int32_t Index) {
    if (Index < 0 || Index >= LimboTransactionInfoCount())
        throw EListError(Format("List index out of bounds (%d)", {Index}));
    // The reference points into the list, so it does not survive the next
    // FetchLimboTransactionInfo, which clears it.
    return FLimboTransactionInfoList[Index];
}

void TJexValidationService::InitRepair() {
    InitServiceStartParams(isc_action_svc_repair);
    AddServiceStartParam(isc_spb_dbname, Database());
}

void TJexValidationService::SetServiceStartOptions() {
    int32_t Mask = 0;
    for (TJexValidateOption Option : FOptions)
        Mask |= ValidateBits[Option];
    SetAction(isc_action_svc_repair);
    InitRepair();
    // With no options chosen the mask is 0 and the options item is left out.
    if (Mask >= 1) AddServiceStartParam32(isc_spb_options, Mask);
}

void TJexValidationService::WaitForEnd() {
    for (;;) {
        InternalServiceQuery(isc_info_svc_to_eof);
        TServiceOutputReader Reader = Output();
        Reader.Expect(isc_info_svc_to_eof);
        const bool Empty = Reader.Text().empty();
        // Ends only on an empty text followed directly by isc_info_end. After a text with content
        // the next byte is not looked at, and the loop asks again; the output itself is thrown
        // away.
        if (Empty && Reader.Byte() == isc_info_end) break;
    }
    WaitUntilStopped();
}

void TJexValidationService::SweepDatabase() {
    CheckActive();
    // Checked before the block is begun, so a refused sweep starts nothing. A count below 1 skips
    // both this check and the workers item.
    if (FSweepParallelWorkers >= 1)
        CheckServerVersion("5.0", SAreNotSupportedByServer, "Parallel workers");
    InitRepair();
    AddServiceStartParam32(isc_spb_options, isc_spb_rpr_sweep_db);
    if (FSweepParallelWorkers >= 1)
        AddServiceStartParam32(isc_spb_rpr_par_workers, FSweepParallelWorkers);
    InternalServiceStart();
    WaitForEnd();
}

void TJexValidationService::UpgradeDatabase() {
    CheckActive();
    CheckServerVersion("4.0", SNotSupportedByServer, "Upgrading the on-disk structure");
    InitRepair();
    AddServiceStartParam32(isc_spb_options, isc_spb_rpr_upgrade_db);
    InternalServiceStart();
}

// Appends to Entries without clearing it, so the caller passes an empty list for a fresh listing.
void TJexValidationService::ListLimbo(std::vector<TJexLimboTransactionInfo>& Entries) {
    InitRepair();
    AddServiceStartParam32(isc_spb_options, isc_spb_rpr_list_limbo_trans);
    InternalServiceStart();
    InternalServiceQuery(isc_info_svc_limbo_trans);
    TServiceOutputReader Reader = Output();
    ParseLimboTransactions(Reader, Entries);
    // The listing goes on after its answer; the rest comes once these are resolved.
    WaitUntilStopped();
}

void TJexValidationService::FetchLimboTransactionInfo() {
    FLimboTransactionInfoList.clear();
    ListLimbo(FLimboTransactionInfoList);
}

void TJexValidationService::AddTransactionItem(uint8_t Code32, uint8_t Code64, int64_t ID) {
    // A number up to 4294967295 goes as 4 bytes; the casts keep its bits, so 3000000000 passes
    // through a negative int32_t and is written unchanged. From 4294967296 on, the item uses the
    // 64-bit code and 8 bytes.
    if (ID >= 0 && ID <= 0xFFFFFFFF)
        AddServiceStartParam32(Code32, static_cast<int32_t>(static_cast<uint32_t>(ID)));
    else
        StartBlock().Add64(Code64, ID);
}

void TJexValidationService::ResolveLimbo(const TJexLimboTransactionInfo& Info) {
    InitRepair();
    // Recovery lets the server follow the transaction's advice; the server takes the
    // transaction's number with the item.
    if (FRecoverTwoPhaseGlobal) {
        AddTransactionItem(isc_spb_rpr_recover_two_phase, isc_spb_rpr_recover_two_phase_64,
                           Info.ID);
    } else {
        // A global action overrides the entry's own; the entry decides only under
        // tgNoGlobalAction.
        const bool Commit = FGlobalAction == tgNoGlobalAction ? Info.Action == taCommit
                                                              : FGlobalAction == tgCommitGlobal;
        // The embedded engine's repair commits a transaction of several databases that
        // it is asked to roll back; rolled back in each database, it ends rolled back.
        if (!Commit && Info.MultiDatabase && Server().empty()) {
            RollbackInEachDatabase(Info);
            // Leaves before InternalServiceStart, so the block begun above is not sent and no
            // service action runs for this entry.
            return;
        }
        if (Commit)
            AddTransactionItem(isc_spb_rpr_commit_trans, isc_spb_rpr_commit_trans_64, Info.ID);
        else
            AddTransactionItem(isc_spb_rpr_rollback_trans, isc_spb_rpr_rollback_trans_64, Info.ID);
    }
    InternalServiceStart();
    WaitForEnd();
}

void TJexValidationService::RollbackInEachDatabase(const TJexLimboTransactionInfo& Info) {
    for (const auto& [Path, ID] : Info.Sites) {
        // Reconnecting needs both halves of a site. The check runs as each site is reached, so the
        // databases before it in Sites have been rolled back by then.
        if (Path.empty() || ID < 0) RaiseError(SOutputParsingError);
        TGDSConnection Connection;
        Connection.SetProp(pidClientLibrary, Variant(ClientLibrary()));
        Connection.SetUsername(Username());
        Connection.SetPassword(Password());
        Connection.SetDatabase(Path);
        Connection.Connect("");
        TGDS& GDS = *Connection.GDS();
        // The number as the engine reads it: 4 bytes, or 8 past 32 bits, low byte first.
        std::array<char, 8> Number{};
        const size_t Size = ID > 0xFFFFFFFF ? 8 : 4;
        // For 5000000000 Size is 8 and the bytes are 00 F2 05 2A 01 00 00 00.
        for (size_t I = 0; I < Size; ++I)
            Number[I] = static_cast<char>((static_cast<uint64_t>(ID) >> (8 * I)) & 0xFF);
        ISC_STATUS* Vector = Connection.StatusVector();
        // The client library expects a zero handle here and fills it in when the reconnect
        // succeeds.
        isc_tr_handle Transaction = 0;
        ISC_STATUS Status = CallClient(GDS, [&] {
            return GDS.isc_reconnect_transaction(Vector, Connection.DatabaseHandleCell(),
                                                 &Transaction, static_cast<short>(Size),
                                                 Number.data());
        });
        // Rolls back only with a handle the reconnect has filled. A failed reconnect keeps its
        // status, so the one check below reports either failure from the same status vector.
        if (Status == 0)
            Status =
                CallClient(GDS, [&] { return GDS.isc_rollback_transaction(Vector, &Transaction); });
        if (Status > 0) Connection.JexError(Vector, true, nullptr);
        Connection.Disconnect();
    }
}

void TJexValidationService::FixLimboTransactionErrors() {
    // Works from the fetched list alone: without an earlier FetchLimboTransactionInfo that found
    // something, it returns without asking the server.
    if (FLimboTransactionInfoList.empty()) return;
    // The server lists a limited number per request (146 on Firebird 3), so the rest
    // appear only once those listed are resolved; the server resolves one transaction
    // per start and answers success whatever it did, so only the listing tells.
    std::vector<TJexLimboTransactionInfo> Round = FLimboTransactionInfoList;
    // With 200 in limbo and 146 listed per request, the first round resolves 146, the new listing
    // shows the other 54, the second round resolves those, and an empty listing ends the loop.
    for (;;) {
        for (const TJexLimboTransactionInfo& Info : Round)
            ResolveLimbo(Info);
        std::vector<TJexLimboTransactionInfo> Remaining;
        ListLimbo(Remaining);
        if (Remaining.empty()) return;
        const auto Listed = [&](int64_t ID) {
            return std::any_of(
                Remaining.begin(), Remaining.end(),
                [&](const TJexLimboTransactionInfo& Still) { return Still.ID == ID; });
        };
        // Gives up only when every transaction of the round is still listed. If even one is gone
        // there was progress, and another round follows. Round is not empty here, since both the
        // fetched list and Remaining were tested, so all_of cannot succeed on nothing.
        if (std::all_of(Round.begin(), Round.end(),
                        [&](const TJexLimboTransactionInfo& Info) { return Listed(Info.ID); })) {
            String Left;
            for (const TJexLimboTransactionInfo& Still : Remaining)
                Left += (Left.empty() ? "" : ", ") + IntToStr(Still.ID);
            RaiseError(Format(SLimboNotResolved, {Left}));
        }
        // An entry of the fetched list keeps the action the caller gave it.
        for (TJexLimboTransactionInfo& Still : Remaining)
            for (const TJexLimboTransactionInfo& Fetched : FLimboTransactionInfoList)
                if (Fetched.ID == Still.ID) Still.Action = Fetched.Action;
        // Only the working copy is replaced; the fetched list must stay, as later rounds take the
        // caller's actions from it.
        Round = std::move(Remaining);
    }
}

} // namespace zemfa
