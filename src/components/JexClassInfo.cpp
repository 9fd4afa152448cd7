/*
 * Registers the published properties of a fixed set of form classes, starting from tables of
 * compact text. RegisterJexClassInfo is the way in and lets the work run once per process.
 * RegisterRows then walks the class rows, splits the text of a row at blanks, has ParseProp turn
 * an entry into a name, a kind and perhaps a class name, and passes the finished record to
 * RegisterClassInfo. The tables are constant, so the run-once flag is the one piece of changing
 * state. An entry without a kind, or with an unknown one, shows as EAssertionFailed at the first
 * registration, not at compile time.
 */
#include "components/JexClassInfo.h"

#include "rtl/TypInfo.h"

#include <mutex>
#include <sstream>

namespace zemfa {
namespace {

// One class: its published names in published order. A name stands alone when the
// dictionary below knows its kind, else it reads "Name:kind" where kind is s (string),
// w (wide string), ch (char), i (integer), i64, f (float), e (enumeration), b (boolean),
// S (set), v (variant), m (event) or c=ClassName. Names beginning with "On", "Before" or
// "After" are events unless given otherwise.
struct TClassRow {
    // The key the record is registered under. Other rows refer to it by this exact spelling, in
    // Parent and behind c=.
    const char* Name;
    // Empty for TObject alone, the root of the tree. In the other rows it is the Name of a row
    // further up, so an ancestor is registered before its descendants; a new row belongs below its
    // parent.
    const char* Parent;
    // Holds what the class itself adds, so TStringField does not repeat the names of TField. A
    // descendant may still list an inherited name again, even with another kind: Database is a
    // string in TCustomJexService and a TStrings in TJexRestoreService. An empty text means that
    // the class adds nothing.
    const char* Published;
};

// One dictionary entry. ParseProp looks here when a table entry has no colon, so a kind written in
// the row takes precedence: Options is a set by the dictionary, but
// Options:c=TJexConnectionOptions in the row of TJexConnection is a class.
struct TKnownProp {
    // Compared as a whole and with case. Keep the names unique: the search does not stop at a hit,
    // so of two equal names the later one would count.
    const char* Name;
    // Uses the same codes as the part behind the colon in a row. It must not be empty, because
    // ParseProp takes an empty kind as a name that was not found.
    const char* Kind;
};

// Kinds of the names that several classes publish.
constexpr TKnownProp KnownProps[] = {
    {"Active", "b"},
    {"AggregatesActive", "b"},
    {"Aggregates", "c=TAggregates"},
    {"AutoCalcFields", "b"},
    {"AutoCommit", "b"},
    {"BackupFile", "c=TStrings"},
    {"CachedUpdates", "b"},
    {"CheckMode", "e"},
    {"ClientLibrary", "s"},
    {"Connection", "c=TJexConnection"},
    {"ConnectDialog", "c=TCustomConnectDialog"},
    {"Constraints", "c=TCheckConstraints"},
    {"Database", "s"},
    {"DataTypeMap", "c=TJexDataSetMapRules"},
    {"Debug", "b"},
    {"DetailFields", "s"},
    {"DMLRefresh", "b"},
    {"Encryption", "c=TJexEncryption"},
    {"FetchAll", "b"},
    {"FetchRows", "i"},
    {"FieldOptions", "c=TFieldOptions"},
    {"Filter", "s"},
    {"Filtered", "b"},
    {"FilterOptions", "S"},
    {"FilterSQL", "s"},
    {"GeneratorMode", "e"},
    {"GeneratorStep", "i"},
    {"IndexFieldNames", "s"},
    {"IPVersion", "e"},
    {"KeyFields", "s"},
    {"KeyGenerator", "s"},
    {"LocalConstraints", "b"},
    {"LocalUpdate", "b"},
    {"LockMode", "e"},
    {"LoginPrompt", "b"},
    {"Macros", "c=TMacros"},
    {"MasterFields", "s"},
    {"MasterSource", "c=TDataSource"},
    {"NBackupLevel", "i"},
    {"NBackupOptions", "S"},
    {"ObjectView", "b"},
    {"Options", "S"},
    {"ParallelWorkers", "i"},
    {"ParamCheck", "b"},
    {"Params", "c=TJexParams"},
    {"Password", "s"},
    {"Port", "s"},
    {"Protocol", "e"},
    {"ReadOnly", "b"},
    {"RefreshOptions", "S"},
    {"Role", "s"},
    {"Server", "s"},
    {"SkipDataTables", "s"},
    {"SmartFetch", "c=TSmartFetchOptions"},
    {"SQL", "c=TStrings"},
    {"SQLDelete", "c=TStrings"},
    {"SQLInsert", "c=TStrings"},
    {"SQLLock", "c=TStrings"},
    {"SQLRecCount", "c=TStrings"},
    {"SQLRefresh", "c=TStrings"},
    {"SQLUpdate", "c=TStrings"},
    {"Transaction", "c=TJexTransaction"},
    {"TrustedAuthentication", "b"},
    {"UniDirectional", "b"},
    {"UpdateObject", "c=TJexUpdateSQL"},
    {"UpdateTransaction", "c=TJexTransaction"},
    {"UpdatingTable", "s"},
    {"UseNBackup", "b"},
    {"Username", "s"},
    {"Verbose", "b"},
};

// The events every dataset publishes, in the class library's order.
#define ZEMFA_DATASET_EVENTS                                                                       \
    "BeforeOpen AfterOpen BeforeClose AfterClose BeforeInsert AfterInsert BeforeEdit AfterEdit "   \
    "BeforePost AfterPost BeforeCancel AfterCancel BeforeDelete AfterDelete BeforeScroll "         \
    "AfterScroll OnCalcFields OnDeleteError OnEditError OnFilterRecord OnNewRecord OnPostError "   \
    "AfterRefresh BeforeRefresh "
// The same events with BeforeFetch and AfterFetch added after AfterOpen; TJexQuery uses this list.
// The blank at the end matters, because the compiler joins the literal with the one that follows.
// Without it the last event and CheckMode would merge into BeforeRefreshCheckMode, which begins
// with "Before" and would be registered as an event without any error.
#define ZEMFA_DATASET_EVENTS_WITH_FETCH                                                            \
    "BeforeOpen AfterOpen BeforeFetch AfterFetch BeforeClose AfterClose BeforeInsert AfterInsert " \
    "BeforeEdit AfterEdit BeforePost AfterPost BeforeCancel AfterCancel BeforeDelete AfterDelete " \
    "BeforeScroll AfterScroll OnCalcFields OnDeleteError OnEditError OnFilterRecord OnNewRecord "  \
    "OnPostError AfterRefresh BeforeRefresh "
// What every field publishes (the class library's field).
#define ZEMFA_FIELD_PROPS                                                                          \
    "Alignment:e AutoGenerateValue:e ConstraintErrorMessage:s CustomConstraint:s "                 \
    "DefaultExpression:s DisplayLabel:s DisplayWidth:i FieldKind:e FieldName:s HasConstraints:b "  \
    "ImportedConstraint:s Index:i KeyFields:s Lookup:b LookupCache:b LookupDataSet:c=TDataSet "    \
    "LookupKeyFields:s LookupResultField:s Origin:s ProviderFlags:S ReadOnly:b Required:b "        \
    "Visible:b OnChange OnGetText OnSetText OnValidate"

// Where a row's text runs over several literals, each piece but the last ends in a blank, since
// adjacent literals are joined without one. The class behind c= is stored as text and not looked
// up, so it may have its row further down, as TJexConnectionOptions has for TJexConnection, or no
// row at all, as with TMacros.
constexpr TClassRow ClassRows[] = {
    // The class library.
    {"TObject", "", ""},
    {"TPersistent", "TObject", ""},
    {"TComponent", "TPersistent", "Name:s Tag:i"},
    {"TStrings", "TPersistent", ""},
    {"TStringList", "TStrings", ""},
    {"TCollectionItem", "TPersistent", ""},
    {"TCollection", "TPersistent", ""},
    {"TOwnedCollection", "TCollection", ""},
    {"TParams", "TCollection", ""},
    {"TFieldOptions", "TPersistent", "AutoCreateMode:e PositionMode:e UpdatePersistent:b"},
    {"TDataSet", "TComponent", ""},
    {"TDataSource", "TComponent",
     "AutoEdit:b DataSet:c=TDataSet Enabled:b OnStateChange OnDataChange OnUpdateData"},
    {"TField", "TComponent", ZEMFA_FIELD_PROPS},
    {"TStringField", "TField", "EditMask:s FixedChar:b Size:i Transliterate:b"},
    {"TWideStringField", "TStringField", ""},
    {"TFixedCharField", "TStringField", ""},
    {"TFixedWideCharField", "TWideStringField", ""},
    {"TGuidField", "TStringField", ""},
    {"TNumericField", "TField", "DisplayFormat:s EditFormat:s"},
    {"TIntegerField", "TNumericField", "MaxValue:i MinValue:i"},
    {"TSmallintField", "TIntegerField", ""},
    {"TWordField", "TIntegerField", ""},
    {"TLargeintField", "TNumericField", "MaxValue:i64 MinValue:i64"},
    {"TFloatField", "TNumericField", "Currency:b MaxValue:f MinValue:f Precision:i"},
    {"TSingleField", "TFloatField", ""},
    {"TBCDField", "TNumericField", "Currency:b MaxValue:f MinValue:f Precision:i Size:i"},
    {"TCurrencyField", "TBCDField", ""},
    {"TFMTBCDField", "TNumericField", "Currency:b MaxValue:s MinValue:s Precision:i Size:i"},
    {"TBooleanField", "TField", "DisplayValues:s"},
    {"TDateTimeField", "TField", "DisplayFormat:s EditMask:s"},
    {"TDateField", "TDateTimeField", ""},
    {"TTimeField", "TDateTimeField", ""},
    {"TSQLTimeStampField", "TField", "DisplayFormat:s EditMask:s"},
    {"TSQLTimeStampOffsetField", "TField", "DisplayFormat:s EditMask:s"},
    {"TBinaryField", "TField", "Size:i"},
    {"TBytesField", "TBinaryField", ""},
    {"TVarBytesField", "TBinaryField", ""},
    {"TBlobField", "TField", "BlobType:e Size:i"},
    {"TMemoField", "TBlobField", ""},
    {"TWideMemoField", "TBlobField", ""},
    {"TObjectField", "TField", ""},
    {"TADTField", "TObjectField", ""},

    // The framework below the components.
    {"TMemDataSet", "TDataSet", ""},
    {"TCustomKyDataSet", "TMemDataSet", ""},
    {"TKyMetaData", "TMemDataSet", ""},
    {"TCustomKyConnection", "TComponent", ""},
    {"TKyTransaction", "TComponent", ""},
    {"TCustomKySQL", "TComponent", ""},
    {"TCustomKyUpdateSQL", "TComponent", ""},
    {"TCustomKySQLMonitor", "TComponent", ""},
    {"TZrDataSource", "TDataSource", ""},
    {"TZrEncryptor", "TComponent", ""},
    {"TKyEncryption", "TPersistent", "Fields:s"},
    {"TKyConnectionOptions", "TPersistent", ""},
    {"TKyDataSetOptions", "TPersistent", ""},
    {"TKyPoolingOptions", "TPersistent",
     "MaxPoolSize:i MinPoolSize:i ConnectionLifetime:i WaitTimeout:i Validate:b"},
    {"TKyGlimmerOptions", "TPersistent", ""},
    {"TSmartFetchOptions", "TPersistent", "Enabled:b LiveBlock:i PrefetchedFields:s"},
    {"TKyMapRules", "TCollection", ""},
    {"TKyConnectionMapRules", "TKyMapRules", ""},
    {"TKyDataSetMapRules", "TKyMapRules", ""},
    {"TKyParams", "TParams", ""},

    // The components.
    {"TJexConnection", "TCustomKyConnection",
     "Database ConnectPrompt:b Options:c=TJexConnectionOptions Params:c=TStrings "
     "DefaultTransaction:c=TJexTransaction SQLDialect:i ClientLibrary Port "
     "SSLOptions:c=TJexSSLConnectionOptions DataTypeMap:c=TJexConnectionMapRules "
     "PoolingOptions:c=TKyPoolingOptions Pooling:b Username Password Server AutoCommit "
     "Connected:b ConnectDialog LoginPrompt Debug ConnectString:s AfterConnect BeforeConnect "
     "AfterDisconnect BeforeDisconnect OnLogin OnError OnConnectionLost"},
    {"TJexConnectionOptions", "TKyConnectionOptions",
     "Protocol IPVersion Charset:s CharLength:i Role UseUnicode:b EnableMemos:b "
     "TrustedAuthentication NoDBTriggers:b WireCompression:b EnableJexTimeStampTZ:b "
     "KeepDesignConnected:b DisconnectedMode:b LocalFailover:b DefaultSortType:e EnableBCD:b "
     "EnableFMTBCD:b"},
    {"TJexSSLConnectionOptions", "TPersistent",
     "Enabled:b ServerPublicFile:s ServerPublicPath:s ClientCertFile:s ClientPassPhraseFile:s "
     "ClientPassPhrase:s"},
    {"TJexConnectionMapRules", "TKyConnectionMapRules", ""},
    {"TJexDataSetMapRules", "TKyDataSetMapRules", ""},
    {"TJexTransaction", "TKyTransaction",
     "DefaultConnection:c=TJexConnection Params:c=TStrings DefaultCloseAction:e IsolationLevel:e "
     "Active OnError OnStart OnCommit OnRollback OnCommitRetaining OnRollbackRetaining"},
    {"TJexSQL", "TCustomKySQL",
     "Connection Transaction Params DescribeParams:b QueryRowsAffected:b ParamCheck SQL Macros "
     "AutoCommit Debug BeforeExecute AfterExecute"},
    {"TJexParams", "TKyParams", ""},
    {"TJexDataSetOptions", "TKyDataSetOptions",
     "AutoClose:b FieldsAsString:b DeferredBlobRead:b CacheBlobs:b StreamedBlobs:b "
     "ComplexArrayFields:b DeferredArrayRead:b CacheArrays:b BooleanDomainFields:b "
     "DescribeParams:b SetDomainNames:b QueryRowsAffected:b SetFieldsReadOnly:b "
     "RequiredFields:b FieldOrigins:e DefaultValues:b StrictUpdate:b NumberRange:b "
     "QueryRecCount:b AutoPrepare:b TrimFixedChar:b SetEmptyStrToNull:b LongStrings:b "
     "RemoveOnRefresh:b FlatBuffers:b DetailDelay:i LocalMasterDetail:b CacheCalcFields:b "
     "FullRefresh:b QuoteNames:b ReturnParams:b CompressBlobMode:e UpdateAllFields:b "
     "PrepareUpdateSQL:b MasterFieldsNullable:b InsertAllSetFields:b ExtendedFieldsInfo:b"},
    {"TCustomJexDataSet", "TCustomKyDataSet", ""},
    {"TJexQuery", "TCustomJexDataSet",
     "AggregatesActive Aggregates UpdatingTable KeyFields KeyGenerator GeneratorMode "
     "GeneratorStep DMLRefresh SQLInsert SQLDelete SQLUpdate SQLRefresh SQLLock SQLRecCount "
     "LocalUpdate DataTypeMap Encryption SmartFetch Connection ParamCheck Transaction "
     "UpdateTransaction SQL MasterFields DetailFields MasterSource Debug Macros Params FetchRows "
     "FetchAll ReadOnly UniDirectional CachedUpdates AutoCommit FilterSQL LockMode "
     "RefreshOptions Options:c=TJexDataSetOptions LocalConstraints ObjectView BeforeExecute "
     "AfterExecute BeforeUpdateExecute AfterUpdateExecute OnUpdateError OnUpdateRecord "
     "UpdateObject Active AutoCalcFields Constraints FieldOptions Filtered Filter FilterOptions "
     "IndexFieldNames " ZEMFA_DATASET_EVENTS_WITH_FETCH "CheckMode OnGetBlobData"},
    {"TJexStoredProc", "TCustomJexDataSet",
     "StoredProcName:s SQLInsert SQLDelete SQLUpdate SQLLock SQLRefresh SQLRecCount LocalUpdate "
     "DataTypeMap Encryption SmartFetch Connection Transaction UpdateTransaction ParamCheck SQL "
     "Debug Params FetchRows FetchAll ReadOnly UniDirectional CachedUpdates AutoCommit LockMode "
     "RefreshOptions Options:c=TJexDataSetOptions LocalConstraints BeforeExecute AfterExecute "
     "BeforeUpdateExecute AfterUpdateExecute OnUpdateError OnUpdateRecord UpdateObject Active "
     "AutoCalcFields Constraints FieldOptions Filtered Filter FilterOptions IndexFieldNames "
     "ObjectView " ZEMFA_DATASET_EVENTS},
    {"TCustomJexTable", "TCustomJexDataSet", ""},
    {"TJexTable", "TCustomJexTable",
     "AggregatesActive Aggregates TableName:s OrderFields:s MasterFields DetailFields "
     "MasterSource ReadOnly KeyFields KeyGenerator GeneratorMode GeneratorStep DMLRefresh "
     "LocalUpdate DataTypeMap Encryption SmartFetch Connection Transaction UpdateTransaction "
     "FilterSQL Debug FetchRows FetchAll UniDirectional CachedUpdates AutoCommit LockMode "
     "RefreshOptions Options:c=TJexDataSetOptions LocalConstraints OnUpdateError "
     "OnUpdateRecord UpdateObject Active AutoCalcFields Constraints FieldOptions Filtered "
     "Filter FilterOptions IndexFieldNames ObjectView " ZEMFA_DATASET_EVENTS "CheckMode"},
    {"TJexMetaData", "TKyMetaData",
     "Active Filtered Filter FilterOptions IndexFieldNames BeforeOpen AfterOpen BeforeClose "
     "AfterClose BeforeScroll AfterScroll OnFilterRecord MetaDataKind:s "
     "Restrictions:c=TStrings Connection Transaction"},
    {"TJexUpdateSQL", "TCustomKyUpdateSQL",
     "InsertSQL:c=TStrings ModifySQL:c=TStrings DeleteSQL:c=TStrings LockSQL:c=TStrings "
     "RefreshSQL:c=TStrings InsertObject:c=TComponent ModifyObject:c=TComponent "
     "DeleteObject:c=TComponent LockObject:c=TComponent RefreshObject:c=TComponent"},
    {"TJexDataSource", "TZrDataSource", ""},
    {"TJexEncryptor", "TZrEncryptor", "EncryptionAlgorithm:e Password"},
    {"TJexEncryption", "TKyEncryption", "Encryptor:c=TJexEncryptor"},
    {"TJexSQLMonitor", "TCustomKySQLMonitor",
     "Active Options GlimmerOptions:c=TKyGlimmerOptions TraceFlags:S OnSQL"},
    {"TJexArrayField", "TField", ""},
    {"TJexDbKeyField", "TBytesField", ""},
    {"TJexTimeStampTZField", "TField", "DisplayFormat:s EditMask:s"},
    {"TJexTimeStampTZExField", "TJexTimeStampTZField", ""},
    {"TJexTimeTZField", "TJexTimeStampTZField", ""},
    {"TJexTimeTZExField", "TJexTimeStampTZField", ""},

    // The administration services.
    {"TCustomJexService", "TComponent",
     "Active Server Port Protocol IPVersion Params:c=TStrings LoginPrompt ConnectDialog "
     "Username Password Role TrustedAuthentication ClientLibrary Database OnAttach OnError"},
    {"TJexControlAndQueryService", "TCustomJexService", "BufferSize:i Timeout:i OnTimeout"},
    {"TJexServerProperties", "TCustomJexService", "Options"},
    {"TJexLogService", "TJexControlAndQueryService", ""},
    {"TJexStatisticalService", "TJexControlAndQueryService", "Database Options TableNames:s"},
    {"TJexBackupRestoreService", "TJexControlAndQueryService", ""},
    {"TJexBackupService", "TJexBackupRestoreService",
     "Database BackupFile Verbose UseNBackup NBackupLevel NBackupOptions BlockingFactor:i "
     "Options SkipDataTables ParallelWorkers"},
    {"TJexRestoreService", "TJexBackupRestoreService",
     "Verbose BackupFile UseNBackup NBackupLevel NBackupOptions Database:c=TStrings "
     "PageSize:i PageBuffers:i Options FixFssCharset:s SkipDataTables ParallelWorkers"},
    {"TJexValidationService", "TJexControlAndQueryService",
     "Database Options GlobalAction:e RecoverTwoPhaseGlobal:b SweepParallelWorkers:i"},
    {"TJexUserInfo", "TPersistent",
     "UserName:s Password FirstName:s MiddleName:s LastName:s UserID:i GroupID:i GroupName:s "
     "SystemUserName:s DefaultRole:s Description:s SQLRole:s ActiveUser:b GrantAdminRole:e "
     "ModifiedParams:S"},
    {"TJexSecurityService", "TJexControlAndQueryService",
     "SecurityAction:e UserDatabase:s UserInfo:c=TJexUserInfo"},
    {"TJexJournalInformation", "TComponent",
     "Directory:s HasArchive:b HasJournal:b CheckpointInterval:i CheckpointLength:i "
     "PageCache:i PageLength:i PageSize:i TimestampName:b"},
    {"TJexConfigService", "TCustomJexService",
     "Transaction Connection JournalInformation:c=TJexJournalInformation"},
    {"TJexTraceService", "TJexControlAndQueryService", "Config:c=TStrings SessionName:s"},
};

// Turns a kind code into its TPropKind. The class form c=ClassName does not come here, since
// ParseProp handles it before the call.
TPropKind KindOf(std::string_view Code) {
    // The codes differ by case: "s" is a string and "S" is a set. A new code goes here and into
    // the list of codes described at the top of the file.
    static const std::pair<std::string_view, TPropKind> Codes[] = {
        {"s", TPropKind::pkString},      {"w", TPropKind::pkWideString}, {"ch", TPropKind::pkChar},
        {"i", TPropKind::pkInteger},     {"i64", TPropKind::pkInt64},    {"f", TPropKind::pkFloat},
        {"e", TPropKind::pkEnumeration}, {"b", TPropKind::pkBoolean},    {"S", TPropKind::pkSet},
        {"v", TPropKind::pkVariant},     {"m", TPropKind::pkMethod},
    };
    // Whole texts are compared, so "i" does not match the start of "i64" and the order of the
    // codes has no effect.
    for (const auto& [Text, Kind] : Codes)
        if (Text == Code) return Kind;
    // Also reached by an entry that ends in its colon, since an empty code matches nothing.
    // Stopping here keeps a mistyped code from being registered under a wrong kind.
    throw EAssertionFailed("Unknown property kind " + String(Code));
}

// Looks at the first letters and nothing else. A plain property named OnlineMode would pass as an
// event too, so such a name needs a kind in its row or in the dictionary.
bool IsEventName(std::string_view Name) {
    return Name.starts_with("On") || Name.starts_with("Before") || Name.starts_with("After");
}

// Builds one property from one entry. "Tag:i" gives the name Tag and the kind pkInteger;
// "DataSet:c=TDataSet" gives pkClass with the class name TDataSet; "Port" has no colon and gets
// "s" from the dictionary; "OnLogin" is not in the dictionary and becomes an event by its prefix.
TPublishedProp ParseProp(std::string_view Entry) {
    size_t Colon = Entry.find(':');
    TPublishedProp Prop;
    // Without a colon, Colon is npos and substr takes the entire entry as the name.
    Prop.Name = String(Entry.substr(0, Colon));
    // A view into Entry, into the dictionary or onto a literal. All of these outlive the call, so
    // nothing needs copying until ClassName is filled.
    std::string_view Kind;
    if (Colon != std::string_view::npos) {
        Kind = Entry.substr(Colon + 1);
    } else {
        // A plain search through the whole dictionary is enough here, because the table is parsed
        // once per process.
        for (const TKnownProp& Known : KnownProps)
            if (Prop.Name == Known.Name) Kind = Known.Kind;
        // The prefix is tried after the dictionary, so a dictionary entry could give a name such
        // as "OnTop" another kind than event.
        if (Kind.empty() && IsEventName(Prop.Name)) Kind = "m";
        // Reached by a new property that was put into a row without a kind and without a
        // dictionary entry. The message names the property, which is enough to find the row.
        if (Kind.empty()) throw EAssertionFailed("No kind for published property " + Prop.Name);
    }
    // Tested before KindOf, which knows no code with a class name behind it and would throw.
    if (Kind.starts_with("c=")) {
        Prop.Kind = TPropKind::pkClass;
        // Skips the two characters of "c=", so "c=TStrings" leaves "TStrings".
        Prop.ClassName = String(Kind.substr(2));
    } else {
        Prop.Kind = KindOf(Kind);
    }
    return Prop;
}

// Parses and registers the rows from top to bottom. An exception from ParseProp leaves the
// function at once: rows above the faulty one are registered by then, that row and those below it
// are not.
void RegisterRows() {
    for (const TClassRow& Row : ClassRows) {
        // The list of properties starts empty and is filled below in the order of the text, which
        // is the published order.
        TClassInfo Info{Row.Name, Row.Parent, {}};
        // Reading with >> splits at any run of white space, so doubled blanks do no harm, but an
        // entry itself cannot contain one.
        std::istringstream Names{String(Row.Published)};
        // An empty text ends the loop before its first pass. The class is still registered, with
        // no properties, so that its name and its parent are known.
        for (String Entry; Names >> Entry;)
            Info.Published.push_back(ParseProp(Entry));
        // Info is built anew for each row, so it can be given away here.
        RegisterClassInfo(std::move(Info));
    }
}

} // namespace

// Threads that arrive while the first call is at work wait for it, so on a normal return the whole
// table is registered.
void RegisterJexClassInfo() {
    static std::once_flag Once;
    // If RegisterRows throws, the flag stays unset and the exception reaches the caller. The next
    // call starts again at the first row.
    std::call_once(Once, RegisterRows);
}

} // namespace zemfa
