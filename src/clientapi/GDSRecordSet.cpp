/*
 * Runs a query on an InterBase or Firebird server and turns the rows the client library delivers
 * into records of an in-memory record set. Describing comes first: the server's column descriptor
 * becomes field descriptors, and the descriptor's entries are rewritten to the types the fields
 * keep. Opening lays out a fetch buffer for values that need conversion, then plans one fetch step
 * per column. A block fetch aims the entries at a staged record or at the block itself, stores the
 * null flags and runs the converters. The descriptor, the plan and the buffer depend on each
 * other, so a new buffer layout discards the plan.
 */
#include "clientapi/GDSRecordSet.h"

#include "client/CharSetMap.h"
#include "client/GDSStrings.h"
#include "client/InfoReader.h"
#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexDateTime.h"
#include "clientapi/JexGlobals.h"
#include "clientapi/JexProps.h"
#include "clientapi/JexTimeStampTZ.h"
#include "foundation/JexParser.h"
#include "foundation/Marshal.h"
#include "framework/KyConsts.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/ScaledNumber.h"

#include <algorithm>
#include <cstring>

namespace zemfa {

namespace {

// The server may fill this many bytes, so the command's buffer behind RelAliasesBuf has to hold at
// least as many. The parser gets the same number as its limit.
constexpr int32_t InfoBufferSize = 1024;

// PlanColumns passes the column name, the bytes the client may write and the bytes reserved for
// them, in that order.
constexpr const char* SColumnDoesNotFit =
    "Column %s (%d bytes) does not fit its record slot (%d bytes)";
constexpr const char* SRecordSetNotConnected = "The record set has no connection";

// The integer kinds that a BOOLEAN domain turns into Booleans.
bool IsIntegerDataType(uint16_t DataType) {
    return DataType == dtInt16 || DataType == dtInt32 || DataType == dtInt64;
}

// A memo made from a text column (long strings off) rather than a server blob.
bool IsTextMemo(const TFieldDesc& Field) {
    // A text memo holds the text itself and no server blob id. AllocFetchBuffer, PlanColumns and
    // ValueConverter ask this first, because treating the text as an eight-byte id would send its
    // first letters to the blob calls.
    const uint16_t Sub = Field.GetSubDataType();
    return (Field.GetDataType() == dtMemo && (Sub == dtString || Sub == dtFixedChar)) ||
           (Field.GetDataType() == dtWideMemo && (Sub == dtWideString || Sub == dtFixedWideChar));
}

// The lowest bit of an sqltype says that the column can be null, so NewType has to be given
// without it. A nullable column changed to SQL_DOUBLE (480) is stored as 481; without the bit the
// client would not report its nulls.
void ChangeSqlType(TSQLVARAccessor& Var, int16_t NewType) {
    Var.sqltype(static_cast<int16_t>(NewType | (Var.IsNullable() ? 1 : 0)));
}

// Units of UTF-16 text that hold at most MaxChars characters, never splitting a
// surrogate pair.
int32_t CutWideToChars(const char16_t* Text, int32_t Units, int32_t MaxChars) {
    // Each pass takes one character, which is one unit or a surrogate pair. For the units 'a',
    // D83D, DE00, 'b' and MaxChars 2, Pos goes from 0 to 1 and then to 3, so the result is 3 units
    // for 2 characters.
    int32_t Pos = 0;
    for (int32_t Chars = 0; Pos < Units && Chars < MaxChars; ++Chars) {
        // The bound on Pos + 1 is tested before the second unit is read. A high surrogate that
        // ends the text, or has no low surrogate behind it, counts as a character of one unit.
        const bool Pair = Text[Pos] >= 0xD800 && Text[Pos] <= 0xDBFF && Pos + 1 < Units &&
                          Text[Pos + 1] >= 0xDC00 && Text[Pos + 1] <= 0xDFFF;
        Pos += Pair ? 2 : 1;
    }
    return Pos;
}

// Counts by the same pairing rule as CutWideToChars, so a text cut to n characters is counted here
// as at most n. The four units 'a', D83D, DE00, 'b' give 3.
int32_t CountWideChars(const char16_t* Text, int32_t Units) {
    int32_t Chars = 0;
    for (int32_t Pos = 0; Pos < Units; ++Chars)
        Pos += (Text[Pos] >= 0xD800 && Text[Pos] <= 0xDBFF && Pos + 1 < Units &&
                Text[Pos + 1] >= 0xDC00 && Text[Pos + 1] <= 0xDFFF)
                   ? 2
                   : 1;
    return Chars;
}

// Only Len shrinks; the bytes stay as they are, so a caller that needs a terminator writes it at
// the new end. Text of blanks alone ends with a length of 0.
void TrimBlanks(const uint8_t* Text, int32_t& Len) {
    while (Len > 0 && Text[Len - 1] == ' ')
        --Len;
}

// The server pads fixed UTF-8 text with blanks to its length in bytes, while a CHAR(n)
// holds n characters: the padding beyond them goes.
void CutPaddingToChars(const uint8_t* Text, int32_t& Len, int32_t Chars) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. A CHAR(3) in UTF-8
    // comes as 12 bytes: 'é' takes two and ten blanks follow, so Count is 11. Eight blanks go,
    // which leaves Len 4: 'é' and two blanks, three characters.
    int32_t Count = 0;
    for (int32_t k = 0; k < Len; ++k)
        if ((Text[k] & 0xC0) != 0x80) ++Count;
    // A blank is one byte and one character, so both counters step together. The loop stops at the
    // first byte that is no blank: text longer than Chars keeps its letters.
    while (Count > Chars && Len > 0 && Text[Len - 1] == ' ') {
        --Len;
        --Count;
    }
}

// A text literal of SQL: in apostrophes, inner apostrophes doubled.
String QuoteLiteral(const String& Value) {
    // The value O'Neil becomes 'O''Neil'. GetTableNames builds its IN list from these, so a table
    // name with an apostrophe stays inside its literal.
    String Result = "'";
    for (char C : Value) {
        Result += C;
        if (C == '\'') Result += C;
    }
    return Result + "'";
}

// Characters of the longest text of a scaled integer of this storage type: the sign, every
// digit of the type's range (a column holds values beyond its declared precision), the
// point and the zero before it when the scale reaches the digits.
int32_t ScaledIntegerTextLength(int16_t SQLType, int16_t SQLScale) {
    // For SQL_SHORT with scale -2 this gives 1 + max(5, 3) + 1 = 7, the length of -327.68. With
    // scale -5 the zero before the point counts too: 1 + max(5, 6) + 1 = 8, as in -0.32768.
    // Without a scale the point drops out and -32768 needs 6.
    const int32_t Digits = SQLType == SQL_SHORT ? 5 : SQLType == SQL_LONG ? 10 : 19;
    const int32_t Scale = std::abs(SQLScale);
    return 1 + std::max(Digits, Scale + 1) + (Scale > 0 ? 1 : 0);
}

// These are the types whose units fit an int64_t, which ConvertScaledFloat and ConvertScaledBcd
// read. SQL_INT128 is left out for that reason and takes the path through text.
bool IsScaledIntegerType(int16_t SQLType) {
    return SQLType == SQL_SHORT || SQLType == SQL_LONG || SQLType == SQL_INT64;
}

// The precision of an integer column, scaled or not, that the server leaves out. An
// INT128 of sub type 0 keeps its length.
void DescribeIntegerColumn(TJexFieldDesc& Field, TSQLVARAccessor& Var) {
    // The field's DBLength holds the byte length of the entry up to here and the number of digits
    // afterwards. It has to happen before DetectFieldType, which chooses the client type from that
    // number.
    const int16_t SQLType = Var.sqltype();
    if (SQLType == SQL_INT128 && Field.GetSQLSubType() < 1) return;
    Field.SetDBLength(Var.sqlprecision());
    // A precision of 0 means that the server gave none. The substitutes for the three smaller
    // types are digit counts that the type holds in full: 9999 fits 16 bits while 99999 does not,
    // hence 4 for SQL_SHORT.
    if (Field.GetDBLength() == 0)
        Field.SetDBLength(SQLType == SQL_LONG    ? 9
                          : SQLType == SQL_SHORT ? 4
                          : SQLType == SQL_INT64 ? 18
                                                 : 41);
}

// Characters of the text in which the server sends a Firebird 4 value read as text; 0
// for the other types.
int32_t FB4TextLength(int16_t SQLType) {
    // DefineTextVar uses the result both as the field's length and as the length of the entry, and
    // takes 0 as the sign to leave the entry to its other rules.
    switch (SQLType) {
    case SQL_TIMESTAMP_TZ_EX:
    case SQL_TIMESTAMP_TZ:
        return 100;
    case SQL_TIME_TZ_EX:
    case SQL_TIME_TZ:
        return 80;
    case SQL_INT128:
        return 41;
    case SQL_DEC16:
    case SQL_DEC34:
        return 1024;
    default:
        return 0;
    }
}

// Every float or scaled number a field keeps as a double is fetched as one.
void DefineFloatVar(TSQLVARAccessor& Var) {
    // The client then delivers a finished eight-byte double, so the scale has to go: leaving it
    // would describe a scaled value that no longer exists. PlanColumns finds SQL_DOUBLE afterwards
    // and plans neither a fixup nor a scaled conversion.
    ChangeSqlType(Var, SQL_DOUBLE);
    Var.sqlscale(0);
    Var.sqllen(8);
}

// The length is kept in 16 bits and in the field's own unit: bytes for narrow text and byte
// values, UTF-16 units for wide text.
void WriteLenWord(uint8_t* Rec, const TFieldDesc& Field, int32_t Len) {
    Marshal::WriteUInt16(Rec, Field.GetLenOffset(), static_cast<uint16_t>(Len));
}

// Bytes of a fetched text or byte value. A VARYING value in the fetch buffer starts
// with its length, which Slot then moves past.
int32_t FetchedLength(const TFieldDesc& Field, uint16_t SQLLen, const uint8_t* Rec,
                      uint8_t*& Slot) {
    // A fixed value carries no length, so its padding is counted in. Without a Slot the value was
    // fetched into the record, where the client wrote the VARYING length straight into the length
    // word. With a Slot the pointer moves past the two length bytes, so a converter may call this
    // once per value.
    if (Field.GetFixed()) return SQLLen;
    if (Slot == nullptr) return Marshal::ReadUInt16(Rec, Field.GetLenOffset());
    const int32_t Len = Marshal::ReadUInt16(Slot);
    Slot += 2;
    return Len;
}

// Fixed text in a character set of several bytes per character, padded in bytes.
bool IsUtf8Fixed(const TJexFieldDesc& Field) {
    // The test for more than one byte per character also protects the callers, which divide the
    // byte length by GetCharLength: 40 bytes at 4 per character are 10 characters.
    return Field.GetFixed() && Field.GetCharLength() > 1 &&
           IsUnicodeCharsetID(Field.GetCharsetID());
}

// A BCD column that the client reads as INT128 or DECFLOAT rather than a scaled integer.
bool IsFB4Number(const TJexFieldDesc& Field, int16_t SQLType) {
    // ConvertFB4Number reads the wide binary forms, ConvertScaledBcd reads integers of at most
    // eight bytes. A 16-byte value sent to the latter would lose its upper half, so the entry's
    // type is asked as well as the field's.
    const int32_t DBType = Field.GetDBType();
    return IsInt128DBType(DBType, Field.GetDBLength()) || DBType == dbtDecFloat16 ||
           DBType == dbtDecFloat34 || SQLType == SQL_INT128;
}

// Clears the start of a fetch slot; the usual widths without a library call per row.
void ClearSlotStart(uint8_t* At, int32_t Count) {
    // The slots lie one behind the other without alignment, as their widths may be odd numbers.
    // The zero is therefore copied in with memcpy and not stored through an integer pointer.
    if (Count == int32_t(sizeof(uint64_t))) {
        const uint64_t Zero = 0;
        std::memcpy(At, &Zero, sizeof(Zero));
    } else if (Count == int32_t(sizeof(uint16_t))) {
        const uint16_t Zero = 0;
        std::memcpy(At, &Zero, sizeof(Zero));
    } else {
        std::memset(At, 0, size_t(Count));
    }
}

} // namespace

// ---- Construction, references, cached connection values ----

TGDSRecordSet::TGDSRecordSet() {
    // The default block is 25 rows; AllocFetchBuffer reserves buffer space for that many. The
    // command is made at once because the methods here use FGDSCommand mostly without testing it.
    SetFetchRows(25);
    CreateCommand();
}

TGDSRecordSet::~TGDSRecordSet() {
    try {
        Close();
    } catch (...) { // a destructor reports nothing; Close before it does
    }
    // The records go while this class's answers on complex fields still apply.
    ClearItems();
}

void TGDSRecordSet::CreateCommand() {
    SetCommand(std::make_unique<TGDSCommand>());
}

// The kind of the command is tested before the base class takes it over, so a refused command
// leaves the present one in place. FGDSCommand is a typed pointer to the object handed on and does
// not own it. A null Value is accepted and leaves FGDSCommand null.
void TGDSRecordSet::SetCommand(std::unique_ptr<TZrCommand> Value) {
    auto* Command = dynamic_cast<TGDSCommand*>(Value.get());
    if (Value != nullptr && Command == nullptr)
        throw EArgumentException("The record set needs a TGDSCommand");
    TZrRecordSet::SetCommand(std::move(Value));
    FGDSCommand = Command;
    // A command that already has a connection brings it along for the record set. One without a
    // connection leaves the record set's own connection as it was.
    if (Command != nullptr && Command->GetGDSConnection() != nullptr) {
        FGDSConnection = Command->GetGDSConnection();
        FConnection = FGDSConnection;
    }
}

// A null Value detaches the record set, while a connection of another kind is refused before
// anything changes. The descriptor goes only while the record set is closed: with an open cursor
// the fetch plan still points into its entries.
void TGDSRecordSet::SetConnection(TZrConnection* Value) {
    auto* Connection = dynamic_cast<TGDSConnection*>(Value);
    if (Value != nullptr && Connection == nullptr)
        throw EArgumentException("The record set needs a TGDSConnection");
    // The descriptor reads names in the mode of the connection it was made with.
    if (Connection != FGDSConnection && !GetActive()) FFieldXSQLDA.reset();
    TZrRecordSet::SetConnection(Value);
    FGDSConnection = Connection;
}

