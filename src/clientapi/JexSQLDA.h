// XSQLDA descriptors: the block through which the client library describes statement
// parameters and columns and receives parameter values, in its two entry layouts.
#pragma once

#include "client/ClientVersion.h"
#include "client/IbaseApi.h"
#include "rtl/System.h"

#include <cstring>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zemfa {

class TGDSConnection;
class TSQLDA;

// The layout of the entries of one block.
enum TXSQLVARType : uint8_t {
    vtGDS = 0, // the first XSQLVAR of the client API (32-byte names)
    vtGDS7 = 1 // the XSQLVAR of InterBase 7 and later (68-byte names, with sqlprecision)
};

// The layout a client takes: only InterBase 7 and later clients know the second one.
inline TXSQLVARType XSQLVARTypeFor(const TClientVersion& Client) {
    return IsInterBaseClientFrom(Client, cv70) ? vtGDS7 : vtGDS;
}

// The XSQLVAR of InterBase 7 clients (header version 2), in the client's natural alignment.
struct XSQLVAR_V2 {
    ISC_SHORT sqltype;
    ISC_SHORT sqlscale;
    ISC_SHORT sqlprecision;
    ISC_SHORT sqlsubtype;
    ISC_USHORT sqllen;
    ISC_SCHAR* sqldata;
    ISC_SHORT* sqlind;
    ISC_SHORT sqlname_length;
    ISC_SCHAR sqlname[68];
    ISC_SHORT relname_length;
    ISC_SCHAR relname[68];
    ISC_SHORT ownname_length;
    ISC_SCHAR ownname[68];
    ISC_SHORT aliasname_length;
    ISC_SCHAR aliasname[68];
};

inline constexpr ISC_SHORT SQLDA_VERSION2 = 2;

// Byte offset of the first entry: the header with its padding.
inline constexpr int32_t XSQLDAHeaderSize = static_cast<int32_t>(offsetof(XSQLDA, sqlvar));

constexpr int32_t XSQLVARSize(TXSQLVARType Type) {
    return Type == vtGDS7 ? static_cast<int32_t>(sizeof(XSQLVAR_V2))
                          : static_cast<int32_t>(sizeof(XSQLVAR));
}

// Byte size of a block with N entries of the layout; N = 0 gives the header alone.
constexpr int32_t XSQLDA_LENGTH(int32_t N, TXSQLVARType Type) {
    return XSQLDAHeaderSize + N * XSQLVARSize(Type);
}

// Offsets of the entry fields in one layout; -1 marks a field the layout lacks.
struct TXSQLVAROffsets {
    int32_t sqltype, sqlscale, sqlprecision, sqlsubtype, sqllen, sqldata, sqlind;
    int32_t sqlname, relname, ownname, aliasname, NameSize;
};

#define ZEMFA_XSQLVAR_OFFSETS(T, Precision)                                                        \
    TXSQLVAROffsets {                                                                              \
        offsetof(T, sqltype), offsetof(T, sqlscale), Precision, offsetof(T, sqlsubtype),           \
            offsetof(T, sqllen), offsetof(T, sqldata), offsetof(T, sqlind), offsetof(T, sqlname),  \
            offsetof(T, relname), offsetof(T, ownname), offsetof(T, aliasname),                    \
            static_cast<int32_t>(sizeof(T::sqlname))                                               \
    }
inline constexpr TXSQLVAROffsets XSQLVAROffsets[2] = {
    ZEMFA_XSQLVAR_OFFSETS(XSQLVAR, -1),
    ZEMFA_XSQLVAR_OFFSETS(XSQLVAR_V2, static_cast<int32_t>(offsetof(XSQLVAR_V2, sqlprecision))),
};
#undef ZEMFA_XSQLVAR_OFFSETS

// Typed access to one entry of a block. The field accessors are inline: binding calls
// them for every parameter of every execution. Valid until the owner's next reallocation.
class TSQLVARAccessor {
public:
    explicit TSQLVARAccessor(TSQLDA* Owner) : FOwner(Owner) {}

    void SetXSQLVAR(void* Address, TXSQLVARType XSQLVARType);
    void* GetXSQLVAR() const { return FXSQLVAR; }
    TXSQLVARType GetXSQLVARType() const { return FXSQLVARType; }

