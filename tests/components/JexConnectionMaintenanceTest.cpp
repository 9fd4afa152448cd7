// ctest-labels: embedded
// The connection component's maintenance calls (create, drop, online dump, generators)
// and what it answers about the attachment, on the embedded engine.
#include "components/Jex.h"

#include "client/JexError.h"
#include "clientapi/JexCreateDatabase.h"
#include "framework/KyConsts.h"
#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::TempDir;

// Switches the login prompt off, so that Connect goes ahead with the stored settings and never
// waits for a login step.
TComponentPtr<TJexConnection> NewConnection(const String& Path) {
    auto C = test::EmbeddedConnection(Path);
    C->SetLoginPrompt(false);
    return C;
}

// User attachments to Path other than the one asking.
String OtherAttachments(const String& Path) {
    // The count leaves out system attachments and the one that runs the query, so "0" means that
    // nobody else is attached. A query without a value gives "?", which cannot be mistaken for a
    // count.
    return test::QueryValue(Path,
                            "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                            "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION",
                            EmbeddedDatabase::Login())
        .value_or("?");
}

// The path names no existing database, so an answer that needed an attachment would raise. What is
// checked are the values of an unattached component: dialect 3, handle 0, server version 0.
TEST(JexConnectionMaintenanceTest, AFreshComponentAnswersWithoutAttaching) {
    auto C = NewConnection("/nowhere/never.fdb");
    EXPECT_EQ(C->DBSQLDialect(), 3);
    EXPECT_FALSE(C->IsReadOnly());
    EXPECT_EQ(C->Handle(), 0u);
    EXPECT_FALSE(C->HandleIsShared());
    EXPECT_EQ(C->LastError(), 0);
    C->SetLastError(5); // ignored without a client-API connection
    EXPECT_EQ(C->LastError(), 0);
    EXPECT_FALSE(C->IsFirebirdConnection());
    EXPECT_EQ(C->GetMajorServerVersion(), 0);

    C->DatabaseInfo(); // makes the client-API connection only
    EXPECT_NE(C->GetIConnection(), nullptr);
    EXPECT_FALSE(C->Connected());
    try {
        // The client-API object exists by now, so the refusal is about the closed connection and
        // not about a missing object. Dropping does not connect by itself.
        C->DropDatabase();
        FAIL() << "dropping through a closed connection";
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), SConnectionIsClosed);
    }
}