// The descriptor was made with the connection that is now gone, so it is dropped with the pointer.
// The cached server properties stay, and the getters go on answering from them.
void TGDSRecordSet::CommandLinkGone(bool ConnectionGone) noexcept {
    TZrRecordSet::CommandLinkGone(ConnectionGone);
    if (!ConnectionGone) return;
    FGDSConnection = nullptr;
    FFieldXSQLDA.reset();
}

// Without a connection the result is null. Code that dereferences it relies on a check made
// earlier, such as the ones in InternalPrepare and CreateFieldDescs.
TGDS* TGDSRecordSet::GetGDS() const {
    return FGDSConnection != nullptr ? FGDSConnection->GDS() : nullptr;
}

TGDSTransaction* TGDSRecordSet::GetTransaction() const {
    return FGDSCommand != nullptr ? FGDSCommand->GetTransaction() : nullptr;
}

// Zero and negative codes pass, so a caller to whom those matter looks at the status itself, as
// FetchRow does. With a status of 0 the connection is not touched: InternalClose can call this
// even when the connection is gone.
void TGDSRecordSet::Check(ISC_STATUS Status) {
    if (Status > 0) FGDSConnection->JexError(FGDSCommand->StatusVector(), true, GetComponent());
}

// This getter and the five below refresh their cached value while there is a connection and give
// the last one read when there is none. Fields and sort options can thus still be worked out after
// a disconnect.
bool TGDSRecordSet::GetIsFBConnection() {
    if (FGDSConnection != nullptr) FIsFBConnection = FGDSConnection->IsFBServer();
    return FIsFBConnection;
}

int32_t TGDSRecordSet::GetMinorServerVersion() {
    if (FGDSConnection != nullptr) FMinorServerVersion = FGDSConnection->GetMinorServerVersion();
    return FMinorServerVersion;
}

int32_t TGDSRecordSet::GetMajorServerVersion() {
    if (FGDSConnection != nullptr) FMajorServerVersion = FGDSConnection->GetMajorServerVersion();
    return FMajorServerVersion;
}

bool TGDSRecordSet::GetUseUnicode() {
    if (FGDSConnection != nullptr) FUseUnicode = FGDSConnection->GetUseUnicode();
    return FUseUnicode;
}

int32_t TGDSRecordSet::GetCharLength() {
    if (FGDSConnection != nullptr) FCharLength = FGDSConnection->GetCharLength();
    return FCharLength;
}

int32_t TGDSRecordSet::GetSQLDialect() {
    if (FGDSConnection != nullptr) FSQLDialect = FGDSConnection->GetSQLDialect();
    return FSQLDialect;
}

// The getters are called for their side effect, which is to store the connection's values in this
// object. That has to come before the base class disconnects. After a fatal error of the
// attachment nothing is asked and the values cached earlier stay.
void TGDSRecordSet::Disconnect() {
    if (FGDSConnection != nullptr && FGDSConnection->GetConnected() && GetGDS() != nullptr &&
        !GetGDS()->AlerterFatalError()) {
        GetIsFBConnection();
        GetMinorServerVersion();
        GetMajorServerVersion();
        GetUseUnicode();
        GetCharLength();
        GetSQLDialect();
    }
    TZrRecordSet::Disconnect();
}

// The cast is unchecked. It relies on CreateFieldDesc making TJexFieldDesc objects, the same
// assumption CreateFieldDescs makes when it fills the list.
TJexFieldDesc& TGDSRecordSet::JexField(int32_t Index) const {
    return static_cast<TJexFieldDesc&>(Fields()[Index]);
}

// ---- Preparing ----

void TGDSRecordSet::InternalPrepare() {
    // The test comes first because preparing goes through the connection. The statement's type is
    // known only after Prepare, so the command type is derived last.
    if (FGDSConnection == nullptr) RaiseError(SRecordSetNotConnected);
    FGDSCommand->Prepare();
    SetCommandType();
}

// Type 0 belongs to a statement the server has not classified, and RowsReturn then decides by the
// statement type. Both forms of SELECT count as cursors and everything else as a plain statement.
void TGDSRecordSet::SetCommandType() {
    const uint16_t SQLType = FGDSCommand->GetSQLType();
    if (SQLType == 0)
        FGDSCommand->SetCommandType(ctUnknown);
    else if (SQLType == stSelect || SQLType == stSelectForUpdate)
        FGDSCommand->SetCommandType(ctCursor);
    else
        FGDSCommand->SetCommandType(ctStatement);
}

// Resetting the type to ctUnknown keeps RowsReturn from answering with the kind of the statement
// that was just dropped.
void TGDSRecordSet::InternalUnPrepare() {
    TZrRecordSet::InternalUnPrepare();
    FGDSCommand->Unprepare();
    FGDSCommand->SetCommandType(ctUnknown);
}

void TGDSRecordSet::InitRecordSize() {
    TZrRecordSet::InitRecordSize();
    // A Boolean over an integer column keeps the integer's slot; its first two bytes
    // are read as the Boolean.
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        TFieldDesc& Field = Fields()[i];
        const uint16_t Sub = Field.GetSubDataType();
        // The size changes only after the base class has laid out the record. An INTEGER column
        // therefore still has its four bytes to be fetched into, and a BIGINT its eight, although
        // the field itself is now two bytes long.
        if (Field.GetDataType() == dtBoolean &&
            (Sub == dtInt16 || Sub == dtInt32 || Sub == dtInt64))
            Field.SetSize(2);
    }
}

// Collects in one value what decides a column's client type, so that the detection works without
// this object. Without a connection the settings read from it keep their defaults, while the
// Unicode and server flags come from the cache.
TFieldTypeSettings TGDSRecordSet::FieldTypeSettings() {
    TFieldTypeSettings S;
    S.UseUnicode = GetUseUnicode();
    S.IsFBConnection = GetIsFBConnection();
    if (FGDSConnection != nullptr) {
        S.EnableBCD = FGDSConnection->GetEnableBCD();
        S.EnableFMTBCD = FGDSConnection->GetEnableFMTBCD();
        S.EnableMemos = FGDSConnection->GetEnableMemos();
        S.SimpleNumericMap = FGDSConnection->GetSimpleNumericMap();
        S.EnableJexTimeStampTZ = FGDSConnection->GetEnableJexTimeStampTZ();
        S.SQLDialect = FGDSConnection->GetSQLDialect();
        S.DBCharsetId = FGDSConnection->GetDBCharsetId();
        if (GetGDS() != nullptr) S.ClientVersion = int32_t(GetGDS()->ClientVersion().Version);
    }
    S.CommandEnableBCD = FGDSCommand->GetEnableBCD();
    S.CommandEnableFMTBCD = FGDSCommand->GetEnableFMTBCD();
    S.FieldsAsString = FFieldsAsString;
    S.LongStrings = GetLongStrings();
    S.IntegerPrecision = IntegerPrecision;
    S.FloatPrecision = FloatPrecision;
    return S;
}

// A mapping rule set for the column wins over the built-in detection. The rule is looked up with
// the same arguments that just produced the converter, and the code counts on finding it without a
// test.
TDetectedFieldType TGDSRecordSet::DetectFieldType(const String& FieldName, int32_t DBType,
                                                  int32_t DBLength, int16_t DBScale, bool IsDbKey,
                                                  int32_t CharsetID, int32_t CharLength,
                                                  bool HasTable) {
    if (const TZrFetchConverter* Converter =
            GetMapFetchConverter(FieldName, DBType, DBLength, DBScale, CharsetID))
        return DetectMappedFieldType(*Converter,
                                     *GetMapRule(FieldName, DBType, DBLength, DBScale, CharsetID),
                                     DBLength, DBScale, CharLength, HasTable);
    // The qualified name reaches the free function; a plain DetectFieldType would name this member
    // and call it again.
    return zemfa::DetectFieldType(FieldTypeSettings(), DBType, DBLength, DBScale, IsDbKey,
                                  CharsetID, CharLength, HasTable);
}

void TGDSRecordSet::ReadMessageMetadata(std::vector<std::unique_ptr<TMessageMetadata>>& Meta) {
    TGDS& GDS = *GetGDS();
    TGDSCall Call(GDS);
    // Names read here replace those of the descriptor's entries. Without metadata Meta stays
    // empty, and DescribeDefineFieldDesc falls back on the entries.
    IMessageMetadata* Metadata = FGDSCommand->GetMessageMetadataIntf();
    if (Metadata == nullptr) return;
    IStatus* Status = FGDSCommand->GetStatusIntf();
    const unsigned Count = Metadata->getCount(Status);
    FGDSCommand->CheckStatusIntf();
    // Clearing before the resize leaves every element null. An element gets its object with the
    // first name that is not null, so a column without any names stays null and is described from
    // its entry.
    Meta.clear();
    Meta.resize(Count);
    const bool Unicode = GetUseUnicode();
    const auto SetMessageStr = [&](const char* Text, std::unique_ptr<TMessageMetadata>& Record,
                                   TMetaField Kind) {
        if (Text != nullptr) {
            if (!Record) Record = std::make_unique<TMessageMetadata>();
            const String Value = PtrToStringGDS(Text, Unicode);
            switch (Kind) {
            case mfSqlName:
                Record->SqlName = Value;
                break;
            case mfRelName:
                Record->RelName = Value;
                break;
            case mfOwnName:
                Record->OwnName = Value;
                break;
            case mfAliasName:
                Record->AliasName = Value;
                break;
            }
        }
        // The argument Text was obtained from the client before this helper was entered, so the
        // check covers that read. It also runs for a null text.
        FGDSCommand->CheckStatusIntf();
    };
    for (unsigned i = 0; i < Count; ++i) {
        SetMessageStr(Metadata->getField(Status, i), Meta[i], mfSqlName);
        SetMessageStr(Metadata->getRelation(Status, i), Meta[i], mfRelName);
        SetMessageStr(Metadata->getOwner(Status, i), Meta[i], mfOwnName);
        SetMessageStr(Metadata->getAlias(Status, i), Meta[i], mfAliasName);
    }
}

// The descriptor has no room for the alias of a relation, so it is asked for in a separate
// information request. The five bytes are copied by their size, as the request has no terminator.
void TGDSRecordSet::ReadRelationAliases() {
    TGDS& GDS = *GetGDS();
    char* Request = FGDSCommand->InfoTypeBuf();
    const char Items[5] = {isc_info_sql_select, isc_info_sql_describe_vars, isc_info_sql_sqlda_seq,
                           isc_info_sql_relation_alias, isc_info_sql_describe_end};
    std::memcpy(Request, Items, sizeof(Items));
    char* Reply = FGDSCommand->RelAliasesBuf();
    {
        TGDSCall Call(GDS);
        Check(GDS.isc_dsql_sql_info(FGDSCommand->StatusVector(), FGDSCommand->StmtHandleCell(),
                                    sizeof(Items), Request, InfoBufferSize, Reply));
    }
    // The column number comes out of the server's reply, so it is tested against the entries
    // before it is used as an index.
    ParseRelationAliases(Reply, InfoBufferSize, [&](int32_t Column, const String& Alias) {
        if (Column >= 0 && Column < FFieldXSQLDA->VarCount())
            FFieldXSQLDA->Vars(Column).RelAliasName(Alias);
    });
}

void TGDSRecordSet::ParseRelationAliases(
    const char* Reply, int32_t Size, const std::function<void(int32_t, const String&)>& SetAlias) {
    // Not all items here have a length: describe-end and the end marker are one byte.
    const TInfoReader R(Reply, static_cast<size_t>(std::max(Size, 0)));
    if (!R.Has(0, 2) || R.Byte(0) != isc_info_sql_select || R.Byte(1) != isc_info_sql_describe_vars)
        return;
    // P stands behind the two header bytes. A count stored as length word 4 and four bytes moves
    // it from 2 to 8; a sequence number in the same form moves it by 6 as well, after the one byte
    // of its item code.
    size_t P = 2;
    // Reads a length-prefixed integer; false when it would run past the reply.
    const auto ReadInteger = [&](int32_t& Value) {
        const size_t Len = R.Word(P);
        if (!R.Has(P, 2) || (Len != 1 && Len != 2 && Len != 4) || !R.Has(P + 2, Len)) return false;
        Value = static_cast<int32_t>(R.Integer(P + 2, Len));
        P += 2 + Len;
        return true;
    };
    int32_t Count = 0;
    if (!ReadInteger(Count)) return;
    int32_t Column = 0;
    // The counter i counts aliases and not items, so it steps only in the alias branch. The loop
    // also ends at the end marker or when the reply is used up, which covers a reply with fewer
    // aliases than columns.
    for (int32_t i = 0; i < Count && P < R.Size();) {
        const auto Item = static_cast<char>(R.Byte(P++));
        if (Item == isc_info_end) break;
        // The server numbers the columns from 1, the descriptor from 0. The number holds for the
        // items behind it until the next sequence item.
        if (Item == isc_info_sql_sqlda_seq) {
            int32_t Seq = 0;
            if (!ReadInteger(Seq)) break;
            Column = Seq - 1;
        } else if (Item == isc_info_sql_relation_alias) {
            const size_t Len = R.Word(P);
            if (!R.Has(P, 2 + Len)) break;
            // An alias of length 0 is reported too. TableInfoFor reads an empty alias as none and
            // looks the table up by its name alone.
            SetAlias(Column, String(R.Chars(P + 2), Len));
            P += 2 + Len;
            ++i;
        }
        // Any other item (describe end, truncation) is one byte.
    }
}

