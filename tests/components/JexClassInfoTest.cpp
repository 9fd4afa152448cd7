// The metadata table of the library's components: each class publishes exactly the
// names its documentation lists, in that order (the dataset classes are checked against
// the lists of JexPublishedPropertiesTest), descends from the right framework classes, and
// class-typed properties lead to the classes that the form converter follows.
#include "components/JexClassInfo.h"

#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zemfa {
namespace {

// Splits at whitespace by stream extraction, so runs of blanks count as one separator and an empty
// text gives an empty vector. The TJexLogService row relies on that: its "" stands for a class
// that publishes nothing of its own.
std::vector<String> Words(const char* Text) {
    std::vector<String> Result;
    std::istringstream Stream{String(Text)};
    // The loop condition extracts first and then tests the stream, so the failed read at the end
    // of the text never pushes a stale or empty word.
    for (String Word; Stream >> Word;)
        Result.push_back(Word);
    return Result;
}

// Collects the names held in the class's own entry only; what an ancestor publishes does not
// appear. An unknown class also gives an empty vector, the same answer as for a class with an
// empty list, so a caller that must tell the two apart has to ask FindClassInfo first.
std::vector<String> OwnNames(const char* Class) {
    std::vector<String> Names;
    const TClassInfo* Info = FindClassInfo(Class);
    if (!Info) return Names;
    for (const TPublishedProp& Prop : Info->Published)
        Names.push_back(Prop.Name);
    return Names;
}

// The table is filled by an explicit call before each test, so any test can run alone or in any
// order without relying on an earlier one.
class JexClassInfoTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterJexClassInfo(); }
};

