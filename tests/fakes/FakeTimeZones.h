/* The date, time and time-zone methods of a fake Firebird 4 util interface, answering as
   a Firebird 4 client does: day numbers from 1858-11-17, times in 1/10000 s, zone ids
   1439 + offset minutes for fixed offsets and a region table counted down from 65535.
   Region rules come from the machine's TZif files (/usr/share/zoneinfo) with the POSIX
   rule of the file's footer beyond its last transition. Local times that a daylight-saving
   change skips or repeats resolve as the Firebird 4 client's calendar library does: the
   offset is the one in force after the change. TIME values are taken on 2020-01-01.
   Without a zone table (fake_set_zone_table(0)) region values decode in GMT (or at the
   extended form's offset) under the name "GMT*", and encoding a region name fails; with
   fake_set_zone_table(-1) every time-zone call reports an error in the status. */
#ifndef ZEMFA_FAKE_TIME_ZONES_H
#define ZEMFA_FAKE_TIME_ZONES_H

#include "FakeCommon.h"

#include <stdlib.h>

typedef int32_t FakeIscDate;
typedef uint32_t FakeIscTime;
typedef struct {
    FakeIscTime utc_time;
    uint16_t time_zone;
    int16_t ext_offset;
} FakeTimeTz;
typedef struct {
    FakeIscDate date;
    FakeIscTime time;
    uint16_t time_zone;
    int16_t ext_offset;
} FakeTimeStampTz;

#define FAKE_UNITS_PER_DAY 864000000LL
#define FAKE_UNITS_PER_SECOND 10000LL
/* 1858-11-17 (day 0) is 40587 days before 1970-01-01. */
#define FAKE_UNIX_DAY 40587LL
/* 2020-01-01 as a day number: the date on which TIME values are converted. */
#define FAKE_TIME_BASE_DATE 58849
#define FAKE_ONE_DAY 1439
/* Error codes of Firebird 4: invalid offset, invalid region, invalid zone id. */
#define FAKE_BAD_TZ_OFFSET 335545211
#define FAKE_BAD_TZ_REGION 335545212
#define FAKE_BAD_TZ_ID 335545213

static int FakeHasZoneTable = 1;

/* ---- Day numbers and times of day, as the Firebird client computes them ---- */

static FakeIscDate FakeEncodeDay(int year, int month, int day) {
    int64_t c, ya;
    if (month > 2) {
        month -= 3;
    } else {
        month += 9;
        year -= 1;
    }
    c = year / 100;
    ya = year - 100 * c;
    return (FakeIscDate)((146097 * c) / 4 + (1461 * ya) / 4 + (153 * month + 2) / 5 + day +
                         1721119 - 2400001);
}

static void FakeDecodeDay(FakeIscDate date, int* year, int* month, int* day) {
    int64_t nday = (int64_t)date + 2400001 - 1721119, century, d, y, m;
    century = (4 * nday - 1) / 146097;
    nday = 4 * nday - 1 - 146097 * century;
    d = nday / 4;
    nday = (4 * d + 3) / 1461;
    d = 4 * d + 3 - 1461 * nday;
    d = (d + 4) / 4;
    m = (5 * d - 3) / 153;
    d = 5 * d - 3 - 153 * m;
    d = (d + 5) / 5;
    y = 100 * century + nday;
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        y += 1;
    }
    *year = (int)y;
    *month = (int)m;
    *day = (int)d;
}

static FakeIscTime FakeEncodeClock(unsigned h, unsigned m, unsigned s, unsigned f) {
    return (FakeIscTime)(((h * 60u + m) * 60u + s) * 10000u + f);
}

static void FakeDecodeClock(FakeIscTime t, unsigned* h, unsigned* m, unsigned* s, unsigned* f) {
    *h = t / 36000000u;
    *m = t / 600000u % 60u;
    *s = t / 10000u % 60u;
    *f = t % 10000u;
}