void TGDSRecordSet::CreateFieldDescs() {
    if (FGDSConnection == nullptr) RaiseError(SRecordSetNotConnected);
    // Describing needs a prepared statement but must not change the state the caller sees. Restore
    // puts back the state remembered here, or calls Finish when the statement was prepared just
    // for this purpose.
    const TCursorState OldState = FGDSCommand->GetCursorState();
    if (OldState == csInactive) FGDSCommand->Prepare();
    std::vector<std::unique_ptr<TMessageMetadata>> Meta;
    const auto Restore = [&] {
        Meta.clear();
        if (OldState != csInactive)
            FGDSCommand->SetCursorState(OldState);
        else
            FGDSCommand->Finish();
    };
    try {
        FGDSCommand->CheckActive();
        TGDS& GDS = *GetGDS();
        // The entries of the descriptor are laid out differently for different client versions. A
        // descriptor of another layout is replaced, because the client would write the names and
        // types at the wrong places.
        const TXSQLVARType Layout = XSQLVARTypeFor(GDS.ClientVersion());
        if (!FFieldXSQLDA || FFieldXSQLDA->GetXSQLVARType() != Layout) {
            FFieldXSQLDA = std::make_unique<TSQLDA>(FGDSConnection, Layout);
            FFieldXSQLDA->AllocSQLDA(0);
        }
        if (GDS.GetOOApiVersion() >= ooVer4) ReadMessageMetadata(Meta);
        const auto Describe = [&] {
            TGDSCall Call(GDS);
            Check(GDS.isc_dsql_describe(FGDSCommand->StatusVector(), FGDSCommand->StmtHandleCell(),
                                        static_cast<unsigned short>(GetSQLDialect()),
                                        FFieldXSQLDA->GetXSQLDA()));
        };
        Describe();
        // The describe call fills as many entries as there is room for (Sqln) and reports the true
        // number of columns in Sqld. With room for 10 and a query of 12 columns, the descriptor is
        // enlarged to 12 and described a second time.
        if (FFieldXSQLDA->Sqld() > FFieldXSQLDA->Sqln()) {
            FFieldXSQLDA->AllocSQLDA(FFieldXSQLDA->Sqld());
            Describe();
        }
        const int32_t Count = FFieldXSQLDA->Sqld();
        // The descriptor may have served an earlier query, whose aliases would otherwise pass for
        // those of the new columns.
        for (int32_t i = 0; i < FFieldXSQLDA->VarCount(); ++i)
            FFieldXSQLDA->Vars(i).RelAliasName("");
        // Firebird from version 2 on reports the aliases of relations. For other servers
        // FillTablesAliases reads them out of the query's text after the fields exist.
        FAliasesFromServer = GetIsFBConnection() && GetMajorServerVersion() > 1;
        if (FAliasesFromServer) ReadRelationAliases();

        TablesInfo().BeginUpdate();
        TablesInfo().SetCaseSensitive(true);
        // DescribeDefineFieldDesc sets this flag with every flat wide field it meets, so it has to
        // start from false for each description.
        FHasFlatUnicodeFields = false;
        for (int32_t i = 0; i < Count; ++i) {
            auto Owned = CreateFieldDesc();
            auto& Field = static_cast<TJexFieldDesc&>(*Owned);
            const TMessageMetadata* M = i < int32_t(Meta.size()) ? Meta[size_t(i)].get() : nullptr;
            DescribeDefineFieldDesc(Field, FFieldXSQLDA->Vars(i), i + 1, M);
            // Field numbers start at 1: the count is taken before the field is added, so the first
            // field gets 0 + 1.
            Field.SetFieldNo(Fields().Count() + 1);
            Fields().Add(std::move(Owned));
        }
        // The order matters. The alias search completes the table entries made while the columns
        // were described, and the Boolean detection reads the domain names filled in just before
        // it.
        if (!FAliasesFromServer) FillTablesAliases();
        if (FSetDomainNames) FillFieldsDomainNames(false);
        if (FBooleanDomainFields) DetectBooleanIntFields();
        TablesInfo().EndUpdate();
        // The lookup opens a record set of its own, whose columns are described here too. The flag
        // set on that helper ends the recursion.
        if (GetExtendedFieldsInfo() && !FExtFieldsInfoRecordSet) GetExtFieldsInfo();
    } catch (...) {
        try {
            Restore();
        } catch (...) { // the description's error is the one to report
        }
        // Rethrows the error of the description, since an error of Restore has already been caught
        // and dropped.
        throw;
    }
    Restore();
}

void TGDSRecordSet::DescribeDefineFieldDesc(TJexFieldDesc& Field, TSQLVARAccessor& Var,
                                            int32_t Index, const TMessageMetadata* Meta) {
    // All three names come from one source: the message metadata when the column has an entry
    // there, the descriptor otherwise.
    const String AliasName = Meta ? Meta->AliasName : Var.aliasname();
    const String SqlName = Meta ? Meta->SqlName : Var.sqlname();
    const String RelName = Meta ? Meta->RelName : Var.relname();
    Field.SetName(AliasName);
    Field.SetActualName(SqlName);
    // An expression has no column name of its own, so its label stands in wherever a name is
    // needed for the character lookup.
    const String FieldName = SqlName.empty() ? AliasName : SqlName;
    Field.SetColumnIndex(Index - 1);
    // A column that belongs to no relation is the result of an expression, so there is nothing to
    // write a change back to.
    Field.SetReadOnly(RelName.empty());
    Field.SetCharsetID(0);
    Field.SetCharLength(1);
    Field.SetLength(0);
    Field.SetScale(0);
    Field.SetSubDataType(0);

    const String TableName =
        RelName.empty() ? String() : FGDSCommand->GetSQLInfo().QuoteIfNeed(RelName);
    TZrTableInfo* Table = TableInfoFor(TableName, Var.RelAliasName());
    Field.SetTableInfo(Table);

    // The type is kept in a variable because the steps further down may change it in the entry.
    // They still have to know what the server sends.
    const int16_t SQLType = Var.sqltype();
    Field.SetDBType(JexGetDBType(SQLType, Var.sqlsubtype()));
    Field.SetDBLength(Var.sqllen());
    // The server gives a scale as a power of ten, so two decimals come as -2. The field keeps the
    // 2, while later steps read the sign from the entry.
    Field.SetDBScale(std::abs(Var.sqlscale()));
    Field.SetStorageBits(SQLType == SQL_SHORT   ? 16
                         : SQLType == SQL_LONG  ? 32
                         : SQLType == SQL_INT64 ? 64
                                                : 0);
    Field.SetSQLSubType(Var.sqlsubtype());
    // Has to precede the detection, which takes the character set, the precision and the DB_KEY
    // sub type that are filled in here.
    DescribeServerType(Field, Var, FieldName, TableName);

    const TDetectedFieldType Type =
        DetectFieldType(Field.GetName(), Field.GetDBType(), Field.GetDBLength(),
                        static_cast<int16_t>(Field.GetDBScale()), Field.GetSubDataType() == dtDbKey,
                        Field.GetCharsetID(), Field.GetCharLength(), Table != nullptr);
    Field.SetDataType(Type.DataType);
    // A sub type found by DescribeServerType, that of a DB_KEY column, survives the detection
    // unless a mapping rule decides the type.
    if (Field.GetSubDataType() == 0 || Type.Mapped) Field.SetSubDataType(Type.SubDataType);
    Field.SetLength(Var.sqlprecision() != 0 && !Type.Mapped ? Var.sqlprecision() : Type.Length);
    if (FFieldsAsString && !Type.Mapped && IsScaledIntegerType(SQLType) &&
        (Type.DataType == dtString || Type.DataType == dtWideString))
        Field.SetLength(ScaledIntegerTextLength(SQLType, Var.sqlscale()));
    Field.SetScale(Type.Scale);
    // A double cannot hold every value of a scaled 64-bit column, nor sum and compare the
    // values of any scaled column as the server does: the record keeps the value too.
    Field.SetExactScale(Type.DataType == dtFloat && IsScaledIntegerType(SQLType) &&
                                Var.sqlscale() < 0
                            ? -Var.sqlscale()
                            : -1);
    Field.SetFixed(Type.Fixed);

    if (Type.Mapped) DefineMappedVar(Field, Var, Type.MappedAsText);
    // The next steps build on each other. This one may change the length, by which
    // PromoteToExtType decides whether the value leaves the record; that may change the data type,
    // and FieldBufferSize computes the slot from both.
    DefineTextVar(Field, Var, SQLType);
    PromoteToExtType(Field);
    Field.SetSize(FieldBufferSize(Field, SQLType));
    // Text converted in place needs room for itself and its length word.
    if (Field.GetConvertText())
        Field.SetSize(std::max(Field.GetSize(), Var.sqllen() + 2));
    else
        DefineClientVar(Field, Var, SQLType);
    // Taken again from the entry because its type may have changed on the way. The converters look
    // for a length in front of the value when the field is not fixed, so the flag has to match
    // what the client will really send.
    Field.SetFixed(Var.sqltype() == SQL_TEXT);
    // A value is demanded only for a table's own column that cannot be null. The DB_KEY is left
    // out, since the server assigns it.
    Field.SetRequired(!Var.IsNullable() && !TableName.empty() && Field.GetSubDataType() != dtDbKey);
    // Wide text inside the record is decoded from the fetch buffer, so AllocFetchBuffer needs to
    // know of one such field even when no complex field exists.
    FHasFlatUnicodeFields = FHasFlatUnicodeFields || Field.GetDataType() == dtWideString;
}

// The table entry of a column's relation (and alias), added when new; null for a
// column of no table.
TZrTableInfo* TGDSRecordSet::TableInfoFor(const String& TableName, const String& RelAlias) {
    // With aliases a table is searched by name and alias together, so EMP A and EMP B of a self
    // join get an entry each. Without an alias the columns of one name share a single entry.
    if (TableName.empty()) return nullptr;
    const String TableAlias =
        RelAlias.empty() ? String() : FGDSCommand->GetSQLInfo().QuoteIfNeed(RelAlias);
    TZrTableInfo* Table = TableAlias.empty()
                              ? TablesInfo().FindByName(TableName)
                              : TablesInfo().FindByNameAndAlias(TableName, TableAlias, true);
    if (Table == nullptr) {
        Table = &TablesInfo().Add();
        Table->SetTableName(TableName);
        Table->SetTableAlias(TableAlias);
    }
    return Table;
}

// What the server's type adds to the description, by type family.
void TGDSRecordSet::DescribeServerType(TJexFieldDesc& Field, TSQLVARAccessor& Var,
                                       const String& FieldName, const String& TableName) {
    switch (Var.sqltype()) {
    case SQL_BLOB:
    case SQL_QUAD:
        // A blob made by an expression belongs to no table and keeps the character set 0 it was
        // given before.
        if (GetUseUnicode() && !TableName.empty()) GetBlobCharset(Field, TableName);
        break;
    case SQL_VARYING:
    case SQL_TEXT:
        DescribeTextColumn(Field, Var, FieldName);
        break;
    case SQL_ARRAY:
        DescribeArrayColumn(Field, TableName);
        break;
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
    case SQL_INT128:
        DescribeIntegerColumn(Field, Var);
        break;
    default:
        break;
    }
}

void TGDSRecordSet::DescribeTextColumn(TJexFieldDesc& Field, TSQLVARAccessor& Var,
                                       const String& FieldName) {
    if (Field.GetActualName() == "DB_KEY" || Field.GetActualName() == "RDB$DB_KEY") {
        // The server labels an address without an alias DB_KEY; an alias the query gives
        // stays, so that two addresses of a join keep their names apart.
        if (Field.GetName() == "DB_KEY") Field.SetName("RDB$DB_KEY");
        Field.SetActualName("RDB$DB_KEY");
        Field.SetSubDataType(dtDbKey);
        Field.SetReadOnly(true);
    }
    // The low byte of the sub type is the character set, the high byte the collation: 772 = 3 *
    // 256 + 4 gives character set 4. The character length derived from it is the number of bytes
    // per character.
    Field.SetCharsetID(Var.sqlsubtype() & 0xFF);
    Field.SetCharLength(FGDSConnection->GetCharLength(Field.GetCharsetID(), FieldName));
}

// The entry of a column read as text: values the server sends as text (the Firebird 4
// types), numbers, dates and Booleans as text, and UTF-16 text of its full width.
void TGDSRecordSet::DefineTextVar(TJexFieldDesc& Field, TSQLVARAccessor& Var, int16_t SQLType) {
    // Three cases follow. Firebird 4 types read as text are requested as fixed text of the length
    // in FB4TextLength and finish here. With FFieldsAsString other values get the length the field
    // was given. Wide text finally gets its length in bytes.
    const uint16_t DataType = Field.GetDataType();
    const uint16_t Sub = Field.GetSubDataType();
    const bool AsText = FFieldsAsString || DataType == dtString || DataType == dtWideString;
    const int32_t TextLength = FB4TextLength(SQLType);
    if (AsText && TextLength > 0) {
        Field.SetDBLength(TextLength);
        Field.SetLength(TextLength);
        ChangeSqlType(Var, SQL_TEXT);
        Var.sqlsubtype(0);
        Var.sqllen(static_cast<uint16_t>(TextLength));
        return;
    }
    // The range test relies on the text types lying next to each other in the numbering, from
    // dtString to dtFixedWideChar.
    if (FFieldsAsString && DataType >= dtString && DataType <= dtFixedWideChar) {
        // Text made from a value that is no text keeps no sub type: a numeric one would
        // be read as the character set OCTETS, padded with zeros.
        const bool TextOfNonText = SQLType != SQL_TEXT && SQLType != SQL_VARYING;
        Var.sqllen(static_cast<uint16_t>(Field.GetLength()));
        // Numbers, dates and Booleans as text carry no padding.
        ChangeSqlType(Var, TextOfNonText ? SQL_VARYING : SQL_TEXT);
        if (TextOfNonText) Var.sqlsubtype(0);
    }
    // The entry counts bytes and the field counts characters: 10 characters in a character set of
    // 4 bytes need 40.
    if (DataType == dtWideString || Sub == dtWideString || Sub == dtFixedWideChar)
        Var.sqllen(static_cast<uint16_t>(Field.GetCharLength() * Field.GetLength()));
}

// Long text and bytes live outside the record.
void TGDSRecordSet::PromoteToExtType(TJexFieldDesc& Field) {
    // Text stays in the record with flat buffers or up to a length of 31. Wide text has a further
    // limit that flat buffers do not lift: at two units per character a length of 16382 gives
    // 32766 and stays, while 16383 gives 32768 and moves to the heap.
    const uint16_t DataType = Field.GetDataType();
    const int32_t Units = WideUnitsPerChar(Field);
    if ((GetFlatBuffers() || Field.GetLength() <= 31) &&
        (DataType != dtWideString || int64_t(Field.GetLength()) * Units + 2 < 32768))
        return;
    if (DataType == dtString)
        Field.SetDataType(dtExtString);
    else if (DataType == dtWideString)
        Field.SetDataType(dtExtWideString);
    else if ((DataType == dtBytes || DataType == dtVarBytes) && Field.GetSubDataType() != dtDbKey)
        Field.SetDataType(dtExtVarBytes);
}

int32_t TGDSRecordSet::FieldBufferSize(const TJexFieldDesc& Field, int16_t SQLType) const {
    // A time stamp with a time zone is fetched in its raw form and made a date-time in the same
    // place by ConvertDateTime. The slot therefore has to hold the 12 raw bytes and not just the
    // eight of the result.
    const uint16_t DataType = Field.GetDataType();
    if (DataType == dtDateTime && (SQLType == SQL_TIMESTAMP_TZ_EX || SQLType == SQL_TIMESTAMP_TZ))
        return 12;
    // For 10 characters of two units each this is (10 * 2 + 1) * 2 = 42 bytes.
    if (DataType == dtWideString)
        // Every character of the declared length, surrogate pairs included, and a zero.
        return (Field.GetLength() * WideUnitsPerChar(Field) + 1) * 2;
    return GetBufferSize(DataType, Field.GetLength());
}