TEST(JexConnectionMaintenanceTest, CreatesWithItsClausesAndDropsTheDatabase) {
    TempDir Dir;
    const String Path = Dir.Path() + "/made.fdb";
    auto C = NewConnection(Path);
    // For CreateDatabase the Params lines are clauses of the create statement. Both are read back
    // from the new database below, as 16384 and WIN1252.
    C->Params().Add("PAGE_SIZE 16384");
    C->Params().Add("DEFAULT CHARACTER SET WIN1252");
    C->CreateDatabase();
    ASSERT_TRUE(C->Connected());
    EXPECT_EQ(C->DBSQLDialect(), 3);
    EXPECT_TRUE(C->IsFirebirdConnection());
    EXPECT_TRUE(C->IsClientFB3());
    EXPECT_EQ(C->GetMajorServerVersion(), 3);
    EXPECT_FALSE(C->IsReadOnly());
    EXPECT_NE(C->Handle(), 0u);
    EXPECT_FALSE(C->HandleIsShared());
    const auto Login = EmbeddedDatabase::Login();
    EXPECT_EQ(test::QueryValue(Path, "SELECT MON$PAGE_SIZE FROM MON$DATABASE", Login), "16384");
    // The name column of the system table is a blank-padded CHAR, so without TRIM the value would
    // not equal "WIN1252".
    EXPECT_EQ(
        test::QueryValue(Path, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE", Login),
        "WIN1252");

    C->StartTransaction(); // ended by the drop, not left behind
    // Firebird drops a database only when nobody else is attached, so the queries above must have
    // let go of theirs by this point.
    C->DropDatabase();
    EXPECT_FALSE(C->Connected());
    EXPECT_FALSE(std::filesystem::exists(Path));
    EXPECT_FALSE(C->DefaultTransaction()->GetActive());
}

TEST(JexConnectionMaintenanceTest, ListsTheDatabasesOwnGeneratorsOrAll) {
    EmbeddedDatabase Db;
    auto C = NewConnection(Db.Path());
    C->Connect();
    TStringList Names;
    // A leftover entry shows that the list is cleared even when the database has no generators of
    // its own to put in.
    Names.Add("stale");
    C->GetGeneratorNames(Names);
    EXPECT_EQ(Names.Count(), 0);

    Db.Execute("CREATE SEQUENCE G_ONE");
    // The quoted name keeps its lower case and its blank, and is expected back without the quotes.
    Db.Execute("CREATE SEQUENCE \"g two\"");
    C->GetGeneratorNames(Names);
    ASSERT_EQ(Names.Count(), 2);
    EXPECT_EQ(Names[0], "G_ONE");
    EXPECT_EQ(Names[1], "g two");
    EXPECT_FALSE(C->DefaultTransaction()->GetActive()); // the one it started is ended

    C->StartTransaction(); // an active one is used and stays active
    C->GetGeneratorNames(Names, true);
    // With true the system generators are listed too, so the count must exceed the two made here.
    EXPECT_GT(Names.Count(), 2);
    EXPECT_TRUE(C->DefaultTransaction()->GetActive());
    C->Rollback();
    C->Disconnect();
}

// The sharer's own path leads nowhere, so any statement it runs can only go through the attachment
// of Source.
TEST(JexConnectionMaintenanceTest, SharesAnAttachmentMadeElsewhere) {
    EmbeddedDatabase Db;
    auto Source = NewConnection(Db.Path());
    Source->Connect();
    auto Sharer = NewConnection("/unused/by/the/sharer.fdb");
    Sharer->AssignConnect(Source.get());
    EXPECT_TRUE(Sharer->Connected());
    EXPECT_TRUE(Sharer->HandleIsShared());
    EXPECT_EQ(Sharer->Handle(), Source->Handle());
    Sharer->ExecSQL("CREATE TABLE T (I INTEGER)");
    // Source and Sharer together count as one attachment; had the sharer attached by itself, this
    // would be "2".
    EXPECT_EQ(OtherAttachments(Db.Path()), "1");

    // A handle given from outside is used, and left to its owner.
    auto Adopter = NewConnection(Db.Path());
    Adopter->SetHandle(Source->Handle());
    EXPECT_TRUE(Adopter->HandleIsShared());
    Adopter->ExecSQL("INSERT INTO T VALUES (1)");
    // Handle 0 gives the borrowed attachment back without detaching it. The sharer lets go next,
    // and Source must still work after both.
    Adopter->SetHandle(0);
    Sharer->AssignConnect(nullptr);
    EXPECT_TRUE(Source->Connected());
    Source->ExecSQL("INSERT INTO T VALUES (2)");
    Source->Disconnect();
    // Only the owner's Disconnect really detaches, which takes the count from 1 to 0. The two rows
    // are then read from outside, so both inserts must have been committed.
    EXPECT_EQ(OtherAttachments(Db.Path()), "0");
    EXPECT_EQ(Db.QueryValue("SELECT COUNT(*) FROM T"), "2");
}

// Starting from a closed component, the call must undo whatever attachment it made before the
// refusal reached the caller.
TEST(JexConnectionMaintenanceTest, FirebirdRefusesAnOnlineDumpAndNothingStaysAttached) {
    EmbeddedDatabase Db;
    auto C = NewConnection(Db.Path());
    EXPECT_THROW(C->OnlineDump(Db.Dir().Path() + "/dump.fdb", true), EDatabaseError);
    EXPECT_FALSE(C->Connected());
    EXPECT_EQ(OtherAttachments(Db.Path()), "0");
    // Connected, the refusal is still Firebird's, and the attachment stays as it was.
    C->Connect();
    try {
        C->OnlineDump(Db.Dir().Path() + "/dump.fdb", true);
        ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), SOnlineDumpNotSupported);
    }
    EXPECT_TRUE(C->Connected());
    // Running a statement proves that the attachment itself still works, beyond what the Connected
    // flag says.
    C->ExecSQL("SELECT 1 FROM RDB$DATABASE");
    C->Disconnect();
}

} // namespace
} // namespace zemfa