/* Ticks: 1/10000 s since day 0. */
static int64_t FakeTicks(FakeIscDate date, FakeIscTime time) {
    return (int64_t)date * FAKE_UNITS_PER_DAY + time;
}
static void FakeFromTicks(int64_t ticks, FakeIscDate* date, FakeIscTime* time) {
    int64_t d = ticks / FAKE_UNITS_PER_DAY, t = ticks % FAKE_UNITS_PER_DAY;
    if (t < 0) {
        t += FAKE_UNITS_PER_DAY;
        --d;
    }
    *date = (FakeIscDate)d;
    *time = (FakeIscTime)t;
}
static int64_t FakeFloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}
/* Unix seconds of a tick count, rounded down. */
static int64_t FakeUnixSeconds(int64_t ticks) {
    return FakeFloorDiv(ticks, FAKE_UNITS_PER_SECOND) - FAKE_UNIX_DAY * 86400;
}

/* ---- TZif files ---- */

typedef struct {
    int32_t stdOffset, dstOffset; /* seconds east of UTC */
    int hasDst;
    int startMonth, startWeek, startDay, startTime; /* Mm.w.d/time, time in seconds */
    int endMonth, endWeek, endDay, endTime;
} FakePosixRule;

typedef struct {
    const char* name;
    const char* file;
    int loaded;
    int count;
    int64_t* times;      /* transition moments, Unix seconds */
    int32_t* offsets;    /* offset in force from each transition on */
    int32_t firstOffset; /* before the first transition */
    FakePosixRule rule;  /* after the last transition */
    int hasRule;
} FakeZone;

/* Ids count down from 65535, as Firebird numbers its regions. */
static FakeZone FakeZones[] = {
    {"GMT", "GMT", 0, 0, 0, 0, 0, {0}, 0},
    {"ACT", "Australia/ACT", 0, 0, 0, 0, 0, {0}, 0},
    {"America/New_York", "America/New_York", 0, 0, 0, 0, 0, {0}, 0},
    {"Asia/Kolkata", "Asia/Kolkata", 0, 0, 0, 0, 0, {0}, 0},
    {"Australia/Lord_Howe", "Australia/Lord_Howe", 0, 0, 0, 0, 0, {0}, 0},
    {"Europe/Berlin", "Europe/Berlin", 0, 0, 0, 0, 0, {0}, 0},
    {"Europe/London", "Europe/London", 0, 0, 0, 0, 0, {0}, 0},
    {"UTC", "UTC", 0, 0, 0, 0, 0, {0}, 0},
};
#define FAKE_ZONE_COUNT ((int)(sizeof FakeZones / sizeof FakeZones[0]))

static int64_t FakeBig(const unsigned char* p, int size) {
    int64_t v = (p[0] & 0x80) ? -1 : 0;
    int i;
    for (i = 0; i < size; ++i)
        v = (int64_t)((uint64_t)v << 8) | p[i];
    return v;
}

/* Reads [+-]hh[:mm[:ss]] of a POSIX rule; returns seconds. */
static const char* FakePosixTime(const char* p, int32_t* seconds) {
    int sign = 1, part = 0, value = 0, total = 0;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    for (;;) {
        value = 0;
        while (*p >= '0' && *p <= '9')
            value = value * 10 + (*p++ - '0');
        total += value * (part == 0 ? 3600 : part == 1 ? 60 : 1);
        if (*p != ':' || part == 2) break;
        ++p;
        ++part;
    }
    *seconds = sign * total;
    return p;
}
static const char* FakePosixName(const char* p) {
    if (*p == '<') {
        while (*p && *p != '>')
            ++p;
        return *p ? p + 1 : p;
    }
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))
        ++p;
    return p;
}
static const char* FakePosixDate(const char* p, int* month, int* week, int* day, int* time) {
    int32_t t = 7200;
    if (*p != 'M') return 0; /* only the month form occurs in the zones here */
    *month = (int)strtol(p + 1, (char**)&p, 10);
    *week = (int)strtol(p + 1, (char**)&p, 10);
    *day = (int)strtol(p + 1, (char**)&p, 10);
    if (*p == '/') p = FakePosixTime(p + 1, &t);
    *time = t;
    return p;
}
static void FakeParsePosix(FakeZone* zone, const char* p) {
    FakePosixRule* r = &zone->rule;
    int32_t west;
    memset(r, 0, sizeof *r);
    p = FakePosixName(p);
    p = FakePosixTime(p, &west);
    r->stdOffset = r->dstOffset = -west;
    zone->hasRule = 1;
    if (*p == '\0') return;
    p = FakePosixName(p);
    r->dstOffset = r->stdOffset + 3600;
    if (*p != ',' && *p != '\0') {
        p = FakePosixTime(p, &west);
        r->dstOffset = -west;
    }
    if (*p != ',') return;
    p = FakePosixDate(p + 1, &r->startMonth, &r->startWeek, &r->startDay, &r->startTime);
    if (p == 0 || *p != ',') return;
    p = FakePosixDate(p + 1, &r->endMonth, &r->endWeek, &r->endDay, &r->endTime);
    if (p != 0) r->hasDst = 1;
}

