// The server's DATE, TIME and TIMESTAMP encodings of the time-zone utilities, checked
// against the real Firebird 3 client's own isc_encode_sql_date, isc_decode_timestamp and
// friends for seeded random values and the ends of the range.
#include "client/JexCall.h"
#include "rtl/DateUtils.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ibase.h>

#include <cstring>
#include <random>

using namespace zemfa;

namespace {

constexpr int64_t UnitsPerDay = 864000000;
constexpr int32_t IscDateDelta = 15018;

// The real client's classic date routines.
struct TReference {
    decltype(&isc_encode_sql_date) EncodeDate;
    decltype(&isc_decode_sql_date) DecodeDate;
    decltype(&isc_encode_sql_time) EncodeTime;
    decltype(&isc_decode_sql_time) DecodeTime;
    decltype(&isc_encode_timestamp) EncodeTimeStamp;
    decltype(&isc_decode_timestamp) DecodeTimeStamp;

    static const TReference& Get() {
        static const TReference Api = [] {
            void* Lib = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
            if (Lib == nullptr) throw std::runtime_error("libfbclient.so.2 not loadable");
            auto Sym = [Lib](const char* Name) {
                void* P = dlsym(Lib, Name);
                if (P == nullptr) throw std::runtime_error(Name);
                return P;
            };
            TReference R;
            R.EncodeDate = reinterpret_cast<decltype(R.EncodeDate)>(Sym("isc_encode_sql_date"));
            R.DecodeDate = reinterpret_cast<decltype(R.DecodeDate)>(Sym("isc_decode_sql_date"));
            R.EncodeTime = reinterpret_cast<decltype(R.EncodeTime)>(Sym("isc_encode_sql_time"));
            R.DecodeTime = reinterpret_cast<decltype(R.DecodeTime)>(Sym("isc_decode_sql_time"));
            R.EncodeTimeStamp =
                reinterpret_cast<decltype(R.EncodeTimeStamp)>(Sym("isc_encode_timestamp"));
            R.DecodeTimeStamp =
                reinterpret_cast<decltype(R.DecodeTimeStamp)>(Sym("isc_decode_timestamp"));
            return R;
        }();
        return Api;
    }
};

// The date-time of a server day number and time of day (the class library's rule for
// days before 1899-12-30).
TDateTime DateTimeOf(int64_t IscDate, int64_t Units) {
    const double Day = double(IscDate - IscDateDelta);
    const double Time = double(Units) / double(UnitsPerDay);
    return Day >= 0 ? Day + Time : Day - Time;
}

class ServerDateEncodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        FGDS = GDSList.GetGDS("libfbclient.so.2");
        ASSERT_NE(FGDS->OOApi(), nullptr);
        // The encodings need only the util calls every Firebird 3 client has.
        FUtils = std::make_unique<TTimeZoneUtils>(FGDS->OOApi());
    }

    // Our encoding of one value against the reference, both ways.
    void Check(int32_t IscDate, uint32_t Units) {
        SCOPED_TRACE(::testing::Message() << "day " << IscDate << " units " << Units);
        const TReference& Ref = TReference::Get();
        const TDateTime Value = DateTimeOf(IscDate, Units);
        ::ISC_TIMESTAMP Ours{};
        FUtils->SQLEncodeDateTime(Value, &Ours);
        ASSERT_EQ(Ours.timestamp_date, IscDate);
        ASSERT_EQ(Ours.timestamp_time, Units);
        // The reference reads our bytes as the same calendar date and time.
        tm Parts{};
        Ref.DecodeTimeStamp(&Ours, &Parts);
        uint32_t Y, Mo, D, H, Mi, S, F;
        TTimeZoneUtils::JexDecodeDateTime(Value, Y, Mo, D, H, Mi, S, F);
        ASSERT_EQ(Parts.tm_year + 1900, int(Y));
        ASSERT_EQ(Parts.tm_mon + 1, int(Mo));
        ASSERT_EQ(Parts.tm_mday, int(D));
        ASSERT_EQ(Parts.tm_hour, int(H));
        ASSERT_EQ(Parts.tm_min, int(Mi));
        ASSERT_EQ(Parts.tm_sec, int(S));
        ASSERT_EQ(Units % 10000, F);
        // And encodes those parts to our date and whole seconds.
        ::ISC_DATE RefDate = 0;
        Ref.EncodeDate(&Parts, &RefDate);
        ASSERT_EQ(RefDate, IscDate);
        ::ISC_TIME RefTime = 0;
        Ref.EncodeTime(&Parts, &RefTime);
        ASSERT_EQ(RefTime + F, Units);
        // Back to the same value, to the ten-thousandth.
        const TDateTime Back = FUtils->SQLDecodeDateTime(&Ours);
        uint32_t Y2, Mo2, D2, H2, Mi2, S2, F2;
        TTimeZoneUtils::JexDecodeDateTime(Back, Y2, Mo2, D2, H2, Mi2, S2, F2);
        ASSERT_EQ(std::vector<uint32_t>({Y, Mo, D, H, Mi, S, F}),
                  std::vector<uint32_t>({Y2, Mo2, D2, H2, Mi2, S2, F2}));
        ::ISC_DATE DateOnly = 0;
        FUtils->SQLEncodeDate(Value, &DateOnly);
        ASSERT_EQ(DateOnly, IscDate);
        ASSERT_EQ(FUtils->SQLDecodeDate(&DateOnly), double(IscDate - IscDateDelta));
        ::ISC_TIME TimeOnly = 0;
        FUtils->SQLEncodeTime(Value, &TimeOnly);
        ASSERT_EQ(TimeOnly, Units);
        ASSERT_NEAR(FUtils->SQLDecodeTime(&TimeOnly), double(Units) / UnitsPerDay,
                    0.5 / UnitsPerDay);
    }

    TGDS* FGDS = nullptr;
    std::unique_ptr<TTimeZoneUtils> FUtils;
};

