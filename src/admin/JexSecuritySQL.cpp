/*
 * Builds and runs the user management statements for a user database, in a Firebird and an
 * InterBase form, and reads the user list back by SQL. A caller opens a connection with
 * ConnectUserDatabase, learns the server's kind and version from UserSQLServerOf, has the
 * statement text made for it and hands that text to ExecuteUserSQL. The text builders touch no
 * connection; values enter the text through UserSQLName and UserSQLLiteral, which do the quoting.
 * Running and reading both use the connection's default transaction, started and committed within
 * the call.
 */
#include "admin/JexSecuritySQL.h"

#include "admin/JexSecurityService.h"
#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "components/JexSQL.h"
#include "foundation/SQLSecrets.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

// Plain ASCII ranges, so the answer does not depend on the locale. A first character must be a
// letter: SEC$1 passes, while _A and 1A fail at their first character and end up delimited.
bool IsPlainNameChar(char C, bool First) {
    const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
    if (First) return Letter;
    return Letter || (C >= '0' && C <= '9') || C == '_' || C == '$';
}

// Wraps Text in Quote and writes an inner Quote twice, so the value cannot end its own literal:
// O'Neil with a single quote becomes 'O''Neil'. Empty text gives just the two quotes.
String Doubled(const String& Text, char Quote) {
    String Result(1, Quote);
    for (const char C : Text) {
        Result += C;
        if (C == Quote) Result += Quote;
    }
    return Result + Quote;
}

// Leaves the clause out for an empty value. Clause brings its own spaces on both sides, unlike the
// one given to AddTextOrNo.
void AddText(String& SQL, const char* Clause, const String& Value) {
    if (!Value.empty()) SQL += String(Clause) + UserSQLLiteral(Value);
}

// An InterBase clause whose empty value has a NO form.
void AddTextOrNo(String& SQL, const char* Clause, const String& Value) {
    // Clause starts with a space and has none at its end, so both forms join cleanly: " GROUP
    // NAME" gives " NO GROUP NAME" for an empty value and " GROUP NAME 'staff'" for staff.
    SQL += Value.empty() ? String(" NO") + Clause : String(Clause) + " " + UserSQLLiteral(Value);
}

// The modified set is not consulted for a new user: the name and password are written in any case,
// the other names when they are not empty. Groups, ids and the default role have no clause in this
// form.
String FirebirdCreate(const TJexUserInfo& U, const TUserSQLServer& S) {
    String SQL =
        "CREATE USER " + UserSQLName(U.UserName()) + " PASSWORD " + UserSQLLiteral(U.Password());
    AddText(SQL, " FIRSTNAME ", U.FirstName());
    AddText(SQL, " MIDDLENAME ", U.MiddleName());
    AddText(SQL, " LASTNAME ", U.LastName());
    // arDisable and arNone both add nothing, as a new user starts without the role.
    if (U.GrantAdminRole() == arEnable && S.AdminRoleSupported()) SQL += " GRANT ADMIN ROLE";
    return SQL;
}

// Like FirebirdCreate, this goes by the values and not by the modified set. An id below 1 counts
// as not given, so its clause is left out.
String InterBaseCreate(const TJexUserInfo& U) {
    String SQL = "CREATE USER " + UserSQLName(U.UserName()) + " SET PASSWORD " +
                 UserSQLLiteral(U.Password());
    AddText(SQL, " DEFAULT ROLE ", U.DefaultRole());
    AddText(SQL, " SYSTEM USER NAME ", U.SystemUserName());
    AddText(SQL, " GROUP NAME ", U.GroupName());
    if (U.UserID() >= 1) SQL += " UID " + IntToStr(U.UserID());
    if (U.GroupID() >= 1) SQL += " GID " + IntToStr(U.GroupID());
    AddText(SQL, " DESCRIPTION ", U.Description());
    AddText(SQL, " FIRST NAME ", U.FirstName());
    AddText(SQL, " MIDDLE NAME ", U.MiddleName());
    AddText(SQL, " LAST NAME ", U.LastName());
    // One of the two words is written in any case. ActiveUser starts as false, so a user whose
    // flag was never set is created INACTIVE.
    return SQL + (U.ActiveUser() ? " ACTIVE" : " INACTIVE");
}

