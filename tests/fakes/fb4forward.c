/* A Firebird 4 client on the real Firebird 3 engine. It reports itself as Firebird 4
   (client version text, server version in the database information, an object
   interface whose util interface has version 4 with the INT128 and DECFLOAT
   conversions of a Firebird 4 client, FakeDecimal.h, and a statement interface for a
   classic handle with its plan and output metadata) and forwards every other entry
   point to Debian's libfbclient, against which it is linked. The time-zone calls of
   the util interface are those of FakeObjects.h.

   Firebird 4 types in statements: a column or parameter that the engine describes as
   VARCHAR(n) CHARACTER SET OCTETS with a marker length n (FakeFB4Types.h) is described
   to the caller as the Firebird 4 type of the Types table below. At execute and fetch
   its buffer is exchanged for a VARCHAR OCTETS one holding the value's text: the value
   goes in as its canonical text and comes back in the type the caller's entry asks
   for (the Firebird 4 type itself, a number, or text). Entries of other types pass
   through unchanged, as do statements without markers.

   SQL text is rewritten at prepare and execute immediate: the Firebird 4 type names
   (INT128, DECFLOAT, NUMERIC and DECIMAL of more than 18 digits, TIME and TIMESTAMP WITH
   TIME ZONE) become their marked types, so tables, casts and EXECUTE BLOCK parameters
   may name them; statements of Firebird 4 that the engine does not know are replaced by
   ones it does (Rewrites below): "SET BIND ..." runs as an empty block (SET BIND OF TIME ZONE TO
   EXTENDED makes the time-zone types described in their extended forms from then on), the zone
   table RDB$TIME_ZONES and a zone's transitions (the effective offset at one UTC moment) are
   answered from the fake's own zone table (FakeTimeZones.h), which the server side of a
   value always uses, whatever fake_set_zone_table says of the client.

   The fake keeps the marks of up to 256 prepared statements, 64 entries each.

   To add a type: a marker length in FakeFB4Types.h, a row in Types with its described
   entry and its two conversions (text to the value's bytes and back), a case in
   MarkerOfTypeName for its SQL name. */
#include <ibase.h>

#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <strings.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-const-variable"
#include "FakeCommon.h"
#include "FakeObjects.h"
#pragma GCC diagnostic pop

#include "FakeDecimal.h"
#include "FakeFB4Types.h"

/* ---- The real client ---- */

static void* RealAddress(const char* name) {
    static void* library;
    void* handle = __atomic_load_n(&library, __ATOMIC_ACQUIRE);
    if (handle == NULL) {
        handle = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
        __atomic_store_n(&library, handle, __ATOMIC_RELEASE);
    }
    return handle != NULL ? dlsym(handle, name) : NULL;
}

