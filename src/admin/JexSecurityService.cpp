/*
 * Manages a server's users along two roads, chosen by whether FUserDatabase is empty. Without a
 * user database, an action fills a service start block from FUserInfo, starts it and waits for its
 * end; with one, a temporary connection runs a statement built for the server found there.
 * Listings from both roads end in FUserInfoList, which UserInfos reads by index. On the service
 * road FSecurityAction must be set before the start, as it selects the items sent, and FUserInfo
 * is cleared after them except for its user name.
 */
#include "admin/JexSecurityService.h"

#include "admin/JexAdminConsts.h"
#include "admin/JexSecuritySQL.h"
#include "client/GDSList.h"
#include "client/JexError.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {
// Action codes and item tags are separate number ranges that overlap: 5 is both the delete action
// and the user id item. Position tells them apart, as the action opens the start block and the
// items follow it.
constexpr uint8_t isc_action_svc_add_user = 4;
constexpr uint8_t isc_action_svc_delete_user = 5;
constexpr uint8_t isc_action_svc_modify_user = 6;
constexpr uint8_t isc_action_svc_display_user = 7;
constexpr uint8_t isc_spb_sec_userid = 5;
constexpr uint8_t isc_spb_sec_groupid = 6;
constexpr uint8_t isc_spb_sec_username = 7;
constexpr uint8_t isc_spb_sec_password = 8;
constexpr uint8_t isc_spb_sec_groupname = 9;
constexpr uint8_t isc_spb_sec_firstname = 10;
constexpr uint8_t isc_spb_sec_middlename = 11;
constexpr uint8_t isc_spb_sec_lastname = 12;
constexpr uint8_t isc_spb_sec_admin = 13;
constexpr uint8_t isc_info_svc_get_users = 68;
} // namespace

// FUserName is kept on purpose: SetSecurityAction clears the user before a delete, which then
// still needs the name.
void TJexUserInfo::Clear() {
    FPassword.clear();
    FFirstName.clear();
    FMiddleName.clear();
    FLastName.clear();
    FUserID = 0;
    FGroupID = 0;
    FGroupName.clear();
    FSystemUserName.clear();
    FDefaultRole.clear();
    FDescription.clear();
    FSQLRole.clear();
    FActiveUser = false;
    FGrantAdminRole = arNone;
    FModifiedParams.clear();
}

// Copying goes through the setters of Dest, so the fields set that way count as modified there
// even when they are empty or were unmodified in the source.
void TJexUserInfo::AssignTo(TPersistent& Dest) const {
    auto* D = dynamic_cast<TJexUserInfo*>(&Dest);
    // Another kind of target is left to the base class.
    if (D == nullptr) {
        TPersistent::AssignTo(Dest);
        return;
    }
    // The name has no modified flag; it identifies the user and is sent with each action.
    D->FUserName = FUserName;
    D->SetPassword(FPassword);
    D->SetFirstName(FFirstName);
    D->SetMiddleName(FMiddleName);
    D->SetLastName(FLastName);
    D->SetUserID(FUserID);
    D->SetGroupID(FGroupID);
    D->SetGroupName(FGroupName);
    D->SetSystemUserName(FSystemUserName);
    D->SetDefaultRole(FDefaultRole);
    D->SetDescription(FDescription);
    D->SetSQLRole(FSQLRole);
    D->SetActiveUser(FActiveUser);
}

TJexSecurityService::TJexSecurityService(TComponent* Owner) : TJexControlAndQueryService(Owner) {}

void TJexSecurityService::SetSecurityAction(TJexSecurityAction Value) {
    FSecurityAction = Value;
    // Drops values left from earlier work, so that a delete carries none of them. Details meant
    // for the action have to be set after this call.
    if (Value == saDeleteUser) FUserInfo.Clear();
}

// The object belongs to the list. The reference ends with the next listing, which clears the list
// before it reads anew.
TJexUserInfo& TJexSecurityService::UserInfos(int32_t Index) const {
    if (Index < 0 || Index >= UserInfosCount())
        throw EListError(Format("List index out of bounds (%d)", {Index}));
    return *FUserInfoList[static_cast<size_t>(Index)];
}

void TJexSecurityService::SetServiceStartOptions() {
    // The user is forgotten whatever the server answers: a password stays no longer
    // than the call that sends it.
    struct ClearGuard {
        // Held by reference, so the destructor clears the member itself, also when RaiseError
        // leaves the function early.
        TJexUserInfo& U;
        ~ClearGuard() { U.Clear(); }
    } Guard{FUserInfo};
    // Refers into FUserInfo without a copy. It stays good throughout, as the guard runs last and
    // Clear does not touch the name.
    const String& Name = FUserInfo.UserName();
    switch (FSecurityAction) {
    case saAddUser:
        // A space is refused for a new user only. Changing and deleting ask just for a name that
        // is not empty.
        if (Name.empty() || Name.find(' ') != String::npos) RaiseError(SStartParamsError);
        AddUserItems();
        break;
    case saDeleteUser:
        if (Name.empty()) RaiseError(SStartParamsError);
        SetAction(isc_action_svc_delete_user);
        InitServiceStartParams(isc_action_svc_delete_user);
        AddServiceStartParam(isc_spb_sec_username, Name);
        if (FUserInfo.Modified(umSQLRole))
            AddServiceStartParam(isc_spb_sql_role_name, FUserInfo.SQLRole());
        break;
    case saModifyUser:
        if (Name.empty()) RaiseError(SStartParamsError);
        ModifyUserItems();
        break;
    // Nothing to add: Display builds its own start block.
    case saDisplayUser:
        break;
    }
}