static void FakeLoadZone(FakeZone* zone) {
    char path[256];
    unsigned char* data = 0;
    long size;
    FILE* f;
    zone->loaded = 1;
    snprintf(path, sizeof path, "/usr/share/zoneinfo/%s", zone->file);
    f = fopen(path, "rb");
    if (f == 0) return;
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    data = (unsigned char*)malloc((size_t)size + 1);
    if (fread(data, 1, (size_t)size, f) == (size_t)size && size >= 44 &&
        memcmp(data, "TZif", 4) == 0) {
        /* Skip the 32-bit block to the 64-bit one of version 2 and later. */
        const unsigned char* h = data;
        int64_t isut = FakeBig(h + 20, 4), isstd = FakeBig(h + 24, 4), leap = FakeBig(h + 28, 4),
                count = FakeBig(h + 32, 4), types = FakeBig(h + 36, 4), chars = FakeBig(h + 40, 4);
        const unsigned char *body, *idx, *info;
        int i;
        if (data[4] >= '2') {
            h = data + 44 + count * 5 + types * 6 + chars + leap * 8 + isstd + isut;
            isut = FakeBig(h + 20, 4);
            isstd = FakeBig(h + 24, 4);
            leap = FakeBig(h + 28, 4);
            count = FakeBig(h + 32, 4);
            types = FakeBig(h + 36, 4);
            chars = FakeBig(h + 40, 4);
        }
        body = h + 44;
        idx = body + count * 8;
        info = idx + count;
        zone->count = (int)count;
        zone->times = (int64_t*)calloc((size_t)count + 1, sizeof(int64_t));
        zone->offsets = (int32_t*)calloc((size_t)count + 1, sizeof(int32_t));
        for (i = 0; i < count; ++i) {
            zone->times[i] = FakeBig(body + i * 8, 8);
            zone->offsets[i] = (int32_t)FakeBig(info + idx[i] * 6, 4);
        }
        zone->firstOffset = (int32_t)FakeBig(info, 4);
        if (data[4] >= '2') {
            const char* footer =
                (const char*)(info + types * 6 + chars + leap * 12 + isstd + isut + 1);
            if ((const unsigned char*)footer < data + size) {
                char* newline;
                data[size] = '\0';
                newline = strchr(footer, '\n');
                if (newline != 0) *newline = '\0';
                FakeParsePosix(zone, footer);
            }
        }
    }
    free(data);
    fclose(f);
}

/* Unix seconds of the rule's change in a year: the w-th (5: last) weekday d of month m. */
static int64_t FakeRuleMoment(int year, int month, int week, int weekday, int time,
                              int32_t offsetBefore) {
    FakeIscDate first = FakeEncodeDay(year, month, 1), day;
    int firstWeekday = (int)((((int64_t)first + 3) % 7 + 7) % 7); /* 0 Sunday */
    int dim =
        (int)(FakeEncodeDay(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) - first);
    int d = (weekday - firstWeekday + 7) % 7 + (week - 1) * 7;
    while (d >= dim)
        d -= 7;
    day = first + d;
    return ((int64_t)day - FAKE_UNIX_DAY) * 86400 + time - offsetBefore;
}