// Here the modified set decides, so a name changed to empty is still sent, as '', and an untouched
// one is left as the server has it.
String FirebirdAlter(const TJexUserInfo& U, const TUserSQLServer& S) {
    String SQL = "ALTER USER " + UserSQLName(U.UserName());
    if (U.Modified(umPassword)) SQL += " PASSWORD " + UserSQLLiteral(U.Password());
    if (U.Modified(umFirstName)) SQL += " FIRSTNAME " + UserSQLLiteral(U.FirstName());
    if (U.Modified(umMiddleName)) SQL += " MIDDLENAME " + UserSQLLiteral(U.MiddleName());
    if (U.Modified(umLastName)) SQL += " LASTNAME " + UserSQLLiteral(U.LastName());
    if (S.AdminRoleSupported()) {
        // The value alone decides here, not umGrantAdminRole: arNone adds neither clause and
        // leaves the role as it is.
        if (U.GrantAdminRole() == arEnable) SQL += " GRANT ADMIN ROLE";
        if (U.GrantAdminRole() == arDisable) SQL += " REVOKE ADMIN ROLE";
    }
    return SQL;
}

// Clauses follow SET for modified members only. For the role, system user, group and description,
// a change to empty turns into the NO form, which removes the value instead of storing an empty
// one.
String InterBaseAlter(const TJexUserInfo& U) {
    String SQL = "ALTER USER " + UserSQLName(U.UserName()) + " SET";
    if (U.Modified(umPassword)) SQL += " PASSWORD " + UserSQLLiteral(U.Password());
    if (U.Modified(umDefaultRole)) AddTextOrNo(SQL, " DEFAULT ROLE", U.DefaultRole());
    if (U.Modified(umSystemUserName)) AddTextOrNo(SQL, " SYSTEM USER NAME", U.SystemUserName());
    if (U.Modified(umGroupName)) AddTextOrNo(SQL, " GROUP NAME", U.GroupName());
    // Zero or a negative id stands for "no id" once it is marked as modified: 500 gives " UID 500"
    // and 0 gives " NO UID".
    if (U.Modified(umUserId))
        SQL += U.UserID() >= 1 ? " UID " + IntToStr(U.UserID()) : String(" NO UID");
    if (U.Modified(umGroupId))
        SQL += U.GroupID() >= 1 ? " GID " + IntToStr(U.GroupID()) : String(" NO GID");
    if (U.Modified(umDescription)) AddTextOrNo(SQL, " DESCRIPTION", U.Description());
    // A name changed to empty is sent as the empty literal.
    if (U.Modified(umFirstName)) SQL += " FIRST NAME " + UserSQLLiteral(U.FirstName());
    if (U.Modified(umMiddleName)) SQL += " MIDDLE NAME " + UserSQLLiteral(U.MiddleName());
    if (U.Modified(umLastName)) SQL += " LAST NAME " + UserSQLLiteral(U.LastName());
    if (U.Modified(umActiveUser)) SQL += U.ActiveUser() ? " ACTIVE" : " INACTIVE";
    return SQL;
}

// Takes off the blanks that pad fixed-length character columns. Leading and inner spaces stay, and
// a text of spaces alone becomes empty.
String TrimmedRight(String S) {
    while (!S.empty() && S.back() == ' ')
        S.pop_back();
    return S;
}

} // namespace

// The loop stops at the first character that is not plain. An empty name is not plain either and
// gives two double quotes. Delimiting changes the meaning of case: the server folds a plain john
// to JOHN, but keeps "john doe" exactly as written.
String UserSQLName(const String& Name) {
    bool Plain = !Name.empty();
    for (size_t I = 0; I < Name.size() && Plain; ++I)
        Plain = IsPlainNameChar(Name[I], I == 0);
    return Plain ? Name : Doubled(Name, '"');
}

String UserSQLLiteral(const String& Value) {
    return Doubled(Value, '\'');
}

String CreateUserSQL(const TJexUserInfo& U, const TUserSQLServer& Server) {
    return Server.Firebird ? FirebirdCreate(U, Server) : InterBaseCreate(U);
}

String AlterUserSQL(const TJexUserInfo& U, const TUserSQLServer& Server) {
    return Server.Firebird ? FirebirdAlter(U, Server) : InterBaseAlter(U);
}

String DropUserSQL(const TJexUserInfo& U) {
    return "DROP USER " + UserSQLName(U.UserName());
}

String EnableEUASQL(bool Value) {
    return Value ? "ALTER DATABASE DROP ADMIN OPTION" : "ALTER DATABASE ADD ADMIN OPTION";
}

String SuspendEUASQL(bool Value) {
    return Value ? "ALTER DATABASE SET ADMIN OPTION INACTIVE"
                 : "ALTER DATABASE SET ADMIN OPTION ACTIVE";
}