constexpr int32_t FirstIscDate = -678575; // 0001-01-01
constexpr int32_t LastIscDate = 2973483;  // 9999-12-31

TEST_F(ServerDateEncodingTest, SeededRandomValuesAgreeWithTheClient) {
    std::mt19937 Random(20261214);
    std::uniform_int_distribution<int32_t> Days(FirstIscDate, LastIscDate);
    std::uniform_int_distribution<uint32_t> Units(0, UnitsPerDay - 1);
    for (int I = 0; I < 3000; ++I) {
        Check(Days(Random), Units(Random));
        if (HasFatalFailure()) return;
    }
}

TEST_F(ServerDateEncodingTest, RangeEndsAgreeWithTheClient) {
    const uint32_t Last = UnitsPerDay - 1;
    for (const auto& [Date, Units] :
         std::vector<std::pair<int32_t, uint32_t>>{{FirstIscDate, 0},
                                                   {FirstIscDate, Last},
                                                   {LastIscDate, 0},
                                                   {LastIscDate, Last},
                                                   {0, 0},
                                                   {IscDateDelta - 1, Last},
                                                   {IscDateDelta - 1, UnitsPerDay / 2},
                                                   {IscDateDelta, 0},
                                                   {IscDateDelta, Last}}) {
        Check(Date, Units);
        if (HasFatalFailure()) return;
    }
}

// A value that rounds up to midnight is midnight of the next day, never 00:00 of its own.
TEST_F(ServerDateEncodingTest, RoundingToMidnightCarriesIntoTheNextDay) {
    for (const int32_t IscDate : {59580, IscDateDelta - 3}) {
        const double Day = double(IscDate - IscDateDelta);
        const double AlmostNext =
            Day >= 0 ? Day + (1 - 0.3 / UnitsPerDay) : Day - (1 - 0.3 / UnitsPerDay);
        ::ISC_TIMESTAMP Ours{};
        FUtils->SQLEncodeDateTime(AlmostNext, &Ours);
        EXPECT_EQ(Ours.timestamp_date, IscDate + 1) << IscDate;
        EXPECT_EQ(Ours.timestamp_time, 0u);
    }
}

// Before 1899-12-30 the time of day is subtracted from the day, so that the day stays.
TEST_F(ServerDateEncodingTest, DaysBefore1899KeepTheirDay) {
    const ::ISC_TIMESTAMP Noon{IscDateDelta - 1, UnitsPerDay / 2};
    EXPECT_EQ(FUtils->SQLDecodeDateTime(&Noon), -1.5);
    const ::ISC_TIMESTAMP Morning{IscDateDelta - 2, UnitsPerDay / 4};
    EXPECT_EQ(FUtils->SQLDecodeDateTime(&Morning), -2.25);
}

TEST_F(ServerDateEncodingTest, ImpossibleValuesAreInvalidConversions) {
    const ::ISC_TIME TooLate = UnitsPerDay;
    try {
        FUtils->SQLDecodeTime(&TooLate);
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "Invalid data conversion");
    }
    const ::ISC_DATE Year10000 = LastIscDate + 1;
    EXPECT_THROW(FUtils->SQLDecodeDate(&Year10000), Exception);
}

} // namespace