static int32_t FakeRuleOffset(const FakePosixRule* r, int64_t unixSeconds) {
    int year, month, day;
    int64_t start, end;
    if (!r->hasDst) return r->stdOffset;
    FakeDecodeDay((FakeIscDate)(FakeFloorDiv(unixSeconds, 86400) + FAKE_UNIX_DAY), &year, &month,
                  &day);
    start =
        FakeRuleMoment(year, r->startMonth, r->startWeek, r->startDay, r->startTime, r->stdOffset);
    end = FakeRuleMoment(year, r->endMonth, r->endWeek, r->endDay, r->endTime, r->dstOffset);
    if (start < end) return unixSeconds >= start && unixSeconds < end ? r->dstOffset : r->stdOffset;
    /* Southern hemisphere: summer time spans the turn of the year. */
    return unixSeconds >= end && unixSeconds < start ? r->stdOffset : r->dstOffset;
}

/* The zone's offset in whole minutes at a UTC moment (Unix seconds). */
static int FakeZoneOffset(FakeZone* zone, int64_t unixSeconds) {
    int32_t seconds;
    int lo = 0, hi;
    if (!zone->loaded) FakeLoadZone(zone);
    hi = zone->count;
    if (hi == 0 || unixSeconds < zone->times[0]) {
        seconds =
            hi == 0 && zone->hasRule ? FakeRuleOffset(&zone->rule, unixSeconds) : zone->firstOffset;
    } else if (unixSeconds >= zone->times[hi - 1] && zone->hasRule) {
        seconds = FakeRuleOffset(&zone->rule, unixSeconds);
    } else {
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (zone->times[mid] <= unixSeconds)
                lo = mid;
            else
                hi = mid;
        }
        seconds = zone->offsets[lo];
    }
    return seconds / 60;
}

/* The UTC moment (ticks) of a wall-clock time of the zone: a repeated or a skipped one
   takes the offset in force before the change, as the Firebird 4 server does. */
static int64_t FakeZoneWallToUtc(FakeZone* zone, int64_t wallTicks) {
    const int64_t minute = 60 * FAKE_UNITS_PER_SECOND;
    const int64_t wall = FakeUnixSeconds(wallTicks);
    int candidates[3], i, best = 0, found = 0, highest;
    candidates[0] = FakeZoneOffset(zone, wall - 86400);
    candidates[1] = FakeZoneOffset(zone, wall);
    candidates[2] = FakeZoneOffset(zone, wall + 86400);
    highest = candidates[0];
    for (i = 0; i < 3; ++i) {
        int o = candidates[i];
        if (o > highest) highest = o;
        /* Of two readings the earlier moment, that is the larger offset. */
        if (FakeZoneOffset(zone, wall - o * 60) == o && (!found || o > best)) {
            best = o;
            found = 1;
        }
    }
    /* Skipped: read with the offset after the change, the moment lies before the change. */
    if (!found) best = FakeZoneOffset(zone, wall - highest * 60);
    return wallTicks - best * minute;
}

/* The zone data goes with the library, which the tests load and unload again. */
__attribute__((destructor)) static void FakeFreeZones(void) {
    int i;
    for (i = 0; i < FAKE_ZONE_COUNT; ++i) {
        free(FakeZones[i].times);
        free(FakeZones[i].offsets);
        FakeZones[i].times = 0;
        FakeZones[i].offsets = 0;
        FakeZones[i].loaded = 0;
    }
}

/* ---- Zone ids and names ---- */

static int FakeIsOffsetZone(unsigned id) {
    return id <= 2 * FAKE_ONE_DAY;
}
static FakeZone* FakeRegion(unsigned id) {
    unsigned index = 65535u - id;
    return id > 2 * FAKE_ONE_DAY && index < (unsigned)FAKE_ZONE_COUNT ? &FakeZones[index] : 0;
}

static int FakeStrCaseEqual(const char* a, const char* b, size_t n) {
    size_t i;
    for (i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = (char)(x - 32);
        if (y >= 'a' && y <= 'z') y = (char)(y - 32);
        if (x != y || y == '\0') return 0;
    }
    return b[n] == '\0';
}