/* The real entry point Name as a function of type Type, in Call. */
#define REAL(Type, name, call)                                                                     \
    Type call;                                                                                     \
    do {                                                                                           \
        void* address_ = RealAddress(#name);                                                       \
        memcpy(&call, &address_, sizeof call);                                                     \
    } while (0)

/* ---- Firebird 4 types ---- */

/* Longest text of a value. */
enum { TextSize = 128 };

typedef struct Fb4Type {
    int FirstMark, LastMark; /* marker lengths */
    short SqlType, Length;   /* the described entry */
    /* Text to the value's Length bytes at the SQL scale, and back. */
    int (*FromText)(const char* text, int scale, void* data);
    int (*ToText)(const void* data, int scale, char* text, size_t size);
} Fb4Type;

static int Int128FromText(const char* text, int scale, void* data) {
    FakeI128 value;
    const int error = FakeI128FromText(text, scale, &value);
    if (error == FAKE_NUM_OK) memcpy(data, &value, 16);
    return error;
}
static int Int128ToText(const void* data, int scale, char* text, size_t size) {
    FakeI128 value;
    memcpy(&value, data, 16);
    return FakeI128ToText(value, scale, text, size);
}
static int Dec16FromText(const char* text, int scale, void* data) {
    (void)scale;
    return FakeDecTextToBytes(&FakeDec16Format, text, data);
}
static int Dec16ToText(const void* data, int scale, char* text, size_t size) {
    (void)scale;
    return FakeDecBytesToText(&FakeDec16Format, data, text, size);
}
static int Dec34FromText(const char* text, int scale, void* data) {
    (void)scale;
    return FakeDecTextToBytes(&FakeDec34Format, text, data);
}
static int Dec34ToText(const void* data, int scale, char* text, size_t size) {
    (void)scale;
    return FakeDecBytesToText(&FakeDec34Format, data, text, size);
}

/* Time-zone values as text: "[yyyy-mm-dd ]hh:mm[:ss[.ffff]] zone". */
typedef struct ZonedText {
    unsigned Year, Month, Day, Hour, Minute, Second, Fraction;
    char Zone[64];
} ZonedText;

static int ReadZonedText(const char* text, int withDate, ZonedText* value) {
    int used = 0, digits = 0;
    const char* p;
    memset(value, 0, sizeof *value);
    if (withDate &&
        sscanf(text, " %4u-%2u-%2u%n", &value->Year, &value->Month, &value->Day, &used) != 3)
        return FAKE_NUM_SYNTAX;
    p = text + used;
    /* Seconds may be left out, as the server allows. */
    if (sscanf(p, " %2u:%2u%n", &value->Hour, &value->Minute, &used) != 2) return FAKE_NUM_SYNTAX;
    p += used;
    if (*p == ':') {
        if (sscanf(p, ":%2u%n", &value->Second, &used) != 1) return FAKE_NUM_SYNTAX;
        p += used;
    }
    if (*p == '.')
        for (++p; FakeIsDigit(*p); ++p, ++digits)
            if (digits < 4) value->Fraction = value->Fraction * 10 + (unsigned)(*p - '0');
    for (; digits < 4; ++digits)
        value->Fraction *= 10;
    if (*p != ' ' || sscanf(p, " %63s", value->Zone) != 1) return FAKE_NUM_SYNTAX;
    if ((withDate && (value->Year < 1 || value->Month < 1 || value->Month > 12 || value->Day < 1 ||
                      value->Day > 31)) ||
        value->Hour > 23 || value->Minute > 59 || value->Second > 59)
        return FAKE_NUM_SYNTAX;
    return FAKE_NUM_OK;
}

/* The server's side of a value: it always has its zone table, whatever the client has. */
static int IsKnownZone(unsigned id) {
    return FakeIsOffsetZone(id) || FakeRegion(id) != NULL;
}
static int32_t ServerOffset(unsigned id, int64_t utc) {
    return FakeIsOffsetZone(id) ? (int32_t)id - FAKE_ONE_DAY
                                : FakeZoneOffset(FakeRegion(id), FakeUnixSeconds(utc));
}
static int64_t ServerUtc(unsigned id, int64_t local) {
    return FakeIsOffsetZone(id) ? local - ((int)id - FAKE_ONE_DAY) * 60 * FAKE_UNITS_PER_SECOND
                                : FakeZoneWallToUtc(FakeRegion(id), local);
}

/* The UTC date and time of the wall-clock time in the zone named; 0 for an unknown zone. */
static int ZonedToUtc(const ZonedText* value, int32_t date, uint32_t clock, FakeIscDate* utcDate,
                      FakeIscTime* utcTime, unsigned* id) {
    FakeStatus status;
    FakeStatusInit(&status);
    if (!FakeParseZone(&status, value->Zone, id)) return 0;
    FakeFromTicks(ServerUtc(*id, FakeTicks(date, clock)), utcDate, utcTime);
    return 1;
}

/* The wall-clock ticks and zone name of a UTC moment; 0 for an unknown zone id. */
static int UtcToZoned(unsigned id, int64_t utc, int64_t* local, char* zone, unsigned size) {
    if (!IsKnownZone(id)) return 0;
    *local = utc + ServerOffset(id, utc) * 60 * FAKE_UNITS_PER_SECOND;
    FakeZoneName(id, 0, size, zone);
    return 1;
}

static int StampTzFromTextAny(const char* text, void* data, int extended) {
    ZonedText value;
    FakeTimeStampTz stamp = {0, 0, 0, 0};
    unsigned id;
    const int error = ReadZonedText(text, 1, &value);
    if (error) return error;
    if (!ZonedToUtc(&value, FakeEncodeDay((int)value.Year, (int)value.Month, (int)value.Day),
                    FakeEncodeClock(value.Hour, value.Minute, value.Second, value.Fraction),
                    &stamp.date, &stamp.time, &id))
        return FAKE_NUM_SYNTAX;
    stamp.time_zone = (uint16_t)id;
    if (extended) stamp.ext_offset = (int16_t)ServerOffset(id, FakeTicks(stamp.date, stamp.time));
    memcpy(data, &stamp, extended ? 12 : 10);
    return FAKE_NUM_OK;
}
static int StampTzToText(const void* data, int scale, char* text, size_t size) {
    FakeTimeStampTz stamp;
    FakeIscDate date;
    FakeIscTime time;
    int64_t local;
    int y, mo, d;
    unsigned h, mi, sec, f;
    char zone[64];
    (void)scale;
    memcpy(&stamp, data, 10);
    if (!UtcToZoned(stamp.time_zone, FakeTicks(stamp.date, stamp.time), &local, zone, sizeof zone))
        return FAKE_NUM_SYNTAX;
    FakeFromTicks(local, &date, &time);
    FakeDecodeDay(date, &y, &mo, &d);
    FakeDecodeClock(time, &h, &mi, &sec, &f);
    return snprintf(text, size, "%04d-%02d-%02d %02u:%02u:%02u.%04u %s", y, mo, d, h, mi, sec, f,
                    zone) < (int)size
               ? FAKE_NUM_OK
               : FAKE_NUM_OVERFLOW;
}
static int TimeTzFromTextAny(const char* text, void* data, int extended) {
    ZonedText value;
    FakeTimeTz time = {0, 0, 0};
    FakeIscDate date;
    unsigned id;
    const int error = ReadZonedText(text, 0, &value);
    if (error) return error;
    if (!ZonedToUtc(&value, FAKE_TIME_BASE_DATE,
                    FakeEncodeClock(value.Hour, value.Minute, value.Second, value.Fraction), &date,
                    &time.utc_time, &id))
        return FAKE_NUM_SYNTAX;
    time.time_zone = (uint16_t)id;
    if (extended)
        time.ext_offset = (int16_t)ServerOffset(id, FakeTicks(FAKE_TIME_BASE_DATE, time.utc_time));
    memcpy(data, &time, extended ? 8 : 6);
    return FAKE_NUM_OK;
}
static int TimeTzToText(const void* data, int scale, char* text, size_t size) {
    FakeTimeTz value;
    FakeIscDate date;
    FakeIscTime time;
    int64_t local;
    unsigned h, mi, sec, f;
    char zone[64];
    (void)scale;
    memcpy(&value, data, 6);
    if (!UtcToZoned(value.time_zone, FakeTicks(FAKE_TIME_BASE_DATE, value.utc_time), &local, zone,
                    sizeof zone))
        return FAKE_NUM_SYNTAX;
    FakeFromTicks(local, &date, &time);
    FakeDecodeClock(time, &h, &mi, &sec, &f);
    return snprintf(text, size, "%02u:%02u:%02u.%04u %s", h, mi, sec, f, zone) < (int)size
               ? FAKE_NUM_OK
               : FAKE_NUM_OVERFLOW;
}
static int StampTzFromText(const char* text, int scale, void* data) {
    (void)scale;
    return StampTzFromTextAny(text, data, 0);
}
static int StampTzExFromText(const char* text, int scale, void* data) {
    (void)scale;
    return StampTzFromTextAny(text, data, 1);
}
static int TimeTzFromText(const char* text, int scale, void* data) {
    (void)scale;
    return TimeTzFromTextAny(text, data, 0);
}
static int TimeTzExFromText(const char* text, int scale, void* data) {
    (void)scale;
    return TimeTzFromTextAny(text, data, 1);
}

/* Set by SET BIND OF TIME ZONE TO EXTENDED (for every attachment of the process). */
static int ExtendedTimeZones;

static const Fb4Type Types[] = {
    {FB4_MARK_NUMERIC, FB4_MARK_NUMERIC + 38, FB4_SQL_INT128, 16, Int128FromText, Int128ToText},
    {FB4_MARK_INT128, FB4_MARK_INT128, FB4_SQL_INT128, 16, Int128FromText, Int128ToText},
    {FB4_MARK_DEC16, FB4_MARK_DEC16, FB4_SQL_DEC16, 8, Dec16FromText, Dec16ToText},
    {FB4_MARK_DEC34, FB4_MARK_DEC34, FB4_SQL_DEC34, 16, Dec34FromText, Dec34ToText},
    {FB4_MARK_TIMESTAMP_TZ, FB4_MARK_TIMESTAMP_TZ, FB4_SQL_TIMESTAMP_TZ, 12, StampTzFromText,
     StampTzToText},
    {FB4_MARK_TIME_TZ, FB4_MARK_TIME_TZ, FB4_SQL_TIME_TZ, 8, TimeTzFromText, TimeTzToText},
    /* The extended forms: no marks of their own, described after SET BIND. */
    {1, 0, FB4_SQL_TIMESTAMP_TZ_EX, 12, StampTzExFromText, StampTzToText},
    {1, 0, FB4_SQL_TIME_TZ_EX, 8, TimeTzExFromText, TimeTzToText},
};
enum { TypeCount = sizeof Types / sizeof Types[0] };

/* A marked entry: its type (index + 1; 0 for none) and the SQL scale of NUMERIC(38,s). */
typedef struct Fb4Mark {
    unsigned char Type;
    signed char Scale;
} Fb4Mark;

static Fb4Mark MarkOf(const XSQLVAR* var) {
    Fb4Mark mark = {0, 0};
    int i;
    if ((var->sqltype & ~1) != SQL_VARYING || (var->sqlsubtype & 0xFF) != 1) return mark;
    for (i = 0; i < TypeCount; ++i)
        if (var->sqllen >= Types[i].FirstMark && var->sqllen <= Types[i].LastMark) {
            mark.Type = (unsigned char)(i + 1);
            if (Types[i].FirstMark == FB4_MARK_NUMERIC)
                mark.Scale = (signed char)(FB4_MARK_NUMERIC - var->sqllen);
        }
    return mark;
}

static const Fb4Type* TypeOfSqlType(int sqlType) {
    int i;
    for (i = 0; i < TypeCount; ++i)
        if (Types[i].SqlType == (sqlType & ~1)) return &Types[i];
    return NULL;
}

/* The entry as a Firebird 4 client describes the marked column. */
static void Describe(XSQLVAR* var, Fb4Mark mark) {
    const Fb4Type* type = &Types[mark.Type - 1];
    int sqlType = type->SqlType;
    if (ExtendedTimeZones && sqlType == FB4_SQL_TIMESTAMP_TZ) sqlType = FB4_SQL_TIMESTAMP_TZ_EX;
    if (ExtendedTimeZones && sqlType == FB4_SQL_TIME_TZ) sqlType = FB4_SQL_TIME_TZ_EX;
    var->sqltype = (short)(sqlType | (var->sqltype & 1));
    var->sqllen = type->Length;
    var->sqlscale = mark.Scale;
    /* NUMERIC(38,s) is an INT128 of sub type 1, as Firebird 4 describes it. */
    var->sqlsubtype = type->FirstMark == FB4_MARK_NUMERIC ? 1 : 0;
}

/* ---- Statements and their marks ---- */

enum { MaxVars = 64, MaxStatements = 256 };

typedef struct Fb4Statement {
    FB_API_HANDLE Handle;
    Fb4Mark In[MaxVars];
    Fb4Mark Out[MaxVars];
    int Transitions; /* the zone-offset query, answered by the fake */
} Fb4Statement;

static pthread_mutex_t StatementsLock = PTHREAD_MUTEX_INITIALIZER;
static Fb4Statement Statements[MaxStatements];

/* A copy of the statement's marks; none for a statement the fake has not seen. */
static Fb4Statement MarksOf(FB_API_HANDLE handle) {
    Fb4Statement found;
    int i;
    memset(&found, 0, sizeof found);
    pthread_mutex_lock(&StatementsLock);
    for (i = 0; i < MaxStatements; ++i)
        if (handle != 0 && Statements[i].Handle == handle) found = Statements[i];
    pthread_mutex_unlock(&StatementsLock);
    return found;
}

static void Remember(const Fb4Statement* statement) {
    int i, slot = -1;
    pthread_mutex_lock(&StatementsLock);
    for (i = 0; i < MaxStatements; ++i) {
        if (Statements[i].Handle == statement->Handle) Statements[i].Handle = 0;
        if (slot < 0 && Statements[i].Handle == 0) slot = i;
    }
    if (slot >= 0) Statements[slot] = *statement;
    pthread_mutex_unlock(&StatementsLock);
}

static void Forget(FB_API_HANDLE handle) {
    int i;
    pthread_mutex_lock(&StatementsLock);
    for (i = 0; i < MaxStatements; ++i)
        if (Statements[i].Handle == handle) Statements[i].Handle = 0;
    pthread_mutex_unlock(&StatementsLock);
}

static int HasMarks(const Fb4Mark* marks) {
    int i;
    for (i = 0; i < MaxVars; ++i)
        if (marks[i].Type != 0) return 1;
    return 0;
}

typedef ISC_STATUS (*DescribeCall)(ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*);

/* The marks of the statement's parameters (Output 0) or columns, as the engine
   describes them. */
static void LearnMarks(isc_stmt_handle handle, unsigned short dialect, int output, Fb4Mark* marks) {
    ISC_STATUS_ARRAY status;
    XSQLDA* da = (XSQLDA*)calloc(1, XSQLDA_LENGTH(MaxVars));
    int i;
    REAL(DescribeCall, isc_dsql_describe, describe);
    REAL(DescribeCall, isc_dsql_describe_bind, describeBind);
    if (da == NULL) return;
    da->version = SQLDA_VERSION1;
    da->sqln = MaxVars;
    if ((output ? describe : describeBind)(status, &handle, dialect, da) == 0)
        for (i = 0; i < da->sqld && i < MaxVars; ++i)
            marks[i] = MarkOf(&da->sqlvar[i]);
    free(da);
}

static void Learn(isc_stmt_handle handle, unsigned short dialect, int transitions) {
    Fb4Statement statement;
    memset(&statement, 0, sizeof statement);
    statement.Handle = handle;
    statement.Transitions = transitions;
    LearnMarks(handle, dialect, 0, statement.In);
    LearnMarks(handle, dialect, 1, statement.Out);
    if (HasMarks(statement.In) || HasMarks(statement.Out) || transitions)
        Remember(&statement);
    else
        Forget(handle);
}

static void DescribeMarked(const Fb4Mark* marks, XSQLDA* da) {
    int i;
    if (da == NULL) return;
    for (i = 0; i < da->sqld && i < da->sqln && i < MaxVars; ++i)
        if (marks[i].Type != 0) Describe(&da->sqlvar[i], marks[i]);
}

/* ---- Errors ---- */

static _Thread_local char ErrorText[TextSize];

static ISC_STATUS Fail(ISC_STATUS* status, int error, const char* text) {
    ISC_STATUS code = error == FAKE_NUM_SYNTAX ? isc_convert_error : isc_arith_except;
    snprintf(ErrorText, sizeof ErrorText, "%s", text);
    status[0] = isc_arg_gds;
    status[1] = code;
    if (code == isc_convert_error) {
        status[2] = isc_arg_string;
        status[3] = (ISC_STATUS)ErrorText;
        status[4] = isc_arg_end;
    } else {
        status[2] = isc_arg_end;
    }
    return code;
}

/* ---- Values as text ---- */

static int IsNull(const XSQLVAR* var) {
    return (var->sqltype & 1) && var->sqlind != NULL && *var->sqlind < 0;
}

/* Whether the fake converts an entry of this type for a marked column; others reach
   the engine unchanged, which converts them from or to the text itself. */
static int Converted(int sqlType) {
    switch (sqlType & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return 1;
    default:
        return TypeOfSqlType(sqlType) != NULL;
    }
}

static int64_t ReadInteger(const XSQLVAR* var) {
    int16_t s;
    int32_t l;
    int64_t q;
    switch (var->sqltype & ~1) {
    case SQL_SHORT:
        memcpy(&s, var->sqldata, 2);
        return s;
    case SQL_LONG:
        memcpy(&l, var->sqldata, 4);
        return l;
    default:
        memcpy(&q, var->sqldata, 8);
        return q;
    }
}

/* The caller's value as text. */
static int EntryToText(const XSQLVAR* var, char* text) {
    const Fb4Type* type = TypeOfSqlType(var->sqltype);
    double d;
    float f;
    int16_t length;
    if (type != NULL) return type->ToText(var->sqldata, var->sqlscale, text, TextSize);
    switch (var->sqltype & ~1) {
    case SQL_TEXT:
        FakeTrimInto(var->sqldata, (size_t)var->sqllen, text, TextSize);
        return FAKE_NUM_OK;
    case SQL_VARYING:
        memcpy(&length, var->sqldata, 2);
        FakeTrimInto(var->sqldata + 2, length > 0 ? (size_t)length : 0, text, TextSize);
        return FAKE_NUM_OK;
    case SQL_FLOAT:
        memcpy(&f, var->sqldata, 4);
        snprintf(text, TextSize, "%.9g", (double)f);
        return FAKE_NUM_OK;
    case SQL_DOUBLE:
        memcpy(&d, var->sqldata, 8);
        snprintf(text, TextSize, "%.17g", d);
        return FAKE_NUM_OK;
    default:
        return FakeI128ToText(ReadInteger(var), var->sqlscale, text, TextSize);
    }
}

/* Text into the caller's entry, in the entry's type. */
static int TextToEntry(const char* text, XSQLVAR* var) {
    const Fb4Type* type = TypeOfSqlType(var->sqltype);
    const size_t length = strlen(text);
    FakeI128 value;
    int error;
    if (type != NULL) return type->FromText(text, var->sqlscale, var->sqldata);
    switch (var->sqltype & ~1) {
    case SQL_TEXT:
        if (length > (size_t)var->sqllen) return FAKE_NUM_OVERFLOW;
        memset(var->sqldata, ' ', (size_t)var->sqllen);
        memcpy(var->sqldata, text, length);
        return FAKE_NUM_OK;
    case SQL_VARYING: {
        const int16_t prefix = (int16_t)length;
        if (length > (size_t)var->sqllen) return FAKE_NUM_OVERFLOW;
        memcpy(var->sqldata, &prefix, 2);
        memcpy(var->sqldata + 2, text, length);
        return FAKE_NUM_OK;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        /* strtod knows Infinity and NaN, not the signaling NaN. */
        const char* p = text + (*text == '-');
        const double d =
            (*p == 's' ? (*text == '-' ? -1 : 1) * strtod("nan", NULL) : strtod(text, NULL));
        const float f = (float)d;
        if ((var->sqltype & ~1) == SQL_FLOAT)
            memcpy(var->sqldata, &f, 4);
        else
            memcpy(var->sqldata, &d, 8);
        return FAKE_NUM_OK;
    }
    default: {
        const int bits = (var->sqltype & ~1) == SQL_SHORT  ? 16
                         : (var->sqltype & ~1) == SQL_LONG ? 32
                                                           : 64;
        const FakeI128 limit = (FakeI128)1 << (bits - 1);
        int16_t s;
        int32_t l;
        int64_t q;
        error = FakeI128FromText(text, var->sqlscale, &value);
        if (error) return error;
        if (value < -limit || value >= limit) return FAKE_NUM_OVERFLOW;
        s = (int16_t)value, l = (int32_t)value, q = (int64_t)value;
        memcpy(var->sqldata,
               bits == 16   ? (void*)&s
               : bits == 32 ? (void*)&l
                            : (void*)&q,
               (size_t)bits / 8);
        return FAKE_NUM_OK;
    }
    }
}

/* The value's text as the marked column keeps it: read in its type and written back. */
static int Canonical(Fb4Mark mark, char* text) {
    const Fb4Type* type = &Types[mark.Type - 1];
    unsigned char data[16];
    const int error = type->FromText(text, mark.Scale, data);
    if (error) return error;
    return type->ToText(data, mark.Scale, text, TextSize);
}

/* ---- Exchanged buffers ---- */

/* A copy of the caller's descriptor whose marked entries point at text buffers. */
typedef struct Shadow {
    XSQLDA* Da;
    char* Texts;
    Fb4Mark Marks[MaxVars];
} Shadow;

static void FreeShadow(Shadow* shadow) {
    free(shadow->Da);
    free(shadow->Texts);
    shadow->Da = NULL;
    shadow->Texts = NULL;
}

/* The shadow of Da for the marked entries that the fake converts; none (Da kept) when
   there is nothing to exchange. Returns 0, or -1 when out of memory. */
static int MakeShadow(const Fb4Mark* marks, const XSQLDA* da, Shadow* shadow) {
    int i, count;
    memset(shadow, 0, sizeof *shadow);
    if (da == NULL) return 0;
    count = da->sqld < da->sqln ? da->sqld : da->sqln;
    if (count > MaxVars) count = MaxVars;
    for (i = 0; i < count; ++i)
        if (marks[i].Type != 0 && Converted(da->sqlvar[i].sqltype)) shadow->Marks[i] = marks[i];
    if (!HasMarks(shadow->Marks)) return 0;
    shadow->Da = (XSQLDA*)malloc(XSQLDA_LENGTH(da->sqln));
    shadow->Texts = (char*)calloc((size_t)count, 2 + TextSize);
    if (shadow->Da == NULL || shadow->Texts == NULL) {
        FreeShadow(shadow);
        return -1;
    }
    memcpy(shadow->Da, da, XSQLDA_LENGTH(da->sqln));
    for (i = 0; i < count; ++i) {
        XSQLVAR* var = &shadow->Da->sqlvar[i];
        if (shadow->Marks[i].Type == 0) continue;
        var->sqltype = (short)(SQL_VARYING | (var->sqltype & 1));
        var->sqlsubtype = 1;
        var->sqlscale = 0;
        var->sqllen = TextSize;
        var->sqldata = shadow->Texts + (size_t)i * (2 + TextSize);
    }
    return 0;
}

/* Input values into the shadow's texts. */
static ISC_STATUS FillShadow(Shadow* shadow, const XSQLDA* da, ISC_STATUS* status) {
    int i;
    for (i = 0; shadow->Da != NULL && i < MaxVars && i < da->sqln; ++i) {
        const XSQLVAR* var = &da->sqlvar[i];
        char text[TextSize];
        int16_t length;
        int error;
        if (shadow->Marks[i].Type == 0 || IsNull(var)) continue;
        error = EntryToText(var, text);
        if (!error) error = Canonical(shadow->Marks[i], text);
        if (error) return Fail(status, error, text);
        length = (int16_t)strlen(text);
        memcpy(shadow->Da->sqlvar[i].sqldata, &length, 2);
        memcpy(shadow->Da->sqlvar[i].sqldata + 2, text, (size_t)length);
    }
    return 0;
}

/* Output values from the shadow's texts into the caller's entries. */
static ISC_STATUS DrainShadow(const Shadow* shadow, const XSQLDA* da, ISC_STATUS* status) {
    int i;
    for (i = 0; shadow->Da != NULL && i < MaxVars && i < da->sqln; ++i) {
        const XSQLVAR* from = &shadow->Da->sqlvar[i];
        char text[TextSize];
        int16_t length;
        int error;
        if (shadow->Marks[i].Type == 0 || IsNull(from)) continue;
        memcpy(&length, from->sqldata, 2);
        FakeTrimInto(from->sqldata + 2, length > 0 ? (size_t)length : 0, text, TextSize);
        error = Canonical(shadow->Marks[i], text);
        if (!error) error = TextToEntry(text, (XSQLVAR*)&da->sqlvar[i]);
        if (error) return Fail(status, error, text);
    }
    return 0;
}

static ISC_STATUS OutOfMemory(ISC_STATUS* status) {
    return Fail(status, FAKE_NUM_OVERFLOW, "");
}

/* The offset in minutes of the zone named by In's first value at the UTC moment
   "yyyy-mm-dd hh:mm:ss[.ffff]" of its second. */
static int ZoneOffsetOf(const XSQLDA* in, int* offset) {
    char name[TextSize], moment[TextSize];
    int year, month, day, h, m, sec;
    unsigned id;
    FakeStatus zoneStatus;
    int64_t ticks;
    if (in == NULL || in->sqld < 2 || IsNull(&in->sqlvar[0]) || IsNull(&in->sqlvar[1]) ||
        EntryToText(&in->sqlvar[0], name) || EntryToText(&in->sqlvar[1], moment) ||
        sscanf(moment, "%d-%d-%d %d:%d:%d", &year, &month, &day, &h, &m, &sec) != 6)
        return 0;
    FakeStatusInit(&zoneStatus);
    if (!FakeParseZone(&zoneStatus, name, &id)) return 0;
    ticks = FakeTicks(FakeEncodeDay(year, month, day),
                      FakeEncodeClock((unsigned)h, (unsigned)m, (unsigned)sec, 0));
    *offset = FakeIsOffsetZone(id) ? (int)id - FAKE_ONE_DAY
                                   : FakeZoneOffset(FakeRegion(id), FakeUnixSeconds(ticks));
    return 1;
}

/* A copy of In whose first value (the zone name) is the zone's offset as text, in Text;
   the caller frees *Answered. */
static ISC_STATUS AnswerTransitions(const XSQLDA* in, XSQLDA** answered, char* text,
                                    ISC_STATUS* status) {
    int offset;
    int16_t length;
    XSQLVAR* var;
    *answered = NULL;
    if (!ZoneOffsetOf(in, &offset)) return Fail(status, FAKE_NUM_SYNTAX, "time zone");
    *answered = (XSQLDA*)malloc(XSQLDA_LENGTH(in->sqln));
    if (*answered == NULL) return OutOfMemory(status);
    memcpy(*answered, in, XSQLDA_LENGTH(in->sqln));
    var = &(*answered)->sqlvar[0];
    length = (int16_t)snprintf(text + 2, 16, "%d", offset);
    memcpy(text, &length, 2);
    var->sqltype = (short)(SQL_VARYING | (var->sqltype & 1));
    var->sqlsubtype = 0;
    var->sqllen = 16;
    var->sqldata = text;
    return 0;
}

/* ---- Entry points ---- */

static int NoStatementInterface;

static void fake_reset_more(void) {
    FakeUtilVersion = 4;
    FakeHasZoneTable = 1;
    NoStatementInterface = 0;
    ExtendedTimeZones = 0;
}

FAKE_VERSION_EXPORTS("LI-V4.0.2.2816 Firebird 4.0", 4, 0)
FAKE_TIME_ZONE_EXPORTS

/* The server's zone table as rows of a selectable block: the fake's own regions. */
static char* ZoneTableBlock(void) {
    const size_t size = 256 + (size_t)FAKE_ZONE_COUNT * 128;
    char* text = (char*)malloc(size);
    size_t used;
    int i;
    if (text == NULL) return NULL;
    used = (size_t)snprintf(text, size,
                            "EXECUTE BLOCK RETURNS (RDB$TIME_ZONE_ID INTEGER, RDB$TIME_ZONE_NAME "
                            "VARCHAR(63) CHARACTER SET NONE) AS BEGIN ");
    for (i = 0; i < FAKE_ZONE_COUNT; ++i)
        used += (size_t)snprintf(text + used, size - used,
                                 "RDB$TIME_ZONE_ID = %d; RDB$TIME_ZONE_NAME = '%s'; SUSPEND; ",
                                 65535 - i, FakeZones[i].name);
    snprintf(text + used, size - used, "END");
    return text;
}

/* The server's transitions of a zone, as far as a connection asks for them: one row for
   the moment given, with its effective offset (the start, end, zone and daylight-saving
   offsets stay null). The fake puts the offset in place of the zone name at execute. */
#define TRANSITIONS_BLOCK                                                                          \
    "EXECUTE BLOCK (Z VARCHAR(63) CHARACTER SET NONE = ?, F VARCHAR(32) = ?, "                     \
    "T VARCHAR(32) = ?) RETURNS (RDB$START_TIMESTAMP " FB4_DOMAIN_TIMESTAMP_TZ                     \
    ", RDB$END_TIMESTAMP " FB4_DOMAIN_TIMESTAMP_TZ                                                 \
    ", RDB$ZONE_OFFSET SMALLINT, RDB$DST_OFFSET SMALLINT, RDB$EFFECTIVE_OFFSET SMALLINT) AS "      \
    "BEGIN RDB$EFFECTIVE_OFFSET = CAST(Z AS SMALLINT); SUSPEND; END"

enum { PlainStatement, BindStatement, TransitionsStatement };

/* Statements the engine does not know, by the start of their text, and what runs
   instead (a fixed text, or one that Build makes). */
static const struct {
    const char* Start;
    const char* Instead;
    char* (*Build)(void);
    int Kind;
} Rewrites[] = {
    {"SET BIND", "EXECUTE BLOCK AS BEGIN END", NULL, BindStatement},
    {"SELECT * FROM RDB$TIME_ZONES", NULL, ZoneTableBlock, PlainStatement},
    {"SELECT * FROM RDB$TIME_ZONE_UTIL.TRANSITIONS(", TRANSITIONS_BLOCK, NULL,
     TransitionsStatement},
};

static int IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

static const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    return p;
}