    // The type without its nullable bit; the setter stores the value as given.
    int16_t sqltype() const { return static_cast<int16_t>(Get<int16_t>(Off().sqltype) & ~1); }
    void sqltype(int16_t Value) { Set(Off().sqltype, Value); }
    bool IsNullable() const { return (Get<int16_t>(Off().sqltype) & 1) != 0; }
    int16_t sqlscale() const { return Get<int16_t>(Off().sqlscale); }
    void sqlscale(int16_t Value) { Set(Off().sqlscale, Value); }
    // Only the vtGDS7 layout has it: 0 and no effect on vtGDS.
    int16_t sqlprecision() const {
        return Off().sqlprecision < 0 ? int16_t{0} : Get<int16_t>(Off().sqlprecision);
    }
    void sqlprecision(int16_t Value) {
        if (Off().sqlprecision >= 0) Set(Off().sqlprecision, Value);
    }
    int16_t sqlsubtype() const { return Get<int16_t>(Off().sqlsubtype); }
    void sqlsubtype(int16_t Value) { Set(Off().sqlsubtype, Value); }
    uint16_t sqllen() const { return Get<uint16_t>(Off().sqllen); }
    void sqllen(uint16_t Value) { Set(Off().sqllen, Value); }
    void* sqldata() const { return Get<void*>(Off().sqldata); }
    void sqldata(const void* Value) { Set(Off().sqldata, Value); }
    void* sqlind() const { return Get<void*>(Off().sqlind); }
    void sqlind(const void* Value) { Set(Off().sqlind, Value); }
    // Writes a whole input entry at once, the layout looked up once: a batch points
    // thousands of entries per execution.
    void Bind(int16_t Type, uint16_t Length, int16_t Scale, const void* Indicator,
              const void* Data) {
        // Copied out: each store goes through a char pointer, which could alias the table.
        const TXSQLVAROffsets& O = Off();
        const int32_t TypeAt = O.sqltype, LengthAt = O.sqllen, ScaleAt = O.sqlscale;
        const int32_t PrecisionAt = O.sqlprecision, IndicatorAt = O.sqlind, DataAt = O.sqldata;
        Set(TypeAt, Type);
        Set(LengthAt, Length);
        Set(ScaleAt, Scale);
        if (PrecisionAt >= 0) Set(PrecisionAt, int16_t{0});
        Set(IndicatorAt, Indicator);
        Set(DataAt, Data);
    }

    int16_t sqlname_length() const;
    int16_t relname_length() const;
    int16_t ownname_length() const;
    int16_t aliasname_length() const;
    String sqlname() const;
    void sqlname(const String& Value);
    String relname() const;
    void relname(const String& Value);
    String ownname() const;
    void ownname(const String& Value);
    String aliasname() const;
    void aliasname(const String& Value);

    // Kept for the record set; not part of the entry.
    const String& RelAliasName() const { return FRelAliasName; }
    void RelAliasName(const String& Value) { FRelAliasName = Value; }

    // A name field at Offset, with its int16 length at Offset - 2. Lengths beyond the
    // field are cut to it, so a bad length never reads outside the entry.
    String ReadStringValue(int32_t Offset) const;
    // Stores at most the field's size, cut between whole UTF-8 characters.
    void WriteStringValue(int32_t Offset, const String& Value);

private:
    int32_t NameSize() const { return Off().NameSize; }
    const TXSQLVAROffsets& Off() const { return XSQLVAROffsets[FXSQLVARType == vtGDS7 ? 1 : 0]; }
    template <class T> T Get(int32_t Offset) const {
        T Value;
        std::memcpy(&Value, FXSQLVAR + Offset, sizeof(T));
        return Value;
    }
    template <class T> void Set(int32_t Offset, T Value) {
        std::memcpy(FXSQLVAR + Offset, &Value, sizeof(T));
    }

    TSQLDA* FOwner;
    char* FXSQLVAR = nullptr;
    TXSQLVARType FXSQLVARType = vtGDS;
    String FRelAliasName;
};

// Owner of one unmanaged XSQLDA block and the accessors of its entries.
class TSQLDA {
public:
    TSQLDA(TGDSConnection* Connection, TXSQLVARType XSQLVARType);
    ~TSQLDA();
    TSQLDA(const TSQLDA&) = delete;
    TSQLDA& operator=(const TSQLDA&) = delete;

    // Makes the block hold exactly N entries; the same count keeps the block and its
    // described contents, a negative count does nothing.
    void AllocSQLDA(int32_t N);
    void FreeSQLDA();

    // The accessor of entry Index; raises EListError outside the allocated entries.
    TSQLVARAccessor& Vars(int32_t Index) {
        if (Index < 0 || Index >= VarCount()) RaiseIndexError(Index);
        return FXSQLVARs[static_cast<size_t>(Index)];
    }
    int32_t VarCount() const { return static_cast<int32_t>(FXSQLVARs.size()); }

    // The block for client calls; null before the first allocation.
    XSQLDA* GetXSQLDA() const { return reinterpret_cast<XSQLDA*>(FXSQLDA); }
    TXSQLVARType GetXSQLVARType() const { return FXSQLVARType; }
    TGDSConnection* GetConnection() const { return FConnection; }

    // The header of the current block; 0 and no effect without one.
    int16_t Version() const;
    void Version(int16_t Value);
    int32_t Sqldabc() const;
    void Sqldabc(int32_t Value);
    int16_t Sqln() const;
    void Sqln(int16_t Value);
    int16_t Sqld() const;
    void Sqld(int16_t Value);
    String SqldaID() const { return String(); }
    void SqldaID(const String& /*Value*/) {}

private:
    [[noreturn]] static void RaiseIndexError(int32_t Index);

    TGDSConnection* FConnection;
    char* FXSQLDA = nullptr;
    TXSQLVARType FXSQLVARType;
    std::vector<TSQLVARAccessor> FXSQLVARs;
};

} // namespace zemfa
