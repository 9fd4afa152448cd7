/*
 * Folds, compares and prefix-matches UTF-8 text through ICU, with comparison results brought to
 * -1, 0 or 1. Pure ASCII is folded byte by byte without ICU, other text through one fold map for
 * the process. The collating functions use a collator per thread and fall back to folded bytes
 * when a text is ill-formed. The CompareServerText functions add the rule that trailing blanks do
 * not count. ICU takes lengths as int32_t, which bounds the size of the texts.
 */
#include "rtl/CaseFold.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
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
    // Initialized once, even when several threads arrive together. If opening throws, the next
    // call tries again.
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

std::unique_ptr<UCollator, TCollatorClose> OpenCollator(UCollationStrength Strength) {
    UErrorCode Status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, TCollatorClose> Result(ucol_open("", &Status));
    // Tested before the strength is set, as a failed open leaves no collator to set it on.
    if (U_FAILURE(Status)) throw std::runtime_error(u_errorName(Status));
    ucol_setStrength(Result.get(), Strength);
    return Result;
}

// One collator per thread: comparing does not change it, but it is cheap to keep apart.
// The server's comparisons ignore case (secondary strength); its ORDER BY then orders
// by case (tertiary strength).
UCollator* CICollator() {
    thread_local const auto Collator = OpenCollator(UCOL_SECONDARY);
    return Collator.get();
}

UCollator* CIOrderCollator() {
    thread_local const auto Collator = OpenCollator(UCOL_TERTIARY);
    return Collator.get();
}

int32_t Collate(UCollator* Collator, std::string_view A, std::string_view B) {
    UErrorCode Status = U_ZERO_ERROR;
    const UCollationResult Result = ucol_strcollUTF8(Collator, A.data(), int32_t(A.size()),
                                                     B.data(), int32_t(B.size()), &Status);
    if (U_FAILURE(Status)) throw std::runtime_error(u_errorName(Status));
    // The second comparison converts to 1 for greater and 0 for equal.
    return Result == UCOL_LESS ? -1 : Result == UCOL_GREATER;
}

// The code point of one UTF-8 character; ill-formed bytes give a negative value.
UChar32 CodePoint(std::string_view Char) {
    // Reads the first character only; Char must hold at least one byte, as U8_NEXT fetches it
    // before looking at the length.
    int32_t At = 0;
    UChar32 Result = 0;
    U8_NEXT(Char.data(), At, int32_t(Char.size()), Result);
    return Result;
}

// U8_NEXT moves At past the bytes it reads and sets C negative for an ill-formed sequence. An
// empty text is well-formed.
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

