/*
 * Builds the byte block that describes a transaction to the client library. CreateTPB drives one
 * builder: the items of the isolation level go in first unless the level is custom, then each
 * parameter line is parsed and appended in order, and Take hands the bytes out. The builder
 * remembers the items it has written, so a line that repeats one adds nothing. It also tracks the
 * table reservation named last, because a lock mode has to stand right behind its reservation.
 */
#include "clientapi/JexTPB.h"

#include "clientapi/JexEncoding.h"
#include "clientapi/JexGlobals.h"
#include "clientapi/JexMessages.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace zemfa {

namespace {

constexpr uint8_t isc_tpb_version3 = 3;
constexpr uint8_t isc_tpb_consistency = 1;
constexpr uint8_t isc_tpb_concurrency = 2;
constexpr uint8_t isc_tpb_shared = 3;
constexpr uint8_t isc_tpb_exclusive = 5;
constexpr uint8_t isc_tpb_nowait = 7;
constexpr uint8_t isc_tpb_read = 8;
constexpr uint8_t isc_tpb_write = 9;
constexpr uint8_t isc_tpb_lock_read = 10;
constexpr uint8_t isc_tpb_lock_write = 11;
constexpr uint8_t isc_tpb_verb_time = 12;
constexpr uint8_t isc_tpb_commit_time = 13;
constexpr uint8_t isc_tpb_read_committed = 15;
constexpr uint8_t isc_tpb_rec_version = 17;
// The name "lock_timeout" stands at position 22 of the name table; the client
// API's item byte for it is 21.
constexpr uint8_t LockTimeoutCode = 22;
constexpr uint8_t isc_tpb_lock_timeout = 21;

class TTPBBuilder {
public:
    TTPBBuilder() { FBlock.push_back(isc_tpb_version3); }

    void Isolation(uint8_t Level, bool ReadOnly) {
        const uint8_t Access = ReadOnly ? isc_tpb_read : isc_tpb_write;
        switch (Level) {
        case TPBReadCommitted:
            Flags({isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait, Access});
            break;
        case TPBRepeatableRead:
        case TPBSnapshot:
            Flags({isc_tpb_concurrency, isc_tpb_nowait, Access});
            break;
        case TPBTableStability:
            // No nowait item is written for this level; a parameter line can still add one.
            Flags({isc_tpb_consistency, Access});
            break;
        default:
            // Level 1 ends here, and so would TPBCustom, which is why CreateTPB does not call this
            // for it.
            RaiseError(SUnsupportedIsolationLevel);
        }
    }

    void Line(const String& Text) {
        // Only the first "=" splits the line, so a value may contain more of them.
        const size_t Eq = Text.find('=');
        String Name = LowerCase(Trim(Eq == String::npos ? Text : Text.substr(0, Eq)));
        const String Value = Eq == String::npos ? String() : Text.substr(Eq + 1);
        if (Name.empty()) {
            // A blank line is skipped, but "=5" has a value without a name and raises.
            if (Trim(Text).empty()) return;
            RaiseError(STPBLineMalformed(Text));
        }
        // The prefix is optional, and in any letter case since the name is already lowered:
        // "isc_tpb_write" and "WRITE" both become "write".
        if (Name.rfind("isc_tpb_", 0) == 0) Name.erase(0, 8);
        const auto It = std::find(TPBConstantNames.begin(), TPBConstantNames.end(), Name);
        if (It == TPBConstantNames.end()) RaiseError(Format(STPBConstantUnknown, {Name}));
        // The item code is the position in the name table counted from 1, so index 8 gives 9.
        // Reordering that table would change the bytes written.
        const auto Code = static_cast<uint8_t>(It - TPBConstantNames.begin() + 1);

        if (Code == isc_tpb_verb_time || Code == isc_tpb_commit_time)
            RaiseError(Format(STPBConstantNotSupported, {Name}));
        if (Code == isc_tpb_lock_read || Code == isc_tpb_lock_write)
            return Reservation(Code, Trim(Value), Text);
        if (Code == LockTimeoutCode) return LockTimeout(Trim(Value), Text);
        // Codes 3 to 5 are lock modes while a reservation is current; otherwise they go through
        // Flags like other items.
        if (Code >= isc_tpb_shared && Code <= isc_tpb_exclusive && FCurrent)
            return LockMode(Code, Text);
        Flags({Code});
    }

