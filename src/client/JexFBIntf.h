// Our declarations of the Firebird object interface, in the client's published binary
// layout: an interface object is {dummy pointer, vtable pointer}; a vtable is {dummy
// pointer, version, the methods of the base interfaces and then its own, in order}.
// A newer client appends methods and raises the version, so a method that Firebird 4
// added is only called after Version() shows it.
#pragma once

#include "client/IbaseApi.h"

#include <cstdint>

namespace zemfa {

// Declared ahead so that the method tables below can name these types by pointer, whatever the
// order of the definitions.
struct IStatus;
struct IUtil;
struct IStatement;
struct IMessageMetadata;
struct IDecFloat16;
struct IDecFloat34;
struct IInt128;
// Interfaces that are only passed through.
struct IProvider;
struct IPluginManager;
struct ITimerControl;
struct IDtc;
struct IAttachment;
struct ITransaction;
struct IMetadataBuilder;
struct IConfigManager;
struct IVersionCallback;
struct IXpbBuilder;
struct IOffsetsCallback;
struct IResultSet;
struct IBatch;

// Root of the interfaces here. They use hand-laid tables of function pointers in place of C++
// virtual functions, because the client library fixes the layout. Adding a virtual function or a
// data member to one of these structs would move cloopVTable or the slots, and calls would then go
// to wrong addresses.
struct IVersioned {
    // Common head of the method tables. Each derived interface's VTable inherits from its base's
    // VTable, so the base slots come first and new ones follow, which is the order the client
    // expects.
    struct VTable {
        void* cloopDummy[1];
        // Tells how long the table is: slots that a later version added do not exist in an older
        // client's table.
        uintptr_t version;
    };

    // Unused by the code here, but it keeps cloopVTable in second place in the object.
    void* cloopDummy[1];
    // Typed as the base table, through which just the version can be reached; VT gives access to
    // the methods.
    VTable* cloopVTable;

    // Version of the implementation the client built this object with.
    uintptr_t Version() const { return cloopVTable->version; }

protected:
    // Views the table as the one of interface T. The cast is not checked at run time, so T must be
    // an interface that the object really implements; each wrapper therefore names its own struct
    // or, in derived objects, a base of it.
    template <class T> typename T::VTable* VT() const {
        return static_cast<typename T::VTable*>(cloopVTable);
    }
};

// Lifetime by counting: whoever keeps a pointer beyond its owner's use takes a reference with
// addRef and gives it back with release. After giving back its own reference a holder must not
// touch the object again.
struct IReferenceCounted : IVersioned {
    struct VTable : IVersioned::VTable {
        void (*addRef)(IReferenceCounted* self);
        int (*release)(IReferenceCounted* self);
    };

    void addRef() { VT<IReferenceCounted>()->addRef(this); }
    int release() { return VT<IReferenceCounted>()->release(this); }
};

// Lifetime without counting: one dispose call ends the object, so exactly one holder may make it,
// and no pointer to the object may be used afterwards.
struct IDisposable : IVersioned {
    struct VTable : IVersioned::VTable {
        void (*dispose)(IDisposable* self);
    };

    void dispose() { VT<IDisposable>()->dispose(this); }
};

// Carries the outcome of client calls. Methods that take an IStatus report failure through it and
// not by a C++ exception, so the caller tests getState after the call and before it relies on the
// results.
struct IStatus : IDisposable {
    // The states are bits and can be set together: 0x3 means both errors and warnings, so test
    // with & and not with ==.
    static constexpr unsigned STATE_WARNINGS = 0x1;
    static constexpr unsigned STATE_ERRORS = 0x2;