// Text must not point into Out, which may be reallocated before Text is read. Out keeps its
// capacity, so a buffer used again saves allocations.
void FoldCaseInto(std::string_view Text, String& Out) {
    // ICU's default folding changes ASCII in the same way, so results of both paths can be
    // compared with each other.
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
    // On overflow Length is the size needed, so the second call fits.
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

// Two ASCII texts are compared in place without copies. If one is a prefix of the other, the
// shorter comes first: "abc" against "ABCD" finds three equal letters, then 0 - 1 gives -1.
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

// Equal bytes match even when ill-formed; otherwise an ill-formed character matches nothing.
// u_toupper maps one character to one, so "é" matches "É", but no character matches a pair of
// letters.
bool SameLikeCharCI(std::string_view A, std::string_view B) {
    if (A == B) return true;
    const UChar32 X = CodePoint(A), Y = CodePoint(B);
    return X >= 0 && Y >= 0 && u_toupper(X) == u_toupper(Y);
}

int32_t CompareCollatedCI(std::string_view A, std::string_view B) {
    // The collator would read every ill-formed byte as the same replacement character.
    if (!IsWellFormed(A) || !IsWellFormed(B)) return CompareFolded(A, B);
    return Collate(CICollator(), A, B);
}

// Texts that differ only in case are equal to CompareCollatedCI but get a fixed order here. With
// an ill-formed text the keys of CollationKeyCIInto are compared, so the order stays that of the
// keys.
int32_t CompareCollatedCIOrder(std::string_view A, std::string_view B) {
    if (!IsWellFormed(A) || !IsWellFormed(B)) {
        thread_local String KeyA, KeyB;
        CollationKeyCIInto(A, KeyA);
        CollationKeyCIInto(B, KeyB);
        return Sign(KeyA.compare(KeyB));
    }
    return Collate(CIOrderCollator(), A, B);
}

void CollationKeyCIInto(std::string_view Text, String& Out) {
    if (!IsWellFormed(Text)) {
        FoldCaseInto(Text, Out);
        return;
    }
    // The key comes in parts; its length is not known before.
    UCharIterator Iterator;
    uiter_setUTF8(&Iterator, Text.data(), int32_t(Text.size()));
    // ICU keeps its position in State between parts: it must start as zeros and be passed on
    // unchanged.
    uint32_t State[2] = {0, 0};
    Out.clear();
    constexpr int32_t Part = 64;
    for (;;) {
        const size_t Used = Out.size();
        Out.resize(Used + Part);
        UErrorCode Status = U_ZERO_ERROR;
        const int32_t Got =
            ucol_nextSortKeyPart(CIOrderCollator(), &Iterator, State,
                                 reinterpret_cast<uint8_t*>(Out.data() + Used), Part, &Status);
        if (U_FAILURE(Status)) throw std::runtime_error(u_errorName(Status));
        Out.resize(Used + size_t(Got));
        // A short part is the last. A key of 100 bytes comes as 64 and 36; one of exactly 64 takes
        // a second round that adds nothing.
        if (Got < Part) return;
    }
}

// An empty prefix matches any text. Trailing blanks count here, unlike in CompareServerText.
bool ServerStartsWith(std::string_view Text, std::string_view Prefix, bool CaseInsensitive) {
    if (!CaseInsensitive) return Text.substr(0, Prefix.size()) == Prefix;
    int32_t T = 0, P = 0;
    const auto Size = [](std::string_view S) { return int32_t(S.size()); };
    while (P < Size(Prefix)) {
        if (T >= Size(Text)) return false;
        // Two positions, because matching characters can differ in length: "ı" takes two bytes and
        // "i" one, yet both have the capital "I". U8_NEXT serves to advance them; C is not used.
        const int32_t TextAt = T, PrefixAt = P;
        UChar32 C = 0;
        U8_NEXT(Text.data(), T, Size(Text), C);
        U8_NEXT(Prefix.data(), P, Size(Prefix), C);
        if (!SameLikeCharCI(Text.substr(size_t(TextAt), size_t(T - TextAt)),
                            Prefix.substr(size_t(PrefixAt), size_t(P - PrefixAt))))
            return false;
    }
    return true;
}

std::string_view TrimTrailingBlanks(std::string_view Text) {
    const size_t End = Text.find_last_not_of(' ');
    // A text of blanks only becomes empty. The result views the same bytes as Text.
    return Text.substr(0, End == std::string_view::npos ? 0 : End + 1);
}

int32_t CompareServerTextOrder(std::string_view A, std::string_view B, bool CaseInsensitive) {
    if (CaseInsensitive)
        return CompareCollatedCIOrder(TrimTrailingBlanks(A), TrimTrailingBlanks(B));
    return CompareServerText(A, B, false);
}

// Without CaseInsensitive the bytes decide, as if the shorter text were filled up with blanks:
// "ab" equals "ab  ".
int32_t CompareServerText(std::string_view A, std::string_view B, bool CaseInsensitive) {
    if (CaseInsensitive) return CompareCollatedCI(TrimTrailingBlanks(A), TrimTrailingBlanks(B));
    const size_t Common = std::min(A.size(), B.size());
    if (const int Result = A.substr(0, Common).compare(B.substr(0, Common)); Result != 0)
        return Sign(Result);
    // The rest of the longer text against the blanks the shorter one is padded with.
    const std::string_view Rest = A.size() > B.size() ? A.substr(Common) : B.substr(Common);
    const size_t Other = Rest.find_first_not_of(' ');
    if (Other == std::string_view::npos) return 0;
    // The first byte that is no blank decides. A tab is below the blank, so "ab" followed by a tab
    // sorts before "ab". The cast keeps bytes from 0x80 up above the blank where char is signed.
    const int32_t Longer = static_cast<unsigned char>(Rest[Other]) > ' ' ? 1 : -1;
    return A.size() > B.size() ? Longer : -Longer;
}

} // namespace zemfa
