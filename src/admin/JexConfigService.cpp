/*
 * Changes the properties of one database, each public call being a complete service action of its
 * own. A change opens a block with StartProperties, adds its item and ends in Run, which starts
 * the action and waits for it, so calls can follow one another on the same attachment. The
 * InterBase calls go straight to InterBaseOnly and raise before a block is begun.
 */
#include "admin/JexConfigService.h"

#include "admin/JexAdminConsts.h"
#include "client/JexError.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {
constexpr uint8_t isc_action_svc_properties = 8;
constexpr uint8_t isc_spb_prp_page_buffers = 5;
constexpr uint8_t isc_spb_prp_sweep_interval = 6;
constexpr uint8_t isc_spb_prp_shutdown_db = 7;
constexpr uint8_t isc_spb_prp_deny_new_attachments = 9;
constexpr uint8_t isc_spb_prp_deny_new_transactions = 10;
constexpr uint8_t isc_spb_prp_reserve_space = 11;
constexpr uint8_t isc_spb_prp_write_mode = 12;
constexpr uint8_t isc_spb_prp_access_mode = 13;
constexpr uint8_t isc_spb_prp_set_sql_dialect = 14;
constexpr uint8_t isc_spb_prp_shutdown_mode = 44;
constexpr uint8_t isc_spb_prp_online_mode = 45;
constexpr int32_t isc_spb_prp_activate = 0x0100;
constexpr int32_t isc_spb_prp_db_online = 0x0200;
// From here on the numbers are values, not items: each goes as the byte after its item, as 37 does
// after isc_spb_prp_write_mode for asynchronous writes.
constexpr uint8_t isc_spb_prp_res_use_full = 35;
constexpr uint8_t isc_spb_prp_res = 36;
constexpr uint8_t isc_spb_prp_wm_async = 37;
constexpr uint8_t isc_spb_prp_wm_sync = 38;
constexpr uint8_t isc_spb_prp_am_readonly = 39;
constexpr uint8_t isc_spb_prp_am_readwrite = 40;
constexpr const char* SUseSpecificProcedures =
    "This service has no generic start: use its own calls for each change";
} // namespace

String TJexJournalInformation::CreateJournalLength() const {
    // The leading blank lets the clause be appended directly to a statement: 800 gives " LENGTH
    // 800".
    return FPageLength == 500 ? String() : " LENGTH " + std::to_string(FPageLength);
}

String TJexJournalInformation::CreateJournalAttributes() const {
    // Unlike the length clause, defaults are written out too: an untouched object gives "
    // CHECKPOINT LENGTH 500 CHECKPOINT INTERVAL 0 PAGE SIZE 0 PAGE CACHE 100 TIMESTAMP NAME".
    return " CHECKPOINT LENGTH " + std::to_string(FCheckpointLength) + " CHECKPOINT INTERVAL " +
           std::to_string(FCheckpointInterval) + " PAGE SIZE " + std::to_string(FPageSize) +
           " PAGE CACHE " + std::to_string(FPageCache) +
           (FTimestampName ? " TIMESTAMP NAME" : " NO TIMESTAMP NAME");
}

// The journal settings are made here because JournalInformation() dereferences the pointer without
// a test.
TJexConfigService::TJexConfigService(TComponent* Owner)
    : TCustomJexService(Owner), FJournalInformation(MakeComponent<TJexJournalInformation>()) {}

void TJexConfigService::ServiceStart() {
    RaiseError(SUseSpecificProcedures);
}

// Must come before any item is added, since it begins the block and names the database that the
// change applies to.
void TJexConfigService::StartProperties() {
    InitServiceStartParams(isc_action_svc_properties);
    AddServiceStartParam(isc_spb_dbname, Database());
}

void TJexConfigService::Run() {
    InternalServiceStart();
    // The next change on this attachment would otherwise find the service busy.
    WaitForActionEnd();
}

void TJexConfigService::ConfigServiceStart(uint8_t Item, uint8_t Value) {
    StartProperties();
    AddServiceStartParam(Item, Value);
    Run();
}

// For items whose value is a 32-bit number; those that take a one-byte code go through
// ConfigServiceStart.
void TJexConfigService::Config32ServiceStart(uint8_t Item, int32_t Value) {
    StartProperties();
    AddServiceStartParam32(Item, Value);
    Run();
}

void TJexConfigService::SetDBSqlDialect(int32_t Value) {
    Config32ServiceStart(isc_spb_prp_set_sql_dialect, Value);
}

void TJexConfigService::SetPageBuffers(int32_t Value) {
    Config32ServiceStart(isc_spb_prp_page_buffers, Value);
}