static int FakeTzParseNumber(const char** p, const char* end, int* value) {
    int digits = 0;
    *value = 0;
    while (*p < end && **p >= '0' && **p <= '9' && digits < 9) {
        *value = *value * 10 + (*(*p)++ - '0');
        ++digits;
    }
    return digits > 0;
}

/* Zone id of a name: an offset [+-]h[h][:m[m]] (14 hours at most) or a region, letter case
   ignored. 0 with an error in the status when it is neither. */
static int FakeParseZone(FakeStatus* status, const char* text, unsigned* id) {
    const char* p = text;
    const char* end = text + strlen(text);
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    if (p < end && (*p == '+' || *p == '-' || (*p >= '0' && *p <= '9'))) {
        int sign = 1, hours = 0, minutes = 0;
        if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
        if (!FakeTzParseNumber(&p, end, &hours) ||
            (p < end && (*p++ != ':' || !FakeTzParseNumber(&p, end, &minutes))) || p != end ||
            minutes > 59 || hours > 14 || (hours == 14 && minutes != 0)) {
            FakeFail(status, FAKE_BAD_TZ_OFFSET, "invalid time zone offset");
            return 0;
        }
        *id = (unsigned)(FAKE_ONE_DAY + sign * (hours * 60 + minutes));
        return 1;
    }
    {
        int i;
        for (i = 0; i < FAKE_ZONE_COUNT; ++i)
            if (FakeStrCaseEqual(p, FakeZones[i].name, (size_t)(end - p))) {
                *id = 65535u - (unsigned)i;
                return 1;
            }
    }
    FakeFail(status, FAKE_BAD_TZ_REGION, "invalid time zone region");
    return 0;
}

static void FakeZoneName(unsigned id, int gmtFallback, unsigned length, char* buffer) {
    char text[64];
    if (length == 0 || buffer == 0) return;
    if (gmtFallback) {
        snprintf(text, sizeof text, "GMT*");
    } else if (FakeIsOffsetZone(id)) {
        int offset = (int)id - FAKE_ONE_DAY;
        int absolute = offset < 0 ? -offset : offset;
        snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', absolute / 60,
                 absolute % 60);
    } else {
        snprintf(text, sizeof text, "%s", FakeRegion(id)->name);
    }
    snprintf(buffer, length, "%s", text);
}

/* ---- Conversions of whole values ---- */

/* Local ticks of a UTC moment in the zone; 0 with an error for an unknown id. The extended
   offset (or NO_OFFSET) is used only where the zone table is missing. */
static int FakeUtcToLocal(FakeStatus* status, unsigned id, int64_t utc, int hasExt, int ext,
                          int64_t* local, int* gmtFallback) {
    const int64_t minute = 60 * FAKE_UNITS_PER_SECOND;
    *gmtFallback = 0;
    if (FakeIsOffsetZone(id)) {
        *local = utc + ((int)id - FAKE_ONE_DAY) * minute;
        return 1;
    }
    if (FakeRegion(id) == 0) {
        FakeFail(status, FAKE_BAD_TZ_ID, "invalid time zone id");
        return 0;
    }
    if (!FakeHasZoneTable) {
        *gmtFallback = 1;
        *local = utc + (hasExt ? ext : 0) * minute;
        return 1;
    }
    *local = utc + FakeZoneOffset(FakeRegion(id), FakeUnixSeconds(utc)) * minute;
    return 1;
}

static int FakeLocalToUtc(FakeStatus* status, unsigned id, int64_t local, int64_t* utc) {
    if (FakeIsOffsetZone(id)) {
        *utc = local - ((int)id - FAKE_ONE_DAY) * 60 * FAKE_UNITS_PER_SECOND;
        return 1;
    }
    if (!FakeHasZoneTable) {
        FakeFail(status, FAKE_BAD_TZ_REGION, "no time zone table for regions");
        return 0;
    }
    *utc = FakeZoneWallToUtc(FakeRegion(id), local);
    return 1;
}

/* The failing mode: an error in the status, nothing written. */
static int FakeTimeZonesFail(FakeStatus* status) {
    if (FakeHasZoneTable >= 0) return 0;
    FakeFail(status, FAKE_BAD_TZ_ID, "time zones unavailable");
    return 1;
}