/* "(p[, s])" at P: the numbers, and the end of the text read; NULL when there is none. */
static const char* ReadPrecision(const char* p, const char* end, int* precision, int* scale) {
    *precision = 0;
    *scale = 0;
    p = SkipBlanks(p, end);
    if (p == end || *p != '(') return NULL;
    p = SkipBlanks(p + 1, end);
    if (p == end || !FakeIsDigit(*p)) return NULL;
    for (; p < end && FakeIsDigit(*p); ++p)
        *precision = *precision * 10 + (*p - '0');
    p = SkipBlanks(p, end);
    if (p < end && *p == ',') {
        p = SkipBlanks(p + 1, end);
        for (; p < end && FakeIsDigit(*p); ++p)
            *scale = *scale * 10 + (*p - '0');
        p = SkipBlanks(p, end);
    }
    return p < end && *p == ')' ? p + 1 : NULL;
}

/* The text after Word (any letter case) and the blanks before it at P; NULL when
   another text follows. */
static const char* AfterWord(const char* p, const char* end, const char* word) {
    const size_t n = strlen(word);
    p = SkipBlanks(p, end);
    if ((size_t)(end - p) < n || strncasecmp(p, word, n) != 0) return NULL;
    return p + n < end && IsNameChar(p[n]) ? NULL : p + n;
}

