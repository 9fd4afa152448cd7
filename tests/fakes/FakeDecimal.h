/* INT128 and DECFLOAT values as a Firebird 4 client converts them, for the fakes.

   INT128: a native 128-bit integer; its text carries the SQL scale's digits behind a
   point ("-1.50" at scale -2, "0.05"); a text is read at a scale with the digits beyond
   it rounded half away from zero; a value outside the 128-bit range is an overflow.

   DECFLOAT(16) and DECFLOAT(34): IEEE 754-2008 decimal64 and decimal128 in the densely
   packed decimal encoding, in the machine's byte order (the client's decNumber
   decDouble and decQuad). Texts follow the decimal arithmetic's to-scientific-string
   ("1.5", "1E+3", "0E-398", "-Infinity", "NaN", "sNaN12"); reading rounds half up to
   the format's digits, an exponent beyond the format's range is an overflow, a value
   below it becomes subnormal or zero, as Firebird's default traps and rounding have it.
   All functions return 0 on success or one of the FAKE_NUM_* errors. */
#ifndef ZEMFA_FAKE_DECIMAL_H
#define ZEMFA_FAKE_DECIMAL_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define FAKE_NUM_OK 0
#define FAKE_NUM_SYNTAX 1
#define FAKE_NUM_OVERFLOW 2
#define FAKE_NUM_TRUNCATED 3

__extension__ typedef __int128 FakeI128;
__extension__ typedef unsigned __int128 FakeU128;

/* Significant digits kept while reading a text; more is refused as an overflow. */
#define FAKE_NUM_MAX_DIGITS 160

/* A decimal text taken apart: Digits (values 0 to 9, no leading zeros, Count 0 for
   zero) times ten to the power Exponent. */
typedef struct FakeNumber {
    int Negative;
    int Count;
    int Exponent;
    unsigned char Digits[FAKE_NUM_MAX_DIGITS];
} FakeNumber;

static int FakeIsDigit(char c) {
    return c >= '0' && c <= '9';
}

