// One row of the fetch table as the raw client delivers it into a hand-built XSQLDA,
// and what the benchmarks make of it, so that no read is optimised away.
#pragma once

#include "client/GDSList.h"
#include "clientapi/JexDateTime.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace zemfa::bench {

// What both paths make of the rows, so that no read is optimised away; TNumeric is how
// the NUMERIC(18,4) column is summed (a Currency's scaled integer, or a double).
template <class TNumeric> struct TFetchSums {
    int64_t I = 0;
    int64_t BI = 0;
    double D = 0;
    TNumeric N = 0;
    int64_t S = 0;
    double TS = 0;
    int64_t Nulls = 0;

    bool operator==(const TFetchSums&) const = default;
};

struct TRawFetchRow {
    int32_t I = 0;
    int64_t BI = 0;
    double D = 0;
    int64_t N = 0;
    char S[2 + 200] = {};
    ISC_TIMESTAMP TS{};
    short Ind[6] = {};

    TRawFetchRow() : Block(XSQLDA_LENGTH(6)) {
        XSQLDA& Da = Sqlda();
        Da.version = SQLDA_VERSION1;
        Da.sqln = Da.sqld = 6;
    }
    // The descriptor points into the row.
    TRawFetchRow(const TRawFetchRow&) = delete;
    TRawFetchRow& operator=(const TRawFetchRow&) = delete;

    XSQLDA& Sqlda() { return *reinterpret_cast<XSQLDA*>(Block.data()); }
    // After the prepare has described the columns: each one lands in its member.
    void Bind() {
        void* Data[6] = {&I, &BI, &D, &N, S, &TS};
        for (int V = 0; V < 6; ++V) {
            Sqlda().sqlvar[V].sqldata = static_cast<char*>(Data[V]);
            Sqlda().sqlvar[V].sqlind = &Ind[V];
        }
    }
    // NUMERIC(18,4) arrives as its integer scaled by 10 000; Scale turns it into what the
    // library's path hands over. Of the text, its length and first byte.
    template <class TSums, class FScale> void AddTo(TSums& Sums, FScale&& Scale) const {
        for (short Flag : Ind)
            Sums.Nulls += Flag < 0;
        Sums.I += I;
        Sums.BI += BI;
        Sums.D += D;
        Sums.N += Scale(N);
        uint16_t Len;
        std::memcpy(&Len, S, 2);
        Sums.S += Len + static_cast<uint8_t>(S[2]);
        double Stamp;
        JexTimeStampToDateTime(&TS, &Stamp);
        Sums.TS += Stamp;
    }

private:
    std::vector<char> Block;
};

} // namespace zemfa::bench