/* The text after "WITH TIME ZONE" at P; NULL when there is none. */
static const char* AfterWithTimeZone(const char* p, const char* end) {
    p = AfterWord(p, end, "WITH");
    if (p != NULL) p = AfterWord(p, end, "TIME");
    return p != NULL ? AfterWord(p, end, "ZONE") : NULL;
}

/* Whether Text (Length characters) holds Part, letter case ignored. */
static int HoldsText(const char* text, size_t length, const char* part) {
    const size_t n = strlen(part);
    size_t i;
    for (i = 0; i + n <= length; ++i)
        if (strncasecmp(text + i, part, n) == 0) return 1;
    return 0;
}

/* The marker length of the Firebird 4 type named at Word (Length characters), the text
   after the type in *Next; 0 for any other word. */
static int MarkerOfTypeName(const char* word, size_t length, const char* end, const char** next) {
    int precision, scale;
    const char* after;
    *next = word + length;
    if (length == 6 && strncasecmp(word, "INT128", 6) == 0) return FB4_MARK_INT128;
    if ((length == 9 && strncasecmp(word, "TIMESTAMP", 9) == 0) ||
        (length == 4 && strncasecmp(word, "TIME", 4) == 0)) {
        after = AfterWithTimeZone(word + length, end);
        if (after == NULL) return 0;
        *next = after;
        return length == 4 ? FB4_MARK_TIME_TZ : FB4_MARK_TIMESTAMP_TZ;
    }
    if (length == 8 && strncasecmp(word, "DECFLOAT", 8) == 0) {
        after = ReadPrecision(word + length, end, &precision, &scale);
        if (after == NULL) return FB4_MARK_DEC34;
        *next = after;
        return precision == 16 ? FB4_MARK_DEC16 : FB4_MARK_DEC34;
    }
    if ((length == 7 && strncasecmp(word, "NUMERIC", 7) == 0) ||
        (length == 7 && strncasecmp(word, "DECIMAL", 7) == 0)) {
        after = ReadPrecision(word + length, end, &precision, &scale);
        if (after == NULL || precision <= 18 || scale > 38) return 0;
        *next = after;
        return FB4_MARK_NUMERIC + scale;
    }
    return 0;
}