static void FakeDecodeTimeTzAny(FakeStatus* status, const FakeTimeTz* value, int hasExt,
                                unsigned* h, unsigned* m, unsigned* s, unsigned* f, unsigned length,
                                char* buffer) {
    int64_t local;
    int fallback;
    FakeIscDate date;
    FakeIscTime time;
    __atomic_add_fetch(&FakeConversionCalls, 1, __ATOMIC_SEQ_CST);
    if (FakeTimeZonesFail(status)) return;
    if (!FakeUtcToLocal(status, value->time_zone, FakeTicks(FAKE_TIME_BASE_DATE, value->utc_time),
                        hasExt, hasExt ? value->ext_offset : 0, &local, &fallback))
        return;
    FakeFromTicks(local, &date, &time);
    FakeDecodeClock(time, h, m, s, f);
    FakeZoneName(value->time_zone, fallback, length, buffer);
}

static void FakeDecodeTimeStampTzAny(FakeStatus* status, const FakeTimeStampTz* value, int hasExt,
                                     unsigned* year, unsigned* month, unsigned* day, unsigned* h,
                                     unsigned* m, unsigned* s, unsigned* f, unsigned length,
                                     char* buffer) {
    int64_t local;
    int fallback, y, mo, d;
    FakeIscDate date;
    FakeIscTime time;
    __atomic_add_fetch(&FakeConversionCalls, 1, __ATOMIC_SEQ_CST);
    if (FakeTimeZonesFail(status)) return;
    if (!FakeUtcToLocal(status, value->time_zone, FakeTicks(value->date, value->time), hasExt,
                        hasExt ? value->ext_offset : 0, &local, &fallback))
        return;
    FakeFromTicks(local, &date, &time);
    FakeDecodeDay(date, &y, &mo, &d);
    *year = (unsigned)y;
    *month = (unsigned)mo;
    *day = (unsigned)d;
    FakeDecodeClock(time, h, m, s, f);
    FakeZoneName(value->time_zone, fallback, length, buffer);
}

static void FakeUtilDecodeTimeTz(FakeObject* self, FakeStatus* status, const FakeTimeTz* value,
                                 unsigned* h, unsigned* m, unsigned* s, unsigned* f,
                                 unsigned length, char* buffer) {
    (void)self;
    FakeDecodeTimeTzAny(status, value, 0, h, m, s, f, length, buffer);
}
static void FakeUtilDecodeTimeTzEx(FakeObject* self, FakeStatus* status, const FakeTimeTz* value,
                                   unsigned* h, unsigned* m, unsigned* s, unsigned* f,
                                   unsigned length, char* buffer) {
    (void)self;
    FakeDecodeTimeTzAny(status, value, 1, h, m, s, f, length, buffer);
}
static void FakeUtilDecodeTimeStampTz(FakeObject* self, FakeStatus* status,
                                      const FakeTimeStampTz* value, unsigned* year, unsigned* month,
                                      unsigned* day, unsigned* h, unsigned* m, unsigned* s,
                                      unsigned* f, unsigned length, char* buffer) {
    (void)self;
    FakeDecodeTimeStampTzAny(status, value, 0, year, month, day, h, m, s, f, length, buffer);
}
static void FakeUtilDecodeTimeStampTzEx(FakeObject* self, FakeStatus* status,
                                        const FakeTimeStampTz* value, unsigned* year,
                                        unsigned* month, unsigned* day, unsigned* h, unsigned* m,
                                        unsigned* s, unsigned* f, unsigned length, char* buffer) {
    (void)self;
    FakeDecodeTimeStampTzAny(status, value, 1, year, month, day, h, m, s, f, length, buffer);
}

static void FakeUtilEncodeTimeTz(FakeObject* self, FakeStatus* status, FakeTimeTz* value,
                                 unsigned h, unsigned m, unsigned s, unsigned f, const char* zone) {
    unsigned id;
    int64_t utc;
    FakeIscDate date;
    FakeIscTime time;
    (void)self;
    __atomic_add_fetch(&FakeConversionCalls, 1, __ATOMIC_SEQ_CST);
    if (FakeTimeZonesFail(status) || !FakeParseZone(status, zone, &id)) return;
    if (!FakeLocalToUtc(status, id, FakeTicks(FAKE_TIME_BASE_DATE, FakeEncodeClock(h, m, s, f)),
                        &utc))
        return;
    FakeFromTicks(utc, &date, &time);
    value->utc_time = time;
    value->time_zone = (uint16_t)id;
}

