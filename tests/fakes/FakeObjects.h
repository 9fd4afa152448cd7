/* A fake Firebird object interface: master, status, util (its version settable, 2 to 4),
   DECFLOAT16/34 and INT128 with simple deterministic conversions, dates, times and time
   zones as a Firebird 4 client converts them (FakeTimeZones.h), and a statement.
   The vtables are laid out here from the published method order, independently of the
   library's own declarations, so a mismatch between the two shows in the tests. */
#ifndef ZEMFA_FAKE_OBJECTS_H
#define ZEMFA_FAKE_OBJECTS_H

#include "FakeCommon.h"

#include <stdlib.h>

/* Imitates an object interface with plain structs: an object points to a vtable, and a vtable
   holds a version and function pointers that callers reach by position. A caller starts at
   fb_get_master_interface, which refills the util vtable and hands out the master. The master
   creates statuses on the heap and gives access to the util object, which in turn gives access to
   the DECFLOAT and INT128 converters. The converters return nothing and report a failure through
   FakeFail in the status passed to them, so a caller has to look there after a call.
   FAKE_OBJECT_EXPORTS adds the switches and counters that tests use. Slots left null only keep the
   positions right and must not be called. */
typedef void (*FakeMethod)(void);

/* Begins with the same two fields as FakeObject, so a caller finds the vtable in the same place,
   and adds the storage for its errors. */
typedef struct FakeStatus {
    void* dummy;
    const void* vtable;
    /* Room for nine (kind, value) pairs and the end mark at index 18. */
    intptr_t errors[20];
} FakeStatus;

/* An object without data of its own; the instances below are static, shared by callers and never
   freed. */
typedef struct FakeObject {
    void* dummy;
    const void* vtable;
} FakeObject;

/* Goes up in FakeMasterGetStatus and down in FakeStatusDispose, so it returns to its earlier value
   when each status obtained was disposed of. */
static int FakeLiveStatuses;
/* Counts attempts: the converters increase it before they check their input, so failed conversions
   are included. */
static int FakeConversionCalls;
/* Read only by FakeUtilSetUp, so a new value takes effect at the next fb_get_master_interface
   call. */
static unsigned FakeUtilVersion = 4;

/* ---- IStatus: dispose, init, getState, setErrors2, setWarnings2, setErrors, setWarnings,
   getErrors, getWarnings, clone ---- */

static const intptr_t FakeNoWarnings[3] = {1, 0, 0};

/* Releases the memory from FakeMasterGetStatus; the status and a pointer obtained from getErrors
   are invalid afterwards. */
static void FakeStatusDispose(FakeStatus* self) {
    __atomic_sub_fetch(&FakeLiveStatuses, 1, __ATOMIC_SEQ_CST);
    free(self);
}
static void FakeStatusInit(FakeStatus* self) {
    memset(self->errors, 0, sizeof self->errors);
    /* Leaves (1, 0, 0), an error item with code 0, which stands for success. */
    self->errors[0] = 1;
}
static unsigned FakeStatusGetState(const FakeStatus* self) {
    /* Only the first code decides. Warnings are dropped, so they never show in the state. */
    return self->errors[1] != 0 ? 2u : 0u;
}
static void FakeStatusSetErrors(FakeStatus* self, const intptr_t* value) {
    int i = 0;
    /* Clears the old errors before copying, so value must not point into this status: its own
       getErrors result would be wiped before it is read. */
    FakeStatusInit(self);
    /* Copies (kind, value) pairs up to isc_arg_end; keeps room for the end mark. */
    while (i < 18 && value[i] != 0) {
        /* Copies texts as addresses, not characters, so they must outlive their use through this
           status. */
        self->errors[i] = value[i];
        self->errors[i + 1] = value[i + 1];
        i += 2;
    }
    /* For (1, code, 2, text, 0) the loop stops at i = 4 and the mark goes there. With nine or more
       pairs it stops at 18, still inside the array. */
    self->errors[i] = 0;
}
static void FakeStatusSetErrors2(FakeStatus* self, unsigned length, const intptr_t* value) {
    (void)length;
    /* The length plays no part, so value needs its closing 0 here as well. */
    FakeStatusSetErrors(self, value);
}
/* Accepts warnings and drops them, which is why FakeStatusGetWarnings can return a constant. */
static void FakeStatusIgnoreWarnings(FakeStatus* self, const intptr_t* value) {
    (void)self;
    (void)value;
}
static void FakeStatusIgnoreWarnings2(FakeStatus* self, unsigned length, const intptr_t* value) {
    (void)self;
    (void)length;
    (void)value;
}
static const intptr_t* FakeStatusGetErrors(const FakeStatus* self) {
    /* Points into the status, so the contents change with the next init or setErrors. */
    return self->errors;
}
static const intptr_t* FakeStatusGetWarnings(const FakeStatus* self) {
    (void)self;
    return FakeNoWarnings;
}

