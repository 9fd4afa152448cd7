// Loading and binding client libraries: the real Firebird 3 client and fake clients for
// the version rules, missing entry points, default files and the cancel option.
#include "client/FakeClientLib.h"
#include "client/JexCall.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zemfa;
using zemfa::test::FakeLibDir;
using zemfa::test::FakeLibPath;
using zemfa::test::TFakeClientLib;

namespace {

// Every test starts and ends with an empty list and the default library files.
class GDSTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Needed before the test starts, because an empty name on a filled list returns the first
        // object already there instead of loading a default file.
        GDSList.Clear();
        // The default files are shared by the TGDS class, and a test may replace them through
        // SetClientLibs, so the previous lists are kept for TearDown.
        FSavedLibs = TGDS::ClientLibs();
        FirebirdDatabaseDetected = false;
    }
    void TearDown() override {
        // Clear runs callbacks that are still registered, and by now the locals of the test body
        // are gone. A test that registers a listener on its stack must therefore have it called or
        // unregistered before it ends.
        GDSList.Clear();
        TGDS::SetClientLibs(FSavedLibs);
        FirebirdDatabaseDetected = false;
    }

private:
    TClientLibs FSavedLibs;
};

// The bound fields have many different function pointer types, while dlsym returns void*. The cast
// gives both sides one type for comparison.
template <class F> void* Address(F Field) {
    return reinterpret_cast<void*>(Field);
}

TEST_F(GDSTest, EmptyNameLoadsTheDefaultClientOnce) {
    TGDS* First = GDSList.GetGDS("");
    ASSERT_NE(First, nullptr);
    // A second object would mean a second load of the same file with bindings of its own; callers
    // rely on getting the same pointer back.
    EXPECT_EQ(GDSList.GetGDS(""), First);
    EXPECT_EQ(First->GDSDLL, "libfbclient.so.2");
    // The default file named explicitly, in another case and with blanks, is the same.
    EXPECT_EQ(GDSList.GetGDS("  LIBFBCLIENT.so.2\t"), First);
    // Looking the file up by name must find the object that was created through the empty name, so
    // the entry is kept under the real file name.
    EXPECT_EQ(GDSList.FindGDS("libfbclient.so.2"), First);
    EXPECT_EQ(GDSList.Count(), 1);
}

TEST_F(GDSTest, Firebird3ClientVersion) {
    TGDS* GDS = GDSList.GetGDS("libfbclient.so.2");
    const TClientVersion& Version = GDS->ClientVersion();
    EXPECT_TRUE(Version.IsFirebird);
    EXPECT_EQ(Version.Version, 30000);
    EXPECT_EQ(Version.VersionStr, "3.0");
    EXPECT_EQ(Version.PlatformCode, "li");
    EXPECT_EQ(Version.Distribution, u'v');
    // The client numbers itself 6.3.11.33637 and names Firebird 3.0 behind that. The groups are
    // kept in these four fields, while Version is taken from the Firebird number, so 6 here and
    // 30000 above belong together.
    EXPECT_EQ(Version.Major, 6);
    EXPECT_EQ(Version.Minor, 3);
    EXPECT_EQ(Version.MinorMinor, 11);
    EXPECT_EQ(Version.Build, 33637);
    EXPECT_TRUE(GDS->IsClientLibraryThreadSafe);
    EXPECT_EQ(GDS->CANCEL_OPTION, 3);
    // A Firebird 3 client has no statement interface entry point: level 3, no time zones.
    EXPECT_EQ(GDS->GetOOApiVersion(), ooVer3);
    ASSERT_NE(GDS->OOApi(), nullptr);
    EXPECT_EQ(GDS->OOApi()->TimeZoneUtils(), nullptr);
    EXPECT_EQ(GDS->hXMLLib, nullptr);
}

