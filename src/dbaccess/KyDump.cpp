/*
 * Turns the rows of a table into a script of INSERT statements. DumpTable takes the dataset it is
 * handed, or makes one with CreateQuery and opens it with OpenTableQuery, and both ways end in
 * DumpRows. DumpRows writes the header, one line per row and a COMMIT, asking GetFieldValueForDump
 * for the text of each value. That method picks a literal form by field type and leaves the
 * spelling to the helpers above it, where long texts and byte values are first cut into pieces and
 * then joined. The processor's only state is a connection pointer, which it does not own.
 */
#include "dbaccess/KyDump.h"

#include "dbaccess/KyConnection.h"
#include "dbaccess/KyDataSet.h"

#include "rtl/Assertions.h"
#include "rtl/Currency.h"
#include "rtl/DateUtils.h"
#include "rtl/FmtBcd.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zemfa {

namespace {

// Far below what one isql statement and one string literal may hold; long values
// become several literals joined with ||.
constexpr size_t TextPieceBytes = 8000;
// Counts source bytes, not digits: a full piece is 8000 hex digits long.
constexpr size_t HexPieceBytes = 4000;

// DecodeUtf8 moves P past what it read, which both drives the loop and gives the length to test. A
// genuine U+FFFD in the text (EF BF BD) therefore passes, while a stray E9 makes the whole text
// invalid. An empty text is valid.
bool IsValidUtf8(const String& S) {
    const auto* P = reinterpret_cast<const uint8_t*>(S.data());
    const auto* End = P + S.size();
    while (P < End) {
        const uint8_t* Start = P;
        // The replacement character itself is three bytes; a replaced error is fewer.
        if (DecodeUtf8(P, End) == Utf8Replacement && P - Start != 3) return false;
    }
    return true;
}

// Two digits per byte, high half first: the bytes 0A FF give x'0AFF'. The 3 extra characters
// reserved are the x and the two quotes.
String HexLiteral(const uint8_t* Data, size_t Count) {
    static const char Digits[] = "0123456789ABCDEF";
    String Result = "x'";
    Result.reserve(Count * 2 + 3);
    for (size_t I = 0; I < Count; ++I) {
        Result += Digits[Data[I] >> 4];
        Result += Digits[Data[I] & 15];
    }
    return Result + "'";
}

// Cuts at whole bytes, so that each piece is a complete literal with an even number of digits:
// 9000 bytes give pieces of 4000, 4000 and 1000.
std::vector<String> HexPieces(const String& Bytes) {
    const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
    std::vector<String> Pieces;
    for (size_t I = 0; I < Bytes.size(); I += HexPieceBytes)
        Pieces.push_back(HexLiteral(Data + I, std::min(HexPieceBytes, Bytes.size() - I)));
    // An empty value still needs a literal, or the INSERT would have a gap between two commas.
    if (Pieces.empty()) Pieces.push_back("x''");
    return Pieces;
}

// Control characters go as ASCII_CHAR so that every INSERT stays on one line whatever
// the text holds; quotes are doubled.
std::vector<String> TextPieces(const String& Text) {
    // The pieces keep the order of the text: a, line feed, b gives 'a', ASCII_CHAR(10), 'b', and
    // It's gives the single piece 'It''s'.
    std::vector<String> Pieces;
    String Literal;
    auto Flush = [&] {
        // Skipping an empty literal avoids a useless '' between two control characters or before a
        // leading one.
        if (!Literal.empty()) Pieces.push_back("'" + Literal + "'");
        Literal.clear();
    };
    for (size_t I = 0; I < Text.size(); ++I) {
        const auto C = static_cast<uint8_t>(Text[I]);
        if (C < 0x20 || C == 0x7F) {
            Flush();
            Pieces.push_back("ASCII_CHAR(" + std::to_string(C) + ")");
            continue;
        }
        // Cut only before a lead byte, never inside a character.
        if (Literal.size() >= TextPieceBytes && (C & 0xC0) != 0x80) Flush();
        // The quote and its double are added in one step, so a cut cannot fall between them and
        // end the literal early. A literal may thus run slightly past the limit, by a doubled
        // quote or the rest of a character.
        Literal += Text[I];
        if (C == '\'') Literal += '\'';
    }
    Flush();
    if (Pieces.empty()) Pieces.push_back("''");
    return Pieces;
}

// Joined with ||; a blob value of several pieces starts as a blob so that the
// concatenation is not bounded by the longest string type.
String JoinPieces(const std::vector<String>& Pieces, const char* BlobType) {
    // With a blob type and two pieces the result is CAST('a' AS BLOB SUB_TYPE TEXT) || 'b'. Only
    // the first piece needs the cast, since the rest are appended to it. A single piece is written
    // bare, and so are the pieces of a value whose BlobType is null.
    String Result;
    for (size_t I = 0; I < Pieces.size(); ++I) {
        if (I > 0) Result += " || ";
        if (I == 0 && BlobType != nullptr && Pieces.size() > 1)
            Result += "CAST(" + Pieces[0] + " AS " + BlobType + ")";
        else
            Result += Pieces[I];
    }
    return Result;
}

String BytesLiteral(const TBytes& Bytes, const char* BlobType) {
    return JoinPieces(HexPieces(String(Bytes.begin(), Bytes.end())), BlobType);
}

// Text the connection cannot carry as UTF-8 keeps its bytes as a binary literal.
String TextLiteral(const String& Text, const char* BlobType, const char* BinaryBlobType) {
    // The check covers the whole text, so one bad byte turns all of it into hex rather than mixing
    // the two forms in one value.
    if (!IsValidUtf8(Text)) return JoinPieces(HexPieces(Text), BinaryBlobType);
    return JoinPieces(TextPieces(Text), BlobType);
}

String IntegerText(int64_t Value) {
    // The longest 64-bit value takes 20 characters with its sign. to_chars ends no string, so the
    // length comes from the returned pointer.
    char Buffer[24];
    const auto End = std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr;
    return String(Buffer, End);
}

// Shortest text that reads back as the same value, always with an exponent so that
// the server reads a double and not an exact decimal.
template <class T> String FloatText(const TField& Field, T Value) {
    // NaN and the infinities have no SQL literal, so the dump stops with the field's name instead
    // of writing a line that isql would reject.
    if (!std::isfinite(Value)) DatabaseError(Format(SDumpBadFloat, {Field.FieldName()}));
    char Buffer[40];
    const auto End =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::scientific).ptr;
    return String(Buffer, End);
}