// The published lists, in published order, of the classes whose lists the dataset test
// does not hold.
TEST_F(JexClassInfoTest, EachClassPublishesItsListInOrder) {
    // The pieces of a long list are adjacent literals that the compiler joins without a separator,
    // so every piece but the last must end in a blank. Without the one after "Port", the names
    // Port and SSLOptions would merge into the single word "PortSSLOptions" and the row would
    // fail. A new published property has to be entered at its published position, not at the end
    // of the row.
    struct {
        const char* Class;
        const char* Names;
    } const Cases[] = {
        {"TJexConnection",
         "Database ConnectPrompt Options Params DefaultTransaction SQLDialect ClientLibrary Port "
         "SSLOptions DataTypeMap PoolingOptions Pooling Username Password Server AutoCommit "
         "Connected ConnectDialog LoginPrompt Debug ConnectString AfterConnect BeforeConnect "
         "AfterDisconnect BeforeDisconnect OnLogin OnError OnConnectionLost"},
        {"TJexConnectionOptions",
         "Protocol IPVersion Charset CharLength Role UseUnicode EnableMemos "
         "TrustedAuthentication NoDBTriggers WireCompression EnableJexTimeStampTZ "
         "KeepDesignConnected DisconnectedMode LocalFailover DefaultSortType EnableBCD "
         "EnableFMTBCD"},
        {"TJexSSLConnectionOptions",
         "Enabled ServerPublicFile ServerPublicPath ClientCertFile ClientPassPhraseFile "
         "ClientPassPhrase"},
        {"TJexTransaction",
         "DefaultConnection Params DefaultCloseAction IsolationLevel Active OnError OnStart "
         "OnCommit OnRollback OnCommitRetaining OnRollbackRetaining"},
        {"TJexSQL",
         "Connection Transaction Params DescribeParams QueryRowsAffected ParamCheck SQL Macros "
         "AutoCommit Debug BeforeExecute AfterExecute"},
        {"TJexDataSetOptions",
         "AutoClose FieldsAsString DeferredBlobRead CacheBlobs StreamedBlobs ComplexArrayFields "
         "DeferredArrayRead CacheArrays BooleanDomainFields DescribeParams SetDomainNames "
         "QueryRowsAffected SetFieldsReadOnly RequiredFields FieldOrigins DefaultValues "
         "StrictUpdate NumberRange QueryRecCount AutoPrepare TrimFixedChar SetEmptyStrToNull "
         "LongStrings RemoveOnRefresh FlatBuffers DetailDelay LocalMasterDetail CacheCalcFields "
         "FullRefresh QuoteNames ReturnParams CompressBlobMode UpdateAllFields PrepareUpdateSQL "
         "MasterFieldsNullable InsertAllSetFields ExtendedFieldsInfo"},
        {"TJexSQLMonitor", "Active Options GlimmerOptions TraceFlags OnSQL"},
        {"TJexEncryption", "Encryptor"},
        {"TCustomJexService",
         "Active Server Port Protocol IPVersion Params LoginPrompt ConnectDialog Username "
         "Password Role TrustedAuthentication ClientLibrary Database OnAttach OnError"},
        {"TJexControlAndQueryService", "BufferSize Timeout OnTimeout"},
        {"TJexBackupService",
         "Database BackupFile Verbose UseNBackup NBackupLevel NBackupOptions BlockingFactor "
         "Options SkipDataTables ParallelWorkers"},
        {"TJexRestoreService",
         "Verbose BackupFile UseNBackup NBackupLevel NBackupOptions Database PageSize "
         "PageBuffers Options FixFssCharset SkipDataTables ParallelWorkers"},
        {"TJexValidationService",
         "Database Options GlobalAction RecoverTwoPhaseGlobal SweepParallelWorkers"},
        {"TJexStatisticalService", "Database Options TableNames"},
        {"TJexLogService", ""},
        {"TJexSecurityService", "SecurityAction UserDatabase UserInfo"},
        {"TJexUserInfo", "UserName Password FirstName MiddleName LastName UserID GroupID GroupName "
                         "SystemUserName DefaultRole Description SQLRole ActiveUser GrantAdminRole "
                         "ModifiedParams"},
        {"TJexServerProperties", "Options"},
        {"TJexConfigService", "Transaction Connection JournalInformation"},
        {"TJexJournalInformation",
         "Directory HasArchive HasJournal CheckpointInterval CheckpointLength PageCache "
         "PageLength PageSize TimestampName"},
        {"TJexTraceService", "Config SessionName"},
    };
    for (const auto& Case : Cases) {
        // This has to come before the comparison: for a class missing from the table OwnNames
        // gives an empty vector, which would equal the empty list of TJexLogService and let that
        // row pass. Being an ASSERT, it also ends the test at the first missing class.
        ASSERT_NE(FindClassInfo(Case.Class), nullptr) << Case.Class;
        // Vector equality checks length, order and the exact case of each name. Inherited names
        // must stay out of a row: TJexBackupService has no Server in its list, although the
        // converter test below finds Server on it through an ancestor.
        EXPECT_EQ(OwnNames(Case.Class), Words(Case.Names)) << Case.Class;
    }
}

// Checks pairs of descendant and ancestor by name. The false answers further down matter as much
// as the true ones, since a look-up that accepted every pair would satisfy the whole table of
// cases.
TEST_F(JexClassInfoTest, ClassesDescendFromTheirFrameworkClasses) {
    struct {
        const char* Class;
        const char* Ancestor;
    } const Cases[] = {
        {"TJexQuery", "TDataSet"},
        {"TJexTable", "TCustomJexDataSet"},
        {"TJexStoredProc", "TCustomKyDataSet"},
        {"TJexMetaData", "TDataSet"},
        {"TJexConnection", "TCustomKyConnection"},
        {"TJexTransaction", "TComponent"},
        {"TJexDataSource", "TDataSource"},
        {"TJexRestoreService", "TJexControlAndQueryService"},
        {"TJexServerProperties", "TCustomJexService"},
        {"TJexDbKeyField", "TField"},
        {"TWideStringField", "TStringField"},
        {"TJexConnectionOptions", "TPersistent"},
    };
    for (const auto& Case : Cases)
        EXPECT_TRUE(InheritsFrom(Case.Class, Case.Ancestor)) << Case.Class;
    // Both names are known classes in separate branches, so the false answer comes from the
    // ancestry and not from an unknown name.
    EXPECT_FALSE(InheritsFrom("TJexQuery", "TField"));
    // Classes this library does not have stay out of the table, so that a converter keeps
    // every property of an object it turns into one of them.
    for (const char* Absent : {"TJexScript", "TJexAlerter", "TZrBatchMove"})
        EXPECT_EQ(FindClassInfo(Absent), nullptr) << Absent;
    // The server properties service descends from TCustomJexService, as the cases above state, but
    // not by way of the control-and-query class. It therefore must not pick up BufferSize, Timeout
    // or OnTimeout from there.
    EXPECT_FALSE(InheritsFrom("TJexServerProperties", "TJexControlAndQueryService"));
}