    struct VTable : IDisposable::VTable {
        void (*init)(IStatus* self);
        unsigned (*getState)(const IStatus* self);
        // The two variants ending in 2 receive the vector's length. The shorter setErrors and
        // setWarnings have no length and depend on the closing isc_arg_end.
        void (*setErrors2)(IStatus* self, unsigned length, const intptr_t* value);
        void (*setWarnings2)(IStatus* self, unsigned length, const intptr_t* value);
        void (*setErrors)(IStatus* self, const intptr_t* value);
        void (*setWarnings)(IStatus* self, const intptr_t* value);
        const intptr_t* (*getErrors)(const IStatus* self);
        const intptr_t* (*getWarnings)(const IStatus* self);
        IStatus* (*clone)(const IStatus* self);
    };

    // Clears the errors and warnings of earlier calls, so that one status object can serve several
    // calls in turn.
    void init() { VT<IStatus>()->init(this); }
    unsigned getState() const { return VT<IStatus>()->getState(this); }
    void setErrors(const intptr_t* Value) { VT<IStatus>()->setErrors(this, Value); }
    // The vector stays the property of the status object: copy what is needed before the status is
    // reused or disposed.
    const intptr_t* getErrors() const { return VT<IStatus>()->getErrors(this); }
};

// Starting point of the object interface, from which status objects and IUtil are obtained. It
// derives straight from IVersioned, so there is neither a release nor a dispose to call on it.
struct IMaster : IVersioned {
    struct VTable : IVersioned::VTable {
        IStatus* (*getStatus)(IMaster* self);
        IProvider* (*getDispatcher)(IMaster* self);
        IPluginManager* (*getPluginManager)(IMaster* self);
        ITimerControl* (*getTimerControl)(IMaster* self);
        IDtc* (*getDtc)(IMaster* self);
        IAttachment* (*registerAttachment)(IMaster* self, IProvider* provider,
                                           IAttachment* attachment);
        ITransaction* (*registerTransaction)(IMaster* self, IAttachment* attachment,
                                             ITransaction* transaction);
        IMetadataBuilder* (*getMetadataBuilder)(IMaster* self, IStatus* status,
                                                unsigned fieldCount);
        int (*serverMode)(IMaster* self, int mode);
        // Slots without a wrapper must still be declared, because the position alone selects the
        // function. This is the tenth method slot, 88 bytes into the table with 8-byte pointers
        // (16 for the head, 72 for nine slots). If registerAttachment were removed, a call here
        // would reach serverMode.
        IUtil* (*getUtilInterface)(IMaster* self);
        IConfigManager* (*getConfigManager)(IMaster* self);
        FB_BOOLEAN (*getProcessExiting)(IMaster* self);
    };

    // Hands out a new status object, which the caller owns and ends with dispose.
    IStatus* getStatus() { return VT<IMaster>()->getStatus(this); }
    // The result is not the caller's to free; IUtil has no method for it.
    IUtil* getUtilInterface() { return VT<IMaster>()->getUtilInterface(this); }
};

// Converts dates and times between their packed form and their parts, and gives access to the
// DECFLOAT and INT128 converters. The first thirteen slots are in the version 2 table, six more
// came with version 3 and three with version 4, so the Has methods guard the later ones.
struct IUtil : IVersioned {
    // Version of a Firebird 3 client; 3 adds DECFLOAT and time zones, 4 adds INT128.
    static constexpr uintptr_t VERSION_FB3 = 2;
    static constexpr uintptr_t VERSION_DECFLOAT = 3;
    // The Ex decoders for time zone values came with this version too, so HasTimeZones does not
    // cover them.
    static constexpr uintptr_t VERSION_INT128 = 4;

