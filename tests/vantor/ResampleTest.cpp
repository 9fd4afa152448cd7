// Resampling against a reference written here from the algorithm's description: plain
// arrays, its own filter functions and tap lists, no scan lines.
#include "vantor/VtrUtilsResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zemfa {
namespace {

using TPlane = std::vector<std::vector<std::array<int32_t, 3>>>; // [y][x] = {b, g, r}

// Weight of one filter at a signed distance X, counted in source pixels when enlarging and in
// target pixels when shrinking. The case numbers follow the index order of RefRadius and the enum
// values in AllFilters, so a new filter has to take the same number in all of them.
double RefFilter(int32_t Filter, double X) {
    const double T = X < 0 ? -X : X;
    auto Sinc = [](double V) {
        // The limit at 0 is written out because the quotient would be 0/0, a NaN that cannot be
        // turned into an integer weight.
        return V == 0 ? 1.0 : std::sin(std::numbers::pi * V) / (std::numbers::pi * V);
    };
    switch (Filter) {
    case 0:
        // The box is half open: a tap exactly half a pixel away counts on one side only, so two
        // neighbouring boxes never both claim the same point.
        return (X > -0.5 && X <= 0.5) ? 1.0 : 0.0;
    case 1:
        return T < 1 ? 1 - T : 0;
    case 2:
        return T < 1 ? 2 * T * T * T - 3 * T * T + 1 : 0;
    case 3:
        return T < 0.5 ? 0.75 - T * T : T < 1.5 ? 0.5 * (T - 1.5) * (T - 1.5) : 0;
    case 4:
        return T < 1   ? T * T * T / 2 - T * T + 2.0 / 3
               : T < 2 ? (2 - T) * (2 - T) * (2 - T) / 6
                       : 0;
    case 5:
        return T < 3 ? Sinc(X) * Sinc(X / 3) : 0;
    default: {
        const double B = 1.0 / 3, C = 1.0 / 3;
        if (T < 1)
            return ((12 - 9 * B - 6 * C) * T * T * T + (-18 + 12 * B + 6 * C) * T * T +
                    (6 - 2 * B)) /
                   6;
        if (T < 2)
            return ((-B - 6 * C) * T * T * T + (6 * B + 30 * C) * T * T + (-12 * B - 48 * C) * T +
                    (8 * B + 24 * C)) /
                   6;
        return 0;
    }
    }
}

constexpr double RefRadius[] = {0.5, 1, 1, 1.5, 2, 3, 2};

// Taps of each output index: {source index, weight}.
std::vector<std::vector<std::pair<int32_t, int64_t>>> RefTaps(int32_t Src, int32_t Dst,
                                                              int32_t Filter) {
    // This scale ties the first pixel to the first and the last to the last: 32 to 16 uses 15/31,
    // so target pixel 15 is centred on 15 / (15/31) = 31. A source side of one pixel would put 0
    // in the denominator, hence the plain ratio there.
    const double Scale = (Src == 1 || Dst == 1) ? double(Dst) / Src : double(Dst - 1) / (Src - 1);
    const double R = RefRadius[Filter];
    std::vector<std::vector<std::pair<int32_t, int64_t>>> Taps(static_cast<size_t>(Dst));
    for (int32_t I = 0; I < Dst; ++I) {
        const double Center = I / Scale;
        // Shrinking stretches the window over all the source pixels that merge into one target
        // pixel: Lanczos at a scale of 15/31 reaches 3 * 31/15 = 6.2 pixels to each side.
        const double Width = Scale >= 1 ? R : R / Scale;
        for (int32_t J = static_cast<int32_t>(std::floor(Center - Width));
             J <= std::ceil(Center + Width); ++J) {
            // When shrinking, the extra factor Scale makes up for the larger number of taps and
            // keeps the sum of the weights near 1 before rounding.
            const double W = Scale >= 1 ? RefFilter(Filter, Center - J)
                                        : RefFilter(Filter, (Center - J) * Scale) * Scale;
            const auto Weight = static_cast<int64_t>(std::nearbyint(W * 256));
            if (Weight == 0) continue;
            // Indexes outside the picture are mirrored back: with Src = 32, -2 becomes 2 and 33
            // becomes 30. The left side skips the edge pixel, the right side repeats it (32
            // becomes 31).
            int32_t N = J < 0 ? -J : J >= Src ? 2 * Src - 1 - J : J;
            // Mirroring once is not enough when the window is wider than the picture. With Src =
            // 1, J = -3 mirrors to 3 and is pulled back to 0.
            N = N < 0 ? 0 : N >= Src ? Src - 1 : N;
            Taps[static_cast<size_t>(I)].push_back({N, Weight});
        }
    }
    return Taps;
}

// Unclamped channel value, and whether any value needed clamping.
int64_t RefValue(int64_t Sum, int64_t S) {
    // Dividing by the real weight sum cancels the rounding of the weights: two taps of 128 and 127
    // on a value of 200 give 51000 / 255 = 200, where the shift would give 199. The shift remains
    // for a sum of 0, which includes an empty tap list and then yields 0.
    return S != 0 ? Sum / S : Sum >> 8;
}

// Works in two passes, rows first and then columns, and keeps the result of the first pass at the
// new width and the old height. The sizes are read from the plane, so it needs at least one row
// and one column.
TPlane RefResample(const TPlane& In, int32_t DstW, int32_t DstH, int32_t Filter,
                   bool* Clamped = nullptr) {
    const auto SrcH = static_cast<int32_t>(In.size()), SrcW = static_cast<int32_t>(In[0].size());
    auto Clamp = [&](int64_t V) {
        // The flag is only raised here and never cleared, so a caller has to start it at false.
        if ((V < 0 || V > 255) && Clamped != nullptr) *Clamped = true;
        return static_cast<int32_t>(V < 0 ? 0 : V > 255 ? 255 : V);
    };
    const auto H = RefTaps(SrcW, DstW, Filter);
    TPlane Mid(static_cast<size_t>(SrcH),
               std::vector<std::array<int32_t, 3>>(static_cast<size_t>(DstW)));
    for (int32_t Y = 0; Y < SrcH; ++Y)
        for (int32_t X = 0; X < DstW; ++X)
            for (int C = 0; C < 3; ++C) {
                int64_t Sum = 0, S = 0;
                for (auto [N, W] : H[static_cast<size_t>(X)]) {
                    Sum +=
                        In[static_cast<size_t>(Y)][static_cast<size_t>(N)][static_cast<size_t>(C)] *
                        W;
                    S += W;
                }
                // Values are cut to 0..255 between the passes as well, and the result depends on
                // it: an overshoot of 270 enters the column pass as 255.
                Mid[static_cast<size_t>(Y)][static_cast<size_t>(X)][static_cast<size_t>(C)] =
                    Clamp(RefValue(Sum, S));
            }
    const auto V = RefTaps(SrcH, DstH, Filter);
    TPlane Out(static_cast<size_t>(DstH),
               std::vector<std::array<int32_t, 3>>(static_cast<size_t>(DstW)));
    for (int32_t Y = 0; Y < DstH; ++Y)
        for (int32_t X = 0; X < DstW; ++X)
            for (int C = 0; C < 3; ++C) {
                int64_t Sum = 0, S = 0;
                for (auto [N, W] : V[static_cast<size_t>(Y)]) {
                    Sum += Mid[static_cast<size_t>(N)][static_cast<size_t>(X)]
                              [static_cast<size_t>(C)] *
                           W;
                    S += W;
                }
                Out[static_cast<size_t>(Y)][static_cast<size_t>(X)][static_cast<size_t>(C)] =
                    Clamp(RefValue(Sum, S));
            }
    return Out;
}

// A fixed picture with edges, gradients and saturated spots, so that every filter's
// lobes show.
TPlane FixedPlane(int32_t W, int32_t H) {
    TPlane P(static_cast<size_t>(H), std::vector<std::array<int32_t, 3>>(static_cast<size_t>(W)));
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) {
            auto& Px = P[static_cast<size_t>(Y)][static_cast<size_t>(X)];
            Px[0] = (X * 37 + Y * 11) % 256;
            Px[1] = ((X / 4 + Y / 4) % 2) * 255;
            Px[2] = (X * Y * 7 + 13) % 256;
        }
    return P;
}

