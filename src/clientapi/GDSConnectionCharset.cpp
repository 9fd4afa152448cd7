// The character-set and time-zone queries of a connection, run after attaching on the
// internal transaction: the character-set query in one call into the client, the
// time-zone ones through record sets.
#include "clientapi/GDSConnection.h"

#include "client/JexError.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexDPB.h"
#include "clientapi/JexProps.h"
#include "framework/ZrProps.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace zemfa {

namespace {

constexpr const char* CharsetSQL =
    "SELECT CST.RDB$CHARACTER_SET_ID CONN_CH, CST.RDB$BYTES_PER_CHARACTER CONN_CH_LEN,\r\n"
    "DB.RDB$CHARACTER_SET_NAME DB_CH, DB_CST.RDB$BYTES_PER_CHARACTER DB_CH_LEN, "
    "DB_CST.RDB$CHARACTER_SET_ID DB_CH_ID\r\n"
    "FROM RDB$CHARACTER_SETS CST, RDB$DATABASE DB, RDB$CHARACTER_SETS DB_CST\r\n"
    "WHERE ((DB_CST.RDB$CHARACTER_SET_NAME = DB.RDB$CHARACTER_SET_NAME) OR "
    "((DB_CST.RDB$CHARACTER_SET_NAME = 'NONE') AND (DB.RDB$CHARACTER_SET_NAME IS NULL) AND "
    "NOT(DB.RDB$RELATION_ID IS NULL)))";

// Without a character set of its own the connection works in the database's.
constexpr const char* DatabaseCharsetCondition =
    "AND ((CST.RDB$CHARACTER_SET_NAME = DB.RDB$CHARACTER_SET_NAME) OR "
    "((CST.RDB$CHARACTER_SET_NAME = 'NONE') AND (DB.RDB$CHARACTER_SET_NAME IS NULL) AND "
    "NOT(DB.RDB$RELATION_ID IS NULL)))";

// The name is a parameter value: it never becomes part of the SQL text.
constexpr const char* NamedCharsetCondition = "AND (CST.RDB$CHARACTER_SET_NAME = ?)";

// A set name has at most 63 characters of at most 4 bytes.
constexpr ISC_SHORT MaxNameBytes = 63 * 4;

// The moments travel as texts marked UTC: a plain timestamp parameter would be read in
// the session's time zone.
constexpr const char* OffsetSQL =
    "Select * From rdb$time_zone_util.transitions(:TIME_ZONE_NAME, "
    "cast(cast(:FROM_TIMESTAMP as varchar(32)) || ' UTC' as timestamp with time zone), "
    "cast(cast(:TO_TIMESTAMP as varchar(32)) || ' UTC' as timestamp with time zone))";

// "yyyy-mm-dd hh:nn:ss.ffff", which the server reads whatever its date format.
String UTCMomentText(TDateTime Moment) {
    uint32_t Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, F = 0;
    TTimeZoneUtils::JexDecodeDateTime(Moment, Y, Mo, D, H, Mi, S, F);
    return Format(
        "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.4d",
        {int32_t(Y), int32_t(Mo), int32_t(D), int32_t(H), int32_t(Mi), int32_t(S), int32_t(F)});
}

// A record set for the connection's own queries, with the settings they share.
std::unique_ptr<TGDSRecordSet> NewQuery(TGDSConnection& Connection, TZrTransaction* Transaction,
                                        const String& SQL) {
    auto Query = std::make_unique<TGDSRecordSet>();
    Query->SetConnection(&Connection);
    Query->SetTransaction(Transaction);
    Query->GetGDSCommand()->SetProp(pidQueryRowsAffected, Variant(false));
    Query->SetProp(pidRsFlag15, Variant(false));
    Query->SetProp(pidRsFlag14, Variant(true));
    Query->SetProp(pidRsFlag37, Variant(false));
    Query->SetSQL(SQL);
    return Query;
}

Variant FieldValue(TGDSRecordSet& Query, int32_t Index) {
    return Query.GetFieldValue(Query.Fields()[Index], Query.GetCurrentRecord());
}

// Starts the transaction when it is not running; commits at the end only what it started.
class TOwnTransaction {
public:
    // One it starts only reads, read committed: the engine then writes no commit record,
    // which on a database with forced writes is a wait for the disk at every connect.
    // The transaction's own settings hold again for its next start.
    explicit TOwnTransaction(TZrTransaction& Transaction) : FTransaction(Transaction) {
        if (FTransaction.GetInTransaction()) return;
        const uint8_t Isolation = FTransaction.GetIsolationLevel();
        const bool ReadOnly = FTransaction.GetReadOnly();
        FTransaction.SetProp(pidIsolationLevel, Variant(int32_t{ilReadCommitted}));
        FTransaction.SetProp(pidTransactionReadOnly, Variant(true));
        const TScopeGuard Restore([&] {
            FTransaction.SetProp(pidIsolationLevel, Variant(int32_t{Isolation}));
            FTransaction.SetProp(pidTransactionReadOnly, Variant(ReadOnly));
        });
        FTransaction.StartTransaction();
        FStarted = true;
    }
    ~TOwnTransaction() {
        if (!FStarted || !FTransaction.GetInTransaction()) return;
        try {
            FTransaction.Commit();
        } catch (...) { // the query's own error, if any, is the one to report
        }
    }
    TOwnTransaction(const TOwnTransaction&) = delete;
    TOwnTransaction& operator=(const TOwnTransaction&) = delete;