TEST_F(GDSTest, FieldsOfTheFirebird3ClientAreItsFunctionsOrStubs) {
    TGDS* GDS = GDSList.GetGDS("libfbclient.so.2");
    int Linked = 0;
// Expanded once for each row of ZEMFA_GDS_ENTRY_POINTS, so a row added there is checked here
// without further work. For the four rules in OwnName the field must hold the library's function
// of the same name, or the stub exactly when dlsym finds none. Array2 belongs to them only because
// this client is Firebird; an InterBase 7 client gets the functions ending in "2" in those fields.
// Rows under other rules are merely counted when linked.
#define CHECK_ENTRY(Name, Result, Params, Rule)                                                    \
    {                                                                                              \
        const bool Present = dlsym(GDS->hJexLib, #Name) != nullptr;                                \
        const bool OwnName = TBindRule::Rule == TBindRule::Own ||                                  \
                             TBindRule::Rule == TBindRule::Array2 ||                               \
                             TBindRule::Rule == TBindRule::SqlDateTime ||                          \
                             TBindRule::Rule == TBindRule::ClientVersion;                          \
        if (OwnName) {                                                                             \
            EXPECT_EQ(!IsNotLinked(GDS->Name), Present) << #Name;                                  \
        }                                                                                          \
        if (!IsNotLinked(GDS->Name)) {                                                             \
            ++Linked;                                                                              \
            if (OwnName) {                                                                         \
                EXPECT_EQ(Address(GDS->Name), dlsym(GDS->hJexLib, #Name)) << #Name;                \
            }                                                                                      \
        }                                                                                          \
    }
    ZEMFA_GDS_ENTRY_POINTS(CHECK_ENTRY)
#undef CHECK_ENTRY
    // The InterBase-only functions, the XML ones and the statement interface are stubs.
    EXPECT_TRUE(IsNotLinked(GDS->isc_blob_gen_bpb2));
    EXPECT_TRUE(IsNotLinked(GDS->isc_start_savepoint));
    EXPECT_TRUE(IsNotLinked(GDS->isc_dsql_batch_execute));
    EXPECT_TRUE(IsNotLinked(GDS->isc_dsql_xml_fetch));
    EXPECT_TRUE(IsNotLinked(GDS->fb_get_statement_interface));
    EXPECT_FALSE(IsNotLinked(GDS->fb_cancel_operation));
    EXPECT_FALSE(IsNotLinked(GDS->fb_interpret));
    // The checks for each row would also pass if neither dlsym nor the binding found anything, so
    // a lower bound makes sure that a good part of the table was really bound.
    EXPECT_GT(Linked, 60);
}

TEST_F(GDSTest, MissingEntryPointsRaiseNotLinked) {
    // This library exports few functions. Loading it must still succeed, as a missing function
    // becomes an error only when it is called.
    TGDS GDS(FakeLibPath("fakeib6"));
    ISC_STATUS_ARRAY Status = {};
    isc_stmt_handle Statement = 0;
    unsigned char* Events = nullptr;
    // Takes the call as a lambda, so that functions with different parameters, among them the
    // variadic isc_event_block, go through the same check. The null arguments below do no harm
    // because the stub raises instead of using them.
    auto ExpectNotLinked = [](auto Call) {
        try {
            Call();
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_STREQ(E.what(), "GDS function is not linked");
        }
    };
    ExpectNotLinked([&] { GDS.isc_dsql_fetch(Status, &Statement, 1, nullptr); });
    ExpectNotLinked([&] { GDS.isc_event_block(&Events, &Events, 2, "a", "b"); });
    ExpectNotLinked([&] { GDS.isc_decode_sql_time(nullptr, nullptr); });
    ExpectNotLinked([&] { GDS.fb_get_master_interface(); });
    // The object stays usable: the next call raises the same way.
    ExpectNotLinked([&] { GDS.isc_dsql_fetch(Status, &Statement, 1, nullptr); });
}

// ---- The version rules ----

struct TVersionCase {
    const char* Text;
    // Major and Minor are what the fake's version functions return. The Firebird rows leave them
    // at 0 and still expect their version, so there the number comes from the text alone.
    int Major;
    int Minor;
    bool IsFirebird;
    int64_t Version;
    const char* VersionStr;
    // In these rows the flag is true for Firebird from 2.5 on. For InterBase it is true at 5.0 and
    // from 9.0 on, but false at 2.1 and from 6.5 to 8.9, so a single lower limit would not do.
    bool ThreadSafe;
    bool Array2;     // the "2" array functions replace the plain ones
    bool Blob2;      // the "2" blob-descriptor functions are bound
    bool Savepoints; // the savepoint functions are bound
    bool Batch;      // the batch functions are bound
};

// The InterBase rows lie on both sides of each limit: 6.5 and 7.0 for the array and blob
// functions, 7.0 and 7.1 for savepoints, 8.9 and 9.0 for the batch functions and the thread flag.
// A changed limit in the binding makes one of these pairs fail.
const TVersionCase VersionCases[] = {
    {"WI-V2.5.9.27139 Firebird 2.5", 0, 0, true, 25000, "2.5", true, false, false, false, false},
    {"LI-V6.3.11.33637 Firebird 3.0", 0, 0, true, 30000, "3.0", true, false, false, false, false},
    {"LI-V4.0.2.2816 Firebird 4.0", 0, 0, true, 40000, "4.0", true, false, false, false, false},
    // Firebird numbers in the InterBase ranges: thread-safe, and no InterBase functions.
    {"LI-V6.0.0.1 Firebird 6.0", 0, 0, true, 60000, "6.0", true, false, false, false, false},
    {"LI-V7.1.0.1 Firebird 7.1", 0, 0, true, 71000, "7.1", true, false, false, false, false},
    {"LI-V9.0.0.1 Firebird 9.0", 0, 0, true, 90000, "9.0", true, false, false, false, false},
    {"LI-V2.5.0.1 Firebird 2.1", 0, 0, true, 21000, "2.1", false, false, false, false, false},
    // InterBase: the minor number counts tenths.
    {"LI-V6.5.0.1 InterBase", 6, 5, false, 65000, "6.5", false, false, false, false, false},
    {"LI-V7.0.0.1 InterBase", 7, 0, false, 70000, "7.0", false, true, true, false, false},
    {"LI-V7.1.0.1 InterBase", 7, 1, false, 71000, "7.1", false, true, true, true, false},
    {"LI-V8.9.0.1 InterBase", 8, 9, false, 89000, "8.9", false, true, true, true, false},
    {"LI-V9.0.0.1 InterBase", 9, 0, false, 90000, "9.0", true, true, true, true, true},
    {"LI-V14.0.0.1 InterBase", 14, 0, false, 140000, "14.0", true, true, true, true, true},
    {"LI-V5.0.0.1 InterBase", 5, 0, false, 50000, "5.0", true, false, false, false, false},
    {"LI-V2.1.0.1 InterBase", 2, 1, false, 21000, "2.1", false, false, false, false, false},
};

TEST_F(GDSTest, VersionRules) {
    TFakeClientLib Fake("fakefb4");
    for (const TVersionCase& Case : VersionCases) {
        SCOPED_TRACE(Case.Text);
        // Must come before the TGDS is constructed, since the constructor reads the version and
        // chooses the functions by it.
        Fake.SetVersion(Case.Text);
        Fake.SetMajorMinor(Case.Major, Case.Minor);
        // A new object for each row, because the functions are chosen once at loading; changing
        // the fake afterwards would not bind them again.
        TGDS GDS(Fake.Path());
        const TClientVersion& Version = GDS.ClientVersion();
        EXPECT_EQ(Version.IsFirebird, Case.IsFirebird);
        EXPECT_EQ(Version.Version, Case.Version);
        EXPECT_EQ(Version.VersionStr, Case.VersionStr);
        EXPECT_EQ(GDS.IsClientLibraryThreadSafe, Case.ThreadSafe);
        // The field keeps its plain name whichever function is behind it. For InterBase 7.0,
        // isc_array_gen_sdl holds the address of isc_array_gen_sdl2; for Firebird 7.1 it holds
        // that of isc_array_gen_sdl.
        const char* Suffix = Case.Array2 ? "2" : "";
        EXPECT_EQ(Address(GDS.isc_array_gen_sdl),
                  Fake.Symbol((std::string("isc_array_gen_sdl") + Suffix).c_str()));
        EXPECT_EQ(Address(GDS.isc_array_get_slice),
                  Fake.Symbol((std::string("isc_array_get_slice") + Suffix).c_str()));
        EXPECT_EQ(Address(GDS.isc_array_lookup_bounds),
                  Fake.Symbol((std::string("isc_array_lookup_bounds") + Suffix).c_str()));
        EXPECT_EQ(Address(GDS.isc_array_lookup_desc),
                  Fake.Symbol((std::string("isc_array_lookup_desc") + Suffix).c_str()));
        EXPECT_EQ(Address(GDS.isc_array_set_desc),
                  Fake.Symbol((std::string("isc_array_set_desc") + Suffix).c_str()));
        EXPECT_EQ(Address(GDS.isc_array_put_slice),
                  Fake.Symbol((std::string("isc_array_put_slice") + Suffix).c_str()));
        // The same fake has to supply these functions in the rows that expect them, so a stub in
        // another row comes from the version rule and not from a missing export.
        EXPECT_EQ(!IsNotLinked(GDS.isc_blob_default_desc2), Case.Blob2);
        EXPECT_EQ(!IsNotLinked(GDS.isc_blob_gen_bpb2), Case.Blob2);
        EXPECT_EQ(!IsNotLinked(GDS.isc_blob_lookup_desc2), Case.Blob2);
        EXPECT_EQ(!IsNotLinked(GDS.isc_blob_set_desc2), Case.Blob2);
        EXPECT_EQ(!IsNotLinked(GDS.isc_start_savepoint), Case.Savepoints);
        EXPECT_EQ(!IsNotLinked(GDS.isc_release_savepoint), Case.Savepoints);
        EXPECT_EQ(!IsNotLinked(GDS.isc_rollback_savepoint), Case.Savepoints);
        EXPECT_EQ(!IsNotLinked(GDS.isc_dsql_batch_execute_immed), Case.Batch);
        EXPECT_EQ(!IsNotLinked(GDS.isc_dsql_batch_execute), Case.Batch);
        // The plain blob-descriptor functions are bound whatever the version.
        EXPECT_EQ(Address(GDS.isc_blob_gen_bpb), Fake.Symbol("isc_blob_gen_bpb"));
    }
}

TEST_F(GDSTest, AnInterBaseClientWithoutAFunctionGetsTheStub) {
    // libibtogo.so has isc_array_gen_sdl2 but no isc_array_get_slice2.
    TGDS GDS(FakeLibPath("ibtogo"));
    // Version 14.0 is past all the InterBase limits, so the stubs below are due to the library's
    // exports. Each function is bound separately: one savepoint function can be real while another
    // is a stub.
    EXPECT_EQ(GDS.ClientVersion().Version, 140000);
    EXPECT_FALSE(IsNotLinked(GDS.isc_array_gen_sdl));
    EXPECT_TRUE(IsNotLinked(GDS.isc_array_get_slice));
    EXPECT_FALSE(IsNotLinked(GDS.isc_start_savepoint));
    EXPECT_TRUE(IsNotLinked(GDS.isc_release_savepoint));
}

TEST_F(GDSTest, ProvisionalVersionsOfOldClients) {
    // Neither isc_rollback_retaining nor isc_get_client_version: version 5.
    TGDS Five(FakeLibPath("fakenocancel"));
    EXPECT_EQ(Five.ClientVersion().Version, 50000);
    // The provisional number has no decimal part, while a version read from a client's text would
    // be "5.0". Code that compares versions should use the number 50000 and not this string.
    EXPECT_EQ(Five.ClientVersion().VersionStr, "5");
    EXPECT_FALSE(Five.ClientVersion().IsFirebird);
    EXPECT_TRUE(Five.IsClientLibraryThreadSafe);
    EXPECT_TRUE(IsNotLinked(Five.isc_decode_sql_date));
    EXPECT_TRUE(IsNotLinked(Five.isc_encode_sql_time));
    EXPECT_TRUE(IsNotLinked(Five.isc_get_client_major_version));

    // isc_rollback_retaining but no isc_get_client_version: version 6.
    TFakeClientLib Fake("fakeib6");
    TGDS Six(Fake.Path());
    EXPECT_EQ(Six.ClientVersion().Version, 60000);
    EXPECT_EQ(Six.ClientVersion().VersionStr, "6");
    EXPECT_FALSE(Six.IsClientLibraryThreadSafe);
    EXPECT_EQ(Address(Six.isc_decode_sql_date), Fake.Symbol("isc_decode_sql_date"));
    // The date and time functions are bound one by one: this library has isc_decode_sql_date but
    // not isc_decode_sql_time, and the missing one does not turn the other into a stub.
    EXPECT_TRUE(IsNotLinked(Six.isc_decode_sql_time));
    EXPECT_TRUE(IsNotLinked(Six.isc_get_client_minor_version));
    EXPECT_EQ(Six.GetOOApiVersion(), ooNotSupported);
    // Without a master interface there is no object interface, so callers must check for null
    // before they use OOApi.
    EXPECT_EQ(Six.OOApi(), nullptr);
    EXPECT_TRUE(IsNotLinked(Six.fb_get_statement_interface));
}

TEST_F(GDSTest, AVersionThatIsNoNumberFailsTheLoad) {
    TFakeClientLib Fake("fakefb4");
    for (const char* Text : {"LI-V4.0.0.1 Firebird", "LI-V4.0.0.1 Firebird 4.0.1",
                             "LI-V4.99999999999.0.1 Firebird 4.0"}) {
        SCOPED_TRACE(Text);
        // The first two texts have a bad number behind the name, the third has a group too large
        // for 32 bits. A group that cannot be converted fails the load even though the Firebird
        // number itself is good.
        Fake.SetVersion(Text);
        EXPECT_THROW(GDSList.GetGDS(Fake.Path()), EConvertError);
        // The failed object must not stay in the list. If it did, the next round would get it back
        // for the same path and the new text would not be parsed.
        EXPECT_EQ(GDSList.Count(), 0);
    }
}

// ---- The cancel option ----

TEST_F(GDSTest, WithoutFbCancelOperationTheFreeStatementCallCancels) {
    TFakeClientLib Fake("fakenocancel");
    TGDS GDS(Fake.Path());
    EXPECT_EQ(GDS.CANCEL_OPTION, 4);
    EXPECT_EQ(Address(GDS.fb_cancel_operation), Fake.Symbol("isc_dsql_free_statement"));
    ISC_STATUS_ARRAY Status = {};
    isc_db_handle Handle = 1;
    // Callers pass the object's own CANCEL_OPTION, so the same statement works with either
    // function behind the field: the option is 4 for the free-statement call and 3 for
    // fb_cancel_operation. The fake records the name and the option it received.
    GDS.fb_cancel_operation(Status, &Handle, GDS.CANCEL_OPTION);
    EXPECT_EQ(Fake.LastCall(), "isc_dsql_free_statement:4");

    // Without the free-statement call either, the field is the stub.
    TGDS Bare(FakeLibPath("fakeib6"));
    EXPECT_TRUE(IsNotLinked(Bare.fb_cancel_operation));
    EXPECT_EQ(Bare.CANCEL_OPTION, 4);
}

TEST_F(GDSTest, EachLibraryKeepsItsOwnCancelOption) {
    // Held open for the whole test, so that LastCall at the end asks the same loaded library that
    // Modern has called.
    TFakeClientLib Firebird("fakefb4");
    TGDS* Modern = GDSList.GetGDS(Firebird.Path());
    TGDS* Real = GDSList.GetGDS("libfbclient.so.2");
    // Loading a client without fb_cancel_operation afterwards changes neither.
    TGDS* Old = GDSList.GetGDS(FakeLibPath("fakenocancel"));
    EXPECT_EQ(Old->CANCEL_OPTION, 4);
    EXPECT_EQ(Modern->CANCEL_OPTION, 3);
    EXPECT_EQ(Real->CANCEL_OPTION, 3);
    ISC_STATUS_ARRAY Status = {};
    isc_db_handle Handle = 1;
    // The client loaded last uses 4. Were the option shared between the objects, this call would
    // now pass 4 to fb_cancel_operation instead of 3.
    Modern->fb_cancel_operation(Status, &Handle, Modern->CANCEL_OPTION);
    EXPECT_EQ(Firebird.LastCall(), "fb_cancel_operation:3");
}

// ---- Library files ----

struct TDefaultCase {
    const char* Title;
    // Copied into the global FirebirdDatabaseDetected, which decides whether the Firebird or the
    // InterBase list is tried first. The other list follows when no file of the first can be
    // loaded.
    bool FirebirdDetected;
    std::vector<std::string> Firebird;
    std::vector<std::string> InterBase;
    std::string Expected; // empty: nothing can be loaded
};

// What a failed load ends with: the loader's reason for a missing file, and the way out.
const std::string NotFound = ": cannot open shared object file: No such file or directory";
const std::string Hint = "Install the Firebird client library (on Debian: apt-get install "
                         "libfbclient2), or name the library file with ClientLibrary.";

TEST_F(GDSTest, DefaultFilesAreTriedInOrder) {
    const std::string Missing = "/nonexistent/libmissing.so";
    const std::string Firebird = FakeLibPath("fakefb4");
    const std::string InterBase = FakeLibPath("ibtogo");
    // In "then the Firebird files" nothing was detected, so the one InterBase file is tried first
    // and is missing. The first Firebird file is missing too, and the third attempt loads fakefb4.
    const TDefaultCase Cases[] = {
        {"second Firebird file", true, {Missing, Firebird}, {InterBase}, Firebird},
        {"Firebird first when detected", true, {Firebird}, {InterBase}, Firebird},
        {"InterBase first otherwise", false, {Firebird}, {InterBase}, InterBase},
        {"then the Firebird files", false, {Missing, Firebird}, {Missing}, Firebird},
        {"then the InterBase file", true, {Missing, Missing}, {InterBase}, InterBase},
        {"none", true, {Missing}, {Missing}, ""},
    };
    for (const TDefaultCase& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        // Without this the object from the previous case would answer the empty name, and the new
        // file lists would not be read.
        GDSList.Clear();
        TGDS::SetClientLibs({Case.Firebird, Case.InterBase});
        FirebirdDatabaseDetected = Case.FirebirdDetected;
        if (Case.Expected.empty()) {
            try {
                GDSList.GetGDS("");
                ADD_FAILURE() << "loaded";
            } catch (const Exception& E) {
                // The message lists the attempts in order, each with the loader's reason, joined
                // by "; ". The missing path appears twice because it stands once in each list.
                EXPECT_EQ(E.Message(), "Cannot load client library (tried " + Missing + NotFound +
                                           "; " + Missing + NotFound + "). " + Hint);
                // The handler would also accept a derived class, so the name is compared to make
                // sure that the plain base class was raised.
                EXPECT_STREQ(E.ClassName(), "Exception");
            }
            EXPECT_EQ(GDSList.Count(), 0);
        } else {
            EXPECT_EQ(GDSList.GetGDS("")->GDSDLL, Case.Expected);
        }
    }
}

TEST_F(GDSTest, AGivenFileIsNeverReplacedByADefault) {
    const std::string Missing = "/nonexistent/libmissing.so";
    // The second attempt must fail with the same message as the first: a failed load leaves no
    // entry that a later request could find.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        try {
            // The blanks around the name are removed before loading, as the message shows the bare
            // path.
            GDSList.GetGDS(" " + Missing + " ");
            ADD_FAILURE() << "loaded";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), "Cannot load client library: " + Missing + " (" + Missing +
                                       NotFound + "). " + Hint);
        }
        EXPECT_EQ(GDSList.Count(), 0);
    }
    // After the failures the list must still be able to load a good file, so nothing from them may
    // block a later request.
    EXPECT_NE(GDSList.GetGDS("libfbclient.so.2"), nullptr);
}

