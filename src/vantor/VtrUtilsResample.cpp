#include "vantor/VtrUtilsResample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zemfa {
namespace {

struct TContributor {
    int32_t Pixel;
    int32_t Weight;
};
using TContributorList = std::vector<TContributor>;

double Sinc(double X) {
    if (X == 0) return 1;
    const double PiX = std::numbers::pi * X;
    return std::sin(PiX) / PiX;
}

// The source index for a filter tap: mirrored at the edges, then clamped, because a
// window wider than twice the source mirrors past the far edge.
int32_t MirrorIndex(int32_t J, int32_t Size) {
    int32_t N = J;
    if (J < 0)
        N = -J;
    else if (J >= Size)
        N = 2 * Size - 1 - J;
    return std::clamp(N, 0, Size - 1);
}

int32_t RoundWeight(double W) {
    // The default rounding mode rounds halves to even.
    return static_cast<int32_t>(std::nearbyint(W * 256));
}

// 1, or what brings the largest weight to 1 when a strong reduction would round every
// weight to 0 (a black pixel): the sum of the weights divides the factor out again.
double RescueFactor(const std::vector<double>& Weights) {
    double Largest = 0;
    for (double W : Weights) {
        if (RoundWeight(W) != 0) return 1;
        Largest = std::max(Largest, std::abs(W));
    }
    return Largest > 0 ? 1 / Largest : 1;
}

// Each output pixel's taps. A side of 1 at either end scales by Dst/Src: the (Dst-1)/(Src-1)
// rule would give a scale of 0 (or divide by zero) there.
std::vector<TContributorList> Contributors(int32_t SrcSize, int32_t DstSize,
                                           TResamplingFilter Filter, double Radius) {
    const double Scale = SrcSize == 1 || DstSize == 1
                             ? static_cast<double>(DstSize) / SrcSize
                             : static_cast<double>(DstSize - 1) / (SrcSize - 1);
    const bool Enlarge = Scale >= 1;
    const double Width = Enlarge ? Radius : Radius / Scale;
    std::vector<TContributorList> Lists(static_cast<size_t>(DstSize));
    for (int32_t I = 0; I < DstSize; ++I) {
        const double Center = I / Scale;
        const auto Left = static_cast<int32_t>(std::floor(Center - Width));
        const auto Right = static_cast<int32_t>(std::ceil(Center + Width));
        std::vector<double> Raw;
        Raw.reserve(static_cast<size_t>(Right - Left + 1));
        for (int32_t J = Left; J <= Right; ++J)
            Raw.push_back(Enlarge ? FilterWeight(Filter, Center - J)
                                  : FilterWeight(Filter, (Center - J) * Scale) * Scale);
        const double Boost = RescueFactor(Raw);
        TContributorList& List = Lists[static_cast<size_t>(I)];
        for (int32_t J = Left; J <= Right; ++J)
            if (const int32_t W = RoundWeight(Raw[static_cast<size_t>(J - Left)] * Boost))
                List.push_back({MirrorIndex(J, SrcSize), W});
    }
    return Lists;
}

uint8_t Normalize(int64_t Sum, int64_t WeightSum) {
    const int64_t V = WeightSum != 0 ? Sum / WeightSum : Sum >> 8;
    return static_cast<uint8_t>(std::clamp<int64_t>(V, 0, 255));
}

// One row or column of samples: Count pixels, Step bytes apart.
struct TLine {
    const uint8_t* First;
    intptr_t Step;
};

void ResampleLine(const TLine& Src, const std::vector<TContributorList>& Lists, uint8_t* Dst,
                  intptr_t DstStep) {
    for (size_t I = 0; I < Lists.size(); ++I) {
        int64_t B = 0, G = 0, R = 0, S = 0;
        for (const TContributor& C : Lists[I]) {
            const uint8_t* P = Src.First + C.Pixel * Src.Step;
            B += static_cast<int64_t>(P[0]) * C.Weight;
            G += static_cast<int64_t>(P[1]) * C.Weight;
            R += static_cast<int64_t>(P[2]) * C.Weight;
            S += C.Weight;
        }
        uint8_t* Out = Dst + static_cast<intptr_t>(I) * DstStep;
        Out[0] = Normalize(B, S);
        Out[1] = Normalize(G, S);
        Out[2] = Normalize(R, S);
        Out[3] = 0;
    }
}

void ResampleCore(const TBitmap& Src, TBitmap& Dst, TResamplingFilter Filter, double Radius) {
    const int32_t SrcW = Src.Width(), SrcH = Src.Height();
    const int32_t DstW = Dst.Width(), DstH = Dst.Height();
    TBitmap Work(DstW, SrcH, Src.ScanLineOrder());
    const auto Columns = Contributors(SrcW, DstW, Filter, Radius);
    for (int32_t Y = 0; Y < SrcH; ++Y)
        ResampleLine({Src.ScanLine(Y), 4}, Columns, Work.ScanLine(Y), 4);
    const auto Rows = Contributors(SrcH, DstH, Filter, Radius);
    // Columns step by the row stride, which is negative for bottom-up bitmaps.
    for (int32_t X = 0; X < DstW; ++X)
        ResampleLine({Work.ScanLine(0) + X * 4, Work.RowStride()}, Rows, Dst.ScanLine(0) + X * 4,
                     Dst.RowStride());
}

} // namespace