// The entry's type for what the field keeps, by type family.
void TGDSRecordSet::DefineClientVar(const TJexFieldDesc& Field, TSQLVARAccessor& Var,
                                    int16_t SQLType) {
    // Sent as VARYING, the bytes carry their true length. DescribeDefineFieldDesc then clears the
    // fixed flag, and ConvertBytes finds the length in front of the data.
    switch (Field.GetDataType()) {
    case dtExtVarBytes:
        ChangeSqlType(Var, SQL_VARYING);
        break;
    case dtJexArray:
        // The array's descriptor comes with the array columns.
        break;
    case dtFloat:
        // A scaled integer comes as it is stored: the engine would make the same double
        // of it (ConvertScaledFloat) at a higher cost.
        if (SQLType != SQL_FLOAT &&
            !(IsScaledIntegerType(SQLType) && Var.sqlscale() <= 0 && Var.sqlscale() >= -18))
            DefineFloatVar(Var);
        break;
    // The value travels as a 64-bit count of ten-thousandths, so 12.3456 arrives as 123456. The
    // length has to be set along with the type, as the column may be stored in two or four bytes.
    case dtBCD:
        ChangeSqlType(Var, SQL_INT64);
        Var.sqlscale(-4);
        Var.sqllen(8);
        break;
    case dtBoolean: {
        // Clients that do not know a Boolean type get a two-byte integer, which is also the form
        // the record keeps. Integer columns of a Boolean domain are not affected:
        // DetectBooleanIntFields changes them after this step, so they keep their integer entry.
        const int64_t Client = GetGDS()->ClientVersion().Version;
        if (Client < cv70 && !(GetIsFBConnection() && Client >= cv30)) {
            ChangeSqlType(Var, SQL_SHORT);
            Var.sqllen(2);
        }
        break;
    }
    default:
        break;
    }
}

void TGDSRecordSet::GetBlobCharset(TJexFieldDesc& Field, const String& TableName) {
    TGDS& GDS = *GetGDS();
    const int64_t Client = GDS.ClientVersion().Version;
    // With these clients no lookup is made: the character set follows from the one of the
    // connection, and with it the number of bytes per character.
    if (IsFirebirdNumberFrom(Client, cv21)) {
        Field.SetCharsetID(FGDSConnection->GetCharsetId() == CharsetIdUTF8 ? CharsetIdUTF8
                                                                           : CharsetIdUnicodeFSS);
        Field.SetCharLength(
            FGDSConnection->GetCharLength(Field.GetCharsetID(), Field.GetActualName()));
        return;
    }
    const bool Unicode = GetUseUnicode();
    // The names are looked up as the system tables hold them.
    const String Table = FGDSCommand->GetSQLInfo().UnQuote(TableName);
    // Both texts are held in local variables because the lookup gets plain pointers into them.
    const TGDSString TableText = StringToPtrGDS(Table, Unicode);
    const TGDSString FieldText = StringToPtrGDS(Field.GetActualName(), Unicode);
    ISC_BLOB_DESC Desc{};
    ISC_STATUS Status;
    {
        TGDSCall Call(GDS);
        Status = GDS.isc_blob_lookup_desc(
            FGDSCommand->StatusVector(), FGDSConnection->DatabaseHandleCell(),
            GetTransaction()->TransactionHandleCell(),
            reinterpret_cast<const unsigned char*>(TableText.get()),
            reinterpret_cast<const unsigned char*>(FieldText.get()), &Desc, nullptr);
    }
    // A column the server does not find under this name is no error here. It keeps the character
    // set 0 and the character length 1 that every description starts with. Any other failure goes
    // to Check.
    if (Status == isc_fldnotdef || (Status != 0 && FGDSCommand->StatusVector()[1] == isc_fldnotdef))
        return;
    Check(Status);
    Field.SetCharsetID(Desc.blob_desc_charset);
    Field.SetCharLength(FGDSConnection->GetCharLength(Field.GetCharsetID(), Field.GetActualName()));
}

void TGDSRecordSet::FillTablesAliases() {
    // Walks the FROM lists of the query text and ties aliases to table entries. In FROM EMP E,
    // DEPT the name EMP ends at the blank, E is an identifier and becomes its alias, and the comma
    // leads straight to the next name. DEPT is followed by the end, so the search for another list
    // gives 0 and the loop stops.
    const TSQLInfo& Info = FGDSCommand->GetSQLInfo();
    auto Parser = TParser::Create<TJexParser>(FGDSCommand->GetUserSQL());
    // Blanks must be reported: one of them ends a name and separates it from an alias. Comments
    // carry no meaning here and are dropped.
    Parser->SetOmitBlank(false);
    Parser->SetOmitComment(true);
    int32_t Code = Parser->ToLexem({lxWITH, lxSELECT}, false);
    if (Code == lxWITH) Code = Parser->ToLexem(lxSELECT, true);
    if (Code != lxSELECT || Parser->ToLexem(lxFROM, true) == 0) return;
    const auto EndsName = [](int32_t Token) {
        return Token == TokenEnd || Token == TokenBlank || Token == lxComma ||
               Token == lxLeftParen || Token == lxRightParen;
    };
    String Lexem;
    for (;;) {
        int32_t Token = Parser->GetNext(Lexem);
        if (Token == TokenBlank) continue;
        String Name;
        // A name may consist of several tokens, such as a quoted name with its parts, so they are
        // joined until a blank, a comma, a parenthesis or the end.
        while (!EndsName(Token)) {
            Name += Lexem;
            Token = Parser->GetNext(Lexem);
        }
        String Alias;
        if (Token == TokenBlank) {
            // AS is optional. A token other than AS is given back, so that the next read sees it
            // as the possible alias.
            if (Parser->GetNextToken() != lxAS)
                Parser->Back();
            else
                Parser->GetNextToken(); // the blank behind AS
            Token = Parser->GetNext(Lexem);
            if (Token == TokenIdent) {
                Alias = Lexem;
                // Blanks behind the alias are passed over, because the token after them decides
                // how the walk goes on: a comma means that another table follows directly.
                do {
                    Token = Parser->GetNext(Lexem);
                } while (Token == TokenBlank);
            }
            // The token is given back so that the search below can find it. It may itself be the
            // JOIN or WHERE being looked for.
            if (Token != lxComma) Parser->Back();
        }
        if (Name.empty()) throw EAssertionFailed("TableName cannot be empty");
        Name = Info.NormalizeName(Name, false, false);
        const auto Find = [&](const String& TableName) {
            return Alias.empty() ? TablesInfo().FindByName(TableName)
                                 : TablesInfo().FindByNameAndAlias(TableName, Alias, false);
        };
        TZrTableInfo* Table = Find(Name);
        // The entry made from the columns may hold the name in its unquoted form, so that form is
        // tried second. A table from which no column was selected has no entry yet and gets one.
        if (Table == nullptr) {
            Table = Find(Info.UnQuote(Name));
            if (Table == nullptr) Table = &TablesInfo().Add();
            Table->SetTableName(Name);
            Table->SetTableAlias(String());
        }
        if (!Alias.empty()) Table->SetTableAlias(Info.NormalizeName(Alias, false, false));
        // Without a comma the search goes on to the next comma or JOIN. WHERE, HAVING, GROUP and
        // ORDER end this FROM list, and then only a UNION can bring another one, behind its own
        // FROM.
        if (Token != lxComma) {
            Code = Parser->ToLexem({lxComma, lxJOIN, lxWHERE, lxHAVING, lxGROUP, lxORDER, lxUNION},
                                   false);
            if (Code == lxWHERE || Code == lxHAVING || Code == lxGROUP || Code == lxORDER)
                Code = Parser->ToLexem({lxUNION}, false);
            if (Code == lxUNION) Code = Parser->ToLexem(lxFROM, true);
            if (Code == 0) break;
        }
    }
}

String TGDSRecordSet::GetTableNames(bool OnlyIntFields) {
    TStringList Names;
    // The sorted list drops repeated names, so a table with many columns in the query appears once
    // in the IN list. The result looks like 'DEPT', 'EMP'. It is empty when no column has a table,
    // and the callers then skip their query.
    Names.SetSorted(true);
    Names.SetDuplicates(dupIgnore);
    const TSQLInfo& Info = FGDSCommand->GetSQLInfo();
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        auto& Field = JexField(i);
        if (Field.GetTableInfo() == nullptr || Field.HasParent()) continue;
        if (OnlyIntFields && !IsIntegerDataType(Field.GetDataType())) continue;
        // The system tables hold the names without quotes.
        const String Name = Info.UnQuote(Field.GetTableInfo()->GetTableName());
        if (!Name.empty()) Names.Add(Name);
    }
    String Result;
    for (int32_t i = 0; i < Names.Count(); ++i) {
        if (!Result.empty()) Result += ", ";
        Result += QuoteLiteral(Names[i]);
    }
    return Result;
}

// The helper works on the connection and in the transaction of this record set, and the caller
// owns it. Fixed text is trimmed because the system tables hold names in blank-padded columns.
std::unique_ptr<TGDSRecordSet> TGDSRecordSet::CreateRecordset(const String& SQL) {
    auto RecordSet = std::make_unique<TGDSRecordSet>();
    RecordSet->SetConnection(FGDSConnection);
    RecordSet->SetTransaction(FGDSCommand->GetTransaction());
    RecordSet->SetSQL(SQL);
    RecordSet->SetProp(pidRsFlag15, false);
    RecordSet->SetProp(pidRsFlag14, true);
    RecordSet->SetTrimFixedChar(true);
    return RecordSet;
}

// One query fetches the domains for all tables involved, and the rows are matched against the
// fields in memory. The field loop does not stop at a match, so a column selected twice gets its
// domain both times.
void TGDSRecordSet::FillFieldsDomainNames(bool OnlyIntFields) {
    const String Tables = GetTableNames(OnlyIntFields);
    if (Tables.empty()) return;
    auto Query = CreateRecordset(
        "SELECT RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS "
        "WHERE RDB$RELATION_NAME IN (" +
        Tables + ")");
    Query->Open();
    Query->SetToBegin();
    const TSQLInfo& Info = FGDSCommand->GetSQLInfo();
    while (Query->GetNextRecord(nullptr)) {
        const void* Rec = Query->GetCurrentRecord();
        const String Relation = TrimRight(Query->GetFieldValue(Query->Fields()[0], Rec).AsString());
        const String FieldName =
            TrimRight(Query->GetFieldValue(Query->Fields()[1], Rec).AsString());
        const String Source = TrimRight(Query->GetFieldValue(Query->Fields()[2], Rec).AsString());
        for (int32_t i = 0; i < Fields().Count(); ++i) {
            auto& Field = JexField(i);
            if (Field.GetTableInfo() == nullptr || Field.HasParent()) continue;
            if (OnlyIntFields && !IsIntegerDataType(Field.GetDataType())) continue;
            // Both names must agree, since different tables may have columns of the same name. The
            // table name loses its quotes first, as the system tables store it bare.
            if (Field.GetActualName() == FieldName &&
                Info.UnQuote(Field.GetTableInfo()->GetTableName()) == Relation)
                Field.SetDomainName(Source);
        }
    }
    Query->Close();
}

void TGDSRecordSet::DetectBooleanIntFields() {
    // With FSetDomainNames the names were filled in for all fields already. Otherwise a narrower
    // lookup covers just the tables that have integer columns here.
    if (!FSetDomainNames) FillFieldsDomainNames(true);
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        auto& Field = JexField(i);
        const uint16_t DataType = Field.GetDataType();
        // The domain is recognised by its name alone: any integer domain that contains BOOLEAN in
        // upper or lower case qualifies, for example D_Boolean.
        if ((DataType == dtInt16 || DataType == dtInt32 || DataType == dtInt64) &&
            UpperCase(Field.GetDomainName()).find("BOOLEAN") != String::npos) {
            // The integer type is kept as sub type. InitRecordSize recognises the field by it and
            // leaves the integer's slot in place, into which the server still writes the full
            // value.
            Field.SetSubDataType(DataType);
            Field.SetDataType(dtBoolean);
        }
    }
}

void TGDSRecordSet::GetExtFieldsInfo() {
    const String Tables = GetTableNames(false);
    if (Tables.empty()) return;
    // Selects the computed columns of the tables involved; views are excluded by the condition on
    // their definition. The server works these columns out itself, so the fields are made
    // read-only below.
    auto Query = CreateRecordset(
        "SELECT RELFL.RDB$FIELD_NAME, RELFL.RDB$RELATION_NAME, FLD.RDB$COMPUTED_BLR FROM "
        "RDB$FIELDS FLD JOIN RDB$RELATION_FIELDS RELFL ON (RELFL.RDB$FIELD_SOURCE = "
        "Fld.RDB$FIELD_NAME) JOIN RDB$RELATIONS REL ON (REL.RDB$RELATION_NAME = "
        "RELFL.RDB$RELATION_NAME) WHERE (RELFL.RDB$RELATION_NAME IN (" +
        Tables + ")) AND (NOT Fld.RDB$COMPUTED_BLR IS NULL) AND (REL.RDB$VIEW_BLR IS NULL)");
    // Set before Open, which describes the helper's own columns and would otherwise start the same
    // lookup for them.
    Query->FExtFieldsInfoRecordSet = true;
    Query->Open();
    Query->SetToBegin();
    const TSQLInfo& Info = FGDSCommand->GetSQLInfo();
    while (Query->GetNextRecord(nullptr)) {
        const void* Rec = Query->GetCurrentRecord();
        const String FieldName =
            TrimRight(Query->GetFieldValue(Query->Fields()[0], Rec).AsString());
        const String Relation = TrimRight(Query->GetFieldValue(Query->Fields()[1], Rec).AsString());
        if (Query->GetNull(Query->Fields()[2], Rec)) continue;
        for (int32_t i = 0; i < Fields().Count(); ++i) {
            auto& Field = JexField(i);
            // The column's own name: a label may differ from it.
            const String Table = Field.GetTableInfo()
                                     ? Info.UnQuote(Field.GetTableInfo()->GetTableName())
                                     : String();
            if (Field.GetActualName() == FieldName && Table == Relation) {
                Field.SetReadOnly(true);
                Field.SetSkipSetReadOnly(true);
            }
        }
    }
    Query->Close();
}