TBitmap ToBitmap(const TPlane& P, TScanLineOrder Order) {
    TBitmap B(static_cast<int32_t>(P[0].size()), static_cast<int32_t>(P.size()), Order);
    for (int32_t Y = 0; Y < B.Height(); ++Y)
        for (int32_t X = 0; X < B.Width(); ++X) {
            const auto& Px = P[static_cast<size_t>(Y)][static_cast<size_t>(X)];
            B.SetPixel(X, Y,
                       RGBColor(static_cast<uint8_t>(Px[2]), static_cast<uint8_t>(Px[1]),
                                static_cast<uint8_t>(Px[0])));
        }
    return B;
}

// Every byte of the result, the reserved byte included.
void ExpectBytes(const TBitmap& B, const TPlane& Want, const std::string& What) {
    // A failed ASSERT leaves only this helper, not the calling test; here it also keeps the loops
    // from indexing Want with the wrong size.
    ASSERT_EQ(B.Height(), static_cast<int32_t>(Want.size())) << What;
    ASSERT_EQ(B.Width(), static_cast<int32_t>(Want[0].size())) << What;
    int32_t Wrong = 0;
    for (int32_t Y = 0; Y < B.Height(); ++Y)
        for (int32_t X = 0; X < B.Width(); ++X) {
            const uint8_t* P = B.ScanLine(Y) + X * 4;
            const auto& W = Want[static_cast<size_t>(Y)][static_cast<size_t>(X)];
            if (P[0] != W[0] || P[1] != W[1] || P[2] != W[2] || P[3] != 0) ++Wrong;
        }
    EXPECT_EQ(Wrong, 0) << What;
}