    struct VTable : IVersioned::VTable {
        void (*getFbVersion)(IUtil* self, IStatus* status, IAttachment* att,
                             IVersionCallback* callback);
        void (*loadBlob)(IUtil* self, IStatus* status, ISC_QUAD* blobId, IAttachment* att,
                         ITransaction* tra, const char* file, FB_BOOLEAN txt);
        void (*dumpBlob)(IUtil* self, IStatus* status, ISC_QUAD* blobId, IAttachment* att,
                         ITransaction* tra, const char* file, FB_BOOLEAN txt);
        void (*getPerfCounters)(IUtil* self, IStatus* status, IAttachment* att,
                                const char* countersSet, ISC_INT64* counters);
        IAttachment* (*executeCreateDatabase)(IUtil* self, IStatus* status, unsigned stmtLength,
                                              const char* creatDBstatement, unsigned dialect,
                                              FB_BOOLEAN* stmtIsCreateDb);
        void (*decodeDate)(IUtil* self, ISC_DATE date, unsigned* year, unsigned* month,
                           unsigned* day);
        void (*decodeTime)(IUtil* self, ISC_TIME time, unsigned* hours, unsigned* minutes,
                           unsigned* seconds, unsigned* fractions);
        ISC_DATE (*encodeDate)(IUtil* self, unsigned year, unsigned month, unsigned day);
        ISC_TIME(*encodeTime)
        (IUtil* self, unsigned hours, unsigned minutes, unsigned seconds, unsigned fractions);
        unsigned (*formatStatus)(IUtil* self, char* buffer, unsigned bufferSize, IStatus* status);
        unsigned (*getClientVersion)(IUtil* self);
        IXpbBuilder* (*getXpbBuilder)(IUtil* self, IStatus* status, unsigned kind,
                                      const unsigned char* buf, unsigned len);
        unsigned (*setOffsets)(IUtil* self, IStatus* status, IMessageMetadata* metadata,
                               IOffsetsCallback* callback);
        // Version 3.
        IDecFloat16* (*getDecFloat16)(IUtil* self, IStatus* status);
        IDecFloat34* (*getDecFloat34)(IUtil* self, IStatus* status);
        void (*decodeTimeTz)(IUtil* self, IStatus* status, const ISC_TIME_TZ* timeTz,
                             unsigned* hours, unsigned* minutes, unsigned* seconds,
                             unsigned* fractions, unsigned timeZoneBufferLength,
                             char* timeZoneBuffer);
        void (*decodeTimeStampTz)(IUtil* self, IStatus* status, const ISC_TIMESTAMP_TZ* timeStampTz,
                                  unsigned* year, unsigned* month, unsigned* day, unsigned* hours,
                                  unsigned* minutes, unsigned* seconds, unsigned* fractions,
                                  unsigned timeZoneBufferLength, char* timeZoneBuffer);
        void (*encodeTimeTz)(IUtil* self, IStatus* status, ISC_TIME_TZ* timeTz, unsigned hours,
                             unsigned minutes, unsigned seconds, unsigned fractions,
                             const char* timeZone);
        void (*encodeTimeStampTz)(IUtil* self, IStatus* status, ISC_TIMESTAMP_TZ* timeStampTz,
                                  unsigned year, unsigned month, unsigned day, unsigned hours,
                                  unsigned minutes, unsigned seconds, unsigned fractions,
                                  const char* timeZone);
        // Version 4.
        IInt128* (*getInt128)(IUtil* self, IStatus* status);
        void (*decodeTimeTzEx)(IUtil* self, IStatus* status, const ISC_TIME_TZ_EX* timeTz,
                               unsigned* hours, unsigned* minutes, unsigned* seconds,
                               unsigned* fractions, unsigned timeZoneBufferLength,
                               char* timeZoneBuffer);
        void (*decodeTimeStampTzEx)(IUtil* self, IStatus* status,
                                    const ISC_TIMESTAMP_TZ_EX* timeStampTz, unsigned* year,
                                    unsigned* month, unsigned* day, unsigned* hours,
                                    unsigned* minutes, unsigned* seconds, unsigned* fractions,
                                    unsigned timeZoneBufferLength, char* timeZoneBuffer);
    };