String TwoDigits(unsigned Value) {
    char Buffer[8];
    // The remainder keeps the text at two digits, as the hour and minute of a time zone offset
    // need: 7 gives 07.
    std::snprintf(Buffer, sizeof Buffer, "%02u", Value % 100);
    return Buffer;
}

String DateText(int Year, unsigned Month, unsigned Day) {
    char Buffer[24];
    std::snprintf(Buffer, sizeof Buffer, "%04d-%02u-%02u", Year, Month, Day);
    return Buffer;
}

// Fractions in ten-thousandths of a second, the server's own resolution.
String TimeText(unsigned Hour, unsigned Minute, unsigned Second, unsigned Fractions, int Digits) {
    char Buffer[32];
    // Digits is the width of the fraction and must match its unit, because the zeros on the left
    // carry the value: 5 ten-thousandths with width 4 is .0005, 5 milliseconds with width 3 is
    // .005.
    std::snprintf(Buffer, sizeof Buffer, "%02u:%02u:%02u.%0*u", Hour, Minute, Second, Digits,
                  Fractions);
    return Buffer;
}

// TenThousandths is what remains below the full second, from 0 to 9999.
struct TSplitDateTime {
    uint16_t Year, Month, Day;
    unsigned Hour, Minute, Second, TenThousandths;
};

// The day part and the time of day of a TDateTime; the time is taken to the server's
// resolution, which is finer than AsSQLTimeStamp's milliseconds.
TSplitDateTime SplitDateTime(TDateTime Value) {
    constexpr int64_t TicksPerDay = 864000000;
    // A TDateTime's fraction counts forward from midnight even on days before day zero, hence
    // truncation for the day and the absolute value for the time: -1.25 is day -1 at 06:00, as
    // 0.25 of a day is 216000000 ticks.
    double Days = std::trunc(Value);
    int64_t Ticks = std::llround(std::fabs(Value - Days) * double(TicksPerDay));
    // Rounding can reach a full day: 2.99999999999 gives 864000000 ticks, which must become day 3
    // at 00:00 and not hour 24 of day 2.
    if (Ticks >= TicksPerDay) {
        Ticks -= TicksPerDay;
        Days += 1;
    }
    TSplitDateTime R{};
    DecodeDate(Days, R.Year, R.Month, R.Day);
    R.Hour = unsigned(Ticks / 36000000);
    R.Minute = unsigned(Ticks / 600000 % 60);
    R.Second = unsigned(Ticks / 10000 % 60);
    R.TenThousandths = unsigned(Ticks % 10000);
    return R;
}