constexpr TResamplingFilter AllFilters[] = {rfBox,    rfTriangle, rfHermite, rfBell,
                                            rfSpline, rfLanczos3, rfMitchell};

TEST(ResampleTest, FilterFunctionsMatchTheirDefinitions) {
    for (TResamplingFilter F : AllFilters) {
        EXPECT_FLOAT_EQ(DefaultFilterRadius(F), static_cast<float>(RefRadius[F]));
        // Steps of 1/8 are exact in binary, so X hits the borders 0.5, 1, 1.5, 2 and 3 exactly,
        // and 3.25 lies outside the widest filter.
        for (double X = -3.25; X <= 3.25; X += 0.125)
            EXPECT_NEAR(FilterWeight(F, X), RefFilter(F, X), 1e-12) << F << " " << X;
    }
    EXPECT_EQ(FilterWeight(rfBox, -0.5), 0);
    EXPECT_EQ(FilterWeight(rfBox, 0.5), 1);
}

TEST(ResampleTest, Shrink32To16EqualsReferenceForEachFilter) {
    const TPlane Src = FixedPlane(32, 32);
    for (TResamplingFilter F : AllFilters) {
        TBitmap Target;
        // Radius 0 asks for the filter's default, which is what the reference takes from
        // RefRadius.
        Stretch(16, 16, F, 0, ToBitmap(Src, TScanLineOrder::TopDown), Target);
        ExpectBytes(Target, RefResample(Src, 16, 16, F), "filter " + std::to_string(F));
        EXPECT_TRUE(Target.Transparent());
        EXPECT_EQ(Target.TransparentMode(), TTransparentMode::tmAuto);
    }
}

TEST(ResampleTest, ScanLineOrdersGiveTheSameResult) {
    const TPlane Src = FixedPlane(32, 32);
    for (TResamplingFilter F : {rfBox, rfLanczos3, rfMitchell}) {
        TBitmap Reference;
        Stretch(16, 16, F, 0, ToBitmap(Src, TScanLineOrder::TopDown), Reference);
        for (TScanLineOrder SrcOrder : {TScanLineOrder::TopDown, TScanLineOrder::BottomUp})
            for (TScanLineOrder DstOrder : {TScanLineOrder::TopDown, TScanLineOrder::BottomUp}) {
                // The 1x1 target brings its own row order into the call; the stretch changes its
                // size but has to keep that order.
                TBitmap Target(1, 1, DstOrder);
                Stretch(16, 16, F, 0, ToBitmap(Src, SrcOrder), Target);
                EXPECT_EQ(Target.ScanLineOrder(), DstOrder);
                EXPECT_TRUE(Target.SamePixels(Reference)) << F;
            }
        // In place, bottom-up.
        TBitmap InPlace = ToBitmap(Src, TScanLineOrder::BottomUp);
        Stretch(16, 16, F, 0, InPlace);
        EXPECT_TRUE(InPlace.SamePixels(Reference)) << F;
    }
}

TEST(ResampleTest, SidesOfOnePixelUseThePlainScale) {
    // 7x1 -> 1x1: the (Dst-1)/(Src-1) rule would give a scale of 0 and divide by it.
    const TPlane Row = FixedPlane(7, 1);
    const TPlane Dot = {{{{40, 200, 90}}}};
    for (TResamplingFilter F : AllFilters) {
        TBitmap Target;
        Stretch(1, 1, F, 0, ToBitmap(Row, TScanLineOrder::BottomUp), Target);
        // With the box the scale is 1/7, and taps -3 to 3 get 256/7, rounded to 37, each.
        // Mirroring turns them into pixel 0 once and pixels 1 to 3 twice; pixels 4 to 6 have no
        // share.
        ExpectBytes(Target, RefResample(Row, 1, 1, F), "7x1 filter " + std::to_string(F));
        // 1x1 -> 5x5: wide windows mirror far past the single pixel; every tap is that pixel.
        Stretch(5, 5, F, 0, ToBitmap(Dot, TScanLineOrder::TopDown), Target);
        const TPlane Flat(5, std::vector<std::array<int32_t, 3>>(5, {40, 200, 90}));
        ExpectBytes(Target, Flat, "1x1 filter " + std::to_string(F));
    }
}