void TGDSRecordSet::DetectIdentityField() {
    // Cleared first, so that no field of an earlier description stays behind when the loop finds
    // nothing.
    SetIdentityField(nullptr);
    TZrTableInfo* Table = GetUpdatingTableInfo();
    if (Table == nullptr) return;
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        auto& Field = JexField(i);
        // The row address identifies a record, but only the address from the table being updated:
        // in a join each table may bring its own.
        if (Field.GetSubDataType() == dtDbKey && Field.GetTableInfo() == Table) {
            SetIdentityField(&Field);
            return;
        }
    }
}

// ---- Answers to the framework ----

int32_t TGDSRecordSet::GetBufferSize(uint16_t DataType, int32_t Length) const {
    // A varying byte value needs three bytes beyond its data, the same allowance
    // GetComplexFldOffset makes with its length prefix and extra byte.
    if (DataType == dtVarBytes) return Length + 3;
    return TZrRecordSet::GetBufferSize(DataType, Length);
}

bool TGDSRecordSet::IsObjectDataType(uint16_t DataType) const {
    return DataType == dtJexArray;
}

bool TGDSRecordSet::IsSharedObjectDataType(uint16_t DataType) const {
    return TZrRecordSet::IsSharedObjectDataType(DataType) || IsJexTimeZoneDataType(DataType);
}

// Puts the handle of a new object without a value into the record's slot. The converters
// ConvertObjectId, ConvertMemo and ConvertTimeZone later fill this very object and do not make
// one, so it has to exist before a row is converted.
void TGDSRecordSet::CreateComplexField(void* RecBuf, TFieldDesc& Field) {
    auto& Jex = static_cast<TJexFieldDesc&>(Field);
    void* Slot = GetFieldSlot(Field, RecBuf);
    const uint16_t DataType = Field.GetDataType();
    // Heap text and bytes start without a buffer: the commonest case, taken first.
    if (TData::IsHeapDataType(DataType)) {
        WriteSlotPtr(Slot, nullptr);
        return;
    }
    const bool Connected = FGDSConnection != nullptr && FGDSConnection->GetConnected();
    if (IsBlobDataType(DataType)) {
        // A memo with a text sub type was never a server blob, so the base class makes a plain
        // blob without connection or transaction. Character set 1 holds raw bytes and is not
        // treated as Unicode.
        const uint16_t Sub = Field.GetSubDataType();
        if (Sub == dtString || Sub == dtWideString || Sub == dtFixedChar ||
            Sub == dtFixedWideChar) {
            TZrRecordSet::CreateComplexField(RecBuf, Field);
            auto* Blob = static_cast<TBlob*>(TSharedObject::FromHandle(ReadSlotPtr(Slot)));
            Blob->SetIsUnicode(GetUseUnicode() && Jex.GetCharsetID() != 1);
            return;
        }
        // Without a live connection the blob is made with null for both, so it can still hold a
        // value set by the client.
        auto* Blob = new TJexBlob(Connected ? FGDSConnection : nullptr,
                                  Connected ? GetTransaction() : nullptr);
        Blob->SetCharsetID(Jex.GetCharsetID());
        if (DataType == dtWideMemo) Blob->SetIsUnicode(true);
        Blob->SetCached(FGDSCommand->GetCacheBlobs());
        Blob->SetStreamed(FGDSCommand->GetStreamedBlobs());
        Blob->SetSubType(Jex.GetSQLSubType());
        WriteSlotPtr(Slot, Blob->GetGCHandle());
    } else if (DataType == dtJexArray) {
        WriteSlotPtr(Slot, CreateArrayValue(Jex, Connected)->GetGCHandle());
    } else if (IsJexTimeZoneDataType(DataType)) {
        auto* Value = new TJexTimeStampTZ(FGDSConnection, DataType);
        WriteSlotPtr(Slot, Value->GetGCHandle());
    } else {
        TZrRecordSet::CreateComplexField(RecBuf, Field);
    }
}

void TGDSRecordSet::FreeComplexField(void* RecBuf, TFieldDesc& Field) {
    TZrRecordSet::FreeComplexField(RecBuf, Field);
}

void TGDSRecordSet::CopyComplexField(const void* Source, void* Dest, TFieldDesc& Field) {
    // The contents are assigned from object to object and the handles stay where they are. Copying
    // the handle would leave two records with one object and lose the one the destination held.
    // Equal handles mean there is nothing to copy.
    if (Field.GetDataType() == dtJexArray) {
        const auto* From = static_cast<const TCustomJexArray*>(
            TSharedObject::FromHandle(ReadSlotPtr(GetFieldSlot(Field, Source))));
        auto* To = static_cast<TCustomJexArray*>(
            TSharedObject::FromHandle(ReadSlotPtr(GetFieldSlot(Field, Dest))));
        if (From != nullptr && To != nullptr && From != To) To->Assign(*From);
        return;
    }
    if (IsJexTimeZoneDataType(Field.GetDataType())) {
        const auto* From = static_cast<const TJexTimeStampTZ*>(
            TSharedObject::FromHandle(ReadSlotPtr(GetFieldSlot(Field, Source))));
        auto* To = static_cast<TJexTimeStampTZ*>(
            TSharedObject::FromHandle(ReadSlotPtr(GetFieldSlot(Field, Dest))));
        if (From != nullptr && To != nullptr && From != To) To->Assign(*From);
        return;
    }
    TZrRecordSet::CopyComplexField(Source, Dest, Field);
}

bool TGDSRecordSet::GetNull(TFieldDesc& Field, const void* RecBuf) {
    const uint16_t DataType = Field.GetDataType();
    // For these types the object knows whether there is a value, so it is asked and not the
    // record's null flag. A slot without an object counts as null.
    if (IsJexTimeZoneDataType(DataType) || DataType == dtJexArray) {
        const void* Handle = ReadSlotPtr(GetFieldSlot(Field, RecBuf));
        if (Handle == nullptr) return true;
        if (DataType == dtJexArray)
            return static_cast<const TCustomJexArray*>(TSharedObject::FromHandle(Handle))
                ->GetIsNull();
        return static_cast<const TJexTimeStampTZ*>(TSharedObject::FromHandle(Handle))->GetIsNull();
    }
    return TZrRecordSet::GetNull(Field, RecBuf);
}

void TGDSRecordSet::SetNull(TFieldDesc& Field, void* RecBuf, bool Value) {
    TZrRecordSet::SetNull(Field, RecBuf, Value);
    // Setting a value to null has to reach the object too, because GetNull reads the state from
    // there. With Value false the object is left alone: it stops being null when it gets a value.
    if (Value && IsJexTimeZoneDataType(Field.GetDataType())) {
        void* Handle = ReadSlotPtr(GetFieldSlot(Field, RecBuf));
        if (Handle != nullptr)
            static_cast<TJexTimeStampTZ*>(TSharedObject::FromHandle(Handle))->SetIsNull(true);
    }
}

namespace {

// A blob of sub type 0 holds bytes, never text; a text blob read without memos is a
// dtBlob field too.
bool IsBinaryBlob(const TBlob& Blob) {
    // Only a TJexBlob carries a sub type. A text memo is another kind of blob and thus never
    // counts as binary.
    const auto* Jex = dynamic_cast<const TJexBlob*>(&Blob);
    return Jex != nullptr && Jex->GetSubType() == 0;
}

} // namespace

void TGDSRecordSet::GetDataAsVariant(const void* DataBuf, int32_t DataLen, uint16_t DataType,
                                     uint16_t SubDataType, bool HasParent, bool IsFixed,
                                     Variant& Value, bool UseRollback) {
    // Blobs of bytes give a byte array and other blobs a string, whatever the field type is
    // called. Memos with one of the two varying text sub types are left to the base class.
    if (IsBlobDataType(DataType) && SubDataType != dtString && SubDataType != dtWideString) {
        const auto* Blob =
            static_cast<const TBlob*>(TSharedObject::FromHandle(ReadSlotPtr(DataBuf)));
        if (Blob == nullptr)
            Value = Null();
        else if (DataType == dtBlob && IsBinaryBlob(*Blob))
            Value = VarFromBytes(Blob->AsBytes());
        else
            Value = Blob->AsString();
        return;
    }
    if (DataType == dtJexArray) {
        auto* Array =
            static_cast<TCustomJexArray*>(TSharedObject::FromHandle(ReadSlotPtr(DataBuf)));
        // A null array is not read: the read would give (and cache) a zero-filled value.
        Value = Array == nullptr || Array->GetIsNull() ? Null() : Array->GetItems();
        return;
    }
    if (IsJexTimeZoneDataType(DataType)) {
        auto* TimeZoneValue =
            static_cast<TJexTimeStampTZ*>(TSharedObject::FromHandle(ReadSlotPtr(DataBuf)));
        if (TimeZoneValue == nullptr || TimeZoneValue->GetIsNull())
            Value = Null();
        else
            Value = TimeZoneValue->GetAsString();
        return;
    }
    TZrRecordSet::GetDataAsVariant(DataBuf, DataLen, DataType, SubDataType, HasParent, IsFixed,
                                   Value, UseRollback);
}

TCompareOptions TGDSRecordSet::GetSortOptions(const TSortColumn& SortColumn) {
    TCompareOptions Options = TZrRecordSet::GetSortOptions(SortColumn);
    // Firebird 2 and later order nulls as the base options do. For other servers an ascending sort
    // gets the inverted order, while a descending one keeps the base options.
    if (!(GetIsFBConnection() && GetMajorServerVersion() > 1) && !SortColumn.DescendingOrder)
        Options |= CompareOptionBit(coInvertNullOrder);
    return Options;
}

// ---- Execute and fetch ----

void TGDSRecordSet::ExecFetch(bool DisableInitFields) {
    // The destructor takes the flag back, so it is cleared as well when preparing, running or
    // fetching raises an error.
    struct TExecuting {
        TGDSCommand& Command;
        explicit TExecuting(TGDSCommand& C) : Command(C) { Command.SetExecuting(true); }
        ~TExecuting() { Command.SetExecuting(false); }
    } Executing(*FGDSCommand);
    // A command that was executed already keeps its open cursor; running it again would repeat its
    // effects.
    if (FGDSCommand->GetCursorState() != csExecuted) {
        if (!GetPrepared() || !FGDSCommand->GetPrepared()) InternalPrepare();
        // A statement without rows is refused before it runs, so that it has no effect.
        if (!RowsReturn()) RaiseError(SNotRows);
        FGDSCommand->BindParams();
        FGDSCommand->InternalExecute();
    }
    // Repeats the test for the command that was executed before this call and skipped the block
    // above.
    if (!RowsReturn()) RaiseError(SNotRows);
    if (!DisableInitFields && (!GetPrepared() || NeedInitFieldsOnFetch())) CheckFieldDescs();
    if (GetFetchAll() || GetFetchState() != 0) FetchAll();
    CallAfterExecFetch(true);
}

void TGDSRecordSet::FetchAll() {
    // The state is raised before the loop, so a call that arrives while rows are being fetched
    // finds it at csFetchingAll and returns. A cursor that has delivered its last row has a higher
    // state and is not read again.
    if (FGDSCommand->GetCursorState() < csFetchingAll && FGDSCommand->GetActive()) {
        FGDSCommand->SetCursorState(csFetchingAll);
        while (Fetch(false)) {
        }
    }
}

void TGDSRecordSet::SetToEnd() {
    // The end of the record set is known only when the server has no more rows.
    FetchAll();
    TZrRecordSet::SetToEnd();
}

void TGDSRecordSet::CloseCursor(ISC_STATUS& Status) {
    TGDS& GDS = *GetGDS();
    TGDSCall Call(GDS);
    // DSQL_close ends the cursor and keeps the statement prepared for another execution. The
    // status is handed back unchecked, so that InternalClose can finish its own work before it
    // reports a failure.
    Status = GDS.isc_dsql_free_statement(FGDSCommand->StatusVector(), FGDSCommand->StmtHandleCell(),
                                         DSQL_close);
}

void TGDSRecordSet::InternalClose() {
    // The state is read before it is set back, because the test below has to know whether a cursor
    // was really opened.
    const TCursorState State = FGDSCommand->GetCursorState();
    if (State >= csBound) FGDSCommand->SetCursorState(csPrepared);
    ISC_STATUS Status = 0;
    const uint16_t SQLType = FGDSCommand->GetSQLType();
    // Only a cursor that was opened is closed; a lost attachment, or the end of the
    // transaction it was opened in (also when another has begun since), took it along.
    if (GetActive() && State >= csExecuted && FGDSCommand->GetStmtHandle() != 0 &&
        FGDSConnection != nullptr && FGDSConnection->GetConnected() &&
        FGDSCommand->CursorTransactionRuns() &&
        (SQLType == stSelect || SQLType == stSelectForUpdate))
        CloseCursor(Status);
    TZrRecordSet::InternalClose();
    // Assigning a new vector releases the memory, whereas clear would keep the capacity of the
    // widest text seen.
    FScratch = std::vector<char16_t>();
    if (!GetPrepared()) {
        InternalUnPrepare();
        ClearFields();
    }
    // Checked last, so that the records, the buffer and the statement are cleaned up even if the
    // server refused to close the cursor.
    Check(Status);
}

void TGDSRecordSet::Reopen() {
    // Unless a full reopen is asked for, only the cursor is closed and the state falls back to
    // csPrepared. The statement is then executed again without being prepared and described a
    // second time.
    if (!IsFullReopen() && GetActive() && FGDSCommand->GetStmtHandle() != 0) {
        // The end of its transaction closed the cursor already.
        if (FGDSCommand->CursorTransactionRuns()) {
            ISC_STATUS Status = 0;
            CloseCursor(Status);
            Check(Status);
        }
        FGDSCommand->SetCursorState(csPrepared);
    }
    TZrRecordSet::Reopen();
}

void TGDSRecordSet::ExecCommand(int32_t Iters, int32_t Offset) {
    // Remembers whether the statement was prepared just for this call. It is given up again
    // afterwards, unless it proves to be a cursor, whose rows are still to be fetched.
    bool PreparedHere = false;
    if (FGDSCommand->GetCommandType() != ctCursor && !GetPrepared()) {
        FGDSCommand->Prepare();
        PreparedHere = true;
    }
    TZrRecordSet::ExecCommand(Iters, Offset);
    // Derived once more after the execution, when the type of the statement is certain to be
    // known.
    SetCommandType();
    if (FGDSCommand->GetCommandType() != ctCursor && PreparedHere) FGDSCommand->Unprepare();
}

