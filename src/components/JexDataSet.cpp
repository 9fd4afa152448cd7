/*
 * Fits the general dataset to InterBase and Firebird: it supplies the parser, options, command,
 * service and field classes, and adds steps around opening and executing. Opening first checks the
 * blob options and the need for a row address; a new record set then receives the dataset's
 * options. Executing collects batch counts afterwards and limits what the command may do while the
 * after-execute handlers run. A further group of methods decides whether values of a linking
 * column compare in memory as they do on the server, using a cache of collations that lasts as
 * long as the record set. Generator settings are kept in the dataset and passed to whichever
 * service it currently has.
 */
#include "components/JexDataSet.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexFieldDesc.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexProps.h"
#include "components/JexDataSetService.h"
#include "components/JexFields.h"
#include "components/JexSQLGenerator.h"
#include "components/JexUpdateSQL.h"
#include "foundation/JexParser.h"
#include "framework/ZrProps.h"
#include "framework/ZrSQLInfo.h"
#include "rtl/Assertions.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"

namespace zemfa {

TCustomJexDataSet::TCustomJexDataSet(TComponent* Owner) : TCustomKyDataSet(Owner) {}

TSQLParserClass TCustomJexDataSet::GetParserClass() const {
    return TJexParser::Class();
}

std::unique_ptr<TKyDataSetOptions> TCustomJexDataSet::CreateOptions() {
    return std::make_unique<TJexDataSetOptions>(this);
}

void TCustomJexDataSet::SetIRecordSet(std::unique_ptr<TZrRecordSet> Value) {
    // The base call comes first because GetIRecordSet below must return the new record set. The
    // cached collations belonged to the previous one and could be stale for other tables or
    // another database.
    TCustomKyDataSet::SetIRecordSet(std::move(Value));
    FColumnCollations.clear();
    if (TGDSRecordSet* RecordSet = GetIRecordSet()) Options().PushTo(*RecordSet);
    InstallGetBlobData();
}

std::unique_ptr<TKyDataSetMapRules> TCustomJexDataSet::CreateDataTypeMap() {
    return std::make_unique<TJexDataSetMapRules>(this);
}

TKyMapRulesTarget* TCustomJexDataSet::GetMapRulesTarget(TZrRecordSet& RecordSet) {
    auto* GDS = dynamic_cast<TGDSRecordSet*>(&RecordSet);
    if (GDS == nullptr) return TCustomKyDataSet::GetMapRulesTarget(RecordSet);
    // Kept in a member because the caller gets a plain pointer. The next call replaces the object,
    // so an earlier pointer must not be held.
    FMapRulesTarget = std::make_unique<TJexMapRulesTarget>(GDS->GetMapRules());
    return FMapRulesTarget.get();
}

// Client-side modes without cached blobs get their own message first. With CacheBlobs on, cbClient
// passes that test and is then reported as unsupported, like every mode except cbNone.
void TCustomJexDataSet::CheckCompressBlobMode() const {
    const TCompressBlobMode Mode = Options().CompressBlobMode();
    if (!Options().CacheBlobs() && (Mode == cbClient || Mode == cbClientServer))
        throw Exception(SCannotCompressNotCached);
    if (Mode != cbNone) FeatureNotSupported("CompressBlobMode");
}

void TCustomJexDataSet::InternalOpen() {
    CheckCompressBlobMode();
    // Has to run before the base class opens the query, so that the updater has handled the
    // statement by the time it is executed.
    SelectRowAddressIfKeyless();
    TCustomKyDataSet::InternalOpen();
}

void TCustomJexDataSet::SelectRowAddressIfKeyless() {
    // A row address matters only when edits are written back to the server and no key fields were
    // named to find the row.
    if (ReadOnly() || LocalUpdate() || !KeyFields().empty()) return;
    // Both statements must be given by the user to skip the step; with only one of them the other
    // still has to be generated and needs a way to identify the row.
    if (!SQLUpdate().empty() && !SQLDelete().empty()) return;
    TCustomKySQL& Command = GetCommand();
    // The text is compared after macro expansion, so a changed macro value counts as a new
    // statement even if the raw text is the same.
    const String Text = Command.Macros().Expand(Command.Text());
    if (Text == FKeylessCheckedSQL) return;
    static_cast<TCustomJexDataSetService&>(DataSetService())
        .JexUpdater()
        .SelectRowAddressIfKeyless(Text);
    // Stored only after the call returned. If it throws, the text stays unmarked and the next open
    // tries again.
    FKeylessCheckedSQL = Text;
}

void TCustomJexDataSet::InternalExecute(int32_t Iters, int32_t Offset, bool Started) {
    CheckCompressBlobMode();
    TCustomKyDataSet::InternalExecute(Iters, Offset, Started);
    TGDSCommand* Command = ICommand();
    // The counts are read for batches only: Iters 1 with Offset 0 returns here, while Iters 100
    // with Offset 0, or Iters 1 with Offset 1, goes on.
    if ((Iters <= 1 && Offset < 1) || Command == nullptr) return;
    Variant Value;
    // Each count is replaced only if the command reports the property; otherwise the value left by
    // the base call stands.
    if (Command->GetProp(pidRowsAffected, Value)) SetRowsAffected(Value.AsInteger());
    if (Command->GetProp(pidCmdCounter88, Value)) SetProcessedBatchIters(Value.AsInteger());
}

void TCustomJexDataSet::DoAfterExecute(bool Result) {
    TGDSCommand* Command = ICommand();
    if (Command == nullptr) {
        TCustomKyDataSet::DoAfterExecute(Result);
        return;
    }
    // Taken once: a handler that changes the option must not leave the counts off.
    const bool Strict = Options().StrictUpdate();
    // Starts as true, so the restore below turns counting back on if the command does not supply
    // its current value.
    Variant QueryRows(true);
    if (!Strict) {
        Command->GetProp(pidQueryRowsAffected, QueryRows);
        Command->SetProp(pidQueryRowsAffected, Variant(false));
    }
    FAfterExecProcessing = Result;
    // A guard, because an exception from the base call or a handler must not leave the command
    // with counting off or the processing flag set.
    const TScopeGuard Restore([&] {
        FAfterExecProcessing = false;
        Command->SetProp(pidCanReadParams, Variant(true));
        if (!Strict) Command->SetProp(pidQueryRowsAffected, QueryRows);
    });
    // Parameter reading is blocked during the after-execute step for everything but stored
    // procedures, whose output arrives through parameters. The guard allows it again.
    if (Command->GetSQLType() != stExecProcedure)
        Command->SetProp(pidCanReadParams, Variant(false));
    TCustomKyDataSet::DoAfterExecute(Result);
}

// A connection set on the dataset wins; the default one is used only if none is found and
// UseDefConnection permits it.
TCustomKyConnection* TCustomJexDataSet::UsedConnection() const {
    TCustomKyConnection* C = TCustomKyDataSet::UsedConnection();
    if (C == nullptr && UseDefConnection()) C = DefaultConnection();
    return C;
}

// Null also when an update object is set but belongs to another class.
TJexUpdateSQL* TCustomJexDataSet::UpdateObject() const {
    return dynamic_cast<TJexUpdateSQL*>(GetUpdateObject());
}

void TCustomJexDataSet::SetUpdateObject(TJexUpdateSQL* Value) {
    TCustomKyDataSet::SetUpdateObject(Value);
}

int64_t TCustomJexDataSet::RowsFetched() const {
    return GetIRecordSet() != nullptr ? GetIRecordSet()->GetRowsFetched() : 0;
}

// Every kind other than insert and update reads the deleted count, so callers should pass only
// those three kinds. 0 also covers a missing command or an unreported count.
int32_t TCustomJexDataSet::CommandRows(TStatementType Kind) const {
    TGDSCommand* Command = ICommand();
    if (Command == nullptr) return 0;
    const int32_t Prop = Kind == TStatementType::stInsert   ? pidRowsInserted
                         : Kind == TStatementType::stUpdate ? pidRowsUpdated
                                                            : pidRowsDeleted;
    Variant Value;
    return Command->GetProp(Prop, Value) ? Value.AsInteger() : 0;
}

namespace {

// Type codes of the described columns (JexGetDBType).
constexpr int32_t DBTypeFloat = 405;
constexpr int32_t DBTypeDouble = 406;
constexpr int32_t DBTypeDate = 409;
constexpr int32_t DBTypeTime = 410;
constexpr int32_t DBTypeChar = 412;
constexpr int32_t DBTypeVarChar = 413;

// Character set ids as found in the low byte of a column's subtype. CharsetNone also stands for a
// missing connection in LinkTextEquality.
constexpr int32_t CharsetNone = 0;
constexpr int32_t CharsetOctets = 1;
constexpr int32_t CharsetUTF8 = 4;
// Collation ids of UTF8 beside its default (0).
constexpr int32_t CollationUCSBasic = 1;
constexpr int32_t CollationUnicodeCI = 3;

// Utf8Values: the texts in memory are UTF-8, as the case-insensitive compare needs.
TTextEquality TextEqualityOf(int32_t CharsetID, int32_t CollationID, bool Utf8Values) {
    // Checked before the collation: binary columns give Unknown even with collation 0.
    if (CharsetID == CharsetOctets) return TTextEquality::Unknown;
    // A zero collation is exact in any other character set. Beyond that only UTF8 is judged: set 4
    // with collation 1 is Exact, and set 4 with collation 3 is CaseInsensitive if the values are
    // UTF-8, otherwise Unknown.
    if (CollationID == 0) return TTextEquality::Exact;
    if (CharsetID != CharsetUTF8) return TTextEquality::Unknown;
    if (CollationID == CollationUCSBasic) return TTextEquality::Exact;
    return CollationID == CollationUnicodeCI && Utf8Values ? TTextEquality::CaseInsensitive
                                                           : TTextEquality::Unknown;
}

// The character set and collation of a table's column; a view's column may take its
// collation from the column it shows, which the view's own metadata does not hold.
constexpr const char* SColumnCollationSQL =
    "SELECT F.RDB$CHARACTER_SET_ID, COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) "
    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
    "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
    "WHERE RF.RDB$RELATION_NAME = :TABLE_NAME AND RF.RDB$FIELD_NAME = :FIELD_NAME "
    "AND R.RDB$VIEW_BLR IS NULL";

} // namespace

// Returns the character set in the low byte and the collation in the next, the layout of a
// subtype: set 4 with collation 3 gives 4 + 3 * 256 = 772. -1 means it could not be found, as for
// an expression without a table or a column of a view.
int32_t TCustomJexDataSet::ColumnCollation(const TJexFieldDesc& Desc) const {
    if (Desc.GetTableInfo() == nullptr || Desc.GetActualName().empty()) return -1;
    // The system tables store names without quotes, so a quoted name would match no row.
    const String Table = TSQLInfo().UnQuote(Desc.GetTableInfo()->GetTableName());
    const String Key = Table + "." + Desc.GetActualName();
    const auto Known = FColumnCollations.find(Key);
    if (Known != FColumnCollations.end()) return Known->second;
    int32_t Result = -1;
    QuerySystemTables(
        SColumnCollationSQL, {{"TABLE_NAME", Table}, {"FIELD_NAME", Desc.GetActualName()}},
        [&](TGDSRecordSet& Query) {
            const void* Row = Query.GetCurrentRecord();
            const Variant Charset = Query.GetFieldValue(Query.Fields()[0], Row);
            const Variant Collation = Query.GetFieldValue(Query.Fields()[1], Row);
            if (!Charset.IsNull())
                Result = (Charset.AsInteger() & 0xFF) | ((Collation.AsInteger() & 0xFF) << 8);
        });
    // A failed lookup is cached as -1 too, so a column that cannot be resolved costs one query per
    // record set, not one per comparison.
    FColumnCollations.emplace(Key, Result);
    return Result;
}

TTextEquality TCustomJexDataSet::LinkTextEquality(const TFieldDesc& Desc) const {
    const uint16_t DataType = Desc.GetDataType();
    if (IsFieldTextType(DataType)) {
        const auto* Jex = dynamic_cast<const TJexFieldDesc*>(&Desc);
        // Without this library's description there is no subtype to judge by, and Unknown avoids
        // claiming an equality the server may not share.
        if (Jex == nullptr) return TTextEquality::Unknown;
        // The description's subtype holds the character set, then the collation.
        int32_t SubType = Jex->GetSQLSubType() & 0xFFFF;
        const TJexConnection* Connection = UsedJexConnection();
        const int32_t ConnectionCharset =
            Connection != nullptr && Connection->GetIConnection() != nullptr
                ? Connection->GetIConnection()->GetCharsetId()
                : CharsetNone;
        // The server describes a column it converts to the connection's character set
        // with that set and no collation.
        if (ConnectionCharset != CharsetNone && SubType == ConnectionCharset) {
            // On a UTF8 connection a subtype of 4 would read as collation 0 and thus Exact,
            // although the column may ignore case. The system tables give the real pair, for
            // example 772. A subtype that already carries a collation does not equal the bare set
            // id and skips this query.
            SubType = ColumnCollation(*Jex);
            if (SubType < 0) return TTextEquality::Unknown;
        }
        // Wide strings count as suitable for the case-insensitive compare. Narrow ones do if the
        // connection uses UTF8, or if it has no character set, so nothing is converted, and the
        // column itself is UTF8.
        const bool Utf8Values =
            DataType == dtWideString || DataType == dtExtWideString ||
            DataType == dtFixedWideChar || ConnectionCharset == CharsetUTF8 ||
            (ConnectionCharset == CharsetNone && (SubType & 0xFF) == CharsetUTF8);
        return TextEqualityOf(SubType & 0xFF, (SubType >> 8) & 0xFF, Utf8Values);
    }
    // The listed types have no collation, so equal values are equal on the server as well. A type
    // not listed here is treated as Unknown.
    switch (DataType) {
    case dtInt8:
    case dtInt16:
    case dtInt32:
    case dtInt64:
    case dtUInt8:
    case dtUInt16:
    case dtUInt32:
    case dtUInt64:
    case dtSingle:
    case dtFloat:
    case dtExtended:
    case dtCurrency:
    case dtBCD:
    case dtFMTBCD:
    case dtDate:
    case dtTime:
    case dtDateTime:
    case dtSQLTimeStamp:
    case dtBoolean:
        return TTextEquality::Exact;
    default:
        return TTextEquality::Unknown;
    }
}

// Accepts the link type derived from the in-memory field only if the column's type on the server
// is of the same kind. A mismatch, such as a text field over a date column, gives an empty link
// type.
TLinkType TCustomJexDataSet::LinkColumnType(const TFieldDesc& Desc) const {
    const TLinkType Type = LinkTypeOf(Desc);
    const auto* Jex = dynamic_cast<const TJexFieldDesc*>(&Desc);
    if (Jex == nullptr) return {};
    const int32_t DBType = Jex->GetDBType();
    bool SameKind = false;
    switch (Type.Kind) {
    case TLinkType::Exact: {
        int32_t Bits = 0, Scale = 0;
        // Only the success of the call counts; Bits and Scale are required outputs that are not
        // used.
        SameKind = Jex->GetNumberStorage(Bits, Scale);
        break;
    }
    case TLinkType::Float:
        SameKind = DBType == DBTypeFloat;
        break;
    case TLinkType::Double:
        // A single-precision column may be held as a double in memory. It is reported as Float,
        // since its values carry only the precision the server stores.
        if (DBType == DBTypeFloat) return {TLinkType::Float};
        SameKind = DBType == DBTypeDouble;
        break;
    case TLinkType::Text:
        SameKind = DBType == DBTypeChar || DBType == DBTypeVarChar;
        break;
    case TLinkType::Date:
        SameKind = DBType == DBTypeDate;
        break;
    case TLinkType::Time:
        SameKind = DBType == DBTypeTime;
        break;
    case TLinkType::TimeStamp:
        SameKind = DBType == dbtTimeStamp;
        break;
    case TLinkType::Boolean:
        SameKind = DBType == dbtBoolean;
        break;
    default:
        break;
    }
    return SameKind ? Type : TLinkType{};
}

String TCustomJexDataSet::Cursor() const {
    Variant Value;
    // An empty name covers both a missing record set and one that reports no cursor name.
    if (GetIRecordSet() == nullptr || !GetIRecordSet()->GetProp(pidCursorName, Value))
        return String();
    return Value.AsString();
}

TComponentPtr<TCustomKySQL> TCustomJexDataSet::CreateCommand() {
    // Ownership passes from the temporary holder to the returned pointer; release() prevents the
    // component from being freed twice.
    return TComponentPtr<TCustomKySQL>(MakeComponent<TJexSQL>().release());
}

// ---- Dataset service ----

TKyDataSetServiceClass TCustomJexDataSet::GetDataSetServiceClass() const {
    return [](TCustomKyDataSet& DataSet) { return std::make_unique<TJexDataSetService>(DataSet); };
}

// A new service knows nothing of the generator settings made before it existed, so they are sent
// from the dataset's fields here. Clearing the service with null keeps those fields for the next
// one.
void TCustomJexDataSet::SetDataSetService(std::unique_ptr<TKyDataSetService> Value) {
    TCustomKyDataSet::SetDataSetService(std::move(Value));
    TKyDataSetService* Service = GetDataSetService();
    if (Service == nullptr) return;
    Service->SetProp(pidGeneratorMode, Variant(int32_t(FGeneratorMode)));
    Service->SetProp(pidGeneratorStep, Variant(FGeneratorStep));
    Service->SQLGenerator().SetKeyGeneratorName(FKeyGenerator);
}

void TCustomJexDataSet::SetKeyGenerator(const String& Value) {
    // The trimmed name is stored first, so it survives when there is no service yet;
    // SetDataSetService passes it on later. The mode and step setters follow the same pattern.
    FKeyGenerator = Trim(Value);
    if (TKyDataSetService* Service = GetDataSetService())
        Service->SQLGenerator().SetKeyGeneratorName(FKeyGenerator);
}

void TCustomJexDataSet::SetGeneratorMode(TGeneratorMode Value) {
    FGeneratorMode = Value;
    if (TKyDataSetService* Service = GetDataSetService())
        Service->SetProp(pidGeneratorMode, Variant(int32_t(Value)));
}

void TCustomJexDataSet::SetGeneratorStep(int32_t Value) {
    // The step is stored as given, without a range check, and reaches an existing service at once.
    FGeneratorStep = Value;
    if (TKyDataSetService* Service = GetDataSetService())
        Service->SetProp(pidGeneratorStep, Variant(Value));
}

std::unique_ptr<TKyEncryption> TCustomJexDataSet::CreateEncryption() {
    return std::make_unique<TJexEncryption>();
}

TFieldClass TCustomJexDataSet::GetFieldClass(TFieldType FieldType) const {
    // This library's own field classes take precedence; a null result means it has none for the
    // type and the general choice applies.
    if (TFieldClass Class = JexFieldClass(FieldType)) return Class;
    return TCustomKyDataSet::GetFieldClass(FieldType);
}

} // namespace zemfa