TEST_F(GDSTest, AFileThatIsNoLibraryGivesTheLoadersReason) {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // has chosen.
    char Folder[] = "/tmp/zemfa-gds-XXXXXX";
    ASSERT_NE(mkdtemp(Folder), nullptr);
    const std::string File = std::string(Folder) + "/libtext.so";
    std::FILE* Out = std::fopen(File.c_str(), "w");
    ASSERT_NE(Out, nullptr);
    std::fputs("not a library\n", Out);
    std::fclose(Out);
    // The loader's wording is fetched from the system instead of being written into the test, as
    // it can differ between C libraries. dlerror is read at once and copied, since a later call of
    // the dl functions can replace the text.
    ASSERT_EQ(dlopen(File.c_str(), RTLD_LAZY), nullptr);
    const std::string Reason = dlerror();
    try {
        GDSList.GetGDS(File);
        ADD_FAILURE() << "loaded";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(),
                  "Cannot load client library: " + File + " (" + Reason + "). " + Hint);
    }
    // rmdir removes only an empty folder, so the file has to go first.
    std::remove(File.c_str());
    rmdir(Folder);
}

TEST_F(GDSTest, EmptyNameOnAFilledListGivesTheFirstObject) {
    TGDS* Fake = GDSList.GetGDS(FakeLibPath("fakefb4"));
    EXPECT_EQ(GDSList.GetGDS(""), Fake);
    // Loading the real default client by name adds a second object but does not change what the
    // empty name gives: the order of loading decides, not the file name.
    TGDS* Real = GDSList.GetGDS("libfbclient.so.2");
    EXPECT_NE(Real, Fake);
    EXPECT_EQ(GDSList.GetGDS(""), Fake);
    EXPECT_EQ(GDSList.Count(), 2);
}

