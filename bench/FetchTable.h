// The table the fetch benchmarks read: 1 000 000 rows (or ZEMFA_BENCH_ROWS, fewer for
// a run under callgrind) of one column of each common kind.
#pragma once

#include "rtl/SysUtils.h"

#include <cstdlib>
#include <string>

namespace zemfa::bench {

inline constexpr const char* FetchSelectSQL = "SELECT I, BI, D, N, S, TS FROM R";

// A primary key, as tables mostly have: an editable query of a keyless table also
// selects each row's address, a column that the raw side would not read.
inline constexpr const char* FetchTableSQL =
    "CREATE TABLE R (I INTEGER NOT NULL PRIMARY KEY, BI BIGINT, D DOUBLE PRECISION, "
    "N NUMERIC(18,4), S VARCHAR(50) CHARACTER SET UTF8, TS TIMESTAMP)";

inline int32_t FetchRows() {
    static const int32_t Count = [] {
        const char* Value = std::getenv("ZEMFA_BENCH_ROWS");
        return Value != nullptr && std::atoi(Value) > 0 ? std::atoi(Value) : 1000000;
    }();
    return Count;
}

inline const String& FetchFillSQL() {
    static const String Fill =
        "EXECUTE BLOCK AS DECLARE K INTEGER = 1; BEGIN WHILE (K <= " + std::to_string(FetchRows()) +
        ") DO BEGIN INSERT INTO R VALUES (:K, :K * 1000000007, :K * 0.5, :K * 1.2345, "
        "'row ' || :K || ' \xC3\xA9t\xC3\xA9', DATEADD(:K SECOND TO TIMESTAMP "
        "'2023-03-15 10:00:00')); K = K + 1; END END";
    return Fill;
}

} // namespace zemfa::bench