// Copies the service's settings into a new connection and leaves it closed. Port goes along only
// with a server name; without one both keep the connection's defaults.
TComponentPtr<TJexConnection> MakeUserDatabaseConnection(TCustomJexService& Service,
                                                         const String& Database) {
    auto C = MakeComponent<TJexConnection>();
    // Names and passwords reach the server as written, whatever the database's own set.
    C->Options().SetCharset("UTF8");
    C->SetDatabase(Database);
    if (!Service.Server().empty()) {
        C->SetServer(Service.Server());
        C->SetPort(Service.Port());
    }
    C->Options().SetProtocol(Service.Protocol());
    C->Options().SetIPVersion(Service.IPVersion());
    C->Options().SetTrustedAuthentication(Service.TrustedAuthentication());
    // The service's role is the service manager's, not one of the database.
    C->SetUsername(Service.Username());
    C->SetPassword(Service.Password());
    if (!Service.ClientLibrary().empty()) C->SetClientLibrary(Service.ClientLibrary());
    // The service's lines mean the same in a database's parameter block; only their
    // prefix differs.
    for (int32_t I = 0; I < Service.Params().GetCount(); ++I) {
        String Line = Service.Params().Get(I);
        // The prefix is compared without regard to case and is 8 characters long, so isc_spb_abc=1
        // and ISC_SPB_abc=1 both become abc=1. A line shorter than that, or without the prefix, is
        // added unchanged.
        if (LowerCase(Line.substr(0, 8)) == "isc_spb_") Line.erase(0, 8);
        C->Params().Add(Line);
    }
    C->SetLoginPrompt(Service.LoginPrompt());
    return C;
}

TComponentPtr<TJexConnection> ConnectUserDatabase(TCustomJexService& Service,
                                                  const String& Database) {
    auto C = MakeUserDatabaseConnection(Service, Database);
    C->Connect();
    return C;
}

// Call it after Connect: the kind and version come from the attached server and decide which
// statement form is built.
TUserSQLServer UserSQLServerOf(TJexConnection& Connection) {
    TGDSConnection& G = *Connection.GetIConnection();
    TUserSQLServer S;
    S.Firebird = G.IsFBServer();
    S.Major = G.GetMajorServerVersion();
    S.Minor = G.GetMinorServerVersion();
    return S;
}

void CheckUserSQLDatabase(TJexConnection& Connection) {
    TGDSDatabaseInfo& Info = Connection.GetIConnection()->DatabaseInfo();
    const int64_t Major = Info.ODSMajorVersion();
    // The minor number counts for major 11 alone: 10.x and 11.1 are refused, 11.2 and 12.0 pass.
    if (Major < 11 || (Major == 11 && Info.ODSMinorVersion() < 2)) RaiseError(SIB75feature);
}

void ExecuteUserSQL(TJexConnection& Connection, const String& SQL) {
    auto Statement = MakeComponent<TJexSQL>();
    Statement->SetConnection(&Connection);
    // A password literal is not a parameter.
    Statement->SetParamCheck(false);
    // The text is set after the parameter check is off, so a colon inside a quoted password stays
    // part of the password.
    Statement->SetText(SQL);
    TJexTransaction* T = Connection.DefaultTransaction();
    T->StartTransaction();
    try {
        Statement->Execute();
    } catch (const EJexError& E) {
        // Should the server's words quote the statement, its password does not leave in them.
        std::vector<TSentSecrets> Sent;
        // Called for the secrets it collects in Sent; the masked text it returns is not needed.
        MaskSQLSecrets(SQL, &Sent);
        // A new exception is raised because both texts may have to change. The error code and
        // number are carried over, so callers can still tell errors apart by them.
        throw EJexError(E.ErrorCode(), E.ErrorNumber(), HideSentSecrets(E.Message(), Sent),
                        HideSentSecrets(E.SQLErrorMsg(), Sent));
    }
    T->Commit();
}