TEST_F(GDSTest, TheXmlLibraryIsOpenedOnlyBesideTheInterBaseEmbeddedClient) {
    TGDS InterBase(FakeLibPath("ibtogo"));
    EXPECT_EQ(InterBase.IBXMLDLL, FakeLibDir() + "/libibxml.so");
    ASSERT_NE(InterBase.hXMLLib, nullptr);
    // The function must come from the XML library and not from the client, so its address is
    // looked up through the second handle.
    EXPECT_EQ(Address(InterBase.isc_dsql_xml_fetch),
              dlsym(InterBase.hXMLLib, "isc_dsql_xml_fetch"));
    EXPECT_FALSE(IsNotLinked(InterBase.isc_dsql_xml_fetch_all));
    EXPECT_FALSE(IsNotLinked(InterBase.isc_dsql_xml_buffer_fetch));

    TGDS Firebird(FakeLibPath("fakefb4"));
    // Both fakes lie in the same folder and work out the same XML path. The handle below is null
    // all the same, so opening the file depends on which client was loaded and not on the file
    // being there.
    EXPECT_EQ(Firebird.IBXMLDLL, FakeLibDir() + "/libibxml.so");
    EXPECT_EQ(Firebird.hXMLLib, nullptr);
    EXPECT_TRUE(IsNotLinked(Firebird.isc_dsql_xml_fetch));
}