    // Without a status parameter no error can come back. The count starts at 17 November 1858:
    // Date 0 gives 1858, 11, 17.
    void decodeDate(ISC_DATE Date, unsigned* Year, unsigned* Month, unsigned* Day) {
        VT<IUtil>()->decodeDate(this, Date, Year, Month, Day);
    }
    // Fractions receives ten-thousandths of a second: Time 36615000 gives 1 hour, 1 minute, 1
    // second and 5000.
    void decodeTime(ISC_TIME Time, unsigned* Hours, unsigned* Minutes, unsigned* Seconds,
                    unsigned* Fractions) {
        VT<IUtil>()->decodeTime(this, Time, Hours, Minutes, Seconds, Fractions);
    }
    // The reverse of decodeDate, also without a way to report an error, so the caller must pass a
    // real calendar date. 1858, 11, 18 gives 1.
    ISC_DATE encodeDate(unsigned Year, unsigned Month, unsigned Day) {
        return VT<IUtil>()->encodeDate(this, Year, Month, Day);
    }
    // Combines the parts as ((Hours * 60 + Minutes) * 60 + Seconds) * 10000 + Fractions, so 1, 1,
    // 1, 5000 gives 36615000.
    ISC_TIME encodeTime(unsigned Hours, unsigned Minutes, unsigned Seconds, unsigned Fractions) {
        return VT<IUtil>()->encodeTime(this, Hours, Minutes, Seconds, Fractions);
    }

    bool HasDecFloat() const { return Version() >= VERSION_DECFLOAT; }
    // Tests the DECFLOAT constant because both groups of methods came with version 3.
    bool HasTimeZones() const { return Version() >= VERSION_DECFLOAT; }
    bool HasInt128() const { return Version() >= VERSION_INT128; }

    // Callers check HasDecFloat / HasTimeZones / HasInt128 first.
    IDecFloat16* getDecFloat16(IStatus* Status) { return VT<IUtil>()->getDecFloat16(this, Status); }
    IDecFloat34* getDecFloat34(IStatus* Status) { return VT<IUtil>()->getDecFloat34(this, Status); }
    // On a version 3 table this slot would lie past the last entry, encodeTimeStampTz, and the
    // call would jump to whatever stands there.
    IInt128* getInt128(IStatus* Status) { return VT<IUtil>()->getInt128(this, Status); }
    // The parts come out as local time of the zone: a stored 10:00 UTC with zone +02:00 gives 12
    // hours. TimeZoneBufferLength is the capacity of TimeZoneBuffer, which receives the zone as
    // text. Check Status before using the results.
    void decodeTimeTz(IStatus* Status, const ISC_TIME_TZ* TimeTz, unsigned* Hours,
                      unsigned* Minutes, unsigned* Seconds, unsigned* Fractions,
                      unsigned TimeZoneBufferLength, char* TimeZoneBuffer) {
        VT<IUtil>()->decodeTimeTz(this, Status, TimeTz, Hours, Minutes, Seconds, Fractions,
                                  TimeZoneBufferLength, TimeZoneBuffer);
    }
    // Date and time have to be decoded together, because the zone can move the value to another
    // day: 23:30 UTC with +02:00 gives 01:30 of the next day.
    void decodeTimeStampTz(IStatus* Status, const ISC_TIMESTAMP_TZ* TimeStampTz, unsigned* Year,
                           unsigned* Month, unsigned* Day, unsigned* Hours, unsigned* Minutes,
                           unsigned* Seconds, unsigned* Fractions, unsigned TimeZoneBufferLength,
                           char* TimeZoneBuffer) {
        VT<IUtil>()->decodeTimeStampTz(this, Status, TimeStampTz, Year, Month, Day, Hours, Minutes,
                                       Seconds, Fractions, TimeZoneBufferLength, TimeZoneBuffer);
    }
    // Takes local time and stores UTC: 12:00 with "+02:00" is kept as 10:00, a utc_time of
    // 360000000. TimeZone has no length parameter and must end with a zero byte.
    void encodeTimeTz(IStatus* Status, ISC_TIME_TZ* TimeTz, unsigned Hours, unsigned Minutes,
                      unsigned Seconds, unsigned Fractions, const char* TimeZone) {
        VT<IUtil>()->encodeTimeTz(this, Status, TimeTz, Hours, Minutes, Seconds, Fractions,
                                  TimeZone);
    }
    // The stored date can differ from the one passed: 01:30 with "+02:00" is kept as 23:30 UTC of
    // the day before.
    void encodeTimeStampTz(IStatus* Status, ISC_TIMESTAMP_TZ* TimeStampTz, unsigned Year,
                           unsigned Month, unsigned Day, unsigned Hours, unsigned Minutes,
                           unsigned Seconds, unsigned Fractions, const char* TimeZone) {
        VT<IUtil>()->encodeTimeStampTz(this, Status, TimeStampTz, Year, Month, Day, Hours, Minutes,
                                       Seconds, Fractions, TimeZone);
    }
};

// Converter for the 16-digit DECFLOAT type. The values live in FB_DEC16 variables of the caller;
// this object is just the way to the client's conversion functions and has no method to free it.
struct IDecFloat16 : IVersioned {
    static constexpr unsigned BCD_SIZE = 16;
    // Room for the longest text with its terminator: sign, 16 digits, point, E, exponent sign and
    // three exponent digits make 23 characters, plus the zero byte.
    static constexpr unsigned STRING_SIZE = 24;