// Passes the values on without looking at the modified set. The administrator item is the
// exception, as AddAdminItem leaves it out for arNone.
void TJexSecurityService::AddUserItems() {
    const TJexUserInfo& U = FUserInfo;
    SetAction(isc_action_svc_add_user);
    InitServiceStartParams(isc_action_svc_add_user);
    AddServiceStartParam(isc_spb_sec_username, U.UserName());
    AddServiceStartParam(isc_spb_sec_password, U.Password());
    AddServiceStartParam(isc_spb_sec_firstname, U.FirstName());
    AddServiceStartParam(isc_spb_sec_middlename, U.MiddleName());
    AddServiceStartParam(isc_spb_sec_lastname, U.LastName());
    AddServiceStartParam32(isc_spb_sec_userid, U.UserID());
    AddServiceStartParam32(isc_spb_sec_groupid, U.GroupID());
    AddServiceStartParam(isc_spb_sec_groupname, U.GroupName());
    AddAdminItem();
    AddServiceStartParam(isc_spb_sql_role_name, U.SQLRole());
}

// After the name, which says whom to change, only fields marked as modified are added. One set to
// empty still counts as modified and is passed, while an unmarked one is left out so that the
// server keeps its value.
void TJexSecurityService::ModifyUserItems() {
    const TJexUserInfo& U = FUserInfo;
    SetAction(isc_action_svc_modify_user);
    InitServiceStartParams(isc_action_svc_modify_user);
    AddServiceStartParam(isc_spb_sec_username, U.UserName());
    if (U.Modified(umPassword)) AddServiceStartParam(isc_spb_sec_password, U.Password());
    if (U.Modified(umFirstName)) AddServiceStartParam(isc_spb_sec_firstname, U.FirstName());
    if (U.Modified(umMiddleName)) AddServiceStartParam(isc_spb_sec_middlename, U.MiddleName());
    if (U.Modified(umLastName)) AddServiceStartParam(isc_spb_sec_lastname, U.LastName());
    if (U.Modified(umUserId)) AddServiceStartParam32(isc_spb_sec_userid, U.UserID());
    if (U.Modified(umGroupId)) AddServiceStartParam32(isc_spb_sec_groupid, U.GroupID());
    if (U.Modified(umGroupName)) AddServiceStartParam(isc_spb_sec_groupname, U.GroupName());
    if (U.Modified(umGrantAdminRole)) AddAdminItem();
    if (U.Modified(umSQLRole)) AddServiceStartParam(isc_spb_sql_role_name, U.SQLRole());
}

void TJexSecurityService::AddAdminItem() {
    // The server reads the flag as a 32-bit number; a single byte it refuses.
    switch (FUserInfo.GrantAdminRole()) {
    case arEnable:
        AddServiceStartParam32(isc_spb_sec_admin, 1);
        break;
    // An explicit 0 takes the role away, whereas arNone sends no item and so asks for no change.
    case arDisable:
        AddServiceStartParam32(isc_spb_sec_admin, 0);
        break;
    case arNone:
        break;
    }
}

// The action is stored first because SetServiceStartOptions picks the items by it. For a delete
// this step also clears the user, apart from the name.
void TJexSecurityService::StartAction(TJexSecurityAction Action) {
    SetSecurityAction(Action);
    ServiceStart();
    // The change is done, or refused, when the call returns; the next action on this
    // attachment is not turned away as busy.
    WaitForActionEnd();
}

// Connects first and calls Make afterwards, since the statement's form depends on the server that
// answered. The optional structure check comes before Make, so a database that is too old is
// refused before a statement is sent. The connection lasts for this one call.
template <class F> void TJexSecurityService::RunUserSQL(F&& Make, bool CheckDatabase) {
    auto Connection = ConnectUserDatabase(*this, FUserDatabase);
    if (CheckDatabase) CheckUserSQLDatabase(*Connection);
    ExecuteUserSQL(*Connection, Make(UserSQLServerOf(*Connection)));
}

void TJexSecurityService::AddUser() {
    if (FUserDatabase.empty()) return StartAction(saAddUser);
    RunUserSQL([this](const TUserSQLServer& S) { return CreateUserSQL(FUserInfo, S); }, false);
}

void TJexSecurityService::ModifyUser() {
    if (FUserDatabase.empty()) return StartAction(saModifyUser);
    RunUserSQL([this](const TUserSQLServer& S) { return AlterUserSQL(FUserInfo, S); }, false);
}

void TJexSecurityService::DeleteUser() {
    if (FUserDatabase.empty()) return StartAction(saDeleteUser);
    RunUserSQL([this](const TUserSQLServer&) { return DropUserSQL(FUserInfo); }, true);
}

