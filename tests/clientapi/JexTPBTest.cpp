/*
 * Checks the transaction parameter block that CreateTPB builds from an isolation level, a
 * read-only flag and a list of text lines. The levels are tried first without lines, then lines
 * alone or on top of a level, and last lines that must raise EJexError. Blocks are compared byte
 * for byte, so the order of the items counts as well as their presence.
 */
#include "clientapi/JexTPB.h"

#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// Takes plain integers so that codes and character literals can be mixed in one list. Values must
// lie in 0 to 255, since the cast would silently wrap larger ones.
TBytes B(std::initializer_list<int> Values) {
    TBytes Result;
    for (const int V : Values)
        Result.push_back(static_cast<uint8_t>(V));
    return Result;
}

TEST(TPB, IsolationItems) {
    struct Case {
        uint8_t Level;
        bool ReadOnly;
        TBytes Expected;
    };
    // Byte 3 opens every block, and 8 or 9 at the end stands for read or write. The custom level
    // adds nothing by itself, not even the read-only flag.
    const Case Cases[] = {
        {TPBReadCommitted, false, B({3, 15, 17, 7, 9})},
        {TPBReadCommitted, true, B({3, 15, 17, 7, 8})},
        {TPBSnapshot, true, B({3, 2, 7, 8})},
        {TPBRepeatableRead, false, B({3, 2, 7, 9})},
        {TPBTableStability, false, B({3, 1, 9})},
        {TPBCustom, true, B({3})},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(int(C.Level));
        EXPECT_EQ(CreateTPB(C.Level, C.ReadOnly, {}), C.Expected);
    }
    EXPECT_THROW(CreateTPB(1, false, {}), EJexError);
    EXPECT_THROW(CreateTPB(6, false, {}), EJexError);
}

TEST(TPB, ParameterLines) {
    struct Case {
        uint8_t Level;
        std::vector<String> Lines;
        TBytes Expected;
    };
    // Items of the level come first, and a line repeating one of them adds nothing. Names match in
    // any case, with or without their prefix. A timeout is written as code 21, length 4 and the
    // value with its lowest byte first: 300 is 44 + 1 * 256, hence 44, 1, 0, 0, and the later
    // timeout of 7 is ignored.
    const Case Cases[] = {
        {TPBCustom, {"isc_tpb_concurrency", "NOWAIT", "Write"}, B({3, 2, 7, 9})},
        {TPBCustom, {"read_committed", "rec_version=1", "read_committed"}, B({3, 15, 17})},
        {TPBReadCommitted, {"nowait", "rec_version"}, B({3, 15, 17, 7, 9})},
        {TPBCustom, {"  ", "wait"}, B({3, 6})},
        {TPBCustom, {"lock_timeout=5"}, B({3, 21, 4, 5, 0, 0, 0})},
        {TPBCustom, {"lock_timeout = 300 ", "lock_timeout=7"}, B({3, 21, 4, 44, 1, 0, 0})},
        // Value bytes are not item codes: 7 and 9 still go in after a timeout of 7 or 9.
        {TPBCustom, {"lock_timeout=7", "nowait", "write"}, B({3, 21, 4, 7, 0, 0, 0, 7, 9})},
        // Known names after a value byte 0 are not swallowed either.
        {TPBCustom, {"lock_timeout=256", "read"}, B({3, 21, 4, 0, 1, 0, 0, 8})},
        // The version byte is no item: "shared" is written.
        {TPBCustom, {"shared"}, B({3, 3})},
        {TPBCustom,
         {"concurrency", "lock_write=CUSTOMERS", "protected", "lock_read=ORDERS", "shared"},
         B({3,   2, 11, 9, 'C', 'U', 'S', 'T', 'O', 'M', 'E', 'R',
            'S', 4, 10, 6, 'O', 'R', 'D', 'E', 'R', 'S', 3})},
        {TPBCustom, {"lock_write=T", "lock_write=T"}, B({3, 11, 1, 'T'})},
        // The mode after a repeated reservation still belongs to the one written.
        {TPBCustom, {"lock_read=T", "lock_read=T", "shared"}, B({3, 10, 1, 'T', 3})},
        {TPBCustom, {"no_savepoint", "lock_timeout=3"}, B({3, 21})},
    };
    for (const auto& C : Cases) {
        // The first line labels the case, so no row may have an empty list.
        SCOPED_TRACE(C.Lines.front());
        EXPECT_EQ(CreateTPB(C.Level, false, C.Lines), C.Expected);
    }
}

TEST(TPB, BadLinesRaise) {
    struct Case {
        std::vector<String> Lines;
        const char* InMessage;
    };
    // In the "directly" row the repeated reservation is not written again, so its mode would land
    // behind the nowait item instead of behind the table name.
    const Case Cases[] = {
        {{"verb_time"}, "verb_time"},
        {{"isc_tpb_commit_time=1"}, "commit_time"},
        {{"foo"}, "foo"},
        {{"lock_timeout=5", "foo"}, "foo"},
        {{"lock_timeout=abc"}, "lock_timeout=abc"},
        {{"lock_timeout="}, "lock_timeout"},
        {{"lock_write="}, "lock_write"},
        {{"=5"}, "=5"},
        // One lock mode per reservation, right behind it.
        {{"lock_read=T", "exclusive", "lock_read=T", "exclusive"}, "second lock mode"},
        {{"lock_read=T", "shared", "shared"}, "second lock mode"},
        {{"lock_read=T", "nowait", "lock_read=T", "shared"}, "directly"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Lines.back());
        try {
            CreateTPB(TPBCustom, false, C.Lines);
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_NE(E.Message().find(C.InMessage), String::npos) << E.Message();
        }
    }
    // The length of a table name is a single byte, so 256 letters cannot be expressed. The longest
    // block has 1 version byte, 1 code, 1 length and 255 letters, 258 in all.
    EXPECT_THROW(CreateTPB(TPBCustom, false, {"lock_read=" + String(256, 'T')}), EJexError);
    EXPECT_EQ(CreateTPB(TPBCustom, false, {"lock_read=" + String(255, 'T')}).size(), 258u);
}

} // namespace
} // namespace zemfa