    struct VTable : IVersioned::VTable {
        // The digits go to bcd one per byte, BCD_SIZE bytes in all, with the sign and the power of
        // ten kept apart.
        void (*toBcd)(IDecFloat16* self, const FB_DEC16* from, int* sign, unsigned char* bcd,
                      int* exp);
        void (*toString)(IDecFloat16* self, IStatus* status, const FB_DEC16* from,
                         unsigned bufferLength, char* buffer);
        void (*fromBcd)(IDecFloat16* self, int sign, const unsigned char* bcd, int exp,
                        FB_DEC16* to);
        void (*fromString)(IDecFloat16* self, IStatus* status, const char* from, FB_DEC16* to);
    };

    void toString(IStatus* Status, const FB_DEC16* From, unsigned BufferLength, char* Buffer) {
        VT<IDecFloat16>()->toString(this, Status, From, BufferLength, Buffer);
    }
    // From must be zero-terminated, as no length is passed. Text that is not a number is reported
    // through Status, so look there before using To.
    void fromString(IStatus* Status, const char* From, FB_DEC16* To) {
        VT<IDecFloat16>()->fromString(this, Status, From, To);
    }
};

// The 34-digit counterpart of IDecFloat16, with the same calls. Its values fill two 64-bit words,
// so the two converters cannot be exchanged.
struct IDecFloat34 : IVersioned {
    static constexpr unsigned BCD_SIZE = 34;
    // Counted as for 16 digits, but with 34 digits and a four-digit exponent: 42 characters and
    // the zero byte.
    static constexpr unsigned STRING_SIZE = 43;

    struct VTable : IVersioned::VTable {
        void (*toBcd)(IDecFloat34* self, const FB_DEC34* from, int* sign, unsigned char* bcd,
                      int* exp);
        void (*toString)(IDecFloat34* self, IStatus* status, const FB_DEC34* from,
                         unsigned bufferLength, char* buffer);
        void (*fromBcd)(IDecFloat34* self, int sign, const unsigned char* bcd, int exp,
                        FB_DEC34* to);
        void (*fromString)(IDecFloat34* self, IStatus* status, const char* from, FB_DEC34* to);
    };