/* Callers pick a method by its position, so the order of the fields is the interface; moving one
   would make them call another function with the wrong arguments. */
static const struct {
    void* dummy;
    uintptr_t version;
    void (*dispose)(FakeStatus*);
    void (*init)(FakeStatus*);
    unsigned (*getState)(const FakeStatus*);
    void (*setErrors2)(FakeStatus*, unsigned, const intptr_t*);
    void (*setWarnings2)(FakeStatus*, unsigned, const intptr_t*);
    void (*setErrors)(FakeStatus*, const intptr_t*);
    void (*setWarnings)(FakeStatus*, const intptr_t*);
    const intptr_t* (*getErrors)(const FakeStatus*);
    const intptr_t* (*getWarnings)(const FakeStatus*);
    /* Null in the table below: it holds the last place but cannot be called. */
    FakeMethod clone;
} FakeStatusVTable = {0,
                      3,
                      FakeStatusDispose,
                      FakeStatusInit,
                      FakeStatusGetState,
                      FakeStatusSetErrors2,
                      FakeStatusIgnoreWarnings2,
                      FakeStatusSetErrors,
                      FakeStatusIgnoreWarnings,
                      FakeStatusGetErrors,
                      FakeStatusGetWarnings,
                      0};

static void FakeFail(FakeStatus* status, intptr_t code, const char* text) {
    /* This array may live on the stack because its elements are copied, but the text's address is
       kept. FakeStringToBytes passes the caller's own string, which must therefore last as long as
       the error is read. */
    const intptr_t errors[] = {1, code, 2, (intptr_t)text, 0};
    FakeStatusSetErrors(status, errors);
}

/* ---- DECFLOAT: the text's bytes are the value (8 or 16 of them, zero-padded) ---- */

static void FakeBytesToString(FakeStatus* status, const void* from, size_t size,
                              unsigned bufferLength, char* buffer) {
    /* One byte more than the largest value, so 16 bytes without a zero among them still form a
       terminated string. */
    char text[17] = {0};
    __atomic_add_fetch(&FakeConversionCalls, 1, __ATOMIC_SEQ_CST);
    memcpy(text, from, size);
    /* The terminator counts: "1.5" needs a bufferLength of at least 4. On failure the buffer is
       left untouched. */
    if (strlen(text) + 1 > bufferLength) {
        FakeFail(status, 335544321, "string truncation");
        return;
    }
    strcpy(buffer, text);
}

static void FakeStringToBytes(FakeStatus* status, const char* from, void* to, size_t size) {
    __atomic_add_fetch(&FakeConversionCalls, 1, __ATOMIC_SEQ_CST);
    /* A text may fill the value completely, as no terminator is stored: 8 characters fit a
       DECFLOAT16 and 9 fail. The text "bad" fails at either size, which gives tests a short input
       that triggers the error. */
    if (strlen(from) > size || strcmp(from, "bad") == 0) {
        FakeFail(status, 335545142, from); /* decfloat syntax error */
        return;
    }
    /* Clears the rest of the value first, so reading it back stops at the end of the text and not
       in old bytes. */
    memset(to, 0, size);
    memcpy(to, from, strlen(from));
}

/* The two DECFLOAT formats share their conversion code and differ only in the size passed on, 8 or
   16 bytes. */
static void FakeDec16ToString(FakeObject* self, FakeStatus* status, const void* from,
                              unsigned bufferLength, char* buffer) {
    (void)self;
    FakeBytesToString(status, from, 8, bufferLength, buffer);
}
static void FakeDec16FromString(FakeObject* self, FakeStatus* status, const char* from, void* to) {
    (void)self;
    FakeStringToBytes(status, from, to, 8);
}
static void FakeDec34ToString(FakeObject* self, FakeStatus* status, const void* from,
                              unsigned bufferLength, char* buffer) {
    (void)self;
    FakeBytesToString(status, from, 16, bufferLength, buffer);
}
static void FakeDec34FromString(FakeObject* self, FakeStatus* status, const char* from, void* to) {
    (void)self;
    FakeStringToBytes(status, from, to, 16);
}