    // Commits now, so that a failed commit is reported.
    void Commit() {
        if (FStarted && FTransaction.GetInTransaction()) FTransaction.Commit();
    }

private:
    TZrTransaction& FTransaction;
    bool FStarted = false;
};

// What the character-set query tells of one database and connection character set.
struct TCharsetFacts {
    uint16_t CharsetId = 0;
    uint16_t CharLength = 1;
    uint16_t DBCharsetId = 0;
    uint16_t DBCharLength = 1;
};

// The facts kept for the process, by database identity and character set.
class TCharsetFactsCache {
public:
    std::optional<TCharsetFacts> Find(const String& Key) {
        const std::lock_guard<std::mutex> Lock(FMutex);
        const auto It = FFacts.find(Key);
        if (It == FFacts.end()) return std::nullopt;
        return It->second;
    }
    void Keep(const String& Key, const TCharsetFacts& Facts) {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FFacts[Key] = Facts;
    }
    // Every character set of the database whose keys start with Prefix.
    void Drop(const String& Prefix) {
        const std::lock_guard<std::mutex> Lock(FMutex);
        for (auto It = FFacts.lower_bound(Prefix);
             It != FFacts.end() && It->first.compare(0, Prefix.size(), Prefix) == 0;)
            It = FFacts.erase(It);
    }
    void Clear() {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FFacts.clear();
    }

private:
    std::mutex FMutex;
    std::map<String, TCharsetFacts> FFacts;
};

TCharsetFactsCache& CharsetFacts() {
    static TCharsetFactsCache Cache;
    return Cache;
}

// An XSQLDA of N variables in one block.
template <int N> class TFixedSQLDA {
public:
    TFixedSQLDA() {
        Get()->version = SQLDA_VERSION1;
        Get()->sqln = N;
        Get()->sqld = N;
    }
    XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(FBytes.data()); }
    XSQLVAR& Var(int I) { return Get()->sqlvar[I]; }
    // A column or parameter of Type (nullable when Null is given) in Size bytes at Data.
    void Set(int I, ISC_SHORT Type, void* Data, size_t Size, ISC_SHORT* Null = nullptr) {
        XSQLVAR& V = Var(I);
        V.sqltype = static_cast<ISC_SHORT>(Null != nullptr ? Type | 1 : Type);
        V.sqllen = static_cast<ISC_SHORT>(Size);
        V.sqldata = static_cast<ISC_SCHAR*>(Data);
        V.sqlind = Null;
    }

private:
    alignas(XSQLDA) std::array<char, XSQLDA_LENGTH(N)> FBytes{};
};