TEST_F(GDSTest, ObjectInterfaceLevels) {
    TFakeClientLib Fake("fakefb4");
    {
        TGDS GDS(Fake.Path());
        EXPECT_EQ(GDS.GetOOApiVersion(), ooVer4);
        ASSERT_NE(GDS.OOApi(), nullptr);
        // The binding creates the time-zone utilities for a Firebird 4 client.
        ASSERT_NE(GDS.OOApi()->TimeZoneUtils(), nullptr);
        // The utilities point back to the object interface that created them, so they belong to
        // this binding and must not be used once it is gone.
        EXPECT_EQ(GDS.OOApi()->TimeZoneUtils()->OOApi(), GDS.OOApi());
    }
    // The object in the block above is already destroyed, and the fake stays open with the new
    // setting. The same file that gave ooVer4 now gives no object interface, so the level follows
    // from what the library delivers and not from its version alone.
    Fake.Function<void (*)(int)>("fake_set_no_master")(1);
    TGDS NoMaster(Fake.Path());
    EXPECT_EQ(NoMaster.GetOOApiVersion(), ooNotSupported);
    EXPECT_EQ(NoMaster.OOApi(), nullptr);
}

// ---- Concurrency ----

TEST_F(GDSTest, ConcurrentFirstRequestsLoadTheLibraryOnce) {
    TFakeClientLib Fake("fakefb4");
    // A slow load widens the window in which the threads meet.
    Fake.Function<void (*)(int)>("fake_set_version_delay_ms")(100);
    constexpr int Threads = 8;
    std::vector<TGDS*> Results(Threads, nullptr);
    // Holds all eight threads until the last one has arrived, so that they ask for the library at
    // nearly the same time instead of one after another.
    std::latch Start(Threads);
    std::vector<std::thread> Workers;
    for (int Index = 0; Index < Threads; ++Index)
        Workers.emplace_back([&, Index] {
            Start.arrive_and_wait();
            // Each thread writes only its own element, so the vector needs no lock. Odd threads
            // put a blank before the path: both spellings must lead to the same entry even while
            // the first load is still running.
            Results[Index] = GDSList.GetGDS(Index % 2 == 0 ? Fake.Path() : " " + Fake.Path());
        });
    for (std::thread& Worker : Workers)
        Worker.join();
    for (TGDS* Result : Results)
        EXPECT_EQ(Result, Results[0]);
    EXPECT_EQ(GDSList.Count(), 1);
    // Equal pointers alone would not show a library that was loaded twice with one object thrown
    // away. The fake counts how often its version was asked for, and one load asks once.
    EXPECT_EQ(Fake.Function<int (*)()>("fake_version_calls")(), 1);
}