bool TGDSRecordSet::RowsReturn() {
    // Without a command type the statement's own type answers; a procedure or an update then
    // counts as returning no rows.
    if (FGDSCommand->GetCommandType() == ctUnknown) {
        const uint16_t SQLType = FGDSCommand->GetSQLType();
        return SQLType == stSelect || SQLType == stSelectForUpdate;
    }
    return TZrRecordSet::RowsReturn();
}

// Gives the width of a column's slot in the fetch buffer; AllocFetchBuffer adds the widths up to
// offsets. Varying values need two more bytes for the length the client writes in front.
int32_t TGDSRecordSet::GetComplexFldOffset(const TJexFieldDesc& Field) {
    const uint16_t DataType = Field.GetDataType();
    const uint16_t Sub = Field.GetSubDataType();
    const int32_t Prefix = Field.GetFixed() ? 0 : 2;
    if (DataType == dtExtString ||
        (DataType == dtMemo && (Sub == dtString || Sub == dtFixedChar))) {
        // Narrow text is measured by the connection's bytes per character: a length of 100 at 4
        // bytes gives 400 + 1 + 2 = 403 for varying text. Wide text further down uses the
        // character length of its own field.
        const int32_t CharLength = GetCharLength();
        return (CharLength >= 2 ? Field.GetLength() * CharLength : Field.GetLength()) + 1 + Prefix;
    }
    if (DataType == dtExtVarBytes) return Field.GetLength() + 1 + Prefix;
    if (DataType == dtWideString || DataType == dtExtWideString ||
        (DataType == dtWideMemo && (Sub == dtWideString || Sub == dtFixedWideChar)))
        return Field.GetLength() * Field.GetCharLength() + 1 + Prefix;
    if (DataType == dtJexTimeTZEx || DataType == dtJexTimeTZ ||
        (DataType == dtDateTime && (Sub == dbtTimeTZ || Sub == dbtTimeTZEx)))
        return 8;
    if (DataType == dtJexTimeStampTZEx || DataType == dtJexTimeStampTZ ||
        (DataType == dtDateTime && (Sub == dbtTimeStampTZ || Sub == dbtTimeStampTZEx)))
        return 12;
    // The client delivers an eight-byte id for these, not the contents.
    if (IsBlobDataType(DataType) || DataType == dtJexArray) return 8;
    return 4;
}

void TGDSRecordSet::AllocFetchBuffer() {
    // The plan holds offsets and the row width of the old layout, so it has to be made again
    // before the next block. An offset of -1 marks a column that is fetched straight into the
    // record.
    FColumnsPlanned = false;
    FSlotOffsets.assign(size_t(Fields().Count()), -1);
    FSlotClears.clear();
    FObjectFields.clear();
    FRowWidth = 0;
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        TFieldDesc& Field = Fields()[i];
        const uint16_t DataType = Field.GetDataType();
        // Collects the fields whose slots hold objects, which InitBlock has to create for each
        // record. Heap text is left out: its slot starts empty and gets a buffer when a value
        // arrives.
        if (!Field.HasParent() && Field.GetFieldDescKind() == fdkData &&
            IsComplexDataType(DataType) && !TData::IsHeapDataType(DataType))
            FObjectFields.push_back(&Field);
    }
    if (!HasComplexFields() && !FHasFlatUnicodeFields) return;
    FreeFetchBuffer();
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        auto& Field = JexField(i);
        if (Field.HasParent() || Field.GetFieldDescKind() != fdkData || !Field.GetIsFetchBlock())
            continue;
        // The slots of a row follow each other without gaps. Widths of 8 and 403 give the offsets
        // 0 and 8 and a row of 411 bytes, so a block of 25 rows takes 10275.
        FSlotOffsets[size_t(i)] = FRowWidth;
        const uint16_t DataType = Field.GetDataType();
        const int32_t Width = GetComplexFldOffset(Field);
        // What a new block clears of the slot before the fetch.
        int32_t Clear = 0;
        if (IsTextMemo(Field))
            Clear = std::min(DataType == dtMemo ? 1 : 2, Width);
        else if (DataType == dtWideString && !Field.GetFixed())
            Clear = 2;
        else if (TData::IsHeapDataType(DataType))
            Clear = std::min<int32_t>(int32_t(sizeof(void*)), Width);
        else if (IsBlobDataType(DataType) || DataType == dtJexArray)
            Clear = 8;
        if (Clear > 0) FSlotClears.emplace_back(FRowWidth, Clear);
        FRowWidth += Width;
    }
    // The product is formed in 64 bits, since wide rows times many rows can exceed an int32_t.
    if (FRowWidth >= 1) NewFetchBuffer(int64_t(FRowWidth) * GetFetchRows());
}

void TGDSRecordSet::InitBlock(TBlockHeader* Block) {
    // A staged fetch clears its one fetch-buffer row when it aims the columns.
    if (!HasComplexFields() || FetchFillsRecords()) return;
    auto* Buffer = static_cast<uint8_t*>(GetFetchBuffer());
    for (int32_t r = 0; r < Block->ItemCount; ++r) {
        // A new block's records are cleared: heap text and bytes have no buffer yet.
        void* Rec = GetItemRecord(GetItem(Block, r));
        for (TFieldDesc* Field : FObjectFields)
            CreateComplexField(Rec, *Field);
        // A block may have more records than are fetched at a time. The buffer has rows only for
        // the latter, so the clearing stops there while the objects are still created for the
        // rest.
        if (Buffer == nullptr || r >= GetFetchRows()) continue;
        uint8_t* Row = Buffer + int64_t(r) * FRowWidth;
        // The buffer serves one block after the other. Clearing the start of a slot removes the
        // id, length or first character that the previous block left.
        for (const auto& [Offset, Count] : FSlotClears)
            ClearSlotStart(Row + Offset, Count);
    }
}

// The fetch plan of every column, made once per opened cursor: the entry's type, where
// the value lands, what the fetch fixes up and converts. The entries are not aimed yet.
void TGDSRecordSet::PlanColumns() {
    FColumns.clear();
    FFixupColumns.clear();
    FConvertColumns.clear();
    FBlobColumns.clear();
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        auto& Field = JexField(i);
        if (Field.HasParent() || Field.GetFieldDescKind() != fdkData || Field.GetColumnIndex() < 0)
            continue;
        // The entry is found by the column index and not by i, because the field list can also
        // hold fields that are no columns of the query.
        TSQLVARAccessor& Var = FFieldXSQLDA->Vars(Field.GetColumnIndex());
        // DataCell is the address of the data pointer inside the entry. FetchInPlace moves that
        // pointer for each row and writes it there directly.
        const TXSQLVAROffsets& Cells = XSQLVAROffsets[Var.GetXSQLVARType() == vtGDS7 ? 1 : 0];
        auto* Entry = static_cast<uint8_t*>(Var.GetXSQLVAR());
        TFetchColumn Column{};
        Column.Field = &Field;
        Column.Var = &Var;
        Column.SQLType = Var.sqltype();
        Column.SQLLen = Var.sqllen();
        Column.SQLScale = Var.sqlscale();
        Column.Nullable = Var.IsNullable();
        Column.SlotOffset = -1;
        Column.NullOffset = GetNullFlagOffset(Field);
        Column.NullMask = GetNullFlagMask(Field);
        Column.DataStep = GetItemStride();
        Column.DataCell = Entry + Cells.sqldata;
        const uint16_t DataType = Field.GetDataType();
        int64_t Capacity;
        if (Field.GetIsFetchBlock()) {
            Column.SlotOffset = FSlotOffsets.at(size_t(i));
            Column.SlotWidth = GetComplexFldOffset(Field);
            Column.DataOffset = Column.SlotOffset;
            Column.DataStep = FRowWidth;
            Capacity = Column.SlotWidth;
        } else if ((DataType == dtString || DataType == dtBytes) && !Field.GetFixed()) {
            // The VARYING length lands in the value-length word, the text behind it.
            Column.DataOffset = Field.GetLenOffset();
            // Two bytes are added for the length word, which therefore has to lie directly in
            // front of the text slot: the client writes length and text in one piece.
            Capacity = 2 + int64_t(Field.GetSlotSize());
        } else {
            Column.DataOffset = Field.GetOffset();
            Capacity = Field.GetSlotSize();
        }
        // The client writes as much as the entry allows, without knowing the record. A VARYING of
        // 30 bytes needs 32; if the slot had fewer, the value would run into the neighbouring
        // field, so this is refused before the first row is read.
        const int64_t Needed = int64_t(Column.SQLLen) + (Column.SQLType == SQL_VARYING ? 2 : 0);
        if (Needed > Capacity)
            RaiseError(Format(SColumnDoesNotFit, {Field.GetName(), Needed, Capacity}));
        // Only types whose fetched form differs from the form the record keeps get a fixup. A
        // Boolean fetched as a two-byte integer already has the right form and needs none.
        if (Column.SQLType == SQL_FLOAT)
            Column.Fixup = fxFloat;
        else if (Column.SQLType == SQL_BOOLEAN)
            Column.Fixup = fxBoolean;
        else if (DataType == dtBoolean && Column.SQLType == SQL_LONG)
            Column.Fixup = fxBoolInt32;
        else if (DataType == dtBoolean && Column.SQLType == SQL_INT64)
            Column.Fixup = fxBoolInt64;
        Column.Convert = ValueConverter(Column);
        Column.ValueOffset = Field.GetOffset();
        // One byte less than the slot, so that the terminating zero still fits behind the longest
        // text.
        Column.MaxLen = Field.GetSlotSize() - 1;
        Column.LenOffset = Field.GetLenOffset();
        // The commonest conversions run inside ConvertRecord without a call through a member
        // pointer. Each condition states what the short form there assumes, such as varying text
        // or a value in the record, so a change to one of these converters has to be made in
        // ConvertRecord as well.
        if (Column.Convert == &TGDSRecordSet::ConvertString && !Field.GetFixed() &&
            Column.SlotOffset < 0)
            Column.Inline = fiVarText;
        else if (Column.Convert == &TGDSRecordSet::ConvertDateTime &&
                 Column.SQLType == SQL_TIMESTAMP)
            Column.Inline = fiTimeStamp;
        else if (Column.Convert == &TGDSRecordSet::ConvertScaledFloat)
            Column.Inline = fiScaledFloat;
        else if (Column.Convert == &TGDSRecordSet::ConvertExtString && Column.SlotOffset >= 0)
            Column.Inline = Field.GetFixed() ? fiNone : fiExtString;
        else if (Column.Convert == &TGDSRecordSet::ConvertExtWideString && Column.SlotOffset >= 0 &&
                 !Field.GetFixed())
            Column.Inline = fiExtWideString;
        FColumns.push_back(Column);
    }
    // The size is rounded up to whole units of eight bytes: a record of 21 bytes takes (21 + 7) /
    // 8 = 3 of them. InitRecord gives the staged record the same start as any new one.
    FStage.assign((size_t(GetRecordSize()) + 7) / 8, 0);
    InitRecord(FStage.data());
    // The lists of pointers are filled in a second pass, when FColumns has its final size. Adding
    // another column could move the elements and leave the pointers behind.
    for (TFetchColumn& Column : FColumns) {
        if (Column.Fixup != fxNone) FFixupColumns.push_back(&Column);
        if (Column.Convert != nullptr) FConvertColumns.push_back(&Column);
        const uint16_t DataType = Column.Field->GetDataType();
        // Text memos are left out because they hold their text already and have no id to read from
        // the server.
        if ((IsBlobDataType(DataType) && !IsTextMemo(*Column.Field)) || DataType == dtJexArray)
            FBlobColumns.push_back(&Column);
    }
    FColumnsPlanned = true;
}

void TGDSRecordSet::AimColumns(TBlockHeader* Block) {
    // Planned at the first block, when the buffer layout is known, and again after
    // AllocFetchBuffer has changed it.
    if (!FColumnsPlanned) PlanColumns();
    auto* Buffer = static_cast<uint8_t*>(GetFetchBuffer());
    auto* Rec0 = static_cast<uint8_t*>(GetItemRecord(GetItem(Block, 0)));
    // In staged mode all rows pass through one record and the first row of the buffer, so only
    // that row has to be cleared.
    if (FetchFillsRecords()) {
        Rec0 = reinterpret_cast<uint8_t*>(FStage.data());
        if (Buffer != nullptr)
            for (const auto& [Offset, Count] : FSlotClears)
                ClearSlotStart(Buffer + Offset, Count);
    }
    for (TFetchColumn& Column : FColumns) {
        Column.Data = (Column.SlotOffset >= 0 ? Buffer : Rec0) + Column.DataOffset;
        // The client leaves the indicator of a column that cannot be null alone.
        Column.Indicator = 0;
        // The entry gets the address of a value and of an indicator inside FColumns. The vector
        // must not grow or move while rows are being fetched.
        Column.Var->sqldata(Column.Data);
        Column.Var->sqlind(&Column.Indicator);
    }
}

inline bool TGDSRecordSet::FetchRow(TGDS& GDS, unsigned short Dialect) {
    ISC_STATUS Status;
    {
        TGDSCall Call(GDS);
        Status = GDS.isc_dsql_fetch(FGDSCommand->StatusVector(), FGDSCommand->StmtHandleCell(),
                                    Dialect, FFieldXSQLDA->GetXSQLDA());
    }
    // The client answers 100 when there are no more rows. That is no error; the state tells the
    // rest of the class that the cursor is exhausted.
    if (Status == 100) {
        FGDSCommand->SetCursorState(csFetched);
        return false;
    }
    if (Status != 0) {
        // Check reports positive error codes. The line after it covers the other values, so that
        // an unexpected status never passes for a fetched row.
        Check(Status);
        RaiseError("Fetch failed with status " + std::to_string(Status));
    }
    return true;
}

