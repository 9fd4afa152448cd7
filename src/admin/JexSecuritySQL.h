// User management through SQL on a user database: the statements of the Firebird and
// the InterBase forms, a temporary connection made from a service's settings, and the
// user list read from the server's user table.
#pragma once

#include "components/JexConnection.h"

#include <memory>
#include <vector>

namespace zemfa {

class TCustomJexService;
class TJexUserInfo;

// Message of a user database older than on-disk structure 11.2.
inline constexpr const char* SIB75feature =
    "This operation needs a database of on-disk structure 11.2 or later";

// What the statements depend on: the server's kind and version.
struct TUserSQLServer {
    bool Firebird = true;
    int32_t Major = 0;
    int32_t Minor = 0;
    // GRANT/REVOKE ADMIN ROLE: Firebird 2.5 and later.
    bool AdminRoleSupported() const { return Major > 2 || (Major == 2 && Minor >= 5); }
};

// A user name in a statement: as it is when it is letters, digits, _ and $ beginning
// with a letter; otherwise delimited, with its double quotes doubled.
String UserSQLName(const String& Name);
// A string literal with its single quotes doubled.
String UserSQLLiteral(const String& Value);

String CreateUserSQL(const TJexUserInfo& U, const TUserSQLServer& Server);
// The clauses of the members U marks as modified.
String AlterUserSQL(const TJexUserInfo& U, const TUserSQLServer& Server);
String DropUserSQL(const TJexUserInfo& U);
// The embedded user authentication switches of InterBase; EnableEUA(True) sends the DROP
// form, as the servers that have them expect from this call.
String EnableEUASQL(bool Value);
String SuspendEUASQL(bool Value);

// A connection to Database with the service's server, port, protocol, IP version,
// login (not its role), client library and Params lines, in UTF8; not connected.
TComponentPtr<TJexConnection> MakeUserDatabaseConnection(TCustomJexService& Service,
                                                         const String& Database);
// The same, connected.
TComponentPtr<TJexConnection> ConnectUserDatabase(TCustomJexService& Service,
                                                  const String& Database);
TUserSQLServer UserSQLServerOf(TJexConnection& Connection);
// Raises SIB75feature on a database older than on-disk structure 11.2.
void CheckUserSQLDatabase(TJexConnection& Connection);
// Runs SQL in a transaction of its own on Connection and commits it.
void ExecuteUserSQL(TJexConnection& Connection, const String& SQL);
// The users of the server (SEC$USERS on Firebird, RDB$USERS on InterBase), with empty
// modified sets.
std::vector<std::unique_ptr<TJexUserInfo>> ReadUserList(TJexConnection& Connection);

} // namespace zemfa