void TJexSecurityService::RunInterBaseSQL(const String& SQL, const String& What) {
    // A Firebird client reaches only Firebird servers, which have no such switch: the
    // refusal comes before a database is asked for or attached.
    if (GDSList.GetGDS(ClientLibrary())->ClientVersion().IsFirebird)
        RaiseError(Format(SNotSupportedByServer, {What}));
    auto Connection = ConnectUserDatabase(*this, FUserDatabase);
    // The client library alone does not settle what is at the other end, so the attached server is
    // asked as well, before its on-disk structure is looked at.
    if (UserSQLServerOf(*Connection).Firebird) RaiseError(Format(SNotSupportedByServer, {What}));
    CheckUserSQLDatabase(*Connection);
    ExecuteUserSQL(*Connection, SQL);
}

void TJexSecurityService::EnableEUA(bool Value) {
    RunInterBaseSQL(EnableEUASQL(Value), "Embedded user authentication (EnableEUA)");
}

void TJexSecurityService::SuspendEUA(bool Value) {
    RunInterBaseSQL(SuspendEUASQL(Value), "Embedded user authentication (SuspendEUA)");
}

void TJexSecurityService::DisplayUsers() {
    // With a user database there is no service action to start; FetchUserInfo reads the list by
    // SQL.
    if (!FUserDatabase.empty()) return FetchUserInfo();
    // An empty name makes Display leave out the user name item, which asks for the whole list.
    Display({});
}

void TJexSecurityService::DisplayUser(const String& Name) {
    if (!FUserDatabase.empty()) return FetchUserInfo();
    if (Name.empty()) RaiseError(SStartParamsError);
    Display(Name);
}

// Builds the block here and starts it through InternalServiceStart, then reads the answer at once.
// The action is stored directly, without SetSecurityAction.
void TJexSecurityService::Display(const String& Name) {
    CheckActive();
    FSecurityAction = saDisplayUser;
    SetAction(isc_action_svc_display_user);
    InitServiceStartParams(isc_action_svc_display_user);
    if (!Name.empty()) AddServiceStartParam(isc_spb_sec_username, Name);
    InternalServiceStart();
    FetchUserInfo();
}

void TJexSecurityService::FetchUserInfo() {
    // Cleared before anything can fail, so an error leaves an empty list and not the users of an
    // earlier listing.
    FUserInfoList.clear();
    if (!FUserDatabase.empty()) {
        auto Connection = ConnectUserDatabase(*this, FUserDatabase);
        FUserInfoList = ReadUserList(*Connection);
        return;
    }
    // The server sends the list in pieces cut anywhere, even inside a value, and an
    // empty piece at its end.
    TBytes List;
    for (;;) {
        InternalServiceQuery(isc_info_svc_get_users);
        TServiceOutputReader Piece = Output();
        // A piece is the tag, a 16-bit length and that many bytes. Pieces of 5 and 3 bytes make a
        // List of 8, which is parsed only after the empty piece has arrived.
        Piece.Expect(isc_info_svc_get_users);
        const uint16_t Length = Piece.Word();
        if (Length == 0) break;
        for (uint16_t I = 0; I < Length; ++I)
            List.push_back(Piece.Byte());
    }
    TServiceOutputReader Reader(List.data(), List.size());
    const size_t End = List.size();
    std::vector<std::unique_ptr<TJexUserInfo>> Users;
    while (Reader.Offset() < End) {
        const uint8_t Tag = Reader.Byte();
        // A user name item opens a new user, and the items after it belong to that user until the
        // next name: name A, first name X, name B gives two users, and X belongs to A.
        if (Tag == isc_spb_sec_username) {
            Users.push_back(std::make_unique<TJexUserInfo>());
            // Fields are written directly and not through the setters, so the modified set of a
            // listed user stays empty.
            Users.back()->FUserName = Reader.Text();
            continue;
        }
        // A detail before the first name has no user to go to, so the answer is taken as
        // malformed.
        if (Users.empty()) RaiseError(SOutputParsingError);
        TJexUserInfo& U = *Users.back();
        switch (Tag) {
        case isc_spb_sec_firstname:
            U.FFirstName = Reader.Text();
            break;
        case isc_spb_sec_middlename:
            U.FMiddleName = Reader.Text();
            break;
        case isc_spb_sec_lastname:
            U.FLastName = Reader.Text();
            break;
        case isc_spb_sec_userid:
            U.FUserID = Reader.Integer();
            break;
        case isc_spb_sec_groupid:
            U.FGroupID = Reader.Integer();
            break;
        case isc_spb_sec_admin:
            // Any number but 0 means the role is held. A user for whom the item is not sent keeps
            // arNone.
            U.FGrantAdminRole = Reader.Integer() != 0 ? arEnable : arDisable;
            break;
        default:
            RaiseError(SOutputParsingError);
        }
    }
    // The loop also ends when the offset has passed End, which means that the last item claimed
    // more bytes than the list holds.
    if (Reader.Offset() != End) RaiseError(SOutputParsingError);
    FUserInfoList = std::move(Users);
}

} // namespace zemfa