// Runs the character-set query as one singleton select: no statement to allocate,
// prepare, fetch from and free. No row gives nullopt.
std::optional<TCharsetFacts> AskCharsetFacts(TGDSConnection& Connection,
                                             TGDSTransaction& Transaction, const String& Charset) {
    const String SQL = String(CharsetSQL) + "\r\n" +
                       (Charset.empty() ? DatabaseCharsetCondition : NamedCharsetCondition);
    String Name = UpperCase(Charset);
    TFixedSQLDA<1> In;
    In.Set(0, SQL_TEXT, Name.data(), Name.size());
    // The columns' numbers; the database's set name (column 2) only tells whether it is null.
    std::array<ISC_SHORT, 5> Values{};
    std::array<ISC_SHORT, 5> Nulls{};
    std::array<char, sizeof(ISC_SHORT) + MaxNameBytes> DBName{};
    TFixedSQLDA<5> Out;
    for (int I = 0; I < 5; ++I)
        Out.Set(I, SQL_SHORT, &Values[size_t(I)], sizeof(ISC_SHORT), &Nulls[size_t(I)]);
    Out.Set(2, SQL_VARYING, DBName.data(), MaxNameBytes, &Nulls[2]);
    TGDS& GDS = *Connection.GDS();
    const ISC_STATUS Status = CallClient(GDS, [&] {
        return GDS.isc_dsql_exec_immed2(Connection.StatusVector(), Connection.DatabaseHandleCell(),
                                        Transaction.TransactionHandleCell(), 0, SQL.c_str(),
                                        static_cast<unsigned short>(Connection.GetSQLDialect()),
                                        Charset.empty() ? nullptr : In.Get(), Out.Get());
    });
    // A singleton select reports its missing row and its surplus rows as errors.
    if (Status == isc_stream_eof) return std::nullopt;
    if (Status == isc_sing_select_err)
        throw EAssertionFailed("GetDatabaseParameters: more than one character-set row");
    Connection.Check(Status);
    const auto Value = [&](size_t I) {
        return Nulls[I] != 0 ? uint16_t{0} : static_cast<uint16_t>(Values[I]);
    };
    TCharsetFacts Facts;
    Facts.CharsetId = Value(0);
    Facts.CharLength = Value(1);
    if (Nulls[2] == 0) {
        Facts.DBCharLength = Value(3);
        Facts.DBCharsetId = Value(4);
    }
    return Facts;
}

} // namespace

String TGDSConnection::CharsetFactsKey() const {
    if (FDatabaseIdentity.empty()) return String();
    const String Charset = EffectiveCharset(FCharset, FUseUnicode, HasUtf8Charset());
    return FDatabaseIdentity + '\t' + UpperCase(Charset);
}

bool TGDSConnection::CharsetFactsKept() const {
    const String Key = CharsetFactsKey();
    return !Key.empty() && CharsetFacts().Find(Key).has_value();
}

void TGDSConnection::ForgetCharsetFacts() {
    CharsetFacts().Clear();
}

void TGDSConnection::DropCharsetFacts() {
    if (!FDatabaseIdentity.empty()) CharsetFacts().Drop(FDatabaseIdentity + '\t');
}