// ---- Notifications ----

struct TListener {
    std::vector<int>* Log;
    int Id;
    TGDS* GDS = nullptr;
    // Records whether the library handle was still set when the callback ran. A listener may need
    // the client to release what it holds, so the notifications have to come before the library is
    // closed.
    bool LibraryOpen = false;

    void Notify() {
        Log->push_back(Id);
        LibraryOpen = GDS->hJexLib != nullptr;
    }
    // Logs the negative id, so that the log shows which of the two methods was called for the same
    // object.
    void NotifyOther() { Log->push_back(-Id); }
};

TEST_F(GDSTest, ClearCallsEveryNotificationOnceLastRegisteredFirst) {
    std::vector<int> Log;
    TGDS* First = GDSList.GetGDS(FakeLibPath("fakefb4"));
    TGDS* Second = GDSList.GetGDS("libfbclient.so.2");
    // D is registered with the second object, so its place in the log shows the order of the
    // objects, while A, B and C show the order within one object.
    TListener A{&Log, 1, First}, B{&Log, 2, First}, C{&Log, 3, First}, D{&Log, 4, Second};
    First->RegisterNotification(TMethod::Of<&TListener::Notify>(&A));
    First->RegisterNotification(TMethod::Of<&TListener::Notify>(&B));
    First->RegisterNotification(TMethod::Of<&TListener::Notify>(&C));
    Second->RegisterNotification(TMethod::Of<&TListener::Notify>(&D));
    GDSList.Clear();
    // First object first; within it the last registered first.
    EXPECT_EQ(Log, (std::vector<int>{3, 2, 1, 4}));
    for (const TListener* Listener : {&A, &B, &C, &D})
        EXPECT_TRUE(Listener->LibraryOpen);
    EXPECT_EQ(GDSList.Count(), 0);
}