    void toString(IStatus* Status, const FB_DEC34* From, unsigned BufferLength, char* Buffer) {
        VT<IDecFloat34>()->toString(this, Status, From, BufferLength, Buffer);
    }
    void fromString(IStatus* Status, const char* From, FB_DEC34* To) {
        VT<IDecFloat34>()->fromString(this, Status, From, To);
    }
};

// Converter for 128-bit integers. FB_I128 holds no scale, so the caller passes the column's scale
// with each call and must use the same one in both directions.
struct IInt128 : IVersioned {
    static constexpr unsigned STRING_SIZE = 46;

    struct VTable : IVersioned::VTable {
        void (*toString)(IInt128* self, IStatus* status, const FB_I128* from, int scale,
                         unsigned bufferLength, char* buffer);
        void (*fromString)(IInt128* self, IStatus* status, int scale, const char* from,
                           FB_I128* to);
    };

    // Scale is the power of ten applied to the integer: 12345 with Scale -2 is written as 123.45.
    void toString(IStatus* Status, const FB_I128* From, int Scale, unsigned BufferLength,
                  char* Buffer) {
        VT<IInt128>()->toString(this, Status, From, Scale, BufferLength, Buffer);
    }
    // Scale stands before the text here but after the value in toString. "123.45" with Scale -2 is
    // stored as 12345.
    void fromString(IStatus* Status, int Scale, const char* From, FB_I128* To) {
        VT<IInt128>()->fromString(this, Status, Scale, From, To);
    }
};

// Describes the columns or parameters of a message and where each one lies in the data buffer. It
// is reference counted, so a holder calls release when done.
struct IMessageMetadata : IReferenceCounted {
    // Version of a Firebird 3 client; 4 adds getAlignment and getAlignedLength.
    static constexpr uintptr_t VERSION_FB3 = 3;
    // The wrappers below stay within the version 3 slots; a call to getAlignment or
    // getAlignedLength needs a check of Version() against this value first.
    static constexpr uintptr_t VERSION_ALIGNMENT = 4;

    struct VTable : IReferenceCounted::VTable {
        unsigned (*getCount)(IMessageMetadata* self, IStatus* status);
        const char* (*getField)(IMessageMetadata* self, IStatus* status, unsigned index);
        const char* (*getRelation)(IMessageMetadata* self, IStatus* status, unsigned index);
        const char* (*getOwner)(IMessageMetadata* self, IStatus* status, unsigned index);
        const char* (*getAlias)(IMessageMetadata* self, IStatus* status, unsigned index);
        unsigned (*getType)(IMessageMetadata* self, IStatus* status, unsigned index);
        // Nullability is asked for separately here, whereas XSQLVAR carries it in the low bit of
        // sqltype.
        FB_BOOLEAN (*isNullable)(IMessageMetadata* self, IStatus* status, unsigned index);
        int (*getSubType)(IMessageMetadata* self, IStatus* status, unsigned index);
        unsigned (*getLength)(IMessageMetadata* self, IStatus* status, unsigned index);
        int (*getScale)(IMessageMetadata* self, IStatus* status, unsigned index);
        unsigned (*getCharSet)(IMessageMetadata* self, IStatus* status, unsigned index);
        // Position of the column's value in the message buffer; getNullOffset gives the position
        // of its null flag. Take both from the metadata, since alignment can leave gaps between
        // columns.
        unsigned (*getOffset)(IMessageMetadata* self, IStatus* status, unsigned index);
        unsigned (*getNullOffset)(IMessageMetadata* self, IStatus* status, unsigned index);
        IMetadataBuilder* (*getBuilder)(IMessageMetadata* self, IStatus* status);
        // Size in bytes of a buffer for one message, such as the outBuffer given to execute.
        unsigned (*getMessageLength)(IMessageMetadata* self, IStatus* status);
        // Version 4.
        unsigned (*getAlignment)(IMessageMetadata* self, IStatus* status);
        unsigned (*getAlignedLength)(IMessageMetadata* self, IStatus* status);
    };