// What the form converter asks: a property is kept when the new class publishes it.
TEST_F(JexClassInfoTest, TheConverterFindsPropertiesOwnInheritedAndDotted) {
    // One result object serves every look-up. The two loops use only the return value; the checks
    // at the end read the object, each directly after a look-up that has to succeed.
    TPublishedProp Prop;
    // The names cover three ways to a match. Case is ignored, so "sql" finds SQL. Ancestors are
    // searched, so BufferSize is found on TJexRestoreService although its own list lacks it. A
    // dotted name goes through a class-typed property: "options.role" finds Options on
    // TJexConnection and then Role in the list of TJexConnectionOptions.
    for (const auto& [Class, Name] : std::vector<std::pair<const char*, const char*>>{
             {"TJexQuery", "Name"},
             {"TJexQuery", "Tag"},
             {"TJexQuery", "sql"},
             {"TJexTable", "TableName"},
             {"TJexConnection", "Options.Charset"},
             {"TJexConnection", "options.role"},
             {"TJexConnection", "SSLOptions.Enabled"},
             {"TJexConnection", "PoolingOptions.MaxPoolSize"},
             {"TJexQuery", "Options.QueryRecCount"},
             {"TJexSecurityService", "UserInfo.FirstName"},
             {"TJexConfigService", "JournalInformation.PageSize"},
             {"TJexBackupService", "Server"},
             {"TJexRestoreService", "BufferSize"},
         })
        EXPECT_TRUE(FindPublishedProp(Class, Name, Prop)) << Class << "." << Name;
    // Design positions are no published properties; the converter keeps them by name.
    for (const auto& [Class, Name] : std::vector<std::pair<const char*, const char*>>{
             {"TJexTable", "IndexDefs"},
             {"TJexQuery", "Left"},
             {"TJexTable", "SQL"},
             {"TJexTable", "Params"},
             {"TJexConnection", "DatabaseName"},
             {"TJexConnection", "Options.Protocols"},
         })
        EXPECT_FALSE(FindPublishedProp(Class, Name, Prop)) << Class << "." << Name;

    // ASSERT and not EXPECT, because the lines after it read Prop, which says nothing about this
    // property when the look-up fails.
    ASSERT_TRUE(FindPublishedProp("TJexQuery", "Connection", Prop));
    EXPECT_EQ(Prop.Kind, TPropKind::pkClass);
    // The class name is what lets a look-up continue behind a dot, so a wrong one here would send
    // the converter to another class's list.
    EXPECT_EQ(Prop.ClassName, "TJexConnection");
    // TCustomJexService publishes a Database as well. The restore service lists its own, and that
    // entry has to be the one found, here as a TStrings list.
    ASSERT_TRUE(FindPublishedProp("TJexRestoreService", "Database", Prop));
    EXPECT_EQ(Prop.ClassName, "TStrings");
    ASSERT_TRUE(FindPublishedProp("TJexQuery", "BeforeOpen", Prop));
    // Events are published like other properties but carry their own kind, so a caller can tell a
    // handler from a value.
    EXPECT_EQ(Prop.Kind, TPropKind::pkMethod);
}

} // namespace
} // namespace zemfa