static void FakeUtilEncodeTimeStampTz(FakeObject* self, FakeStatus* status, FakeTimeStampTz* value,
                                      unsigned year, unsigned month, unsigned day, unsigned h,
                                      unsigned m, unsigned s, unsigned f, const char* zone) {
    unsigned id;
    int64_t utc;
    (void)self;
    __atomic_add_fetch(&FakeConversionCalls, 1, __ATOMIC_SEQ_CST);
    if (FakeTimeZonesFail(status) || !FakeParseZone(status, zone, &id)) return;
    if (!FakeLocalToUtc(
            status, id,
            FakeTicks(FakeEncodeDay((int)year, (int)month, (int)day), FakeEncodeClock(h, m, s, f)),
            &utc))
        return;
    FakeFromTicks(utc, &value->date, &value->time);
    value->time_zone = (uint16_t)id;
}

/* ---- Plain dates and times (methods of every Firebird 3 client) ---- */

static void FakeUtilDecodeDate(FakeObject* self, FakeIscDate date, unsigned* year, unsigned* month,
                               unsigned* day) {
    int y, m, d;
    (void)self;
    FakeDecodeDay(date, &y, &m, &d);
    *year = (unsigned)y;
    *month = (unsigned)m;
    *day = (unsigned)d;
}
static void FakeUtilDecodeTime(FakeObject* self, FakeIscTime time, unsigned* h, unsigned* m,
                               unsigned* s, unsigned* f) {
    (void)self;
    FakeDecodeClock(time, h, m, s, f);
}
static FakeIscDate FakeUtilEncodeDate(FakeObject* self, unsigned year, unsigned month,
                                      unsigned day) {
    (void)self;
    return FakeEncodeDay((int)year, (int)month, (int)day);
}
static FakeIscTime FakeUtilEncodeTime(FakeObject* self, unsigned h, unsigned m, unsigned s,
                                      unsigned f) {
    (void)self;
    return FakeEncodeClock(h, m, s, f);
}

/* Exports for the tests: the zone-table switch, the region list ("id=name" lines, the form
   the server's RDB$TIME_ZONES gives) and a zone's offset at a UTC moment (what the server's
   transitions procedure reports). */
#define FAKE_TIME_ZONE_EXPORTS                                                                     \
    FAKE_EXPORT void fake_set_zone_table(int value);                                               \
    void fake_set_zone_table(int value) {                                                          \
        FakeHasZoneTable = value;                                                                  \
    }                                                                                              \
    FAKE_EXPORT int fake_zone_count(void);                                                         \
    int fake_zone_count(void) {                                                                    \
        return FAKE_ZONE_COUNT;                                                                    \
    }                                                                                              \
    FAKE_EXPORT void fake_zone_line(int index, char* buffer, unsigned length);                     \
    void fake_zone_line(int index, char* buffer, unsigned length) {                                \
        snprintf(buffer, length, "%d=%s", 65535 - index, FakeZones[index].name);                   \
    }                                                                                              \
    FAKE_EXPORT int fake_zone_offset(const char* name, int32_t date, uint32_t time, int* offset);  \
    int fake_zone_offset(const char* name, int32_t date, uint32_t time, int* offset) {             \
        FakeStatus status;                                                                         \
        unsigned id;                                                                               \
        FakeStatusInit(&status);                                                                   \
        if (!FakeParseZone(&status, name, &id)) return 0;                                          \
        *offset = FakeIsOffsetZone(id)                                                             \
                      ? (int)id - FAKE_ONE_DAY                                                     \
                      : FakeZoneOffset(FakeRegion(id), FakeUnixSeconds(FakeTicks(date, time)));    \
        return 1;                                                                                  \
    }

#endif
