#include "rtl/ServerDateText.h"

#include "rtl/SQLCasts.h"

#include <cmath>

namespace zemfa {

// The reader of the values the client converts for the server, so that a filter reads a
// date text as a parameter of the same text is stored.
bool TryServerTextToTicks(std::string_view Text, TServerDateKind Kind, int64_t& Ticks) {
    static_assert(int(TServerDateKind::Time) == int(TSQLStampKind::Time) &&
                  int(TServerDateKind::TimeStamp) == int(TSQLStampKind::TimeStamp));
    TSQLStamp Stamp;
    try {
        Stamp = SQLTextToStamp(Text, static_cast<TSQLStampKind>(Kind));
    } catch (const Exception&) {
        return false;
    }
    const int64_t Days = Kind == TServerDateKind::Time ? 0 : int64_t(Stamp.Date) - TSQLStamp().Date;
    Ticks = Days * TicksPerDay + Stamp.Time;
    return true;
}

int64_t DateTimeToTicks(TDateTime Value) {
    const double Day = std::trunc(Value);
    return int64_t(Day) * TicksPerDay + std::llround(std::fabs(Value - Day) * double(TicksPerDay));
}

} // namespace zemfa