inline void TGDSRecordSet::ConvertRecord(uint8_t* Rec, uint8_t* Slots) {
    // The null flags must be in Rec before this runs, because they decide which values are
    // converted. Slots is the buffer row that belongs to this record, or null when there is no
    // buffer.
    for (TFetchColumn* Column : FConvertColumns) {
        // A null value has nothing to convert; its slot stays as created.
        if ((Rec[Column->NullOffset] & Column->NullMask) != 0) continue;
        switch (Column->Inline) {
        case fiVarText: {
            // What ConvertString does to VARYING text fetched into the record.
            const int32_t Len =
                std::min<int32_t>(Marshal::ReadUInt16(Rec, Column->DataOffset), Column->MaxLen);
            // Len is capped at MaxLen, so the zero stays inside the slot. The capped length is
            // written back to the word the client filled.
            Rec[Column->ValueOffset + Len] = 0;
            Marshal::WriteUInt16(Rec, Column->DataOffset, static_cast<uint16_t>(Len));
            break;
        }
        case fiTimeStamp:
            JexTimeStampToDateTime(Rec + Column->ValueOffset, Rec + Column->ValueOffset);
            break;
        case fiScaledFloat:
            ConvertScaledFloat(*Column, Rec, nullptr);
            break;
        case fiExtString: {
            // What ConvertExtString does to VARYING text: a copy in the string heap.
            const uint8_t* Slot = Slots + Column->SlotOffset;
            const uint16_t Len = Marshal::ReadUInt16(Slot);
            // An empty value is stored as well, with length 0, which keeps it apart from a null
            // one: that is skipped above and keeps its empty slot.
            WriteSlotPtr(Rec + Column->ValueOffset, StringHeap().AllocStr(Slot + 2, Len));
            Marshal::WriteUInt16(Rec, Column->LenOffset, Len);
            break;
        }
        case fiExtWideString:
            StoreWideText(*Column, Rec, Slots + Column->SlotOffset);
            break;
        default:
            (this->*Column->Convert)(
                *Column, Rec, Column->SlotOffset >= 0 ? Slots + Column->SlotOffset : nullptr);
        }
    }
}

void TGDSRecordSet::FetchBlock(TBlockHeader* Block, bool /*FetchBack*/, int32_t& RowsFetched) {
    // Set before anything can fail, so that the caller finds no rows to release when the cursor
    // turns out to be closed.
    RowsFetched = 0;
    // A cursor that closed (its transaction or connection went) has no columns to aim.
    FGDSCommand->CheckActive();
    // A buffer is needed when the layout has a width but none is allocated, or when the present
    // one is too small: 411 bytes per row need 10275 for 25 rows and 20550 for 50.
    if (GetFetchBuffer() == nullptr ? FRowWidth > 0
                                    : GetFetchBufferSize() < int64_t(FRowWidth) * GetFetchRows())
        AllocFetchBuffer(); // the rows per block changed since the cursor opened
    AimColumns(Block);
    const int32_t Rows = std::min(GetFetchRows(), Block->ItemCount);
    if (FetchFillsRecords())
        FetchStaged(Block, Rows, RowsFetched);
    else
        FetchInPlace(Block, Rows, RowsFetched);
    if (GetFetchState() == fsFetchedAll) FGDSCommand->SetCursorState(csFetched);
}

// Each row lands in the staged record (and the fetch buffer's first row), which is copied
// whole into its place: the entries stay aimed for the whole block, and no record is
// cleared first.
void TGDSRecordSet::FetchStaged(TBlockHeader* Block, int32_t Rows, int32_t& RowsFetched) {
    TGDS& GDS = *GetGDS();
    const auto Dialect = static_cast<unsigned short>(GetSQLDialect());
    const int64_t Stride = GetItemStride();
    const size_t Size = size_t(GetRecordSize());
    const auto* Stage = reinterpret_cast<const uint8_t*>(FStage.data());
    auto* Slots = static_cast<uint8_t*>(GetFetchBuffer());
    auto* Rec = static_cast<uint8_t*>(GetItemRecord(GetItem(Block, 0)));
    for (; RowsFetched < Rows && FetchRow(GDS, Dialect); Rec += Stride) {
        // Fixups work on the staged record, to which the entries point, and so come before the
        // copy. The converters work on the copy, so heap pointers go into the record and the stage
        // keeps its empty slots for the next row.
        for (TFetchColumn* Column : FFixupColumns)
            FixUp(*Column);
        StoreNullFlags(reinterpret_cast<uint8_t*>(FStage.data()));
        std::memcpy(Rec, Stage, Size);
        // Counted before its conversion: a failure there leaves a record to release.
        ++RowsFetched;
        ConvertRecord(Rec, Slots);
    }
}

void TGDSRecordSet::FetchInPlace(TBlockHeader* Block, int32_t Rows, int32_t& RowsFetched) {
    TGDS& GDS = *GetGDS();
    const auto Dialect = static_cast<unsigned short>(GetSQLDialect());
    const int64_t Stride = GetItemStride();
    auto* Rec = static_cast<uint8_t*>(GetItemRecord(GetItem(Block, 0)));
    for (; RowsFetched < Rows && FetchRow(GDS, Dialect); Rec += Stride) {
        // Counted as soon as the client has written the row. Conversion follows for the whole
        // block after the loop.
        ++RowsFetched;
        for (TFetchColumn* Column : FFixupColumns)
            FixUp(*Column);
        StoreNullFlags(Rec);
        for (TFetchColumn& Column : FColumns) {
            // Moves each value to the next record or the next buffer row, depending on where the
            // column lands. After the last row the pointers stand behind the rows read, and
            // AimColumns sets them anew for the next block.
            Column.Data += Column.DataStep;
            WriteSlotPtr(Column.DataCell, Column.Data);
        }
    }
    if (RowsFetched >= 1) {
        // The conversion hands the fetched ids to the blob and array objects, so it has to precede
        // MarkBlobs, which reads the contents by those ids.
        if (!FConvertColumns.empty()) PrepareBlock(Block, RowsFetched);
        if (!FBlobColumns.empty()) MarkBlobs(Block, RowsFetched);
    }
}

// What the record keeps of a value in another form than the client wrote it.
void TGDSRecordSet::FixUp(TFetchColumn& Column) {
    switch (Column.Fixup) {
    case fxNone:
        break;
    case fxFloat: {
        // The single is copied out before the double is written, since both start at the same
        // address and the eight bytes cover the four.
        float Single;
        std::memcpy(&Single, Column.Data, sizeof(Single));
        Marshal::WriteDouble(Column.Data, double(Single));
        break;
    }
    case fxBoolean:
        // A Boolean arrives as one byte and the record keeps two. Without this step the second
        // byte would hold whatever was there before.
        Marshal::WriteInt16(Column.Data, int16_t(Marshal::ReadByte(Column.Data)));
        break;
    // A Boolean domain over a wider integer: every byte of it counts.
    case fxBoolInt32:
        // The value 65536 shows why the whole integer is tested: its two low bytes are zero, so
        // reading just those would turn true into false.
        Marshal::WriteInt16(Column.Data, Marshal::ReadInt32(Column.Data) != 0);
        break;
    case fxBoolInt64:
        Marshal::WriteInt16(Column.Data, Marshal::ReadInt64(Column.Data) != 0);
        break;
    }
}

void TGDSRecordSet::StoreNullFlags(uint8_t* Rec) {
    // Each flag is set or cleared, because the staged record still has the flags of the previous
    // row. A column that cannot be null keeps the indicator 0 from AimColumns and comes out as not
    // null.
    for (const TFetchColumn& Column : FColumns) {
        uint8_t& Flags = Rec[Column.NullOffset];
        Flags = Column.Indicator == IndicatorNull ? uint8_t(Flags | Column.NullMask)
                                                  : uint8_t(Flags & ~Column.NullMask);
    }
}

void TGDSRecordSet::MarkBlobs(TBlockHeader* Block, int32_t RowsFetched) {
    for (int32_t r = 0; r < RowsFetched; ++r) {
        void* Rec = GetItemRecord(GetItem(Block, r));
        for (const TFetchColumn* Column : FBlobColumns) {
            void* Handle = ReadSlotPtr(GetFieldSlot(*Column->Field, Rec));
            if (Column->Field->GetDataType() == dtJexArray) {
                // Arrays are dealt with per row here and do not take part in the blob options
                // below.
                ReadFetchedArray(Handle);
                continue;
            }
            if (Handle == nullptr) continue;
            auto* Blob = dynamic_cast<TJexBlob*>(TSharedObject::FromHandle(Handle));
            // A null value or an empty id has no server blob to read.
            if (Blob == nullptr || !Blob->IsInit()) continue;
            // The mark says that the contents are still on the server. They are read right away
            // only when blobs are cached and reading is not deferred; otherwise the mark stays for
            // a later read.
            Blob->SetNeedReadBlob(true);
            if (!FDeferredBlobRead && FGDSCommand->GetCacheBlobs()) {
                Blob->ReadBlob();
                // Client-side compression (modes 1 and 3) applies to values read here.
                const int32_t Compress = FGDSCommand->GetCompressBlob();
                if (Compress == 1 || Compress == 3) Blob->SetCompressed(true);
            }
        }
    }
}

void TGDSRecordSet::PrepareBlock(TBlockHeader* Block, int32_t RowsFetched) {
    auto* Buffer = static_cast<uint8_t*>(GetFetchBuffer());
    auto* Rec = static_cast<uint8_t*>(GetItemRecord(GetItem(Block, 0)));
    const int64_t Stride = GetItemStride();
    // Record r belongs to row r of the buffer, which starts at r * FRowWidth. Without a buffer all
    // values are already in the records.
    for (int32_t r = 0; r < RowsFetched; ++r, Rec += Stride)
        ConvertRecord(Rec, Buffer != nullptr ? Buffer + int64_t(r) * FRowWidth : nullptr);
}

TGDSRecordSet::TConvertProc TGDSRecordSet::ValueConverter(const TFetchColumn& Column) {
    // A null result means that the value stays as fetched. The scaled integer is tested first, as
    // it needs its conversion even when the field is not marked for processing. Text memos come
    // before the switch, where their type would lead to ConvertObjectId.
    const TJexFieldDesc& Field = *Column.Field;
    if (Field.GetDataType() == dtFloat && IsScaledIntegerType(Column.SQLType))
        return &TGDSRecordSet::ConvertScaledFloat;
    if (!Field.GetIsProcess()) return nullptr;
    if (Field.GetConvertText()) return &TGDSRecordSet::ConvertMappedText;
    if (IsTextMemo(Field)) return &TGDSRecordSet::ConvertMemo;
    switch (Field.GetDataType()) {
    case dtString:
        return &TGDSRecordSet::ConvertString;
    case dtExtString:
        return &TGDSRecordSet::ConvertExtString;
    case dtWideString:
        return &TGDSRecordSet::ConvertWideString;
    case dtExtWideString:
        return &TGDSRecordSet::ConvertExtWideString;
    case dtFMTBCD:
        return IsFB4Number(Field, Column.SQLType) ? &TGDSRecordSet::ConvertFB4Number
                                                  : &TGDSRecordSet::ConvertScaledBcd;
    case dtDate:
    case dtTime:
    case dtDateTime:
        return &TGDSRecordSet::ConvertDateTime;
    case dtBytes:
    case dtExtVarBytes:
        return &TGDSRecordSet::ConvertBytes;
    case dtBlob:
    case dtMemo:
    case dtWideMemo:
    case dtJexArray:
        return &TGDSRecordSet::ConvertObjectId;
    case dtJexTimeTZEx:
    case dtJexTimeStampTZEx:
    case dtJexTimeTZ:
    case dtJexTimeStampTZ:
        return &TGDSRecordSet::ConvertTimeZone;
    default:
        return nullptr;
    }
}

// ---- Text ----

void TGDSRecordSet::ConvertString(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot) {
    // The text was fetched into the record and is finished in place: shortened, terminated and
    // given its length. Trimming takes all trailing blanks; otherwise fixed UTF-8 text loses just
    // the blanks beyond its number of characters, for example beyond 40 / 4 = 10.
    const TJexFieldDesc& Field = *Column.Field;
    uint8_t* RecordSlot = Rec + Field.GetOffset();
    int32_t Len = std::min(FetchedLength(Field, Column.SQLLen, Rec, Slot), Field.GetSlotSize() - 1);
    if (GetTrimFixedChar() && Field.GetFixed())
        TrimBlanks(RecordSlot, Len);
    else if (IsUtf8Fixed(Field))
        CutPaddingToChars(RecordSlot, Len, Column.SQLLen / Field.GetCharLength());
    RecordSlot[Len] = 0;
    WriteLenWord(Rec, Field, Len);
}

void TGDSRecordSet::ConvertExtString(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot) {
    const TJexFieldDesc& Field = *Column.Field;
    int32_t Len = FetchedLength(Field, Column.SQLLen, Rec, Slot);
    const bool TrimFixed = GetTrimFixedChar() && Field.GetFixed();
    // The padding is cut before the copy is made, so that the heap buffer and the stored length
    // agree.
    if (IsUtf8Fixed(Field) && !TrimFixed)
        CutPaddingToChars(Slot, Len, Column.SQLLen / Field.GetCharLength());
    char* Text =
        TrimFixed ? StringHeap().AllocTrimmedStr(Slot, Len) : StringHeap().AllocStr(Slot, Len);
    WriteSlotPtr(Rec + Field.GetOffset(), Text);
    WriteLenWord(Rec, Field, Len);
}

void TGDSRecordSet::ConvertWideString(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot) {
    const TJexFieldDesc& Field = *Column.Field;
    uint8_t* RecordSlot = Rec + Field.GetOffset();
    int32_t Len = FetchedLength(Field, Column.SQLLen, Rec, Slot);
    const bool TrimFixed = GetTrimFixedChar() && Field.GetFixed();
    // Blanks are single bytes in UTF-8, so they can go before the text is decoded, and the decoder
    // has less to do.
    if (TrimFixed) TrimBlanks(Slot, Len);
    const int32_t Capacity = Field.GetSlotSize();
    const int32_t Bytes = Utf8ToWs(Slot, Len, RecordSlot, Capacity, true);
    // The decoder's result includes the terminating zero of two bytes: three letters give 8 bytes,
    // and (8 - 2) / 2 = 3 units. The lower bound keeps a result of 0 from turning negative.
    int32_t Units = std::max(Bytes - 2, 0) / 2;
    if (Field.GetFixed()) {
        // The server pads fixed text in bytes; the field holds Length characters.
        std::vector<char16_t>& Text = FScratch;
        Text.resize(size_t(Units));
        // The text is copied out of the record so that it can be read as UTF-16 units; a slot in
        // the record need not be aligned for that.
        if (Units > 0) std::memcpy(Text.data(), RecordSlot, size_t(Units) * 2);
        Units = CutWideToChars(Text.data(), Units, Field.GetLength());
        // The padding is bounded by the characters still to fill and by the units left in the
        // slot. A length of 5 in a slot of 12 bytes with two units decoded gives the smaller of 5
        // - 2 and 6 - 1 - 2, so three blanks.
        if (!TrimFixed) {
            // Text that decodes to fewer characters (charset NONE) is padded too.
            const int32_t Missing = std::min(Field.GetLength() - CountWideChars(Text.data(), Units),
                                             Capacity / 2 - 1 - Units);
            for (int32_t k = 0; k < Missing; ++k)
                Marshal::WriteUInt16(RecordSlot, (Units + k) * 2, u' ');
            Units += std::max(Missing, 0);
        }
        // Written again because cutting or padding has moved the end of the text since the decoder
        // set its zero.
        Marshal::WriteUInt16(RecordSlot, Units * 2, 0);
    }
    WriteLenWord(Rec, Field, Units);
}