    // Moves the block out, so this is the builder's last call.
    TBytes Take() { return std::move(FBlock); }

private:
    // Writes each item byte unless that item is in the block already.
    void Flags(std::initializer_list<uint8_t> Codes) {
        for (const uint8_t Code : Codes) {
            // Even an item that is then skipped as a duplicate ends the current reservation.
            Unlink();
            if (!FWritten.insert(Code).second) continue;
            FBlock.push_back(Code);
        }
    }

    void Reservation(uint8_t Code, const String& Table, const String& Text) {
        if (Table.empty()) RaiseError(STPBLineMalformed(Text));
        const TBytes Name = DefaultEncodingBytes(Table);
        // The length goes into one byte, so the limit counts encoded bytes, not characters.
        if (Name.size() > 255)
            RaiseError(SParamValueTooLong(String(TPBConstantNames[Code - 1]), Name.size()));
        // The key includes the item code, so one table can be reserved for both reading and
        // writing.
        const auto [It, Added] = FReservations.insert({{Code, Table}, false});
        // A repeated reservation adds nothing, but a lock mode after it still names it.
        FCurrent = &*It;
        if (!Added) return;
        FBlock.push_back(Code);
        FBlock.push_back(static_cast<uint8_t>(Name.size()));
        FBlock.insert(FBlock.end(), Name.begin(), Name.end());
        FOpen = FCurrent;
    }

    // Firebird takes one lock mode per reservation, right behind it; any other
    // place leaves a bare byte that it refuses.
    void LockMode(uint8_t Code, const String& Text) {
        auto& [Key, HasMode] = *FCurrent;
        if (HasMode) RaiseError(STPBLockModeRepeated(Text, Key.second));
        // After reservations A, B and A again, the current one is A but the block ends with B, so
        // a lock mode here raises.
        if (FOpen != FCurrent) RaiseError(STPBLockModeDetached(Text, Key.second));
        FBlock.push_back(Code);
        HasMode = true;
        FOpen = nullptr;
    }

    void Unlink() {
        FOpen = nullptr;
        FCurrent = nullptr;
    }

    void LockTimeout(const String& Value, const String& Text) {
        int32_t Seconds = 0;
        if (!TryStrToInt(Value, Seconds)) RaiseError(STPBLineMalformed(Text));
        Unlink();
        // The first timeout stays; a later one is parsed but not written.
        if (!FWritten.insert(isc_tpb_lock_timeout).second) return;
        // The 4 is the byte count of the value, which follows lowest byte first: 300 gives 44, 1,
        // 0, 0.
        const auto U = static_cast<uint32_t>(Seconds);
        FBlock.insert(FBlock.end(), {isc_tpb_lock_timeout, 4, static_cast<uint8_t>(U),
                                     static_cast<uint8_t>(U >> 8), static_cast<uint8_t>(U >> 16),
                                     static_cast<uint8_t>(U >> 24)});
    }

    TBytes FBlock;
    std::set<uint8_t> FWritten;
    // Each reservation (item code, table) with whether it has its lock mode.
    using TReservations = std::map<std::pair<uint8_t, String>, bool>;
    // FCurrent and FOpen point at elements of this map, which later inserts do not move.
    TReservations FReservations;
    // The reservation named by the last line, and the one the block ends with.
    TReservations::value_type* FCurrent = nullptr;
    TReservations::value_type* FOpen = nullptr;
};

} // namespace

TBytes CreateTPB(uint8_t IsolationLevel, bool ReadOnly, const std::vector<String>& Params) {
    TTPBBuilder Builder;
    if (IsolationLevel != TPBCustom) Builder.Isolation(IsolationLevel, ReadOnly);
    for (const String& Line : Params)
        Builder.Line(Line);
    return Builder.Take();
}

} // namespace zemfa