String DateTimeLiteral(const TField& Field) {
    const TSplitDateTime T = SplitDateTime(Field.AsDateTime());
    const String Date = DateText(T.Year, T.Month, T.Day);
    const String Time = TimeText(T.Hour, T.Minute, T.Second, T.TenThousandths, 4);
    // Both parts are always computed, and the field type decides which are written. A day and a
    // half after day zero is 12:00:00.0000 in the time part.
    switch (Field.DataType()) {
    case ftDate:
        return "DATE '" + Date + "'";
    case ftTime:
        return "TIME '" + Time + "'";
    default:
        return "TIMESTAMP '" + Date + " " + Time + "'";
    }
}

// Fractions of the record in milliseconds.
String SQLTimeStampLiteral(const TField& Field) {
    if (Field.DataType() == ftTimeStampOffset) {
        const TSQLTimeStampOffset T = Field.AsSQLTimeStampOffset();
        // Either part may carry the sign, since an hour of 0 cannot: hour 0 with minute -30 must
        // give -00:30. The digits are then written from absolute values.
        const char Sign = T.TimeZoneHour < 0 || T.TimeZoneMinute < 0 ? '-' : '+';
        return "TIMESTAMP '" + DateText(T.Year, T.Month, T.Day) + " " +
               TimeText(T.Hour, T.Minute, T.Second, T.Fractions, 3) + " " + Sign +
               TwoDigits(unsigned(std::abs(T.TimeZoneHour))) + ":" +
               TwoDigits(unsigned(std::abs(T.TimeZoneMinute))) + "'";
    }
    const TSQLTimeStamp T = Field.AsSQLTimeStamp();
    return "TIMESTAMP '" + DateText(T.Year, T.Month, T.Day) + " " +
           TimeText(T.Hour, T.Minute, T.Second, T.Fractions, 3) + "'";
}

// Quoting keeps case, spaces and reserved words as they are. An inner quote is doubled, so a"b
// becomes "a""b".
String QuoteIdentifier(const String& Name) {
    String Result = "\"";
    for (const char C : Name) {
        Result += C;
        if (C == '"') Result += '"';
    }
    return Result + "\"";
}

} // namespace

TComponentPtr<TDataSet> TKyDumpProcessor::CreateQuery() {
    if (FConnection == nullptr) DatabaseError(SDumpNoConnection);
    // The owning pointer frees the dataset if one of the settings below throws. At the end it is
    // released into a pointer of the base type.
    TComponentPtr<TCustomKyDataSet> Query(FConnection->CreateDataSet(nullptr));
    if (!Query) DatabaseError(SDumpNeedsDataSet);
    Query->SetReadOnly(true);
    Query->SetUniDirectional(true);
    Query->Options().SetQueryRecCount(true);
    return TComponentPtr<TDataSet>(Query.release());
}

void TKyDumpProcessor::OpenTableQuery(TDataSet& Query, const String& TableName) {
    // CreateQuery may be overridden to return another kind of dataset, which has no SQL text to
    // set; such a class must override this method as well.
    auto* KyQuery = dynamic_cast<TCustomKyDataSet*>(&Query);
    if (KyQuery == nullptr) DatabaseError(SDumpNeedsDataSet);
    // There is no ORDER BY, so the rows come in whatever order the server returns them.
    KyQuery->SetText("SELECT * FROM " + QuoteIdentifier(TableName));
    PrepareTableQuery(*KyQuery);
    KyQuery->Open();
}

// Does nothing by default. An override may still change the text or options here, because Open
// follows.
void TKyDumpProcessor::PrepareTableQuery(TCustomKyDataSet& /*Query*/) {}