/* One layout serves both formats. The two BCD slots are null but must stay, since toString and
   fromString are found behind them. */
static const struct {
    void* dummy;
    uintptr_t version;
    FakeMethod toBcd;
    void (*toString)(FakeObject*, FakeStatus*, const void*, unsigned, char*);
    FakeMethod fromBcd;
    void (*fromString)(FakeObject*, FakeStatus*, const char*, void*);
} FakeDec16VTable = {0, 2, 0, FakeDec16ToString, 0, FakeDec16FromString},
  FakeDec34VTable = {0, 2, 0, FakeDec34ToString, 0, FakeDec34FromString};

static FakeObject FakeDec16 = {0, &FakeDec16VTable};
static FakeObject FakeDec34 = {0, &FakeDec34VTable};

/* ---- INT128: the low 64 bits as a signed integer, written with the scale ---- */

static void FakeInt128ToString(FakeObject* self, FakeStatus* status, const void* from, int scale,
                               unsigned bufferLength, char* buffer) {
    int64_t value;
    char digits[48];
    char text[64];
    /* A scale of -2 means two decimals. */
    int length, decimals = -scale, pad;
    (void)self;
    __atomic_add_fetch(&FakeConversionCalls, 1, __ATOMIC_SEQ_CST);
    /* Takes the first 8 bytes, which are the low half on a little-endian machine; the high half is
       ignored. */
    memcpy(&value, from, 8);
    /* Negates as unsigned, because the smallest int64_t has no positive counterpart and a signed
       negation would overflow. */
    length = snprintf(digits, sizeof digits, "%llu",
                      (unsigned long long)(value < 0 ? -(uint64_t)value : (uint64_t)value));
    /* Leading zeros so that one digit stands before the decimal point. */
    pad = decimals >= length ? decimals + 1 - length : 0;
    /* Moves the digits with their terminator to make room for the zeros. Value 5 at scale -2 has
       length 1 and pad 2, becomes "005" and is printed as "0.05". The array of 48 bytes allows up
       to 46 decimals. */
    memmove(digits + pad, digits, (size_t)length + 1);
    memset(digits, '0', (size_t)pad);
    length += pad;
    /* With a scale of 0 or above there is no point, and a positive scale adds no zeros. */
    if (decimals > 0)
        snprintf(text, sizeof text, "%s%.*s.%s", value < 0 ? "-" : "", length - decimals, digits,
                 digits + length - decimals);
    else
        snprintf(text, sizeof text, "%s%s", value < 0 ? "-" : "", digits);
    if (strlen(text) + 1 > bufferLength) {
        FakeFail(status, 335544321, "string truncation");
        return;
    }
    strcpy(buffer, text);
}

static void FakeInt128FromString(FakeObject* self, FakeStatus* status, int scale, const char* from,
                                 void* to) {
    int64_t value = 0;
    /* For decimals, -1 means that no point has been seen; from 0 on it counts the digits behind
       the point. */
    int negative = 0, decimals = -1;
    const char* p = from;
    (void)self;
    __atomic_add_fetch(&FakeConversionCalls, 1, __ATOMIC_SEQ_CST);
    /* Only a minus sign is taken here; a leading plus reaches the loop and fails as a conversion
       error. */
    if (*p == '-') {
        negative = 1;
        ++p;
    }
    for (; *p; ++p) {
        /* A second point fails this test because decimals is no longer negative, and so ends in
           the error branch. */
        if (*p == '.' && decimals < 0) {
            decimals = 0;
        } else if (*p >= '0' && *p <= '9') {
            /* Collects the digits in 64 bits, so the number, including the zeros added for the
               scale below, must fit an int64_t. */
            value = value * 10 + (*p - '0');
            if (decimals >= 0) ++decimals;
        } else {
            FakeFail(status, 335544334, from); /* conversion error */
            return;
        }
    }
    if (decimals < 0) decimals = 0;
    /* Adds the missing decimals as zeros: "1.5" at scale -2 arrives as 15 with one decimal and
       becomes 150. */
    while (decimals < -scale) {
        value *= 10;
        ++decimals;
    }
    memset(to, 0, 16);
    value = negative ? -value : value;
    memcpy(to, &value, 8);
    /* Extends the sign into the upper 8 bytes, so that -150 is also negative when read as a
       128-bit integer on a little-endian machine. */
    memset((char*)to + 8, value < 0 ? 0xFF : 0, 8);
}

/* Unlike the DECFLOAT table this one has no BCD slots, so toString comes first; both methods also
   take the scale. */