TEST_F(GDSTest, RegistrationsAreKeyedByTheirObject) {
    std::vector<int> Log;
    TGDS* GDS = GDSList.GetGDS(FakeLibPath("fakefb4"));
    TListener A{&Log, 1, GDS}, Stranger{&Log, 9, GDS};
    GDS->RegisterNotification(TMethod::Of<&TListener::Notify>(&A));
    // The object A is already registered, so this adds nothing, although the method is a different
    // one.
    GDS->RegisterNotification(TMethod::Of<&TListener::NotifyOther>(&A));
    EXPECT_EQ(GDS->NotificationCount(), 1);
    // Removing an object that was not registered is allowed and changes nothing.
    GDS->UnRegisterNotification(TMethod::Of<&TListener::Notify>(&Stranger));
    EXPECT_EQ(GDS->NotificationCount(), 1);
    // Names the method that was not registered, yet removes the entry of A, because only the
    // object is compared.
    GDS->UnRegisterNotification(TMethod::Of<&TListener::NotifyOther>(&A));
    EXPECT_EQ(GDS->NotificationCount(), 0);

    // The first registration is the one that stays.
    GDS->RegisterNotification(TMethod::Of<&TListener::Notify>(&A));
    GDS->RegisterNotification(TMethod::Of<&TListener::NotifyOther>(&A));
    GDS->CallNotifications();
    EXPECT_EQ(Log, (std::vector<int>{1}));
    // The entries are used up by the call, so a later Clear does not notify the same listener
    // again.
    EXPECT_EQ(GDS->NotificationCount(), 0);
}

struct TUnregisteringListener {
    TGDS* GDS;
    // A plain object pointer is enough to unregister, as the object is the key of a registration.
    void* Other;
    std::vector<int>* Log;
    void Notify() {
        Log->push_back(0);
        GDS->UnRegisterNotification(Other);
        // Removes the entry whose callback is running at this moment, so the loop that calls the
        // notifications must cope with a list that shrinks under it.
        GDS->UnRegisterNotification(this);
    }
};

TEST_F(GDSTest, ACallbackMayUnregisterOthers) {
    std::vector<int> Log;
    TGDS* GDS = GDSList.GetGDS(FakeLibPath("fakefb4"));
    TListener A{&Log, 1, GDS}, B{&Log, 2, GDS};
    TUnregisteringListener Last{GDS, &A, &Log};
    GDS->RegisterNotification(TMethod::Of<&TListener::Notify>(&A));
    GDS->RegisterNotification(TMethod::Of<&TListener::Notify>(&B));
    GDS->RegisterNotification(TMethod::Of<&TUnregisteringListener::Notify>(&Last));
    GDSList.Clear();
    // Last was registered last and runs first, logging 0. It removes A and itself, which leaves
    // only B with its 2; A is gone before its turn and must not be called.
    EXPECT_EQ(Log, (std::vector<int>{0, 2}));
}

struct TFailingListener {
    int Calls = 0;
    void Notify() {
        ++Calls;
        // A standard exception and not one of the library's own, so Clear has to let foreign types
        // through as well.
        throw std::runtime_error("listener failed");
    }
};

