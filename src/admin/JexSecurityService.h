// Adds, changes, deletes and lists the users of a server through the service manager
// (the server's security database). Passwords go to the server only: never into a text
// the components show or raise.
#pragma once

#include "admin/JexControlAndQueryService.h"

#include <memory>
#include <set>
#include <vector>

namespace zemfa {

enum TJexGrantAdminRoleValue : uint8_t { arNone, arEnable, arDisable };

enum TJexUserModifiedParam : uint8_t {
    umPassword,
    umFirstName,
    umMiddleName,
    umLastName,
    umUserId,
    umGroupId,
    umSystemUserName,
    umGroupName,
    umDefaultRole,
    umDescription,
    umSQLRole,
    umActiveUser,
    umGrantAdminRole
};
using TJexUserModifiedParams = std::set<TJexUserModifiedParam>;

// One user; each setter records what it changed.
class TJexUserInfo : public TPersistent {
public:
    const String& UserName() const { return FUserName; }
    void SetUserName(const String& Value) { FUserName = Value; }
    const String& Password() const { return FPassword; }
    void SetPassword(const String& Value) { Set(FPassword, Value, umPassword); }
    const String& FirstName() const { return FFirstName; }
    void SetFirstName(const String& Value) { Set(FFirstName, Value, umFirstName); }
    const String& MiddleName() const { return FMiddleName; }
    void SetMiddleName(const String& Value) { Set(FMiddleName, Value, umMiddleName); }
    const String& LastName() const { return FLastName; }
    void SetLastName(const String& Value) { Set(FLastName, Value, umLastName); }
    int32_t UserID() const { return FUserID; }
    void SetUserID(int32_t Value) { Set(FUserID, Value, umUserId); }
    int32_t GroupID() const { return FGroupID; }
    void SetGroupID(int32_t Value) { Set(FGroupID, Value, umGroupId); }
    const String& GroupName() const { return FGroupName; }
    void SetGroupName(const String& Value) { Set(FGroupName, Value, umGroupName); }
    const String& SystemUserName() const { return FSystemUserName; }
    void SetSystemUserName(const String& Value) { Set(FSystemUserName, Value, umSystemUserName); }
    const String& DefaultRole() const { return FDefaultRole; }
    void SetDefaultRole(const String& Value) { Set(FDefaultRole, Value, umDefaultRole); }
    const String& Description() const { return FDescription; }
    void SetDescription(const String& Value) { Set(FDescription, Value, umDescription); }
    const String& SQLRole() const { return FSQLRole; }
    void SetSQLRole(const String& Value) { Set(FSQLRole, Value, umSQLRole); }
    bool ActiveUser() const { return FActiveUser; }
    void SetActiveUser(bool Value) { Set(FActiveUser, Value, umActiveUser); }
    // As read back from the server, whether the user has the administrator role.
    TJexGrantAdminRoleValue GrantAdminRole() const { return FGrantAdminRole; }
    void SetGrantAdminRole(TJexGrantAdminRoleValue Value) {
        Set(FGrantAdminRole, Value, umGrantAdminRole);
    }
    const TJexUserModifiedParams& ModifiedParams() const { return FModifiedParams; }
    void SetModifiedParams(const TJexUserModifiedParams& Value) { FModifiedParams = Value; }
    bool Modified(TJexUserModifiedParam P) const { return FModifiedParams.count(P) != 0; }

    // Everything but the user name back to empty, nothing modified.
    void Clear();

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    friend class TJexSecurityService;
    template <class T> void Set(T& Field, const T& Value, TJexUserModifiedParam P) {
        Field = Value;
        FModifiedParams.insert(P);
    }

    String FUserName;
    String FPassword;
    String FFirstName;
    String FMiddleName;
    String FLastName;
    int32_t FUserID = 0;
    int32_t FGroupID = 0;
    String FGroupName;
    String FSystemUserName;
    String FDefaultRole;
    String FDescription;
    String FSQLRole;
    bool FActiveUser = false;
    TJexGrantAdminRoleValue FGrantAdminRole = arNone;
    TJexUserModifiedParams FModifiedParams;
};

enum TJexSecurityAction : uint8_t { saAddUser, saDeleteUser, saModifyUser, saDisplayUser };

class TJexSecurityService : public TJexControlAndQueryService {
public:
    explicit TJexSecurityService(TComponent* Owner);

    TJexSecurityAction SecurityAction() const { return FSecurityAction; }
    void SetSecurityAction(TJexSecurityAction Value);
    // When set, users are managed by SQL over a temporary connection to this database
    // (the service need not be attached); otherwise through the service manager.
    const String& UserDatabase() const { return FUserDatabase; }
    void SetUserDatabase(const String& Value) { FUserDatabase = Value; }
    TJexUserInfo& UserInfo() { return FUserInfo; }
    void SetUserInfo(const TJexUserInfo& Value) { FUserInfo.Assign(Value); }
    // The users of the last listing.
    TJexUserInfo& UserInfos(int32_t Index) const;
    int32_t UserInfosCount() const { return static_cast<int32_t>(FUserInfoList.size()); }

    void AddUser();
    void ModifyUser();
    void DeleteUser();
    void DisplayUsers();
    void DisplayUser(const String& Name);
    // InterBase's embedded user authentication of UserDatabase; a Firebird server
    // refuses them with "... is not supported by this server" before a statement is sent.
    void EnableEUA(bool Value);
    void SuspendEUA(bool Value);

protected:
    void SetServiceStartOptions() override;

private:
    void StartAction(TJexSecurityAction Action);
    void AddUserItems();
    void ModifyUserItems();
    void AddAdminItem();
    void Display(const String& Name);
    void FetchUserInfo();
    // The SQL road: Make builds the statement for the connected user database.
    template <class F> void RunUserSQL(F&& Make, bool CheckDatabase);
    void RunInterBaseSQL(const String& SQL, const String& What);

    TJexSecurityAction FSecurityAction = saAddUser;
    String FUserDatabase;
    std::vector<std::unique_ptr<TJexUserInfo>> FUserInfoList;
    TJexUserInfo FUserInfo;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexSecurityService() override = default;
};

} // namespace zemfa