    // Sets the range of Index for the getters below: 0 up to the count minus 1.
    unsigned getCount(IStatus* Status) { return VT<IMessageMetadata>()->getCount(this, Status); }
    // The returned text belongs to the metadata object, as with the other name getters, so copy it
    // before release.
    const char* getField(IStatus* Status, unsigned Index) {
        return VT<IMessageMetadata>()->getField(this, Status, Index);
    }
    const char* getRelation(IStatus* Status, unsigned Index) {
        return VT<IMessageMetadata>()->getRelation(this, Status, Index);
    }
    const char* getOwner(IStatus* Status, unsigned Index) {
        return VT<IMessageMetadata>()->getOwner(this, Status, Index);
    }
    // Name of the column in the result, which can differ from getField: for SELECT A AS B this
    // gives B and getField gives A.
    const char* getAlias(IStatus* Status, unsigned Index) {
        return VT<IMessageMetadata>()->getAlias(this, Status, Index);
    }
};

// A prepared statement, reference counted. Its input and output metadata describe the layout of
// the buffers that execute and openCursor work with.
struct IStatement : IReferenceCounted {
    // Version of a Firebird 3 client; 4 adds timeouts, batches and the new free.
    static constexpr uintptr_t VERSION_FB3 = 3;
    static constexpr uintptr_t VERSION_FB4 = 4;

    struct VTable : IReferenceCounted::VTable {
        // Fills buffer with an information reply, the run of items that TInfoReader steps through.
        void (*getInfo)(IStatement* self, IStatus* status, unsigned itemsLength,
                        const unsigned char* items, unsigned bufferLength, unsigned char* buffer);
        unsigned (*getType)(IStatement* self, IStatus* status);
        const char* (*getPlan)(IStatement* self, IStatus* status, FB_BOOLEAN detailed);
        ISC_UINT64 (*getAffectedRecords)(IStatement* self, IStatus* status);
        IMessageMetadata* (*getInputMetadata)(IStatement* self, IStatus* status);
        IMessageMetadata* (*getOutputMetadata)(IStatement* self, IStatus* status);
        // The returned transaction can differ from the one passed in, since the statement itself
        // may start or end a transaction.
        ITransaction* (*execute)(IStatement* self, IStatus* status, ITransaction* transaction,
                                 IMessageMetadata* inMetadata, void* inBuffer,
                                 IMessageMetadata* outMetadata, void* outBuffer);
        IResultSet* (*openCursor)(IStatement* self, IStatus* status, ITransaction* transaction,
                                  IMessageMetadata* inMetadata, void* inBuffer,
                                  IMessageMetadata* outMetadata, unsigned flags);
        void (*setCursorName)(IStatement* self, IStatus* status, const char* name);
        // Has to keep its place although version 4 appends a new free: without it getFlags would
        // move up one slot and call the wrong function.
        void (*deprecatedFree)(IStatement* self, IStatus* status);
        unsigned (*getFlags)(IStatement* self, IStatus* status);
        // Version 4.
        unsigned (*getTimeout)(IStatement* self, IStatus* status);
        void (*setTimeout)(IStatement* self, IStatus* status, unsigned timeOut);
        IBatch* (*createBatch)(IStatement* self, IStatus* status, IMessageMetadata* inMetadata,
                               unsigned parLength, const unsigned char* par);
        void (*free)(IStatement* self, IStatus* status);
    };

    // Detailed selects the explained plan over the short PLAN line. The text belongs to the
    // statement, so copy it before the statement is released.
    const char* getPlan(IStatus* Status, bool Detailed) {
        return VT<IStatement>()->getPlan(this, Status, Detailed ? 1 : 0);
    }
    // The result carries a reference of its own, which the caller gives back with release. On
    // failure the error is in Status, so check that before using the pointer.
    IMessageMetadata* getOutputMetadata(IStatus* Status) {
        return VT<IStatement>()->getOutputMetadata(this, Status);
    }
};

} // namespace zemfa