/* The text with every Firebird 4 type name (INT128, DECFLOAT(16|34), NUMERIC and DECIMAL
   of more than 18 digits) replaced by its marked type; quoted texts and names and
   comments are kept.
   NULL when nothing was replaced; else the caller frees the result. */
static char* WithMarkedTypes(const char* sql, size_t length) {
    const char* end = sql + length;
    const char* p = sql;
    char* result = (char*)malloc(length * 4 + 64);
    size_t out = 0;
    int replaced = 0;
    if (result == NULL) return NULL;
    while (p < end) {
        if (p + 1 < end && ((p[0] == '-' && p[1] == '-') || (p[0] == '/' && p[1] == '*'))) {
            const char* close = p[0] == '-' ? "\n" : "*/";
            const size_t n = strlen(close);
            const char* stop = p + 2;
            while (stop < end && !(stop + n <= end && memcmp(stop, close, n) == 0))
                ++stop;
            stop = stop + n <= end ? stop + n : end;
            memcpy(result + out, p, (size_t)(stop - p));
            out += (size_t)(stop - p);
            p = stop;
        } else if (*p == '\'' || *p == '"') {
            const char quote = *p;
            result[out++] = *p++;
            while (p < end && *p != quote)
                result[out++] = *p++;
            if (p < end) result[out++] = *p++;
        } else if (IsNameChar(*p) && !FakeIsDigit(*p)) {
            const char* word = p;
            const char* next;
            int marker;
            while (p < end && IsNameChar(*p))
                ++p;
            marker = MarkerOfTypeName(word, (size_t)(p - word), end, &next);
            if (marker != 0) {
                out += (size_t)sprintf(result + out, "VARCHAR(%d) CHARACTER SET OCTETS", marker);
                p = next;
                replaced = 1;
            } else {
                memcpy(result + out, word, (size_t)(p - word));
                out += (size_t)(p - word);
            }
        } else {
            result[out++] = *p++;
        }
    }
    result[out] = '\0';
    if (replaced) return result;
    free(result);
    return NULL;
}

