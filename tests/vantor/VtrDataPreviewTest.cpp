// ctest-labels: embedded
// The data preview on the embedded engine: the wrapper's window opens a query of the
// designed form, counts its records, and leaves the query as it found it; failures to
// open are shown, never raised.
#include "VtrAttrFixture.h"

#include "components/JexConnection.h"
#include "support/EmbeddedDatabase.h"
#include "vantor/VtrDataPreview.h"
#include "winsim/MessageBox.h"

#include <algorithm>

namespace zemfa::test {
namespace {

// Drives the data preview window against a real embedded database, from the design-time wrapper
// down to the status bar. The suite creates one three-row table that its tests share and only
// read, while each test gets its own connection settings, query and message sink. A test asks Attr
// for a preview, reads the result from the window's panels and actions, then closes the window and
// checks whether Query is back in the state it had before. Messages shown along the way land in
// Sink, where they can be counted.
class VtrDataPreviewTest : public VtrAttrTest {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("preview.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Db->Execute("INSERT INTO T VALUES (1, 'one')");
        Db->Execute("INSERT INTO T VALUES (2, 'two')");
        Db->Execute("INSERT INTO T VALUES (3, 'three')");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // Needs Db, which SetUpTestSuite creates before the first fixture object is built. The query
    // is left closed, the state the first test asserts.
    VtrDataPreviewTest() {
        auto* Conn = Component<TJexConnection>("Form1.Conn1");
        Conn->SetDatabase(Db->Path());
        Conn->SetUsername("SYSDBA");
        Query = Component<TJexQuery>("Form1.Query3");
        Query->SetConnection(Conn);
        // The ORDER BY fixes which row is first and last, so record numbers can be compared
        // exactly.
        Query->SetText("SELECT ID, NAME FROM T ORDER BY ID");
        Attr = DataSetAttr("Form1.Query3");
    }
    // Closes the query before its connection goes. This body runs before the members are
    // destroyed, so SinkScope is still in place for a message shown here.
    ~VtrDataPreviewTest() override {
        Query->Close();
        Component<TJexConnection>("Form1.Conn1")->Disconnect();
    }

    // Looks through every event since the last ClearEvents, so clear them just before the step
    // under test.
    bool DesignerModified() {
        const auto& Events = Ide.Events();
        return std::any_of(Events.begin(), Events.end(), [](const ide::TIdeEvent& E) {
            return E.Text == "designer Form1 modified";
        });
    }

    static EmbeddedDatabase* Db;
    TJexQuery* Query = nullptr;
    TSharedRef<TDataSetAttr> Attr;
    // Must stay above SinkScope: members are initialised in declaration order, and the scope takes
    // this pointer.
    std::shared_ptr<TScriptedMessageSink> Sink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope SinkScope{Sink};
};

EmbeddedDatabase* VtrDataPreviewTest::Db = nullptr;

TEST_F(VtrDataPreviewTest, PreviewOfAClosedQueryCountsItsRowsAndClosesItAgain) {
    ASSERT_FALSE(Query->Active());
    Attr->IntfPreviewData();
    TfmDataPreview* Preview = Attr->DataPreview();
    ASSERT_NE(Preview, nullptr);
    EXPECT_EQ(Preview->Caption(), "Data Preview {Form1.Query3}");
    EXPECT_TRUE(Preview->Visible());
    EXPECT_TRUE(Query->Active());
    EXPECT_EQ(Preview->StatusBar().Panel(0).Text, "Record count: 3");
    EXPECT_EQ(Preview->StatusBar().Panel(1).Text, "RecordNo: 1");
    EXPECT_EQ(Preview->StatusBar().Panel(2).Text, "");
    EXPECT_FALSE(Preview->OpenAction().Enabled());
    EXPECT_TRUE(Preview->CloseAction().Enabled());

    // Moves the query itself, not the grid, to show that the panel follows the dataset's cursor.
    Query->Next();
    EXPECT_EQ(Preview->StatusBar().Panel(1).Text, "RecordNo: 2");
    // Asking again while it is shown keeps what the window restores.
    Attr->IntfPreviewData();
    // The query is active by now, but only because the preview opened it. Recording its state
    // again would give true here, and closing the window would then leave the query open.
    EXPECT_FALSE(Preview->DataSetIsOpened());

    Ide.ClearEvents();
    Preview->ExitAction().Execute();
    EXPECT_FALSE(Preview->Visible());
    EXPECT_FALSE(Query->Active());
    EXPECT_EQ(Preview->DataSet(), nullptr);
    EXPECT_TRUE(DesignerModified());
    EXPECT_TRUE(Sink->Shown().empty());

    // The window is kept for the next preview of the same dataset.
    Attr->IntfPreviewData();
    EXPECT_EQ(Attr->DataPreview(), Preview);
    EXPECT_TRUE(Query->Active());
    Preview->Close();
    EXPECT_FALSE(Query->Active());
}

TEST_F(VtrDataPreviewTest, PreviewOfAnOpenQueryLeavesItOpen) {
    Query->Open();
    // Row 3 is current before the preview starts, so "RecordNo: 3" below shows that the cursor was
    // not moved back to the first row.
    Query->Last();
    Attr->IntfPreviewData();
    TfmDataPreview* Preview = Attr->DataPreview();
    EXPECT_TRUE(Preview->DataSetIsOpened());
    EXPECT_EQ(Preview->StatusBar().Panel(1).Text, "RecordNo: 3");
    // Closes the dataset while the window stays up. Closing the window afterwards has to open the
    // query again, because it was open at the start.
    Preview->CloseAction().Execute();
    EXPECT_FALSE(Query->Active());
    EXPECT_EQ(Preview->StatusBar().Panel(0).Text, "Record count: 0");
    EXPECT_TRUE(Preview->OpenAction().Enabled());
    Preview->Close();
    EXPECT_TRUE(Query->Active());
}

TEST_F(VtrDataPreviewTest, FailuresToOpenAreShownNotRaised) {
    struct TCase {
        const char* Name;
        std::function<void()> Break;
    };
    const TCase Cases[] = {
        {"bad SQL", [this] { Query->SetText("SELECT * FROM NO_SUCH_TABLE"); }},
        {"no server",
         [this] {
             // Changes only this test's connection; the shared database keeps its path.
             Component<TJexConnection>("Form1.Conn1")->SetDatabase(Db->Dir().File("missing.fdb"));
         }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Case.Break();
        // Sink keeps its messages across the cases, so each counts from its own start: the first
        // goes from 0 to 2, the second from 2 to 4.
        size_t Before = Sink->Shown().size();
        ASSERT_NO_THROW(Attr->IntfPreviewData());
        TfmDataPreview* Preview = Attr->DataPreview();
        EXPECT_EQ(Sink->Shown().size(), Before + 1);
        EXPECT_EQ(Sink->Shown().back().Caption, "Error");
        EXPECT_FALSE(Sink->Shown().back().Text.empty());
        EXPECT_FALSE(Query->Active());
        EXPECT_EQ(Preview->StatusBar().Panel(0).Text, "Record count: 0");
        EXPECT_TRUE(Preview->OpenAction().Enabled());
        // The window stays usable after a failed open, and a retry from it reports once more
        // instead of throwing.
        ASSERT_NO_THROW(Preview->OpenAction().Execute());
        EXPECT_EQ(Sink->Shown().size(), Before + 2);
        ASSERT_NO_THROW(Preview->Close());
        EXPECT_FALSE(Query->Active());
    }
}

// A grid class registered under the looked-up name is taken; without one, a TDBGrid.
TEST(VtrDataPreviewGridTest, GridClassFromTheRegistry) {
    RegisterWidgetClasses();
    {
        // Scoped so that this window is gone before the other grid class is registered; the class
        // is chosen while a window is being built.
        TComponentPtr<TfmDataPreview> Preview = MakeComponent<TfmDataPreview>();
        EXPECT_EQ(Preview->Grid().ClassName(), "TDBGrid");
        EXPECT_EQ(Preview->Caption(), "Data preview");
        EXPECT_EQ(Preview->Width(), 656);
        EXPECT_EQ(Preview->Height(), 411);
        EXPECT_EQ(Preview->ExitAction().Caption(), "      Exit      ");
        EXPECT_EQ(Preview->Grid().Parent(), Preview.get());
        EXPECT_EQ(Preview->Grid().DataSource(), &Preview->DataSource());
    }
    RegisterClass(SVtrPreviewGridClass, ComponentFactoryOf<TZrDBGrid>());
    // Takes the class out of the registry on every way out, so later windows in this process get
    // the default grid again. Declared before Preview, it is destroyed after it.
    struct TUnregister {
        ~TUnregister() { UnRegisterClass(SVtrPreviewGridClass); }
    } Unregister;
    TComponentPtr<TfmDataPreview> Preview = MakeComponent<TfmDataPreview>();
    EXPECT_EQ(Preview->Grid().ClassName(), "TZrDBGrid");
}

} // namespace
} // namespace zemfa::test