String TKyDumpProcessor::GetFieldValueForDump(TField& Field) {
    // Null comes first, before a typed getter could turn it into a zero or an empty text.
    if (Field.IsNull()) return "NULL";
    switch (Field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
        return IntegerText(Field.AsLargeInt());
    case ftBoolean:
        return Field.AsBoolean() ? "TRUE" : "FALSE";
    case ftFloat:
    case ftExtended:
        return FloatText(Field, Field.AsFloat());
    // Narrowed back to float so that the shortest text is that of the stored value: 0.1 gives
    // 1e-01, where the widened double would give 1.0000000149011612e-01.
    case ftSingle:
        return FloatText(Field, float(Field.AsFloat()));
    case ftCurrency:
    case ftBCD:
        // The invariant settings ensure a decimal point; a decimal comma would split the number
        // into two values of the INSERT.
        return CurrToStr(Field.AsCurrency(), TFormatSettings::Invariant());
    case ftFMTBcd:
        return BcdToStr(Field.AsBCD(), TFormatSettings::Invariant());
    case ftDate:
    case ftTime:
    case ftDateTime:
        return DateTimeLiteral(Field);
    case ftTimeStamp:
    case ftTimeStampOffset:
        return SQLTimeStampLiteral(Field);
    case ftBytes:
    case ftVarBytes:
        // These are string columns, not blobs, so several pieces are joined without a cast.
        return BytesLiteral(Field.AsBytes(), nullptr);
    case ftBlob:
    case ftGraphic:
        return BytesLiteral(Field.AsBytes(), "BLOB SUB_TYPE BINARY");
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob:
        return TextLiteral(Field.AsString(), "BLOB SUB_TYPE TEXT", "BLOB SUB_TYPE BINARY");
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
    case ftVariant:
        DatabaseError(Format(SDumpFieldNotSupported, {Field.FieldName()}));
    default:
        // Strings, fixed chars, GUIDs and any type the server reads from its text.
        return TextLiteral(Field.AsString(), nullptr, nullptr);
    }
}

void TKyDumpProcessor::WriteHeader(TStrings& Lines) {
    // Every text of the dump is UTF-8, whatever the connection's own character set.
    Lines.Add("SET NAMES UTF8;");
    // In dialect 3 double quotes enclose names, which the quoted table and column names rely on;
    // in dialect 1 they enclose strings.
    Lines.Add("SET SQL DIALECT 3;");
}

void TKyDumpProcessor::DumpTable(TStrings& Lines, const String& TableName, TDataSet* DataSet) {
    if (TableName.empty()) DatabaseError(SDumpNoTableName);
    // A handed dataset needs no connection, and TableName then serves only as the target of the
    // INSERTs.
    if (DataSet != nullptr) {
        DumpRows(Lines, TableName, *DataSet);
        return;
    }
    const TComponentPtr<TDataSet> Query = CreateQuery();
    OpenTableQuery(*Query, TableName);
    DumpRows(Lines, TableName, *Query);
}

void TKyDumpProcessor::DumpTable(TStream& Stream, const String& TableName, TDataSet* DataSet) {
    // The whole dump is gathered before the first write, so a field that cannot be dumped leaves
    // the stream untouched, at the price of holding all lines in memory.
    TStringList Lines;
    DumpTable(Lines, TableName, DataSet);
    for (int32_t I = 0; I < Lines.GetCount(); ++I) {
        const String Line = Lines.Get(I) + "\n";
        Stream.WriteBuffer(Line.data(), int64_t(Line.size()));
    }
}

void TKyDumpProcessor::DumpRows(TStrings& Lines, const String& TableName, TDataSet& DataSet) {
    const bool WasActive = DataSet.Active();
    if (!WasActive) DataSet.Open();
    // Closes the dataset on errors too, but only if it was opened here. One that came open stays
    // open, standing past its last row after a full dump.
    TScopeGuard CloseAgain([&] {
        if (!WasActive) DataSet.Close();
    });
    // Built once, since the columns are the same for each row, and only after opening, so that the
    // fields are there to be listed.
    String Head = "INSERT INTO " + QuoteIdentifier(TableName) + " (";
    for (int32_t I = 0; I < DataSet.FieldCount(); ++I)
        Head += (I > 0 ? ", " : "") + QuoteIdentifier(DataSet.Fields()[I]->FieldName());
    Head += ") VALUES (";
    WriteHeader(Lines);
    // Moves only forward after First, as a one-way query requires. An empty table yields just the
    // header and the COMMIT.
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
        String Line = Head;
        for (int32_t I = 0; I < DataSet.FieldCount(); ++I)
            Line += (I > 0 ? ", " : "") + GetFieldValueForDump(*DataSet.Fields()[I]);
        Lines.Add(Line + ");");
    }
    Lines.Add("COMMIT;");
}

} // namespace zemfa