static const struct {
    void* dummy;
    uintptr_t version;
    void (*toString)(FakeObject*, FakeStatus*, const void*, int, unsigned, char*);
    void (*fromString)(FakeObject*, FakeStatus*, int, const char*, void*);
} FakeInt128VTable = {0, 2, FakeInt128ToString, FakeInt128FromString};

static FakeObject FakeInt128 = {0, &FakeInt128VTable};

#include "FakeTimeZones.h"

/* ---- IUtil: 13 methods of Firebird 3, then getDecFloat16, getDecFloat34, decodeTimeTz,
   decodeTimeStampTz, encodeTimeTz, encodeTimeStampTz (version 3), getInt128,
   decodeTimeTzEx, decodeTimeStampTzEx (version 4) ---- */

static FakeObject* FakeGetDec16(FakeObject* self, FakeStatus* status) {
    (void)self;
    (void)status;
    /* The same static object on each call, so the caller has nothing to release. */
    return &FakeDec16;
}
static FakeObject* FakeGetDec34(FakeObject* self, FakeStatus* status) {
    (void)self;
    (void)status;
    return &FakeDec34;
}
static FakeObject* FakeGetInt128(FakeObject* self, FakeStatus* status) {
    (void)self;
    (void)status;
    return &FakeInt128;
}
/* The arrays stand for runs of methods and keep the later ones in place: counted from 0,
   getDecFloat16 is method 13, getInt128 is 19 and timeZonesEx starts at 20. */
typedef struct {
    void* dummy;
    uintptr_t version;
    FakeMethod fb3[13];
    FakeObject* (*getDecFloat16)(FakeObject*, FakeStatus*);
    FakeObject* (*getDecFloat34)(FakeObject*, FakeStatus*);
    FakeMethod timeZones[4];
    FakeObject* (*getInt128)(FakeObject*, FakeStatus*);
    FakeMethod timeZonesEx[2];
} FakeUtilVTableType;

/* Not const like the other tables, because its version is chosen at run time. */
static FakeUtilVTableType FakeUtilVTable;
static FakeObject FakeUtil = {0, &FakeUtilVTable};

static void FakeUtilSetUp(void) {
    memset(&FakeUtilVTable, 0, sizeof FakeUtilVTable);
    /* Only the number changes with the version. The methods of version 4 are filled in even when
       it says 2 or 3, so a caller has to go by the version and not by null slots. */
    FakeUtilVTable.version = FakeUtilVersion;
    FakeUtilVTable.getDecFloat16 = FakeGetDec16;
    FakeUtilVTable.getDecFloat34 = FakeGetDec34;
    FakeUtilVTable.getInt128 = FakeGetInt128;
    /* decodeDate, decodeTime, encodeDate, encodeTime */
    FakeUtilVTable.fb3[5] = (FakeMethod)FakeUtilDecodeDate;
    /* The cast drops the signature, so a caller must convert the pointer back to the real function
       type before calling it. */
    FakeUtilVTable.fb3[6] = (FakeMethod)FakeUtilDecodeTime;
    FakeUtilVTable.fb3[7] = (FakeMethod)FakeUtilEncodeDate;
    FakeUtilVTable.fb3[8] = (FakeMethod)FakeUtilEncodeTime;
    /* The order within the array matters: both decoders come before both encoders, as in the list
       above. */
    FakeUtilVTable.timeZones[0] = (FakeMethod)FakeUtilDecodeTimeTz;
    FakeUtilVTable.timeZones[1] = (FakeMethod)FakeUtilDecodeTimeStampTz;
    FakeUtilVTable.timeZones[2] = (FakeMethod)FakeUtilEncodeTimeTz;
    FakeUtilVTable.timeZones[3] = (FakeMethod)FakeUtilEncodeTimeStampTz;
    FakeUtilVTable.timeZonesEx[0] = (FakeMethod)FakeUtilDecodeTimeTzEx;
    FakeUtilVTable.timeZonesEx[1] = (FakeMethod)FakeUtilDecodeTimeStampTzEx;
}

/* ---- IMaster: getStatus, getDispatcher, getPluginManager, getTimerControl, getDtc,
   registerAttachment, registerTransaction, getMetadataBuilder, serverMode,
   getUtilInterface, getConfigManager, getProcessExiting ---- */