/* The text the engine runs for Sql, and its kind; *Owned is what the caller frees after
   the call. */
static const char* Rewritten(const char* sql, unsigned short* length, char** owned, int* kind) {
    size_t i, n;
    const size_t size = *length != 0 ? *length : strlen(sql);
    *owned = NULL;
    *kind = PlainStatement;
    for (i = 0; i < sizeof Rewrites / sizeof Rewrites[0]; ++i) {
        const char* start = SkipBlanks(sql, sql + size);
        n = strlen(Rewrites[i].Start);
        if ((size_t)(sql + size - start) >= n && strncasecmp(start, Rewrites[i].Start, n) == 0) {
            if (Rewrites[i].Kind == BindStatement &&
                HoldsText(start, (size_t)(sql + size - start), "TIME ZONE"))
                ExtendedTimeZones = HoldsText(start, (size_t)(sql + size - start), "EXTENDED");
            *length = 0;
            *kind = Rewrites[i].Kind;
            if (Rewrites[i].Build == NULL) return Rewrites[i].Instead;
            *owned = Rewrites[i].Build();
            return *owned != NULL ? *owned : "";
        }
    }
    *owned = WithMarkedTypes(sql, size);
    if (*owned == NULL) return sql;
    *length = 0;
    return *owned;
}

typedef ISC_STATUS (*PrepareCall)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                                  const ISC_SCHAR*, unsigned short, XSQLDA*);

FAKE_EXPORT ISC_STATUS isc_dsql_prepare(ISC_STATUS* status, isc_tr_handle* tra,
                                        isc_stmt_handle* stmt, unsigned short length,
                                        const ISC_SCHAR* sql, unsigned short dialect, XSQLDA* da);
ISC_STATUS isc_dsql_prepare(ISC_STATUS* status, isc_tr_handle* tra, isc_stmt_handle* stmt,
                            unsigned short length, const ISC_SCHAR* sql, unsigned short dialect,
                            XSQLDA* da) {
    ISC_STATUS result;
    char* owned;
    int kind;
    REAL(PrepareCall, isc_dsql_prepare, prepare);
    sql = Rewritten(sql, &length, &owned, &kind);
    result = prepare(status, tra, stmt, length, sql, dialect, da);
    free(owned);
    if (result == 0) {
        Fb4Statement marks;
        Learn(*stmt, dialect, kind == TransitionsStatement);
        marks = MarksOf(*stmt);
        DescribeMarked(marks.Out, da);
    }
    return result;
}

typedef ISC_STATUS (*ImmediateCall)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*, unsigned short,
                                    const ISC_SCHAR*, unsigned short, const XSQLDA*);

FAKE_EXPORT ISC_STATUS isc_dsql_execute_immediate(ISC_STATUS* status, isc_db_handle* db,
                                                  isc_tr_handle* tra, unsigned short length,
                                                  const ISC_SCHAR* sql, unsigned short dialect,
                                                  const XSQLDA* da);
ISC_STATUS isc_dsql_execute_immediate(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tra,
                                      unsigned short length, const ISC_SCHAR* sql,
                                      unsigned short dialect, const XSQLDA* da) {
    char* owned;
    int kind;
    ISC_STATUS result;
    REAL(ImmediateCall, isc_dsql_execute_immediate, immediate);
    sql = Rewritten(sql, &length, &owned, &kind);
    result = immediate(status, db, tra, length, sql, dialect, da);
    free(owned);
    return result;
}

static ISC_STATUS DescribeEither(ISC_STATUS* status, isc_stmt_handle* stmt, unsigned short dialect,
                                 XSQLDA* da, int output) {
    ISC_STATUS result;
    Fb4Statement marks;
    REAL(DescribeCall, isc_dsql_describe, describe);
    REAL(DescribeCall, isc_dsql_describe_bind, describeBind);
    result = (output ? describe : describeBind)(status, stmt, dialect, da);
    if (result != 0) return result;
    marks = MarksOf(*stmt);
    DescribeMarked(output ? marks.Out : marks.In, da);
    return 0;
}

FAKE_EXPORT ISC_STATUS isc_dsql_describe(ISC_STATUS* status, isc_stmt_handle* stmt,
                                         unsigned short dialect, XSQLDA* da);
ISC_STATUS isc_dsql_describe(ISC_STATUS* status, isc_stmt_handle* stmt, unsigned short dialect,
                             XSQLDA* da) {
    return DescribeEither(status, stmt, dialect, da, 1);
}

FAKE_EXPORT ISC_STATUS isc_dsql_describe_bind(ISC_STATUS* status, isc_stmt_handle* stmt,
                                              unsigned short dialect, XSQLDA* da);
ISC_STATUS isc_dsql_describe_bind(ISC_STATUS* status, isc_stmt_handle* stmt, unsigned short dialect,
                                  XSQLDA* da) {
    return DescribeEither(status, stmt, dialect, da, 0);
}

typedef ISC_STATUS (*Execute2Call)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                                   const XSQLDA*, const XSQLDA*);

FAKE_EXPORT ISC_STATUS isc_dsql_execute2(ISC_STATUS* status, isc_tr_handle* tra,
                                         isc_stmt_handle* stmt, unsigned short version,
                                         const XSQLDA* in, const XSQLDA* out);
ISC_STATUS isc_dsql_execute2(ISC_STATUS* status, isc_tr_handle* tra, isc_stmt_handle* stmt,
                             unsigned short version, const XSQLDA* in, const XSQLDA* out) {
    const Fb4Statement marks = MarksOf(*stmt);
    Shadow input, output;
    ISC_STATUS result;
    XSQLDA* answered = NULL;
    char offsetText[2 + 16];
    REAL(Execute2Call, isc_dsql_execute2, execute2);
    if (marks.Transitions) {
        result = AnswerTransitions(in, &answered, offsetText, status);
        if (result != 0) return result;
        in = answered;
    }
    if (MakeShadow(marks.In, in, &input) != 0) {
        free(answered);
        return OutOfMemory(status);
    }
    if (MakeShadow(marks.Out, out, &output) != 0) {
        FreeShadow(&input);
        return OutOfMemory(status);
    }
    result = FillShadow(&input, in, status);
    if (result == 0)
        result = execute2(status, tra, stmt, version, input.Da != NULL ? input.Da : in,
                          output.Da != NULL ? output.Da : out);
    if (result == 0 && out != NULL) result = DrainShadow(&output, out, status);
    FreeShadow(&input);
    FreeShadow(&output);
    free(answered);
    return result;
}

FAKE_EXPORT ISC_STATUS isc_dsql_execute(ISC_STATUS* status, isc_tr_handle* tra,
                                        isc_stmt_handle* stmt, unsigned short version,
                                        const XSQLDA* in);
