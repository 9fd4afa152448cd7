#include "rtl/CaseFold.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace zemfa {

namespace {

bool IsAscii(std::string_view Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

unsigned char LowerAscii(char C) {
    const auto U = static_cast<unsigned char>(C);
    return U >= 'A' && U <= 'Z' ? static_cast<unsigned char>(U + 32) : U;
}

struct TCaseMapClose {
    void operator()(UCaseMap* Map) const { ucasemap_close(Map); }
};

// Folding only reads the map: one for the process serves every thread.
const UCaseMap* FoldMap() {
    static const std::unique_ptr<UCaseMap, TCaseMapClose> Map = [] {
        UErrorCode Status = U_ZERO_ERROR;
        std::unique_ptr<UCaseMap, TCaseMapClose> Result(
            ucasemap_open("", U_FOLD_CASE_DEFAULT, &Status));
        if (U_FAILURE(Status)) throw std::runtime_error(u_errorName(Status));
        return Result;
    }();
    return Map.get();
}

struct TCollatorClose {
    void operator()(UCollator* Collator) const { ucol_close(Collator); }
};

// One collator per thread: comparing does not change it, but it is cheap to keep apart.
UCollator* CICollator() {
    thread_local const std::unique_ptr<UCollator, TCollatorClose> Collator = [] {
        UErrorCode Status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, TCollatorClose> Result(ucol_open("", &Status));
        if (U_FAILURE(Status)) throw std::runtime_error(u_errorName(Status));
        ucol_setStrength(Result.get(), UCOL_SECONDARY);
        return Result;
    }();
    return Collator.get();
}

// The code point of one UTF-8 character; ill-formed bytes give a negative value.
UChar32 CodePoint(std::string_view Char) {
    int32_t At = 0;
    UChar32 Result = 0;
    U8_NEXT(Char.data(), At, int32_t(Char.size()), Result);
    return Result;
}

bool IsWellFormed(std::string_view Text) {
    for (int32_t At = 0; At < int32_t(Text.size());) {
        UChar32 C = 0;
        U8_NEXT(Text.data(), At, int32_t(Text.size()), C);
        if (C < 0) return false;
    }
    return true;
}

int32_t Sign(int Value) {
    return Value < 0 ? -1 : (Value > 0 ? 1 : 0);
}

} // namespace

void FoldCaseInto(std::string_view Text, String& Out) {
    if (IsAscii(Text)) {
        Out.assign(Text);
        for (char& C : Out)
            C = static_cast<char>(LowerAscii(C));
        return;
    }
    // A folded character takes at most three times its bytes.
    Out.resize(Text.size() * 3);
    UErrorCode Status = U_ZERO_ERROR;
    const int32_t Length = ucasemap_utf8FoldCase(FoldMap(), Out.data(), int32_t(Out.size()),
                                                 Text.data(), int32_t(Text.size()), &Status);
    if (Status == U_BUFFER_OVERFLOW_ERROR) {
        Out.resize(size_t(Length));
        Status = U_ZERO_ERROR;
        ucasemap_utf8FoldCase(FoldMap(), Out.data(), int32_t(Out.size()), Text.data(),
                              int32_t(Text.size()), &Status);
    }
    if (U_FAILURE(Status)) throw std::runtime_error(u_errorName(Status));
    Out.resize(size_t(Length));
}

String FoldCase(std::string_view Text) {
    String Result;
    FoldCaseInto(Text, Result);
    return Result;
}

int32_t CompareFolded(std::string_view A, std::string_view B) {
    if (IsAscii(A) && IsAscii(B)) {
        const size_t N = std::min(A.size(), B.size());
        for (size_t I = 0; I < N; ++I) {
            const int Diff = LowerAscii(A[I]) - LowerAscii(B[I]);
            if (Diff != 0) return Sign(Diff);
        }
        return Sign(int(A.size() > B.size()) - int(A.size() < B.size()));
    }
    thread_local String FoldedA, FoldedB;
    FoldCaseInto(A, FoldedA);
    FoldCaseInto(B, FoldedB);
    return Sign(FoldedA.compare(FoldedB));
}

bool SameCharFolded(std::string_view A, std::string_view B) {
    if (A == B) return true;
    const UChar32 X = CodePoint(A), Y = CodePoint(B);
    return X >= 0 && Y >= 0 &&
           u_foldCase(X, U_FOLD_CASE_DEFAULT) == u_foldCase(Y, U_FOLD_CASE_DEFAULT);
}

int32_t CompareCollatedCI(std::string_view A, std::string_view B) {
    // The collator would read every ill-formed byte as the same replacement character.
    if (!IsWellFormed(A) || !IsWellFormed(B)) return CompareFolded(A, B);
    UErrorCode Status = U_ZERO_ERROR;
    const UCollationResult Result = ucol_strcollUTF8(CICollator(), A.data(), int32_t(A.size()),
                                                     B.data(), int32_t(B.size()), &Status);
    if (U_FAILURE(Status)) throw std::runtime_error(u_errorName(Status));
    return Result == UCOL_LESS ? -1 : Result == UCOL_GREATER;
}

} // namespace zemfa
