// ctest-labels: server
// The login through a connect dialog against the private server, for the connection and
// the service components: the dialog (the headless one, answered by a script) edits the
// login on a temporary connection, OK with a changed user attaches with the new login,
// Cancel is the silent abort with nothing attached, and a dialog set on the component
// wins over the provider's class.
#include "admin/JexAdmin.h"
#include "components/JexDataSet.h"
#include "components/JexLogin.h"
#include "widgets/ConnectDialog.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

constexpr const char* WrongUser = "NOBODY_AT_ALL";
constexpr const char* WrongPassword = "Wrong-Pw-77";

class JexLoginDialogTest : public test::ServerTest {
protected:
    void SetUp() override {
        test::ServerTest::SetUp();
        if (IsSkipped()) return;
        PreviousProc = SetDefConnectDialogClassProc([this]() -> TConnectDialogClass {
            return [this] {
                ++Made;
                return TConnectDialog::Class()();
            };
        });
        PreviousHandler = TForm::SetGlobalModalHandler([this](TForm& Form) {
            ++Shown;
            Seen = Form.GetProp("USER NAME").AsString();
            if (!AnswerOk) return mrCancel;
            Form.SetProp("USER NAME", String(Server.User));
            Form.SetProp("PASSWORD", String(Server.Password));
            return mrOk;
        });
    }
    void TearDown() override {
        SetDefConnectDialogClassProc(PreviousProc);
        TForm::SetGlobalModalHandler(PreviousHandler);
    }
    TComponentPtr<TJexConnection> Connection(const test::ServerDatabase& Db) const {
        auto C = MakeComponent<TJexConnection>();
        C->SetDatabase(Db.ConnectionString());
        C->SetUsername(WrongUser);
        C->SetPassword(WrongPassword);
        return C;
    }
    TComponentPtr<TJexServerProperties> Service() const {
        auto S = MakeComponent<TJexServerProperties>();
        S->SetServer(Server.Host);
        S->SetPort(std::to_string(Server.Port));
        S->SetUsername(WrongUser);
        S->SetPassword(WrongPassword);
        return S;
    }

    TConnectDialogClassProc PreviousProc;
    TModalHandler PreviousHandler;
    bool AnswerOk = true;
    int Made = 0;
    int Shown = 0;
    String Seen;
};

TEST_F(JexLoginDialogTest, OkWithAChangedUserConnectsWithIt) {
    test::ServerDatabase Db(Server, "login");
    auto C = Connection(Db);
    // The wrong login first: its parameters are built and refused.
    C->SetLoginPrompt(false);
    EXPECT_THROW(C->Connect(), EJexError);
    C->SetLoginPrompt(true);
    C->Connect();
    EXPECT_TRUE(C->Connected());
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(Seen, WrongUser);
    EXPECT_EQ(C->Username(), Server.User);
    EXPECT_EQ(C->Database(), Db.ConnectionString());
    auto Q = MakeComponent<TJexQuery>();
    Q->SetConnection(C.get());
    Q->SetText("SELECT CURRENT_USER FROM RDB$DATABASE");
    Q->Open();
    EXPECT_EQ(Trim(Q->Fields()[0]->AsString()), UpperCase(Server.User));
}

TEST_F(JexLoginDialogTest, OkWithAChangedUserRebuildsTheServiceBlock) {
    auto S = Service();
    S->SetLoginPrompt(false);
    EXPECT_THROW(S->Attach(), EJexError);
    S->SetLoginPrompt(true);
    S->Attach();
    EXPECT_TRUE(S->Active());
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(S->Username(), Server.User);
    EXPECT_EQ(S->Server(), Server.Host);
    EXPECT_EQ(S->Port(), std::to_string(Server.Port));
    S->FetchVersionInfo();
    EXPECT_FALSE(S->VersionInfo().ServerVersion.empty());
}

TEST_F(JexLoginDialogTest, CancelIsTheSilentAbortWithNothingAttached) {
    AnswerOk = false;
    test::ServerDatabase Db(Server, "cancel");
    auto C = Connection(Db);
    EXPECT_THROW(C->Connect(), EAbort);
    EXPECT_FALSE(C->Connected());
    EXPECT_EQ(C->Username(), WrongUser);
    auto S = Service();
    EXPECT_THROW(S->Attach(), EAbort);
    EXPECT_FALSE(S->Active());
    EXPECT_EQ(S->Username(), WrongUser);
    EXPECT_EQ(Shown, 2);
}

TEST_F(JexLoginDialogTest, ADialogSetOnTheComponentWinsOverTheProvider) {
    test::ServerDatabase Db(Server, "own");
    auto Own = MakeComponent<TConnectDialog>();
    int OwnShown = 0;
    Own->Form().SetModalHandler([&](TForm& Form) {
        ++OwnShown;
        Form.SetProp("USER NAME", String(Server.User));
        Form.SetProp("PASSWORD", String(Server.Password));
        return mrOk;
    });
    auto C = Connection(Db);
    C->SetConnectDialog(Own.get());
    C->Connect();
    auto S = Service();
    S->SetConnectDialog(Own.get());
    S->Attach();
    EXPECT_TRUE(C->Connected());
    EXPECT_TRUE(S->Active());
    EXPECT_EQ(OwnShown, 2);
    EXPECT_EQ(Made, 0);
    EXPECT_EQ(Shown, 0);
    // The dialog is not left bound to the temporary connection, nor holding the secret.
    EXPECT_EQ(Own->Connection(), nullptr);
    EXPECT_EQ(Own->Form().GetProp("PASSWORD").AsString(), "");
    // A freed dialog leaves the components without one: the provider's is used again.
    Own.reset();
    EXPECT_EQ(C->ConnectDialog(), nullptr);
    EXPECT_EQ(S->ConnectDialog(), nullptr);
}

TEST_F(JexLoginDialogTest, WithoutAProviderNoDialogIsShown) {
    SetDefConnectDialogClassProc({});
    auto S = Service();
    EXPECT_THROW(S->Attach(), EJexError);
    EXPECT_EQ(Shown, 0);
}

} // namespace
} // namespace zemfa