ISC_STATUS isc_dsql_execute(ISC_STATUS* status, isc_tr_handle* tra, isc_stmt_handle* stmt,
                            unsigned short version, const XSQLDA* in) {
    return isc_dsql_execute2(status, tra, stmt, version, in, NULL);
}

typedef ISC_STATUS (*FetchCall)(ISC_STATUS*, isc_stmt_handle*, unsigned short, const XSQLDA*);

FAKE_EXPORT ISC_STATUS isc_dsql_fetch(ISC_STATUS* status, isc_stmt_handle* stmt,
                                      unsigned short version, const XSQLDA* out);
ISC_STATUS isc_dsql_fetch(ISC_STATUS* status, isc_stmt_handle* stmt, unsigned short version,
                          const XSQLDA* out) {
    const Fb4Statement marks = MarksOf(*stmt);
    Shadow output;
    ISC_STATUS result;
    REAL(FetchCall, isc_dsql_fetch, fetch);
    if (MakeShadow(marks.Out, out, &output) != 0) return OutOfMemory(status);
    result = fetch(status, stmt, version, output.Da != NULL ? output.Da : out);
    if (result == 0 && out != NULL) result = DrainShadow(&output, out, status);
    FreeShadow(&output);
    return result;
}

typedef ISC_STATUS (*FreeCall)(ISC_STATUS*, isc_stmt_handle*, unsigned short);

FAKE_EXPORT ISC_STATUS isc_dsql_free_statement(ISC_STATUS* status, isc_stmt_handle* stmt,
                                               unsigned short option);
ISC_STATUS isc_dsql_free_statement(ISC_STATUS* status, isc_stmt_handle* stmt,
                                   unsigned short option) {
    const FB_API_HANDLE handle = *stmt;
    REAL(FreeCall, isc_dsql_free_statement, freeStatement);
    if (option & (DSQL_drop | DSQL_unprepare)) Forget(handle);
    return freeStatement(status, stmt, option);
}

typedef ISC_STATUS (*InfoCall)(ISC_STATUS*, isc_db_handle*, short, const ISC_SCHAR*, short,
                               ISC_SCHAR*);

/* The server's version texts as a Firebird 4 server writes them: "V3." and
   "Firebird 3." become "V4." and "Firebird 4." in place. */
static void ServerAsFirebird4(char* data, int length) {
    int i;
    for (i = 0; i + 2 < length; ++i) {
        if (data[i] == 'V' && data[i + 1] == '3' && data[i + 2] == '.') data[i + 1] = '4';
        if (i + 10 < length && memcmp(data + i, "Firebird 3.", 11) == 0) data[i + 9] = '4';
    }
}

FAKE_EXPORT ISC_STATUS isc_database_info(ISC_STATUS* status, isc_db_handle* db, short itemLength,
                                         const ISC_SCHAR* items, short bufferLength,
                                         ISC_SCHAR* buffer);
ISC_STATUS isc_database_info(ISC_STATUS* status, isc_db_handle* db, short itemLength,
                             const ISC_SCHAR* items, short bufferLength, ISC_SCHAR* buffer) {
    ISC_STATUS result;
    int pos = 0;
    REAL(InfoCall, isc_database_info, info);
    result = info(status, db, itemLength, items, bufferLength, buffer);
    if (result != 0) return result;
    while (pos + 3 <= bufferLength && (unsigned char)buffer[pos] != isc_info_end &&
           (unsigned char)buffer[pos] != isc_info_truncated) {
        const int item = (unsigned char)buffer[pos];
        const int length = (unsigned char)buffer[pos + 1] | (unsigned char)buffer[pos + 2] << 8;
        if (pos + 3 + length > bufferLength) break;
        if (item == isc_info_firebird_version || item == isc_info_isc_version)
            ServerAsFirebird4(buffer + pos + 3, length);
        pos += 3 + length;
    }
    return 0;
}

/* ---- Object interface ---- */

static void FakeInt128ToText(FakeObject* self, FakeStatus* status, const void* from, int scale,
                             unsigned bufferLength, char* buffer) {
    (void)self;
    if (Int128ToText(from, scale, buffer, bufferLength))
        FakeFail(status, isc_arith_except, "string truncation");
}
static void FakeInt128FromText(FakeObject* self, FakeStatus* status, int scale, const char* from,
                               void* to) {
    const int error = Int128FromText(from, scale, to);
    (void)self;
    if (error)
        FakeFail(status, error == FAKE_NUM_SYNTAX ? isc_convert_error : isc_arith_except, from);
}

static const struct {
    void* dummy;
    uintptr_t version;
    void (*toString)(FakeObject*, FakeStatus*, const void*, int, unsigned, char*);
    void (*fromString)(FakeObject*, FakeStatus*, int, const char*, void*);
} RealInt128VTable = {0, 2, FakeInt128ToText, FakeInt128FromText};

static FakeObject RealInt128 = {0, &RealInt128VTable};

static void DecToText(const FakeDecFormat* format, FakeStatus* status, const void* from,
                      unsigned bufferLength, char* buffer) {
    if (FakeDecBytesToText(format, from, buffer, bufferLength))
        FakeFail(status, isc_arith_except, "string truncation");
}
static void DecFromText(const FakeDecFormat* format, FakeStatus* status, const char* from,
                        void* to) {
    const int error = FakeDecTextToBytes(format, from, to);
    if (error)
        FakeFail(status, error == FAKE_NUM_SYNTAX ? isc_convert_error : isc_arith_except, from);
}
static void Dec16ToString(FakeObject* self, FakeStatus* status, const void* from,
                          unsigned bufferLength, char* buffer) {
    (void)self;
    DecToText(&FakeDec16Format, status, from, bufferLength, buffer);
}
static void Dec16FromString(FakeObject* self, FakeStatus* status, const char* from, void* to) {
    (void)self;
    DecFromText(&FakeDec16Format, status, from, to);
}
static void Dec34ToString(FakeObject* self, FakeStatus* status, const void* from,
                          unsigned bufferLength, char* buffer) {
    (void)self;
    DecToText(&FakeDec34Format, status, from, bufferLength, buffer);
}
static void Dec34FromString(FakeObject* self, FakeStatus* status, const char* from, void* to) {
    (void)self;
    DecFromText(&FakeDec34Format, status, from, to);
}

static const struct {
    void* dummy;
    uintptr_t version;
    FakeMethod toBcd;
    void (*toString)(FakeObject*, FakeStatus*, const void*, unsigned, char*);
    FakeMethod fromBcd;
    void (*fromString)(FakeObject*, FakeStatus*, const char*, void*);
} RealDec16VTable = {0, 2, 0, Dec16ToString, 0, Dec16FromString},
  RealDec34VTable = {0, 2, 0, Dec34ToString, 0, Dec34FromString};

static FakeObject RealDec16 = {0, &RealDec16VTable};
static FakeObject RealDec34 = {0, &RealDec34VTable};

static FakeObject* GetRealDec16(FakeObject* self, FakeStatus* status) {
    (void)self;
    (void)status;
    return &RealDec16;
}
static FakeObject* GetRealDec34(FakeObject* self, FakeStatus* status) {
    (void)self;
    (void)status;
    return &RealDec34;
}
static FakeObject* GetRealInt128(FakeObject* self, FakeStatus* status) {
    (void)self;
    (void)status;
    return &RealInt128;
}

/* The fakes' master and util interface, with this client's number conversions. */
FAKE_EXPORT FakeObject* fb_get_master_interface(void);
FakeObject* fb_get_master_interface(void) {
    FakeUtilSetUp();
    FakeUtilVTable.getDecFloat16 = GetRealDec16;
    FakeUtilVTable.getDecFloat34 = GetRealDec34;
    FakeUtilVTable.getInt128 = GetRealInt128;
    return &FakeMaster;
}