void TGDSConnection::GetDatabaseParameters() {
    if (!FConnected) return;
    const String Charset = EffectiveCharset(FCharset, FUseUnicode, HasUtf8Charset());
    const String Key = CharsetFactsKey();
    std::optional<TCharsetFacts> Kept;
    if (!Key.empty()) Kept = CharsetFacts().Find(Key);
    TZrTransaction* Internal = GetInternalTransaction();
    // Kept facts need neither the query nor its transaction.
    std::optional<TOwnTransaction> Own;
    std::optional<TCharsetFacts> Facts = Kept;
    if (!Facts) {
        // A longer name is no set's, and its length would not fit the parameter.
        if (Charset.size() > size_t(MaxNameBytes))
            RaiseError("Unknown character set \"" + Charset + "\"");
        Own.emplace(*Internal);
        Facts = AskCharsetFacts(*this, dynamic_cast<TGDSTransaction&>(*Internal), Charset);
        if (Facts && !Key.empty()) CharsetFacts().Keep(Key, *Facts);
    }
    if (Facts) {
        FCharsetId = Charset.empty() ? 0 : Facts->CharsetId;
        if (FQueryCharLength) FCharLength = Facts->CharLength;
        FDBCharsetId = Facts->DBCharsetId;
        FDBCharLength = Facts->DBCharLength;
    } else {
        FCharsetId = 0;
        if (FQueryCharLength) FCharLength = 1;
        // Id 0 would pass for the set NONE.
        if (!Charset.empty()) RaiseError("Unknown character set \"" + Charset + "\"");
    }
    TTimeZoneUtils* Utils =
        FGDS != nullptr && FGDS->OOApi() != nullptr ? FGDS->OOApi()->TimeZoneUtils() : nullptr;
    // Without a zone table of the client's own, values come in their extended form (with
    // the zone's offset), names from the server, and region offsets from this connection.
    if (IsFB4Server() && Utils != nullptr && !Utils->HasLocalTimeZone()) {
        ExecuteSQL("SET BIND OF TIME ZONE TO EXTENDED");
        if (!Utils->TimeZoneNamesInitialized()) {
            GetTimeZoneNamesList(Utils->TimeZoneNamesList());
            Utils->SetTimeZoneNamesInitialized(true);
        }
        if (!FOffsetRecordSet) {
            FOffsetRecordSet = NewQuery(*this, Internal, OffsetSQL);
            TParamDescs& Params = FOffsetRecordSet->GetGDSCommand()->Params();
            Params.FindParam("TIME_ZONE_NAME")->SetDataType(dtString);
            Params.FindParam("FROM_TIMESTAMP")->SetDataType(dtString);
            Params.FindParam("TO_TIMESTAMP")->SetDataType(dtString);
        }
        RegisterForTimeZone(*Utils);
    }
    if (Own) Own->Commit();
}

void TGDSConnection::RegisterForTimeZone(TTimeZoneUtils& Utils) {
    UnregisterForTimeZone();
    Utils.SetConnectionForTimeZone(this);
    FTimeZoneUtils = &Utils;
}

void TGDSConnection::UnregisterForTimeZone() {
    if (FTimeZoneUtils == nullptr) return;
    FTimeZoneUtils->UnregisterConnection(this);
    FTimeZoneUtils = nullptr;
}

void TGDSConnection::GetTimeZoneNamesList(TStrings& List) {
    TZrTransaction* Internal = GetInternalTransaction();
    TOwnTransaction Own(*Internal);
    std::unique_ptr<TGDSRecordSet> Query =
        NewQuery(*this, Internal, "select * from RDB$TIME_ZONES");
    Query->Open();
    Query->FetchAll();
    {
        List.BeginUpdate();
        const TScopeGuard End([&] { List.EndUpdate(); });
        while (Query->GetNextRecord(nullptr)) {
            const Variant Id = FieldValue(*Query, 0);
            const Variant Name = FieldValue(*Query, 1);
            if (!Id.IsNull() && !Name.IsNull())
                List.Add(Trim(Id.AsString()) + "=" + Trim(Name.AsString()));
        }
    }
    Query.reset();
    Own.Commit();
}

int32_t TGDSConnection::GetEffectiveOffset(const String& ZoneName, TDateTime UTCMoment) {
    if (!FConnected || !FOffsetRecordSet) return 0;
    TOwnTransaction Own(*GetInternalTransaction());
    TGDSRecordSet& Query = *FOffsetRecordSet;
    Query.Close();
    TParamDescs& Params = Query.GetGDSCommand()->Params();
    Params.FindParam("TIME_ZONE_NAME")->SetValue(Variant(ZoneName));
    const String Moment = UTCMomentText(UTCMoment);
    Params.FindParam("FROM_TIMESTAMP")->SetValue(Variant(Moment));
    Params.FindParam("TO_TIMESTAMP")->SetValue(Variant(Moment));
    Query.Open();
    Query.FetchAll();
    int32_t Offset = 0;
    while (Query.GetNextRecord(nullptr)) {
        const Variant Value = FieldValue(Query, 4);
        if (!Value.IsNull()) Offset = Value.AsInteger();
    }
    Query.Close();
    Own.Commit();
    return Offset;
}

} // namespace zemfa