void TJexConfigService::SetSweepInterval(int32_t Value) {
    Config32ServiceStart(isc_spb_prp_sweep_interval, Value);
}

void TJexConfigService::SetAsyncMode(bool Value) {
    ConfigServiceStart(isc_spb_prp_write_mode, Value ? isc_spb_prp_wm_async : isc_spb_prp_wm_sync);
}

void TJexConfigService::SetReadOnly(bool Value) {
    ConfigServiceStart(isc_spb_prp_access_mode,
                       Value ? isc_spb_prp_am_readonly : isc_spb_prp_am_readwrite);
}

void TJexConfigService::SetReserveSpace(bool Value) {
    ConfigServiceStart(isc_spb_prp_reserve_space,
                       Value ? isc_spb_prp_res : isc_spb_prp_res_use_full);
}

void TJexConfigService::ActivateShadow() {
    // Shadow activation has no item of its own: it is a bit in the general options, as bringing
    // the database online is.
    Config32ServiceStart(isc_spb_options, isc_spb_prp_activate);
}

void TJexConfigService::ShutdownDatabase(TJexShutdownMode Mode, int32_t Wait,
                                         TJexShutdownOptions Options) {
    // Indexed by TJexShutdownMode, so the order must follow the enum and not the item numbers:
    // smDenyTransaction is 1 and gives 10, smDenyAttachment is 2 and gives 9.
    static constexpr uint8_t Items[] = {isc_spb_prp_shutdown_db, isc_spb_prp_deny_new_transactions,
                                        isc_spb_prp_deny_new_attachments};
    // An enum over uint8_t can hold a cast value outside its names; the test must stay ahead of
    // Items[Mode], which would read past the table.
    if (Mode > smDenyAttachment || Options > soFull) RaiseError(SStartParamsError);
    StartProperties();
    AddServiceStartParam32(Items[Mode], Wait);
    // The enum's value is itself the byte sent, so its order must not change. smDenyAttachment
    // with a wait of 30 and soFull sends item 9 with 30, then item 44 with 3. For soNormal the
    // mode item is left out.
    if (Options != soNormal) AddServiceStartParam(isc_spb_prp_shutdown_mode, uint8_t{Options});
    Run();
}

void TJexConfigService::BringDatabaseOnline(TJexShutdownOptions Options) {
    if (Options > soFull) RaiseError(SStartParamsError);
    StartProperties();
    AddServiceStartParam32(isc_spb_options, isc_spb_prp_db_online);
    // Follows the same rule as the shutdown, under its own item: soMulti sends 45 with 1, soNormal
    // only the online bit.
    if (Options != soNormal) AddServiceStartParam(isc_spb_prp_online_mode, uint8_t{Options});
    Run();
}

// What becomes the subject of the message, so callers pass a phrase that can open a sentence. It
// does not return, and the callers' arguments go unused.
void TJexConfigService::InterBaseOnly(const String& What) {
    RaiseError(Format(SNotSupportedByServer, {What}));
}

void TJexConfigService::SweepDatabase() {
    InterBaseOnly("Sweeping through TMP$DATABASE");
}
void TJexConfigService::FlushDatabase() {
    InterBaseOnly("Flushing the database");
}
void TJexConfigService::ReclaimMemory() {
    InterBaseOnly("Reclaiming memory");
}
void TJexConfigService::SetGroupCommit(bool) {
    InterBaseOnly("Group commit");
}
void TJexConfigService::SetLingerInterval(int32_t) {
    InterBaseOnly("The linger interval");
}
void TJexConfigService::SetFlushInterval(int32_t) {
    InterBaseOnly("The flush interval");
}
void TJexConfigService::SetReclaimInterval(int32_t) {
    InterBaseOnly("The reclaim interval");
}
void TJexConfigService::DisableFlush() {
    InterBaseOnly("Disabling the flush");
}
void TJexConfigService::CreateJournal() {
    InterBaseOnly("Journaling");
}
void TJexConfigService::AlterJournal() {
    InterBaseOnly("Journaling");
}
void TJexConfigService::DropJournal() {
    InterBaseOnly("Journaling");
}
void TJexConfigService::CreateJournalArchive(const String&) {
    InterBaseOnly("Journal archiving");
}
void TJexConfigService::DropJournalArchive() {
    InterBaseOnly("Journal archiving");
}
// Raises like the others, so the object behind JournalInformation() keeps the values it had.
void TJexConfigService::GetJournalInformation() {
    InterBaseOnly("Journal information");
}

} // namespace zemfa