TEST_F(GDSTest, ANotificationThatRaisesStopsClear) {
    std::vector<int> Log;
    TGDS* GDS = GDSList.GetGDS(FakeLibPath("fakefb4"));
    TListener A{&Log, 1, GDS};
    TFailingListener Failing;
    GDS->RegisterNotification(TMethod::Of<&TListener::Notify>(&A));
    GDS->RegisterNotification(TMethod::Of<&TFailingListener::Notify>(&Failing));
    // Failing was registered after A and therefore runs first. The exception leaves Clear before A
    // is called, which is why the log is still empty below.
    EXPECT_THROW(GDSList.Clear(), std::runtime_error);
    // The failed callback stays registered; the list and the rest stay as they were.
    EXPECT_EQ(GDSList.Count(), 1);
    EXPECT_TRUE(Log.empty());
    // Without this the next Clear, and the one in TearDown, would raise again. Once the entry is
    // gone the second Clear reaches A, and the count of calls stays at 1.
    GDS->UnRegisterNotification(&Failing);
    GDSList.Clear();
    EXPECT_EQ(Log, (std::vector<int>{1}));
    EXPECT_EQ(Failing.Calls, 1);
}

struct TExitListener {
    int Id;
    TGDS* GDS;
    void Notify() {
        // Written to stderr because EXPECT_EXIT compares that stream of the child process with its
        // pattern.
        std::fprintf(stderr, "notified %d, library %s\n", Id, GDS->hJexLib ? "open" : "closed");
    }
};

[[noreturn]] void RegisterAndExit() {
    TGDS* GDS = GDSList.GetGDS("libfbclient.so.2");
    // Trivially destructible, so still there when the binding shuts down.
    static TExitListener First{1, GDS};
    static TExitListener Second{2, GDS};
    GDS->RegisterNotification(TMethod::Of<&TExitListener::Notify>(&First));
    GDS->RegisterNotification(TMethod::Of<&TExitListener::Notify>(&Second));
    // Ends the process without clearing the list, so the notifications can come only from the
    // shutdown that std::exit starts. TearDown does not run in this process.
    std::exit(0);
}

TEST_F(GDSTest, AtProcessEndEveryNotificationRunsOnceBeforeItsLibraryCloses) {
    // The statement runs in a child process, so the test program itself goes on. The pattern is
    // anchored at both ends: a notification that ran twice, in another order or after closing
    // would not match.
    EXPECT_EXIT(RegisterAndExit(), testing::ExitedWithCode(0),
                "^notified 2, library open\nnotified 1, library open\n$");
}

// ---- Error texts ----

struct TErrorCase {
    const char* Title;
    std::vector<ISC_STATUS> Vector;
    std::string Messages;
};

TEST_F(GDSTest, GetIBErrorJoinsTheClientsMessages) {
    // Builds one error with its text argument. Status elements are wide enough for a pointer, so
    // the text's address is stored as a number; the string literals used here live long enough for
    // the later calls.
    const auto Item = [](const char* Text) {
        return std::vector<ISC_STATUS>{isc_arg_gds, 335544344, isc_arg_string,
                                       reinterpret_cast<ISC_STATUS>(Text)};
    };
    // Puts the errors one after another and adds a single end mark, without which a reader would
    // run past the vector. Three items of four elements make 13 elements with the mark.
    const auto Join = [](std::initializer_list<std::vector<ISC_STATUS>> Items) {
        std::vector<ISC_STATUS> Vector;
        for (const auto& Part : Items)
            Vector.insert(Vector.end(), Part.begin(), Part.end());
        Vector.push_back(isc_arg_end);
        return Vector;
    };
    // Messages are separated by a carriage return, and an empty one adds neither text nor
    // separator: an empty first message and "second" give just "second".
    const TErrorCase Cases[] = {
        {"one", Join({Item("first")}), "first"},
        {"three", Join({Item("a"), Item("b \xC3\xA9"), Item("c")}), "a\rb \xC3\xA9\rc"},
        {"empty first", Join({Item(""), Item("second")}), "second"},
        {"none", {isc_arg_gds, 335544344, isc_arg_end}, ""},
    };
    // fakefb4 has fb_interpret; libibtogo.so only the unbounded isc_interprete.
    for (const char* Library : {"fakefb4", "ibtogo"}) {
        TGDS GDS(FakeLibPath(Library));
        for (const TErrorCase& Case : Cases) {
            SCOPED_TRACE(std::string(Library) + ": " + Case.Title);
            const std::vector<ISC_STATUS> Before = Case.Vector;
            int32_t Number = 0;
            // Starts with old text to show that the result replaces it. In the case without a
            // message it must become empty and not stay "old".
            std::string Messages = "old", SqlText;
            GDS.GetIBError(-902, true, Number, Case.Vector.data(), Messages, SqlText);
            EXPECT_EQ(Number, 335544344);
            EXPECT_EQ(Messages, Case.Messages);
            EXPECT_EQ(SqlText, "SQL code -902");
            // The client's interpret functions step through the vector by moving a pointer. The
            // elements must be unchanged afterwards, so that the caller can read the same status
            // again.
            EXPECT_EQ(Case.Vector, Before);
        }
    }
}

} // namespace