// A reduction so strong that each weight rounds to 0 in 1/256 steps still averages its
// taps: a flat row keeps its colour instead of turning black.
TEST(ResampleTest, StrongReductionKeepsTheColour) {
    const TPlane Flat(1, std::vector<std::array<int32_t, 3>>(1000, {40, 200, 90}));
    for (TResamplingFilter F : AllFilters) {
        SCOPED_TRACE(F);
        TBitmap Target;
        Stretch(1, 1, F, 0, ToBitmap(Flat, TScanLineOrder::TopDown), Target);
        // The expected colour is written out instead of taken from RefResample: a weight is at
        // most 256/1000 = 0.256 here, so RefTaps drops them all and the reference would return 0.
        ExpectBytes(Target, {{{{40, 200, 90}}}}, "to one");
        Stretch(2, 1, F, 0, ToBitmap(Flat, TScanLineOrder::BottomUp), Target);
        ExpectBytes(Target, {{{{40, 200, 90}}, {{40, 200, 90}}}}, "to two");
    }
}

TEST(ResampleTest, NegativeLobesAreClamped) {
    // A sharp 2x2 checker enlarged, and a step edge whose overshoot leaves 0..255.
    const TPlane Checker = {{{{255, 0, 255}}, {{0, 255, 0}}}, {{{0, 255, 0}}, {{255, 0, 255}}}};
    TPlane Step(2, std::vector<std::array<int32_t, 3>>(8, {0, 0, 0}));
    for (auto& Row : Step)
        for (size_t X = 4; X < 8; ++X)
            Row[X] = {255, 255, 255};
    for (TResamplingFilter F : AllFilters) {
        TBitmap Target;
        Stretch(16, 16, F, 0, ToBitmap(Checker, TScanLineOrder::TopDown), Target);
        ExpectBytes(Target, RefResample(Checker, 16, 16, F), "2x2 filter " + std::to_string(F));
        bool Clamped = false;
        // Going from 8 to 29 pixels gives a scale of 28/7 = 4, so every fourth target pixel sits
        // on a source pixel and the rest fall on quarters, where Lanczos overshoots the step.
        const TPlane Want = RefResample(Step, 29, 2, F, &Clamped);
        if (F == rfLanczos3) {
            EXPECT_TRUE(Clamped) << "the fixture must overshoot";
        }
        Stretch(29, 2, F, 0, ToBitmap(Step, TScanLineOrder::BottomUp), Target);
        ExpectBytes(Target, Want, "step filter " + std::to_string(F));
    }
}

TEST(ResampleTest, EmptySourceAndZeroTarget) {
    TBitmap Target(3, 3);
    Target.Fill(clRed);
    // An empty source leaves the target alone, so its old size and its red pixels must survive.
    Stretch(16, 16, rfBox, 0, TBitmap(), Target);
    EXPECT_EQ(Target.Width(), 3);
    EXPECT_EQ(Target.Pixel(1, 1), clRed);
    // A zero side is applied, not ignored: the target loses its pixels but still takes the height
    // of 5.
    Stretch(0, 5, rfBox, 0, ToBitmap(FixedPlane(4, 4), TScanLineOrder::TopDown), Target);
    EXPECT_TRUE(Target.Empty());
    EXPECT_EQ(Target.Height(), 5);
}

TEST(ResampleTest, GivenRadiusIsUsed) {
    const TPlane Src = FixedPlane(32, 32);
    TBitmap Default, Wide;
    // A window narrower than the filter's support cuts its outer lobes.
    Stretch(16, 16, rfLanczos3, 0, ToBitmap(Src, TScanLineOrder::TopDown), Default);
    Stretch(16, 16, rfLanczos3, 1.0f, ToBitmap(Src, TScanLineOrder::TopDown), Wide);
    // Only a difference is asserted, since the reference has no radius parameter. Radius 1 in
    // place of 3 keeps the main lobe and drops the negative ones next to it.
    EXPECT_FALSE(Default.SamePixels(Wide));
}

} // namespace
} // namespace zemfa