/* ---- Statement interface of a classic statement handle ---- */

/* Output metadata: the four names of every column, as the engine describes them. */
typedef struct Fb4Metadata {
    void* dummy;
    const void* vtable;
    int References;
    unsigned Count;
    char (*Names)[4][64];
} Fb4Metadata;

static void MetadataAddRef(Fb4Metadata* self) {
    __atomic_add_fetch(&self->References, 1, __ATOMIC_SEQ_CST);
}
static int MetadataRelease(Fb4Metadata* self) {
    const int left = __atomic_sub_fetch(&self->References, 1, __ATOMIC_SEQ_CST);
    if (left == 0) {
        free(self->Names);
        free(self);
    }
    return left;
}
static unsigned MetadataCount(Fb4Metadata* self, FakeStatus* status) {
    (void)status;
    return self->Count;
}
static const char* MetadataName(Fb4Metadata* self, FakeStatus* status, unsigned index, int kind) {
    if (index >= self->Count) {
        FakeFail(status, isc_arith_except, "index");
        return NULL;
    }
    return self->Names[index][kind];
}
static const char* MetadataField(Fb4Metadata* self, FakeStatus* status, unsigned index) {
    return MetadataName(self, status, index, 0);
}
static const char* MetadataRelation(Fb4Metadata* self, FakeStatus* status, unsigned index) {
    return MetadataName(self, status, index, 1);
}
static const char* MetadataOwner(Fb4Metadata* self, FakeStatus* status, unsigned index) {
    return MetadataName(self, status, index, 2);
}
static const char* MetadataAlias(Fb4Metadata* self, FakeStatus* status, unsigned index) {
    return MetadataName(self, status, index, 3);
}

static const struct {
    void* dummy;
    uintptr_t version;
    void (*addRef)(Fb4Metadata*);
    int (*release)(Fb4Metadata*);
    unsigned (*getCount)(Fb4Metadata*, FakeStatus*);
    const char* (*getField)(Fb4Metadata*, FakeStatus*, unsigned);
    const char* (*getRelation)(Fb4Metadata*, FakeStatus*, unsigned);
    const char* (*getOwner)(Fb4Metadata*, FakeStatus*, unsigned);
    const char* (*getAlias)(Fb4Metadata*, FakeStatus*, unsigned);
    FakeMethod rest[12];
} MetadataVTable = {0,
                    4,
                    MetadataAddRef,
                    MetadataRelease,
                    MetadataCount,
                    MetadataField,
                    MetadataRelation,
                    MetadataOwner,
                    MetadataAlias,
                    {0}};

typedef struct Fb4StatementIntf {
    void* dummy;
    const void* vtable;
    int References;
    isc_stmt_handle Handle;
    char Plan[4096];
} Fb4StatementIntf;

static void StatementAddRef(Fb4StatementIntf* self) {
    __atomic_add_fetch(&self->References, 1, __ATOMIC_SEQ_CST);
}
static int StatementRelease(Fb4StatementIntf* self) {
    const int left = __atomic_sub_fetch(&self->References, 1, __ATOMIC_SEQ_CST);
    if (left == 0) free(self);
    return left;
}

typedef ISC_STATUS (*SqlInfoCall)(ISC_STATUS*, isc_stmt_handle*, short, const ISC_SCHAR*, short,
                                  ISC_SCHAR*);

static const char* StatementPlan(Fb4StatementIntf* self, FakeStatus* status,
                                 unsigned char detailed) {
    ISC_STATUS_ARRAY vector;
    const char item = detailed ? isc_info_sql_explain_plan : isc_info_sql_get_plan;
    char reply[sizeof self->Plan];
    int length;
    REAL(SqlInfoCall, isc_dsql_sql_info, info);
    if (info(vector, &self->Handle, 1, &item, (short)sizeof reply, reply) != 0) {
        FakeFail(status, vector[1], "plan");
        return NULL;
    }
    if (reply[0] != item) return NULL;
    length = (unsigned char)reply[1] | (unsigned char)reply[2] << 8;
    if (length >= (int)sizeof self->Plan - 3) length = (int)sizeof self->Plan - 4;
    memcpy(self->Plan, reply + 3, (size_t)length);
    self->Plan[length] = '\0';
    return self->Plan;
}

static Fb4Metadata* StatementOutput(Fb4StatementIntf* self, FakeStatus* status) {
    ISC_STATUS_ARRAY vector;
    XSQLDA* da = (XSQLDA*)calloc(1, XSQLDA_LENGTH(MaxVars));
    Fb4Metadata* metadata = (Fb4Metadata*)calloc(1, sizeof(Fb4Metadata));
    unsigned i;
    REAL(DescribeCall, isc_dsql_describe, describe);
    if (da == NULL || metadata == NULL) goto failed;
    da->version = SQLDA_VERSION1;
    da->sqln = MaxVars;
    if (describe(vector, &self->Handle, 3, da) != 0 || da->sqld > MaxVars) goto failed;
    metadata->vtable = &MetadataVTable;
    metadata->References = 1;
    metadata->Count = (unsigned)da->sqld;
    metadata->Names = calloc(metadata->Count + 1, sizeof *metadata->Names);
    if (metadata->Names == NULL) goto failed;
    for (i = 0; i < metadata->Count; ++i) {
        const XSQLVAR* var = &da->sqlvar[i];
        snprintf(metadata->Names[i][0], 64, "%.*s", var->sqlname_length, var->sqlname);
        snprintf(metadata->Names[i][1], 64, "%.*s", var->relname_length, var->relname);
        snprintf(metadata->Names[i][2], 64, "%.*s", var->ownname_length, var->ownname);
        snprintf(metadata->Names[i][3], 64, "%.*s", var->aliasname_length, var->aliasname);
    }
    free(da);
    return metadata;
failed:
    if (metadata != NULL) free(metadata->Names);
    free(metadata);
    free(da);
    FakeFail(status, isc_arith_except, "metadata");
    return NULL;
}

static const struct {
    void* dummy;
    uintptr_t version;
    void (*addRef)(Fb4StatementIntf*);
    int (*release)(Fb4StatementIntf*);
    FakeMethod getInfo;
    FakeMethod getType;
    const char* (*getPlan)(Fb4StatementIntf*, FakeStatus*, unsigned char);
    FakeMethod getAffectedRecords;
    FakeMethod getInputMetadata;
    Fb4Metadata* (*getOutputMetadata)(Fb4StatementIntf*, FakeStatus*);
    FakeMethod rest[9];
} StatementVTable = {
    0, 4, StatementAddRef, StatementRelease, 0, 0, StatementPlan, 0, 0, StatementOutput, {0}};

/* With Value set the client gives no statement interface (and reports no error). */
FAKE_EXPORT void fake_set_no_statement_interface(int value);
void fake_set_no_statement_interface(int value) {
    NoStatementInterface = value;
}

/* A statement interface of the classic handle: its plan and output metadata, the rest
   through the classic calls. */
FAKE_EXPORT ISC_STATUS fb_get_statement_interface(ISC_STATUS* status, void* result,
                                                  unsigned* handle);
ISC_STATUS fb_get_statement_interface(ISC_STATUS* status, void* result, unsigned* handle) {
    Fb4StatementIntf* statement = (Fb4StatementIntf*)calloc(1, sizeof(Fb4StatementIntf));
    *(void**)result = NULL;
    if (NoStatementInterface) {
        free(statement);
        return 0;
    }
    if (statement == NULL) return OutOfMemory(status);
    statement->vtable = &StatementVTable;
    statement->References = 1;
    statement->Handle = *handle;
    *(void**)result = statement;
    return 0;
}