// VARYING text in the fetch buffer's Slot. A character takes no more UTF-16 units than
// UTF-8 bytes: the text is decoded straight into its heap buffer.
void TGDSRecordSet::StoreWideText(const TFetchColumn& Column, uint8_t* Rec, const uint8_t* Slot) {
    const int32_t Len = Marshal::ReadUInt16(Slot);
    // Len bytes of UTF-8 give at most Len units, and one more is reserved for the zero: an 'é' of
    // two bytes gets 6 bytes and uses 4. An empty text still gets a buffer with just the zero.
    auto* Text = static_cast<char16_t*>(StringHeap().NewBuf((Len + 1) * 2));
    const int32_t Units = Len >= 1 ? Utf8ToWs(Slot + 2, Len, Text, Len * 2, false) / 2 : 0;
    Text[Units] = u'\0';
    WriteSlotPtr(Rec + Column.ValueOffset, Text);
    Marshal::WriteUInt16(Rec, Column.LenOffset, static_cast<uint16_t>(Units));
}

void TGDSRecordSet::ConvertExtWideString(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot) {
    const TJexFieldDesc& Field = *Column.Field;
    if (!Field.GetFixed()) return StoreWideText(Column, Rec, Slot);
    int32_t Len = FetchedLength(Field, Column.SQLLen, Rec, Slot);
    const bool TrimFixed = GetTrimFixedChar();
    if (TrimFixed) TrimBlanks(Slot, Len);
    const int32_t Length = Field.GetLength();
    // Room for Length characters of up to two units each.
    const size_t Capacity = size_t(Length) * size_t(WideUnitsPerChar(Field)) + 1;
    // The scratch buffer grows when needed and is kept from row to row; InternalClose releases it.
    if (FScratch.size() < Capacity) FScratch.assign(Capacity, u'\0');
    int32_t Units = 0;
    if (Len >= 1)
        Units = Utf8ToWs(Slot, Len, FScratch.data(), int32_t(FScratch.size()) * 2, false) / 2;
    // Fixed text is padded by the server in bytes, so it can decode to more characters than the
    // column has. Cutting by characters and not by units keeps surrogate pairs whole.
    Units = CutWideToChars(FScratch.data(), Units, Length);
    if (!TrimFixed) {
        // The padding is counted in characters too. With a length of 3 and one surrogate pair
        // decoded, there are 2 units but 1 character, so two blanks are added and the text has 4
        // units.
        const int32_t Missing = Length - CountWideChars(FScratch.data(), Units);
        if (Missing > 0) {
            if (FScratch.size() < size_t(Units + Missing)) FScratch.resize(size_t(Units + Missing));
            std::fill_n(FScratch.data() + Units, Missing, u' ');
            Units += Missing;
        }
    }
    WriteSlotPtr(Rec + Field.GetOffset(), StringHeap().AllocWideStr(FScratch.data(), Units));
    WriteLenWord(Rec, Field, Units);
}

// ---- Bytes, blobs and arrays ----

void TGDSRecordSet::ConvertBytes(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot) {
    const TJexFieldDesc& Field = *Column.Field;
    const int32_t Len = FetchedLength(Field, Column.SQLLen, Rec, Slot);
    // Long bytes are copied from the buffer to the heap. Plain bytes were fetched into the record,
    // so for them only the length is stored.
    if (Field.GetDataType() == dtExtVarBytes) {
        void* Copy = StringHeap().NewBuf(Len);
        if (Len > 0) std::memcpy(Copy, Slot, size_t(Len));
        WriteSlotPtr(Rec + Field.GetOffset(), Copy);
    }
    WriteLenWord(Rec, Field, Len);
}

// A blob's or an array's id goes to the object the record slot holds.
void TGDSRecordSet::ConvertObjectId(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot) {
    const TJexFieldDesc& Field = *Column.Field;
    // CreateComplexField put the object into the slot beforehand. Null values do not come here, so
    // their objects stay without an id, which is what MarkBlobs tests.
    TSharedObject* Object = TSharedObject::FromHandle(ReadSlotPtr(Rec + Field.GetOffset()));
    if (Field.GetDataType() == dtJexArray) {
        auto* Array = static_cast<TCustomJexArray*>(Object);
        if (Array != nullptr) Array->SetArrayID(Marshal::ReadInt64(Slot));
    } else if (auto* Blob = dynamic_cast<TJexBlob*>(Object)) {
        Blob->SetID(Marshal::ReadInt64(Slot));
    }
}

void TGDSRecordSet::ConvertMemo(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot) {
    const TJexFieldDesc& Field = *Column.Field;
    auto* Blob =
        static_cast<TBlob*>(TSharedObject::FromHandle(ReadSlotPtr(Rec + Field.GetOffset())));
    if (Blob == nullptr || Slot == nullptr) return;
    const uint8_t* Text = Slot;
    int32_t Len;
    // Fixed text has no length in front and can be trimmed. VARYING text starts with its length,
    // and the text begins two bytes later.
    if (Column.SQLType == SQL_TEXT) {
        Len = Column.SQLLen;
        if (GetTrimFixedChar()) TrimBlanks(Text, Len);
    } else {
        Len = Marshal::ReadUInt16(Slot);
        Text = Slot + 2;
    }
    // An empty text adds no piece: the blob stays empty, and the record's null flag tells it from
    // a null one.
    if (Len < 1) return;
    if (Field.GetDataType() == dtMemo) {
        PPieceHeader Piece = Blob->AllocPiece(Len);
        std::memcpy(TBlob::PieceData(Piece), Text, size_t(Len));
        Piece->Used = Len;
        Blob->AppendPiece(Piece);
        return;
    }
    // Room for every character, surrogate pairs included.
    const int64_t Size = int64_t(Field.GetLength()) * WideUnitsPerChar(Field) * 2;
    // The piece is allocated for the longest possible text, for example 100 * 2 * 2 = 400 bytes,
    // because the decoded size is known only afterwards. Used then records how much of it the
    // decoder filled.
    PPieceHeader Piece = Blob->AllocPiece(static_cast<int32_t>(Size));
    Blob->AppendPiece(Piece);
    Piece->Used = Utf8ToWs(Text, Len, TBlob::PieceData(Piece), Piece->Size, false);
    if (auto* Compressed = dynamic_cast<TCompressedBlob*>(Blob)) Compressed->Compress();
}

// ---- Numbers and dates ----

// A scaled integer as a BCD of its own scale.
void TGDSRecordSet::ConvertScaledBcd(TFetchColumn& Column, uint8_t* Rec, uint8_t* /*Slot*/) {
    uint8_t* RecordSlot = Rec + Column.Field->GetOffset();
    // The integer is read completely before the BCD goes into the same slot. The number of bytes
    // to read follows from the type the server sent. With scale -2 the units 12345 become 123.45.
    int64_t Value;
    if (Column.SQLType == SQL_LONG)
        Value = Marshal::ReadInt32(RecordSlot);
    else if (Column.SQLType == SQL_SHORT)
        Value = Marshal::ReadInt16(RecordSlot);
    else
        Value = Marshal::ReadInt64(RecordSlot);
    const TBcd Bcd = JexDecimalToBcd(Value, -Column.SQLScale);
    std::memcpy(RecordSlot, &Bcd, sizeof(Bcd));
}

// A scaled integer as a double, computed as the engine computes it: the integer as a
// double divided by the power of ten (every scale of a column is exact).
void TGDSRecordSet::ConvertScaledFloat(TFetchColumn& Column, uint8_t* Rec, uint8_t* /*Slot*/) {
    uint8_t* RecordSlot = Rec + Column.Field->GetOffset();
    int64_t Units;
    if (Column.SQLType == SQL_LONG)
        Units = Marshal::ReadInt32(RecordSlot);
    else if (Column.SQLType == SQL_SHORT)
        Units = Marshal::ReadInt16(RecordSlot);
    else
        Units = Marshal::ReadInt64(RecordSlot);
    // The exact units go to a place of their own in the record, because the double written next
    // replaces the integer in the slot. They are kept for columns with decimals, where
    // DescribeDefineFieldDesc has set the exact scale.
    if (Column.Field->GetExactScale() >= 0) TData::SetExactUnits(*Column.Field, Rec, Units);
    Marshal::WriteDouble(RecordSlot, ScaledUnitsToDouble(Units, -Column.SQLScale));
}

void TGDSRecordSet::ConvertDateTime(TFetchColumn& Column, uint8_t* Rec, uint8_t* /*Slot*/) {
    // Source and destination are the same slot in all these conversions. The server's form takes
    // from 4 to 12 bytes and the result is a date-time, so the slot was sized for the larger of
    // the two.
    uint8_t* RecordSlot = Rec + Column.Field->GetOffset();
    switch (Column.SQLType) {
    case SQL_TIMESTAMP:
        JexTimeStampToDateTime(RecordSlot, RecordSlot);
        break;
    case SQL_TYPE_TIME:
        JexTimeToDateTime(RecordSlot, RecordSlot);
        break;
    case SQL_TYPE_DATE:
        JexDateToDateTime(RecordSlot, RecordSlot);
        break;
    case SQL_TIMESTAMP_TZ_EX:
    case SQL_TIMESTAMP_TZ:
    case SQL_TIME_TZ_EX:
    case SQL_TIME_TZ:
        TJexTimeStampTZ::ToLocalDateTime(FGDSConnection, Column.SQLType, RecordSlot);
        break;
    default:
        break;
    }
}

// ---- Firebird 4 types ----

// INT128 and DECFLOAT values as a BCD, through the client's own text of them.
void TGDSRecordSet::ConvertFB4Number(TFetchColumn& Column, uint8_t* Rec, uint8_t* /*Slot*/) {
    uint8_t* RecordSlot = Rec + Column.Field->GetOffset();
    TOOApi* Api = GetGDS()->OOApi();
    // These values are turned into text by the client library's object interface, so a client
    // without it cannot deliver them.
    if (Api == nullptr) RaiseError(SDataTypeNotSupported);
    const AnsiString Text = Column.SQLType == SQL_INT128
                                ? Api->Int128ToStr(RecordSlot, Column.SQLScale)
                                : Api->SQLDecFloatToStr(RecordSlot, uint32_t(Column.SQLType));
    // Asked before the text is parsed: a failed conversion shows in the status and not in the text
    // itself.
    FGDSCommand->CheckStatusIntf();
    // The client writes a '.'; the text is read without the process's separators.
    const TBcd Bcd = StrToBcd(String(Text), TFormatSettings::Invariant());
    // Replaces the binary value in the slot. That is possible only now, since the text had to be
    // made from it first.
    std::memcpy(RecordSlot, &Bcd, sizeof(Bcd));
}

void TGDSRecordSet::ConvertTimeZone(TFetchColumn& Column, uint8_t* Rec, uint8_t* Slot) {
    const TJexFieldDesc& Field = *Column.Field;
    auto* Value = static_cast<TJexTimeStampTZ*>(
        TSharedObject::FromHandle(ReadSlotPtr(Rec + Field.GetOffset())));
    const int32_t Size = TJexTimeStampTZ::BufferSizeOf(Field.GetDataType());
    // A value of nothing but zero bytes is not handed over, so the object stays without a buffer,
    // as CreateComplexField made it.
    const bool AllZero = std::all_of(Slot, Slot + Size, [](uint8_t B) { return B == 0; });
    if (Value != nullptr && !AllZero) {
        // The object gets a buffer of its own, because the fetch buffer is overwritten by the next
        // rows.
        Value->AllocBuffer();
        std::memcpy(Value->GetBuffer(), Slot, size_t(Size));
    }
}

// ---- Options ----

bool TGDSRecordSet::SetProp(int32_t Prop, const Variant& Value) {
    // The result tells whether the option is known. Those that shape the fields, such as
    // FFieldsAsString and the two domain options, are read while the columns are described, so a
    // change takes effect with the next description. The affected-rows option lives in the
    // command.
    switch (Prop) {
    case pidFieldsAsString:
        FFieldsAsString = Value.AsBoolean();
        return true;
    case pidAutoClose:
        FAutoClose = Value.AsBoolean();
        return true;
    case pidQueryRowsAffected:
        return FGDSCommand->SetProp(pidQueryRowsAffected, Variant(Value.AsBoolean()));
    case pidDeferredBlobRead:
        FDeferredBlobRead = Value.AsBoolean();
        return true;
    case pidComplexArrayFields:
        FComplexArrayFields = Value.AsBoolean();
        return true;
    case pidDeferredArrayRead:
        FDeferredArrayRead = Value.AsBoolean();
        return true;
    case pidBooleanDomainFields:
        FBooleanDomainFields = Value.AsBoolean();
        return true;
    case pidSetDomainNames:
        FSetDomainNames = Value.AsBoolean();
        return true;
    case pidCursorName:
        // The command makes its own cursor name; the framework may still take the id.
        TZrRecordSet::SetProp(Prop, Value);
        return true;
    default:
        return TZrRecordSet::SetProp(Prop, Value);
    }
}

bool TGDSRecordSet::GetProp(int32_t Prop, Variant& Value) {
    // Mirrors SetProp except for the cursor name, which is read from the command that made it.
    switch (Prop) {
    case pidFieldsAsString:
        Value = FFieldsAsString;
        return true;
    case pidAutoClose:
        Value = FAutoClose;
        return true;
    case pidCursorName:
        Value = String(FGDSCommand->GetCursor());
        return true;
    case pidQueryRowsAffected:
        return FGDSCommand->GetProp(pidQueryRowsAffected, Value);
    case pidDeferredBlobRead:
        Value = FDeferredBlobRead;
        return true;
    case pidComplexArrayFields:
        Value = FComplexArrayFields;
        return true;
    case pidDeferredArrayRead:
        Value = FDeferredArrayRead;
        return true;
    case pidBooleanDomainFields:
        Value = FBooleanDomainFields;
        return true;
    case pidSetDomainNames:
        Value = FSetDomainNames;
        return true;
    default:
        return TZrRecordSet::GetProp(Prop, Value);
    }
}

} // namespace zemfa