// Both queries deliver the same twelve column names in the same order, so one set of output
// parameters and one loop serve either server. A column that a server lacks is replaced by a
// constant of the right type.
std::vector<std::unique_ptr<TJexUserInfo>> ReadUserList(TJexConnection& Connection) {
    const bool Firebird = UserSQLServerOf(Connection).Firebird;
    // One column per output parameter, named alike on both servers.
    const char* FirebirdColumns =
        "SELECT SEC$USER_NAME AS U_NAME, SEC$FIRST_NAME AS U_FIRST, SEC$MIDDLE_NAME AS U_MIDDLE, "
        "SEC$LAST_NAME AS U_LAST, SEC$DESCRIPTION AS U_DESCR, "
        "CASE WHEN SEC$ACTIVE THEN 'Y' ELSE 'N' END AS U_ACTIVE, "
        "CASE WHEN SEC$ADMIN THEN 'Y' ELSE 'N' END AS U_ADMIN, "
        "CAST(0 AS INTEGER) AS U_UID, CAST(0 AS INTEGER) AS U_GID, "
        "CAST('' AS VARCHAR(1)) AS U_GROUP, CAST('' AS VARCHAR(1)) AS U_SYSTEM, "
        "CAST('' AS VARCHAR(1)) AS U_ROLE FROM SEC$USERS";
    // There is no administrator column here, so U_ADMIN is a constant empty string and the role is
    // left at arNone below.
    const char* InterBaseColumns =
        "SELECT RDB$USER_NAME AS U_NAME, RDB$FIRST_NAME AS U_FIRST, RDB$MIDDLE_NAME AS U_MIDDLE, "
        "RDB$LAST_NAME AS U_LAST, RDB$DESCRIPTION AS U_DESCR, RDB$USER_ACTIVE AS U_ACTIVE, "
        "CAST('' AS VARCHAR(1)) AS U_ADMIN, RDB$UID AS U_UID, RDB$GID AS U_GID, "
        "RDB$GROUP_NAME AS U_GROUP, RDB$SYSTEM_USER_NAME AS U_SYSTEM, "
        "RDB$DEFAULT_ROLE AS U_ROLE FROM RDB$USERS";
    auto Q = MakeComponent<TJexSQL>();
    Q->SetConnection(&Connection);
    Q->SetText(Firebird ? FirebirdColumns : InterBaseColumns);
    // Outputs are filled in column order.
    const std::pair<const char*, TFieldType> Outputs[] = {
        {"U_NAME", ftString},  {"U_FIRST", ftString},  {"U_MIDDLE", ftString},
        {"U_LAST", ftString},  {"U_DESCR", ftString},  {"U_ACTIVE", ftString},
        {"U_ADMIN", ftString}, {"U_UID", ftInteger},   {"U_GID", ftInteger},
        {"U_GROUP", ftString}, {"U_SYSTEM", ftString}, {"U_ROLE", ftString}};
    // The order of Outputs must match that of the columns in both queries; a column added to one
    // of the three has to be added to all. Strings get room for 1024, integers need no size.
    for (const auto& [Name, Type] : Outputs)
        Q->Params().CreateParam(Type, Name, ptOutput)->SetSize(Type == ftString ? 1024 : 0);
    TJexTransaction* T = Connection.DefaultTransaction();
    T->StartTransaction();
    Q->Execute();
    std::vector<std::unique_ptr<TJexUserInfo>> Users;
    auto Text = [&Q](const char* Name) {
        return TrimmedRight(Q->ParamByName(Name)->GetAsString());
    };
    // A null id reads as 0, the value that stands for "no id" in the statements above.
    auto Number = [&Q](const char* Name) {
        TJexParam* P = Q->ParamByName(Name);
        return P->IsNull() ? 0 : P->AsInteger();
    };
    // The output parameters are shared by the rows, so a row is copied into its own object before
    // the next one is fetched.
    while (Q->ExecuteNext()) {
        auto U = std::make_unique<TJexUserInfo>();
        U->SetUserName(Text("U_NAME"));
        U->SetGroupID(Number("U_GID"));
        U->SetUserID(Number("U_UID"));
        U->SetGroupName(Text("U_GROUP"));
        U->SetSystemUserName(Text("U_SYSTEM"));
        U->SetDefaultRole(Text("U_ROLE"));
        U->SetFirstName(Text("U_FIRST"));
        U->SetMiddleName(Text("U_MIDDLE"));
        U->SetLastName(Text("U_LAST"));
        U->SetDescription(Text("U_DESCR"));
        U->SetActiveUser(Text("U_ACTIVE") == "Y");
        // Firebird gives a definite yes or no. For InterBase the value stays arNone, which means
        // unknown and not "no role".
        if (Firebird) U->SetGrantAdminRole(Text("U_ADMIN") == "Y" ? arEnable : arDisable);
        // The setters above marked the fields as modified. Emptying the set lets later changes by
        // the caller stand out from values that were merely read.
        U->SetModifiedParams({});
        Users.push_back(std::move(U));
    }
    T->Commit();
    return Users;
}

} // namespace zemfa