float DefaultFilterRadius(TResamplingFilter Filter) {
    static constexpr float Radii[] = {0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f};
    return Radii[Filter];
}

double FilterWeight(TResamplingFilter Filter, double X) {
    const double T = std::abs(X);
    switch (Filter) {
    case rfBox:
        return X > -0.5 && X <= 0.5 ? 1 : 0;
    case rfTriangle:
        return T < 1 ? 1 - T : 0;
    case rfHermite:
        return T < 1 ? (2 * T - 3) * T * T + 1 : 0;
    case rfBell:
        if (T < 0.5) return 0.75 - T * T;
        if (T < 1.5) return 0.5 * (T - 1.5) * (T - 1.5);
        return 0;
    case rfSpline:
        if (T < 1) return 0.5 * T * T * T - T * T + 2.0 / 3;
        if (T < 2) return (2 - T) * (2 - T) * (2 - T) / 6;
        return 0;
    case rfLanczos3:
        return T < 3 ? Sinc(X) * Sinc(X / 3) : 0;
    case rfMitchell:
        if (T < 1) return (7 * T * T * T - 12 * T * T + 16.0 / 3) / 6;
        if (T < 2) return (-(7.0 / 3) * T * T * T + 12 * T * T - 20 * T + 32.0 / 3) / 6;
        return 0;
    }
    throw EArgumentException(
        Format("Unknown resampling filter %d", {static_cast<int32_t>(Filter)}));
}

void Stretch(uint32_t NewWidth, uint32_t NewHeight, TResamplingFilter Filter, float Radius,
             const TBitmap& Source, TBitmap& Target) {
    if (Source.Empty()) return;
    if (NewWidth > 65535 || NewHeight > 65535)
        throw EArgumentException(
            Format("Cannot resample to %dx%d",
                   {static_cast<int64_t>(NewWidth), static_cast<int64_t>(NewHeight)}));
    const double R = Radius == 0 ? DefaultFilterRadius(Filter) : Radius;
    // A copy, so that Source and Target may be one bitmap.
    TBitmap Work;
    Work.Assign(Source);
    Work.SetPixelFormat(TPixelFormat::pf32bit);
    TBitmap Result(static_cast<int32_t>(NewWidth), static_cast<int32_t>(NewHeight),
                   Target.ScanLineOrder());
    if (!Result.Empty()) ResampleCore(Work, Result, Filter, R);
    Result.SetPixelFormat(TPixelFormat::pf32bit);
    Result.SetTransparent(true);
    Result.SetTransparentMode(TTransparentMode::tmAuto);
    Target.Assign(Result);
}

void Stretch(uint32_t NewWidth, uint32_t NewHeight, TResamplingFilter Filter, float Radius,
             TBitmap& Bitmap) {
    Stretch(NewWidth, NewHeight, Filter, Radius, Bitmap, Bitmap);
}

} // namespace zemfa
