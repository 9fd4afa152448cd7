// Administration on a Firebird server: a database backed up and restored through the
// service manager, and a user added, listed and deleted. The server and its
// administrator come from the environment that "scripts/firebird-server login-file"
// exports: ZEMFA_TEST_HOST, ZEMFA_TEST_PORT, ZEMFA_TEST_ADMIN_USER,
// ZEMFA_TEST_ADMIN_PASSWORD and ZEMFA_TEST_DATA_DIR, a folder the server writes in.
#include "admin/JexAdmin.h"
#include "components/Jex.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace zemfa;

String Env(const char* Name) {
    const char* Value = std::getenv(Name);
    if (Value == nullptr || *Value == '\0') throw Exception(String(Name) + " is not set");
    return Value;
}

struct TServer {
    String Host = Env("ZEMFA_TEST_HOST");
    String Port = Env("ZEMFA_TEST_PORT");
    String User = Env("ZEMFA_TEST_ADMIN_USER");
    String Password = Env("ZEMFA_TEST_ADMIN_PASSWORD");
    // The example's own file names, so that runs side by side do not meet.
    String Prefix = Env("ZEMFA_TEST_DATA_DIR") + "/admin-example-" + std::to_string(getpid());
};

// A service of kind T on the server's service manager, attached once its settings are
// made (they cannot change while it is attached).
template <class T> TComponentPtr<T> Service(const TServer& Server) {
    auto S = MakeComponent<T>();
    S->SetServer(Server.Host);
    S->SetPort(Server.Port);
    S->SetUsername(Server.User);
    S->SetPassword(Server.Password);
    S->SetLoginPrompt(false);
    return S;
}

// The lines a running backup or restore reports, until it ends.
void Follow(TJexControlAndQueryService& S) {
    int32_t Lines = 0;
    while (!S.Eof()) {
        S.GetNextLine();
        ++Lines;
    }
    std::printf("  %d lines of output\n", Lines);
}

TComponentPtr<TJexConnection> Connect(const TServer& Server, const String& File) {
    auto Connection = MakeComponent<TJexConnection>();
    Connection->SetDatabase(Server.Host + "/" + Server.Port + ":" + File);
    Connection->SetUsername(Server.User);
    Connection->SetPassword(Server.Password);
    Connection->SetLoginPrompt(false);
    return Connection;
}

void BackupAndRestore(const TServer& Server) {
    const String Source = Server.Prefix + ".fdb";
    const String Backup = Server.Prefix + ".fbk";
    const String Restored = Server.Prefix + "-restored.fdb";
    auto Connection = Connect(Server, Source);
    Connection->CreateDatabase();
    Connection->ExecSQL("CREATE TABLE NOTE (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40))");
    Connection->ExecSQL("INSERT INTO NOTE VALUES (1, 'kept through a backup')");
    Connection->Disconnect();

    std::printf("backup of %s\n", Source.c_str());
    auto B = Service<TJexBackupService>(Server);
    B->SetDatabase(Source);
    B->BackupFile().Add(Backup);
    B->SetVerbose(true);
    B->Attach();
    B->ServiceStart();
    Follow(*B);

    std::printf("restore into %s\n", Restored.c_str());
    auto R = Service<TJexRestoreService>(Server);
    R->BackupFile().Add(Backup);
    R->Database().Add(Restored);
    R->SetVerbose(true);
    R->Attach();
    R->ServiceStart();
    Follow(*R);

    auto Check = Connect(Server, Restored);
    auto Query = MakeComponent<TJexQuery>();
    Query->SetConnection(Check.get());
    Query->SetText("SELECT TXT FROM NOTE");
    Query->Open();
    std::printf("restored row: %s\n", Query->FieldByName("TXT")->AsString().c_str());
    Query->Close();
    Check->DropDatabase();
    Connection->Connect();
    Connection->DropDatabase();
    std::remove(Backup.c_str()); // the server's file: removed where this user may
}

void Users(const TServer& Server) {
    const String Name = "ZEMFA_EXAMPLE_" + std::to_string(getpid());
    auto S = Service<TJexSecurityService>(Server);
    S->Attach();
    S->UserInfo().SetUserName(Name);
    S->UserInfo().SetPassword("example-only");
    S->UserInfo().SetFirstName("Example");
    S->AddUser();
    S->DisplayUsers();
    for (int32_t I = 0; I < S->UserInfosCount(); ++I)
        if (S->UserInfos(I).UserName() == Name)
            std::printf("user %s, first name %s\n", Name.c_str(),
                        S->UserInfos(I).FirstName().c_str());
    S->UserInfo().SetUserName(Name);
    S->DeleteUser();
    std::printf("user %s deleted\n", Name.c_str());
}

} // namespace

int main() {
    try {
        const TServer Server;
        BackupAndRestore(Server);
        Users(Server);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "error: %s\n", E.what());
        return 1;
    }
    return 0;
}