static FakeStatus* FakeMasterGetStatus(FakeObject* self) {
    /* The caller owns the result and gives it back through the dispose method of its vtable. */
    FakeStatus* status = (FakeStatus*)calloc(1, sizeof(FakeStatus));
    (void)self;
    status->vtable = &FakeStatusVTable;
    /* Needed although calloc has cleared the memory: an empty vector starts with 1, not 0. */
    FakeStatusInit(status);
    __atomic_add_fetch(&FakeLiveStatuses, 1, __ATOMIC_SEQ_CST);
    return status;
}
static FakeObject* FakeMasterGetUtil(FakeObject* self) {
    (void)self;
    return &FakeUtil;
}

/* The eight unused slots put getUtilInterface at method 9, counted from 0. */
static const struct {
    void* dummy;
    uintptr_t version;
    FakeStatus* (*getStatus)(FakeObject*);
    FakeMethod notUsed[8];
    FakeObject* (*getUtilInterface)(FakeObject*);
    FakeMethod notUsedAfter[2];
} FakeMasterVTable = {0, 2, FakeMasterGetStatus, {0}, FakeMasterGetUtil, {0}};

static FakeObject FakeMaster = {0, &FakeMasterVTable};

/* ---- IStatement (reference counted): addRef, release, getInfo, getType, getPlan,
   getAffectedRecords, getInputMetadata, getOutputMetadata, ... ---- */

static FakeObject FakeMetadata = {0, 0};

static FakeObject* FakeStatementOutput(FakeObject* self, FakeStatus* status) {
    (void)self;
    (void)status;
    /* This object has no vtable and serves only for its address, which a test can compare with the
       result of fake_metadata. */
    return &FakeMetadata;
}

/* Seven null slots precede getOutputMetadata, addRef and release among them, so this statement
   cannot be reference counted by a caller. */
static const struct {
    void* dummy;
    uintptr_t version;
    FakeMethod before[7];
    FakeObject* (*getOutputMetadata)(FakeObject*, FakeStatus*);
} FakeStatementVTable = {0, 4, {0}, FakeStatementOutput};

static FakeObject FakeStatement = {0, &FakeStatementVTable};
/* Returned by fb_get_statement_interface, which stores the statement in result even when this is
   not 0. */
static ISC_STATUS FakeStatementResult;
/* When not 0, fb_get_master_interface returns null, as if no object interface were available. */
static int FakeNoMaster;

/* fb_get_master_interface rebuilds the util table on each call, even when it returns null. As that
   table is shared, a util object obtained earlier shows the new version too. The result parameter
   of fb_get_statement_interface must be the address of an object pointer. */
#define FAKE_OBJECT_EXPORTS                                                                        \
    FAKE_EXPORT FakeObject* fb_get_master_interface(void);                                         \
    FakeObject* fb_get_master_interface(void) {                                                    \
        FakeUtilSetUp();                                                                           \
        return FakeNoMaster ? 0 : &FakeMaster;                                                     \
    }                                                                                              \
    FAKE_EXPORT ISC_STATUS fb_get_statement_interface(ISC_STATUS* status, void* result,            \
                                                      unsigned* handle);                           \
    ISC_STATUS fb_get_statement_interface(ISC_STATUS* status, void* result, unsigned* handle) {    \
        (void)status;                                                                              \
        (void)handle;                                                                              \
        *(FakeObject**)result = &FakeStatement;                                                    \
        return FakeStatementResult;                                                                \
    }                                                                                              \
    FAKE_EXPORT void fake_set_util_version(unsigned version);                                      \
    void fake_set_util_version(unsigned version) {                                                 \
        FakeUtilVersion = version;                                                                 \
    }                                                                                              \
    FAKE_EXPORT void fake_set_statement_result(ISC_STATUS result);                                 \
    void fake_set_statement_result(ISC_STATUS result) {                                            \
        FakeStatementResult = result;                                                              \
    }                                                                                              \
    FAKE_EXPORT void fake_set_no_master(int value);                                                \
    void fake_set_no_master(int value) {                                                           \
        FakeNoMaster = value;                                                                      \
    }                                                                                              \
    FAKE_EXPORT int fake_live_statuses(void);                                                      \
    int fake_live_statuses(void) {                                                                 \
        return FakeLiveStatuses;                                                                   \
    }                                                                                              \
    FAKE_EXPORT int fake_conversion_calls(void);                                                   \
    int fake_conversion_calls(void) {                                                              \
        return FakeConversionCalls;                                                                \
    }                                                                                              \
    FAKE_EXPORT void* fake_metadata(void);                                                         \
    void* fake_metadata(void) {                                                                    \
        return &FakeMetadata;                                                                      \
    }                                                                                              \
    FAKE_TIME_ZONE_EXPORTS

#endif