static int FakeLower(char c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

/* Case-insensitive match of Text against Word, the whole of Text. */
static int FakeIsWord(const char* text, const char* word) {
    while (*text && *word && FakeLower(*text) == *word) {
        ++text;
        ++word;
    }
    return *text == '\0' && *word == '\0';
}

/* [sign] digits [. digits] [E [sign] digits], at least one digit; nothing else. */
static int FakeParseNumber(const char* text, FakeNumber* number) {
    int sawDigit = 0, point = 0, decimals = 0;
    long exponent = 0;
    memset(number, 0, sizeof *number);
    if (*text == '-' || *text == '+') number->Negative = *text++ == '-';
    for (; *text; ++text) {
        if (FakeIsDigit(*text)) {
            sawDigit = 1;
            if (point) ++decimals;
            if (number->Count == 0 && *text == '0') continue;
            if (number->Count == FAKE_NUM_MAX_DIGITS) return FAKE_NUM_OVERFLOW;
            number->Digits[number->Count++] = (unsigned char)(*text - '0');
        } else if (*text == '.' && !point) {
            point = 1;
        } else {
            break;
        }
    }
    if (!sawDigit) return FAKE_NUM_SYNTAX;
    if (*text == 'e' || *text == 'E') {
        int negative = 0, expDigits = 0;
        ++text;
        if (*text == '-' || *text == '+') negative = *text++ == '-';
        for (; FakeIsDigit(*text); ++text, ++expDigits)
            if (exponent < 100000000) exponent = exponent * 10 + (*text - '0');
        if (expDigits == 0) return FAKE_NUM_SYNTAX;
        if (negative) exponent = -exponent;
    }
    if (*text) return FAKE_NUM_SYNTAX;
    number->Exponent = (int)(exponent - decimals);
    return FAKE_NUM_OK;
}

/* Text without blanks around it, into Buffer (of Size bytes). */
static void FakeTrimInto(const char* text, size_t length, char* buffer, size_t size) {
    while (length > 0 && *text == ' ') {
        ++text;
        --length;
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    if (length >= size) length = size - 1;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

/* ---- INT128 ---- */

static const FakeU128 FakeI128Limit = (FakeU128)1 << 127;

static int FakeI128FromText(const char* text, int scale, FakeI128* value) {
    FakeNumber number;
    FakeU128 magnitude = 0;
    char trimmed[256];
    int shift, keep, i, error;
    FakeTrimInto(text, strlen(text), trimmed, sizeof trimmed);
    error = FakeParseNumber(trimmed, &number);
    if (error) return error;
    shift = number.Exponent - scale;
    keep = shift >= 0 ? number.Count : number.Count + shift;
    for (i = 0; i < keep; ++i) {
        if (magnitude > (FakeI128Limit - number.Digits[i]) / 10) return FAKE_NUM_OVERFLOW;
        magnitude = magnitude * 10 + number.Digits[i];
    }
    for (i = 0; shift > 0 && number.Count > 0 && i < shift; ++i) {
        if (magnitude > FakeI128Limit / 10) return FAKE_NUM_OVERFLOW;
        magnitude *= 10;
    }
    if (keep >= 0 && keep < number.Count && number.Digits[keep] >= 5) ++magnitude;
    if (magnitude > FakeI128Limit - (number.Negative ? 0 : 1)) return FAKE_NUM_OVERFLOW;
    *value = number.Negative ? (FakeI128)(0 - magnitude) : (FakeI128)magnitude;
    return FAKE_NUM_OK;
}

/* Firebird's text of an INT128 at a scale: the digits, a point before the last -Scale
   of them with a zero before it where needed, and the sign. */
static int FakeI128ToText(FakeI128 value, int scale, char* buffer, size_t size) {
    char digits[64];
    char text[128];
    int length = 0, decimals = scale < 0 ? -scale : 0, pad, point;
    FakeU128 magnitude = value < 0 ? (FakeU128)0 - (FakeU128)value : (FakeU128)value;
    do {
        digits[length++] = (char)('0' + (int)(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    pad = decimals >= length ? decimals + 1 - length : 0;
    point = 0;
    if (value < 0) text[point++] = '-';
    while (pad-- > 0)
        digits[length++] = '0';
    while (length > 0) {
        if (decimals > 0 && length == decimals) text[point++] = '.';
        text[point++] = digits[--length];
    }
    for (; scale > 0 && point < 100; --scale)
        text[point++] = '0';
    text[point] = '\0';
    if ((size_t)point + 1 > size) return FAKE_NUM_TRUNCATED;
    memcpy(buffer, text, (size_t)point + 1);
    return FAKE_NUM_OK;
}

/* ---- DECFLOAT ---- */

typedef struct FakeDecFormat {
    int Digits;     /* coefficient digits */
    int EMax;       /* largest adjusted exponent */
    int Bias;       /* biased exponent of the exponent 0 */
    int ExpBits;    /* exponent continuation bits */
    int Declets;    /* coefficient continuation declets */
    unsigned Bytes; /* value size */
} FakeDecFormat;

static const FakeDecFormat FakeDec16Format = {16, 384, 398, 8, 5, 8};
static const FakeDecFormat FakeDec34Format = {34, 6144, 6176, 12, 11, 16};

enum { FakeDecFinite, FakeDecInfinite, FakeDecNaN, FakeDecSNaN };

typedef struct FakeDecValue {
    int Kind;
    int Negative;
    int Exponent;           /* finite values */
    unsigned char Coef[34]; /* all Digits of the format, leading zeros included; the
                               payload of a NaN */
} FakeDecValue;

/* Three digits as one declet of the densely packed decimal encoding. */
static unsigned FakeDeclet(unsigned a, unsigned b, unsigned c) {
    const unsigned a0 = a & 1, b0 = b & 1, c0 = c & 1;
    switch ((a >> 3) << 2 | (b >> 3) << 1 | (c >> 3)) {
    case 0:
        return a << 7 | b << 4 | c;
    case 1:
        return a << 7 | b << 4 | 0x8 | c0;
    case 2:
        return a << 7 | (c & 6) << 4 | b0 << 4 | 0xA | c0;
    case 3:
        return a << 7 | 0x40 | b0 << 4 | 0xE | c0;
    case 4:
        return (c & 6) << 7 | a0 << 7 | b << 4 | 0xC | c0;
    case 5:
        return (b & 6) << 7 | a0 << 7 | 0x20 | b0 << 4 | 0xE | c0;
    case 6:
        return (c & 6) << 7 | a0 << 7 | b0 << 4 | 0xE | c0;
    default:
        return a0 << 7 | 0x60 | b0 << 4 | 0xE | c0;
    }
}

static void FakeUndeclet(unsigned d, unsigned char* out) {
    const unsigned hi = d >> 7 & 7, mid = d >> 4 & 7, lo = d & 7;
    const unsigned b9b8 = d >> 8 & 3, b7 = d >> 7 & 1, b4 = d >> 4 & 1, b0 = d & 1;
    unsigned a = hi, b = mid, c = lo;
    if (d & 0x8) {
        switch (d >> 1 & 3) {
        case 0:
            c = 8 + b0;
            break;
        case 1:
            b = 8 + b4;
            c = (d >> 5 & 3) << 1 | b0;
            break;
        case 2:
            a = 8 + b7;
            c = b9b8 << 1 | b0;
            break;
        default:
            switch (d >> 5 & 3) {
            case 0:
                a = 8 + b7, b = 8 + b4, c = b9b8 << 1 | b0;
                break;
            case 1:
                a = 8 + b7, b = b9b8 << 1 | b4, c = 8 + b0;
                break;
            case 2:
                b = 8 + b4, c = 8 + b0;
                break;
            default:
                a = 8 + b7, b = 8 + b4, c = 8 + b0;
                break;
            }
        }
    }
    out[0] = (unsigned char)a;
    out[1] = (unsigned char)b;
    out[2] = (unsigned char)c;
}

static FakeU128 FakeDecEncode(const FakeDecFormat* f, const FakeDecValue* v) {
    const int coefBits = 10 * f->Declets;
    FakeU128 bits = 0;
    unsigned combination, expCont = 0;
    int j;
    for (j = 0; j < f->Declets; ++j) {
        const unsigned char* d = v->Coef + 1 + 3 * j;
        bits |= (FakeU128)FakeDeclet(d[0], d[1], d[2]) << (10 * (f->Declets - 1 - j));
    }
    if (v->Kind == FakeDecInfinite) {
        bits = 0;
        combination = 0x1E;
    } else if (v->Kind != FakeDecFinite) {
        combination = 0x1F;
        if (v->Kind == FakeDecSNaN) expCont = 1u << (f->ExpBits - 1);
    } else {
        const unsigned biased = (unsigned)(v->Exponent + f->Bias);
        const unsigned top = biased >> f->ExpBits, lead = v->Coef[0];
        expCont = biased & ((1u << f->ExpBits) - 1);
        combination = lead < 8 ? top << 3 | lead : 0x18 | top << 1 | (lead & 1);
    }
    bits |= (FakeU128)expCont << coefBits;
    bits |= (FakeU128)combination << (coefBits + f->ExpBits);
    if (v->Negative) bits |= (FakeU128)1 << (8 * f->Bytes - 1);
    return bits;
}

static void FakeDecDecode(const FakeDecFormat* f, FakeU128 bits, FakeDecValue* v) {
    const int coefBits = 10 * f->Declets;
    const unsigned combination = (unsigned)(bits >> (coefBits + f->ExpBits)) & 0x1F;
    const unsigned expCont = (unsigned)(bits >> coefBits) & ((1u << f->ExpBits) - 1);
    int j;
    memset(v, 0, sizeof *v);
    v->Negative = (int)(bits >> (8 * f->Bytes - 1)) & 1;
    for (j = 0; j < f->Declets; ++j)
        FakeUndeclet((unsigned)(bits >> (10 * (f->Declets - 1 - j))) & 0x3FF, v->Coef + 1 + 3 * j);
    if (combination == 0x1E) {
        v->Kind = FakeDecInfinite;
        memset(v->Coef, 0, sizeof v->Coef);
    } else if (combination == 0x1F) {
        v->Kind = expCont >> (f->ExpBits - 1) ? FakeDecSNaN : FakeDecNaN;
    } else {
        const unsigned top = combination >> 3 == 3 ? combination >> 1 & 3 : combination >> 3;
        v->Coef[0] =
            (unsigned char)(combination >> 3 == 3 ? 8 + (combination & 1) : combination & 7);
        v->Exponent = (int)(top << f->ExpBits | expCont) - f->Bias;
    }
}

/* The to-scientific-string of a value. */
static int FakeDecToText(const FakeDecFormat* f, const FakeDecValue* v, char* buffer, size_t size) {
    char text[96], coef[40];
    int n = 0, i, pos = 0;
    for (i = 0; i < f->Digits; ++i)
        if (n > 0 || v->Coef[i] != 0) coef[n++] = (char)('0' + v->Coef[i]);
    if (v->Negative) text[pos++] = '-';
    if (v->Kind == FakeDecInfinite) {
        pos += sprintf(text + pos, "Infinity");
    } else if (v->Kind != FakeDecFinite) {
        pos += sprintf(text + pos, "%s%.*s", v->Kind == FakeDecSNaN ? "sNaN" : "NaN", n, coef);
    } else {
        const int e = v->Exponent;
        int adjusted;
        if (n == 0) coef[n++] = '0';
        adjusted = e + n - 1;
        if (e <= 0 && adjusted >= -6) {
            const int before = n + e;
            if (e == 0) {
                pos += sprintf(text + pos, "%.*s", n, coef);
            } else if (before > 0) {
                pos += sprintf(text + pos, "%.*s.%.*s", before, coef, n - before, coef + before);
            } else {
                pos += sprintf(text + pos, "0.");
                for (i = 0; i < -before; ++i)
                    text[pos++] = '0';
                pos += sprintf(text + pos, "%.*s", n, coef);
            }
        } else {
            text[pos++] = coef[0];
            if (n > 1) pos += sprintf(text + pos, ".%.*s", n - 1, coef + 1);
            pos += sprintf(text + pos, "E%s%d", adjusted >= 0 ? "+" : "", adjusted);
        }
    }
    text[pos] = '\0';
    if ((size_t)pos + 1 > size) return FAKE_NUM_TRUNCATED;
    memcpy(buffer, text, (size_t)pos + 1);
    return FAKE_NUM_OK;
}

/* Digits of Number rounded half up after dropping its last Drop digits (all of them, or
   more, leave zero or one). */
static void FakeRoundOff(FakeNumber* number, int drop) {
    int keep = number->Count - drop, i;
    const int up = keep >= 0 && keep < number->Count && number->Digits[keep] >= 5;
    if (drop <= 0) return;
    number->Exponent += drop;
    if (keep < 0) keep = 0;
    number->Count = keep;
    if (!up) return;
    for (i = keep - 1; i >= 0 && number->Digits[i] == 9; --i)
        number->Digits[i] = 0;
    if (i >= 0) {
        ++number->Digits[i];
        return;
    }
    /* 99...9 became 100...0: one digit more, whose last zero goes again. */
    memmove(number->Digits + 1, number->Digits, (size_t)keep);
    number->Digits[0] = 1;
    ++number->Count;
}

static int FakeDecFromText(const FakeDecFormat* f, const char* text, FakeDecValue* v) {
    const int qMax = f->EMax - f->Digits + 1, qMin = 1 - f->EMax - f->Digits + 1;
    FakeNumber number;
    const char* word = text;
    int error, drop, i;
    memset(v, 0, sizeof *v);
    if (*word == '-' || *word == '+') v->Negative = *word++ == '-';
    if (FakeIsWord(word, "inf") || FakeIsWord(word, "infinity")) {
        v->Kind = FakeDecInfinite;
        return FAKE_NUM_OK;
    }
    if (FakeLower(word[0]) == 'n' || FakeLower(word[0]) == 's') {
        const int signaling = FakeLower(word[0]) == 's';
        const char* payload = word + (signaling ? 4 : 3);
        if (strlen(word) < (signaling ? 4u : 3u) ||
            !(signaling ? FakeLower(word[1]) == 'n' && FakeLower(word[2]) == 'a' &&
                              FakeLower(word[3]) == 'n'
                        : FakeLower(word[1]) == 'a' && FakeLower(word[2]) == 'n'))
            return FAKE_NUM_SYNTAX;
        v->Kind = signaling ? FakeDecSNaN : FakeDecNaN;
        if (*payload == '\0') return FAKE_NUM_OK;
        if (*payload == '-' || *payload == '+' || FakeParseNumber(payload, &number) ||
            number.Exponent != 0 || strchr(payload, '.') || strchr(payload, 'e') ||
            strchr(payload, 'E') || number.Count > f->Digits - 1)
            return FAKE_NUM_SYNTAX;
        for (i = 0; i < number.Count; ++i)
            v->Coef[f->Digits - number.Count + i] = number.Digits[i];
        return FAKE_NUM_OK;
    }
    error = FakeParseNumber(text, &number);
    if (error) return error;
    drop = number.Count - f->Digits;
    if (qMin - number.Exponent > drop) drop = qMin - number.Exponent;
    FakeRoundOff(&number, drop);
    if (number.Count > f->Digits) FakeRoundOff(&number, 1);
    if (number.Count == 0) {
        number.Exponent = number.Exponent > qMax ? qMax : number.Exponent;
        number.Exponent = number.Exponent < qMin ? qMin : number.Exponent;
    } else if (number.Exponent + number.Count - 1 > f->EMax) {
        return FAKE_NUM_OVERFLOW;
    } else {
        /* An exponent above the largest one folds into zeros of the coefficient. */
        for (; number.Exponent > qMax; --number.Exponent)
            number.Digits[number.Count++] = 0;
    }
    v->Kind = FakeDecFinite;
    v->Negative = number.Negative;
    v->Exponent = number.Exponent;
    for (i = 0; i < number.Count; ++i)
        v->Coef[f->Digits - number.Count + i] = number.Digits[i];
    return FAKE_NUM_OK;
}

/* The value stored at Data (Format's Bytes, machine order) and back. */
static FakeU128 FakeDecLoad(const FakeDecFormat* f, const void* data) {
    FakeU128 bits = 0;
    if (f->Bytes == 8) {
        uint64_t word;
        memcpy(&word, data, 8);
        bits = word;
    } else {
        memcpy(&bits, data, 16);
    }
    return bits;
}

static void FakeDecStore(const FakeDecFormat* f, FakeU128 bits, void* data) {
    if (f->Bytes == 8) {
        const uint64_t word = (uint64_t)bits;
        memcpy(data, &word, 8);
    } else {
        memcpy(data, &bits, 16);
    }
}

static int FakeDecTextToBytes(const FakeDecFormat* f, const char* text, void* data) {
    FakeDecValue v;
    const int error = FakeDecFromText(f, text, &v);
    if (error == FAKE_NUM_OK) FakeDecStore(f, FakeDecEncode(f, &v), data);
    return error;
}

static int FakeDecBytesToText(const FakeDecFormat* f, const void* data, char* buffer, size_t size) {
    FakeDecValue v;
    FakeDecDecode(f, FakeDecLoad(f, data), &v);
    return FakeDecToText(f, &v, buffer, size);
}

#endif
