/*
 * Exercises a length-counted byte string whose copies share a buffer, the disposer that owns such
 * buffers, and two lists keyed by text, one holding integers and one holding strings. The string
 * tests check pointer identity and disposer counts besides the text, because those show when a
 * buffer is shared, replaced or kept. The list tests turn on one switch: until Sort is called a
 * list appends and accepts duplicate keys, afterwards it inserts in order and refuses them. The
 * string-valued list also reports changes through a callback, which a shared fixture counts, so
 * the calls made before each count matter.
 */
#include "foundation/ZrTypes.h"

#include "rtl/Encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace zemfa {
namespace {

// ---- AnsiString ----

TEST(AnsiStringTest, UnassignedValueHasNoBufferAndReadsAsEmptyText) {
    AnsiString S;
    EXPECT_FALSE(S.IsAssigned());
    EXPECT_EQ(S.Length(), 0);
    EXPECT_EQ(S.Ptr(), nullptr);
    // The implicit conversion never hands out the null buffer: it substitutes the shared empty
    // text, so C string functions can read the result.
    const char* Text = S;
    EXPECT_EQ(Text, AnsiString::EmptyText());
    EXPECT_STREQ(Text, "");

    S.SetLength(0);
    EXPECT_FALSE(S.IsAssigned());
    EXPECT_EQ(static_cast<const char*>(S), AnsiString::EmptyText());
}

TEST(AnsiStringTest, EmptyStringGivesAssignedValueWithOneZeroByte) {
    const AnsiString S(String(""));
    EXPECT_TRUE(S.IsAssigned());
    EXPECT_EQ(S.Length(), 0);
    ASSERT_NE(S.Ptr(), nullptr);
    EXPECT_EQ(S.Ptr()[0], '\0');
    // Assigned and unassigned empty values compare equal; only IsAssigned and Ptr tell them apart.
    EXPECT_TRUE(S == AnsiString());
}

TEST(AnsiStringTest, TextPointerConversionCopiesAndTerminates) {
    const char Source[] = "abc";
    const AnsiString S(Source);
    EXPECT_EQ(S.Length(), 3);
    EXPECT_NE(S.Ptr(), Source);
    // The terminator sits just past the counted length, so index 3 is readable although Length is
    // 3.
    EXPECT_EQ(S.Ptr()[3], '\0');
    EXPECT_EQ(S.ToBytes(), (TBytes{'a', 'b', 'c'}));
    EXPECT_EQ(S.ToString(), "abc");

    // Empty and null texts give a null pointer.
    EXPECT_EQ(AnsiString("").Ptr(), nullptr);
    EXPECT_EQ(AnsiString(static_cast<const char*>(nullptr)).Length(), 0);
}

TEST(AnsiStringTest, EmbeddedZeroKeepsFullLengthButStringStopsAtIt) {
    const TBytes Bytes{'a', 0, 'b'};
    const AnsiString S(Bytes);
    EXPECT_EQ(S.Length(), 3);
    EXPECT_EQ(S.Ptr()[3], '\0');
    EXPECT_EQ(S.ToString(), "a");
    EXPECT_EQ(S.ToBytes(), Bytes);

    // The explicit count of 3 is needed, since building from the literal alone would stop at its
    // embedded zero.
    const AnsiString FromString(String("x\0y", 3));
    EXPECT_EQ(FromString.Length(), 3);
    EXPECT_EQ(FromString.ToString(), "x");

    // An empty byte array leaves the pointer null, unlike an empty String, which yields a one-byte
    // buffer.
    EXPECT_EQ(AnsiString(TBytes()).Ptr(), nullptr);
}

TEST(AnsiStringTest, StringRoundTripKeepsUtf8Bytes) {
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x9F escape. Two plain letters, two 2-byte characters and the final letter make 7 bytes.
    const String Text = "Gr\xC3\xBC\xC3\x9F"
                        "e";
    const AnsiString S = Text;
    EXPECT_EQ(S.Length(), 7);
    const String Back = S;
    EXPECT_EQ(Back, Text);
}

// The system code page is UTF-8 here; another one converts through it.
class CodePageGuard {
public:
    explicit CodePageGuard(uint32_t CodePage) { TEncoding::SetDefaultCodePage(CodePage); }
    // Resetting in the destructor covers every way out of the scope; the setting is static, so
    // code page 1251 would otherwise carry over into later tests.
    ~CodePageGuard() { TEncoding::SetDefaultCodePage(0); }
};

TEST(AnsiStringTest, StringConversionUsesTheSystemCodePage) {
    CodePageGuard Guard(1251);
    const String Text = "\xD0\x9C\xD0\xB8\xD1\x80"; // Cyrillic "Mir"
    const AnsiString S = Text;
    // Six UTF-8 bytes hold three letters, and each letter becomes a single byte in code page 1251.
    EXPECT_EQ(S.Length(), 3);
    EXPECT_EQ(S.ToBytes(), (TBytes{0xCC, 0xE8, 0xF0}));
    EXPECT_EQ(S.ToString(), Text);
    EXPECT_EQ(AnsiString(String()).Length(), 0);
    EXPECT_TRUE(AnsiString(String()).IsAssigned());
}

TEST(AnsiStringTest, VariantConversions) {
    const Variant V = AnsiString("abc");
    // The bytes are stored in the variant as a Unicode string, so the variant does not remember
    // that it came from an AnsiString.
    EXPECT_EQ(V.VarType(), varUString);
    EXPECT_EQ(V.AsString(), "abc");
    EXPECT_EQ(AnsiString().ToVariant().AsString(), "");

    EXPECT_STREQ(AnsiString(Variant(42)), "42");
    EXPECT_STREQ(AnsiString(Variant(String("text"))), "text");
    EXPECT_EQ(AnsiString(Variant(String())).Length(), 0);
    // Braces matter here: with parentheses the statement would parse as the declaration of a
    // function named Null and nothing would be converted.
    EXPECT_THROW(AnsiString{Null()}, EVariantTypeCastError);
}

TEST(AnsiStringTest, EqualityComparesBytesUnderTheLength) {
    struct Case {
        AnsiString A, B;
        bool Equal;
    };
    // The rows with an embedded zero matter most: "a\0b" and "a\0c" look equal to a comparison
    // that stops at the first zero, yet must differ.
    const Case Cases[] = {
        {AnsiString(), AnsiString(String()), true},
        {AnsiString("abc"), AnsiString(String("abc")), true},
        {AnsiString("abc"), AnsiString("abd"), false},
        {AnsiString("ab"), AnsiString("abc"), false},
        {AnsiString(TBytes{'a', 0, 'b'}), AnsiString(TBytes{'a', 0, 'c'}), false},
        {AnsiString(TBytes{'a', 0, 'b'}), AnsiString(TBytes{'a', 0, 'b'}), true},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(C.A == C.B, C.Equal) << C.A.ToString() << " vs " << C.B.ToString();
        EXPECT_EQ(C.A != C.B, !C.Equal);
    }
    // Comparing with a text compares the text, not the pointers.
    EXPECT_TRUE(AnsiString("abc") == "abc");
    EXPECT_FALSE(AnsiString("abc") == "ab");
    EXPECT_TRUE(AnsiString() == "");
}

TEST(AnsiStringTest, SetLengthKeepsOldTextAndZeroFillsTheRest) {
    AnsiString S("hello");
    S.SetLength(8);
    EXPECT_EQ(S.Length(), 8);
    // Nine bytes are compared: five letters, three zero-filled positions, and the terminator at
    // index 8.
    EXPECT_EQ(std::memcmp(S.Ptr(), "hello\0\0\0\0", 9), 0);
    S.SetLength(2);
    EXPECT_EQ(S.Length(), 2);
    EXPECT_STREQ(S, "he");
    // A negative length acts like zero and drops the buffer, leaving a null pointer instead of an
    // empty allocation.
    S.SetLength(-1);
    EXPECT_EQ(S.Length(), 0);
    EXPECT_EQ(S.Ptr(), nullptr);
}

TEST(AnsiStringTest, CopyKeepsItsTextAfterTheOtherCopyIsResized) {
    AnsiString First("hello");
    const char* OldBuffer = First.Ptr();
    AnsiString Second = First;
    EXPECT_EQ(Second.Ptr(), OldBuffer);
    // The resize moves Second to a buffer of its own before the write, so the write cannot reach
    // the text First still reads. SetChars counts positions from 1.
    Second.SetLength(10);
    Second.SetChars(1, 'J');
    EXPECT_NE(Second.Ptr(), OldBuffer);
    EXPECT_EQ(First.Ptr(), OldBuffer);
    EXPECT_STREQ(First, "hello");
    EXPECT_STREQ(Second, "Jello");
    // The first copy dies; the second still owns both buffers through the disposer.
    First = AnsiString();
    EXPECT_STREQ(Second, "Jello");
}

TEST(AnsiStringTest, RepeatedSetLengthOfOneValueDoesNotPileUpBuffers) {
    AnsiString S("x");
    for (int32_t I = 1; I <= 1000; ++I)
        S.SetLength(I);
    ASSERT_NE(S.Disposer(), nullptr);
    // As sole user, S lets each replaced buffer go at once, so a thousand resizes leave one
    // registered buffer, not a thousand.
    EXPECT_EQ(S.Disposer()->Count(), 1);
    EXPECT_EQ(S.Ptr()[0], 'x');

    // While a copy shares the disposer, every replaced buffer is kept ...
    AnsiString Copy = S;
    S.SetLength(5);
    S.SetLength(6);
    // The three are the 1000-byte text Copy still reads, the replaced 5-byte one and the current
    // 6-byte one.
    EXPECT_EQ(S.Disposer()->Count(), 3);
    EXPECT_EQ(Copy.Length(), 1000);
    EXPECT_EQ(Copy.Ptr()[0], 'x');
    // ... and once it is gone, resizing no longer adds any.
    Copy = AnsiString();
    for (int32_t I = 1; I <= 100; ++I)
        S.SetLength(I);
    // The count does not fall back to 1: buffers kept during sharing stay registered, and each
    // resize now swaps only the current one.
    EXPECT_EQ(S.Disposer()->Count(), 3);
    EXPECT_EQ(S.Ptr()[0], 'x');
}

TEST(AnsiStringTest, SetPtrWrapsWithoutCopyingOrFreeing) {
    char Text[] = "xyz";
    AnsiString S;
    // S now points at the caller's array, so that array must stay alive for as long as S uses it.
    S.SetPtr(Text);
    EXPECT_TRUE(S.IsAssigned());
    EXPECT_EQ(S.Ptr(), Text);
    EXPECT_EQ(S.Length(), 3);
    S.SetChars(2, 'Q');
    EXPECT_STREQ(Text, "xQz");
    // Resizing copies out of the wrapped text and must not free it.
    S.SetLength(5);
    EXPECT_NE(S.Ptr(), Text);
    EXPECT_STREQ(S, "xQz");
    // GetChars returns an address, also counted from 1, so position 2 is one byte past the start.
    EXPECT_EQ(S.GetChars(2), S.Ptr() + 1);
}

TEST(AnsiStringTest, AssigningTextPointers) {
    AnsiString S("abc");
    char* Own = S.Ptr();
    // Assigning the value's own start pointer must leave the buffer in place; releasing it first
    // would destroy the text being assigned.
    S = static_cast<const char*>(Own);
    EXPECT_EQ(S.Ptr(), Own);

    // Text inside the value's own buffer is copied before the buffer goes.
    S = static_cast<const char*>(Own + 1);
    EXPECT_STREQ(S, "bc");
    S = "";
    EXPECT_EQ(S.Ptr(), nullptr);
}

TEST(AnsiStringTest, AddDisposeFreesTheBufferWithTheValue) {
    AnsiString S;
    S.AddDispose(std::malloc(16));
    // Registering a block is enough to make the value assigned, although it has no text.
    EXPECT_TRUE(S.IsAssigned());
    EXPECT_EQ(S.Length(), 0);
    EXPECT_EQ(S.Disposer()->Count(), 1);
    // Released by the sanitizer-checked destructor.
}

TEST(AnsiStringTest, DisposerOverflowGrowsByDoubling) {
    struct Case {
        int32_t Registered;
        int32_t OverflowLength;
    };
    // Four pointers fit without overflow storage. The fifth adds 4 slots, the ninth makes it 8,
    // the thirteenth 16: 12 entries still fit as 4 + 8, while 21 exceed 4 + 16 and need 32.
    const Case Cases[] = {{4, 0}, {5, 4}, {8, 4}, {9, 8}, {12, 8}, {13, 16}, {21, 32}};
    for (const auto& C : Cases) {
        AnsiString::TDisposer Disposer;
        for (int32_t I = 0; I < C.Registered; ++I)
            Disposer.AddDispose(std::malloc(1));
        EXPECT_EQ(Disposer.Count(), C.Registered);
        EXPECT_EQ(Disposer.OverflowLength(), C.OverflowLength) << C.Registered;
        Disposer.Flush();
        EXPECT_EQ(Disposer.Count(), 0);
        EXPECT_EQ(Disposer.OverflowLength(), 0);
    }
}

TEST(AnsiStringTest, DisposeOneOfManyKeepsTheOthers) {
    AnsiString::TDisposer Disposer;
    // Six entries go past the four that fit without overflow, so both storage areas are in use.
    void* Pointers[6];
    for (auto& P : Pointers) {
        P = std::malloc(1);
        Disposer.AddDispose(P);
    }
    EXPECT_TRUE(Disposer.Dispose(Pointers[1]));
    // A second call for the same pointer returns false, which keeps a block from being freed
    // twice.
    EXPECT_FALSE(Disposer.Dispose(Pointers[1]));
    int Local = 0;
    // An unregistered pointer must be refused untouched, since freeing this stack variable would
    // be undefined behaviour.
    EXPECT_FALSE(Disposer.Dispose(&Local));
    EXPECT_EQ(Disposer.Count(), 5);
}

TEST(AnsiStringTest, CopiesMayBeReleasedOnDifferentThreads) {
    const AnsiString Source("shared text");
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T) {
        // Every thread owns its captured value, so the threads contend only for the state behind
        // the copies. A miscounted release there could free the text while others still read it.
        Threads.emplace_back([Copy = Source]() mutable {
            for (int I = 0; I < 1000; ++I) {
                AnsiString Local = Copy;
                EXPECT_EQ(Local.Length(), 11);
            }
        });
    }
    for (auto& T : Threads)
        T.join();
    EXPECT_STREQ(Source, "shared text");
}

// ---- TIntValueStringList ----

class CountingIntList : public TIntValueStringList {
public:
    int32_t Changes = 0;

protected:
    // Counts notifications so that a test can tell which operations raise one.
    void ListChanged() override { ++Changes; }
};

TEST(TIntValueStringListTest, SortedListRejectsDuplicateKeysWithoutRegardToCase) {
    TIntValueStringList List;
    List.Add("ABC", 1);
    // Sort also switches the list to sorted mode, and that mode stays on for later Add calls.
    List.Sort();
    try {
        List.Add("abc", 2);
        FAIL() << "no exception";
    } catch (const Exception& E) {
        // The handler would also catch derived classes, so the class name is checked to pin the
        // exact type.
        EXPECT_STREQ(E.ClassName(), "Exception");
        // The message quotes the key being added, "abc", not the stored "ABC".
        EXPECT_EQ(E.Message(), "String \"abc\" is already in the list");
    }
    EXPECT_EQ(List.Count(), 1);
    EXPECT_EQ(List.Values(0), 1);
}

TEST(TIntValueStringListTest, UnsortedListAppendsDuplicatesAndFindsTheFirst) {
    TIntValueStringList List;
    List.Add("ABC", 1);
    EXPECT_EQ(List.Add("abc", 2), 1);
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(List.IndexOf("abc"), 0);
}

TEST(TIntValueStringListTest, FindOnEmptyLists) {
    TIntValueStringList List;
    // The odd starting value proves that Find writes Index even on a miss: -1 in an unsorted list,
    // the insertion point in a sorted one.
    int32_t Index = 99;
    EXPECT_FALSE(List.Find("x", Index));
    EXPECT_EQ(Index, -1);
    List.Sort();
    EXPECT_FALSE(List.Find("x", Index));
    EXPECT_EQ(Index, 0);
}

TEST(TIntValueStringListTest, SortedAddInsertsInOrderAndFindGivesInsertionPoint) {
    TIntValueStringList List;
    for (const char* Key : {"delta", "Alpha", "charlie"})
        List.Add(Key, static_cast<int32_t>(std::strlen(Key)));
    List.Sort();
    EXPECT_EQ(List.Keys(0), "Alpha");
    EXPECT_EQ(List.Keys(2), "delta");
    // BRAVO goes between Alpha and charlie, at index 1; with four entries in place, echo then
    // lands at 4.
    EXPECT_EQ(List.Add("BRAVO", 5), 1);
    EXPECT_EQ(List.Add("echo", 4), 4);

    struct Case {
        const char* Key;
        bool Found;
        int32_t Index;
    };
    // A miss reports where the key would go: "a" before Alpha at 0, "beta" before BRAVO at 1,
    // "zulu" after all five at 5.
    const Case Cases[] = {{"alpha", true, 0}, {"Bravo", true, 1}, {"DELTA", true, 3},
                          {"a", false, 0},    {"beta", false, 1}, {"zulu", false, 5}};
    for (const auto& C : Cases) {
        int32_t Index = -7;
        EXPECT_EQ(List.Find(C.Key, Index), C.Found) << C.Key;
        EXPECT_EQ(Index, C.Index) << C.Key;
    }
    int32_t Value = -1;
    EXPECT_TRUE(List.TryGetValue("ECHO", Value));
    EXPECT_EQ(Value, 4);
    EXPECT_FALSE(List.TryGetValue("nothing", Value));
    // A miss overwrites Value with 0, so a caller cannot preload a default.
    EXPECT_EQ(Value, 0);
    EXPECT_EQ(List.IndexOf("nothing"), -1);
}

TEST(TIntValueStringListTest, IndexOutOfRangeRaisesListError) {
    TIntValueStringList List;
    List.Add("a", 1);
    EXPECT_THROW(List.Keys(1), EListError);
    EXPECT_THROW(List.Values(-1), EListError);
    EXPECT_THROW(List.SetValues(1, 0), EListError);
    EXPECT_THROW(List.Delete(1), EListError);
    // Insert accepts an index equal to Count, meaning append. With one entry, 1 is valid and 2 is
    // not.
    EXPECT_THROW(List.Insert(2, "b", 2), EListError);
    EXPECT_THROW(List.Insert(-1, "b", 2), EListError);
    try {
        List.Keys(7);
    } catch (const EListError& E) {
        EXPECT_EQ(E.Message(), "List index out of bounds (7)");
    }
    List.Insert(1, "b", 2);
    EXPECT_EQ(List.Count(), 2);
}

TEST(TIntValueStringListTest, ListChangedFollowsStructuralChangesOnly) {
    CountingIntList List;
    List.Add("a", 1);
    List.Insert(0, "b", 2);
    List.SetValues(0, 5);
    // Add and Insert each notify once; replacing a value does not. Sort, Delete and Clear then
    // bring the total to 5.
    EXPECT_EQ(List.Changes, 2);
    List.Sort();
    List.Delete(0);
    List.Clear();
    EXPECT_EQ(List.Changes, 5);
}

TEST(TIntValueStringListTest, AssignKeepsTheTargetsMode) {
    TIntValueStringList Source;
    Source.Add("b", 2);
    Source.Add("a", 1);
    // "B" equals "b" when case is ignored, which the unsorted source accepts but a sorted target
    // will refuse.
    Source.Add("B", 3);

    TIntValueStringList Unsorted;
    Unsorted.Add("old", 0);
    Unsorted.Assign(Source);
    ASSERT_EQ(Unsorted.Count(), 3);
    EXPECT_EQ(Unsorted.Keys(0), "b");
    EXPECT_FALSE(Unsorted.Sorted());

    TIntValueStringList Sorted;
    Sorted.Sort();
    // The third entry raises, and nothing is rolled back: the target keeps "a" and "b".
    EXPECT_THROW(Sorted.Assign(Source), Exception);
    // The entries before the duplicate are in, in sorted order.
    ASSERT_EQ(Sorted.Count(), 2);
    EXPECT_EQ(Sorted.Keys(0), "a");

    // Assigning a list to itself must not clear it before reading, or all entries would be lost.
    Unsorted.Assign(Unsorted);
    EXPECT_EQ(Unsorted.Count(), 3);
}

// ---- TStrValueStringList ----

class StrValueListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback also checks that the sender is the list itself, on every update in every
        // test using this fixture.
        List.SetOnUpdate([this](TObject* Sender) {
            EXPECT_EQ(Sender, &List);
            ++Updates;
        });
    }
    TStrValueStringList List;
    int Updates = 0;
};

TEST_F(StrValueListTest, WritingNamesInsertsAtTheSortedPlace) {
    List.Add("delta", "4");
    List.Add("bravo", "2");
    List.Sort();
    // An absent key is inserted rather than rejected, and in sorted mode it must go to its ordered
    // place or later binary searches would miss entries.
    List.SetNames("charlie", "3");
    List.SetNames("alpha", "1");
    List.SetNames("echo", "5");
    ASSERT_EQ(List.Count(), 5);
    const char* Expected[] = {"alpha", "bravo", "charlie", "delta", "echo"};
    for (int32_t I = 0; I < 5; ++I)
        EXPECT_EQ(List.Keys(I), Expected[I]);
    EXPECT_EQ(List.Names("CHARLIE"), "3");
    // The list stays searchable by binary search.
    EXPECT_EQ(List.IndexOf("echo"), 4);
}

TEST_F(StrValueListTest, WritingNamesOfUnsortedListAppendsOrReplaces) {
    List.Add("b", "1");
    List.SetNames("a", "2");
    // "B" matches the existing "b", so its value is replaced and the count stays at 2.
    List.SetNames("B", "3");
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(List.Keys(1), "a");
    EXPECT_EQ(List.Values(0), "3");
    EXPECT_EQ(List.Names("missing"), "");
    // Adding, appending by name and replacing by name each fire once.
    EXPECT_EQ(Updates, 3);
}

TEST_F(StrValueListTest, ChangesFireOnUpdateOutsideUpdates) {
    List.Add("a", "1");
    List.SetValues(0, "2");
    EXPECT_EQ(Updates, 2);
    List.Sort();
    // Sorting reorders the entries but fires no update.
    EXPECT_EQ(Updates, 2);

    List.BeginUpdate();
    List.Add("b", "1");
    List.Add("c", "1");
    List.Remove("a");
    List.Remove("absent");
    EXPECT_EQ(Updates, 2);
    List.EndUpdate();
    // Two additions and one removal collapse into a single update when the block ends.
    EXPECT_EQ(Updates, 3);
}

TEST_F(StrValueListTest, UnmatchedEndUpdateSilencesUntilBalanced) {
    // The unmatched call unbalances the nesting, and updates fire only while it is balanced. The
    // later BeginUpdate restores that instead of opening a silent block.
    List.EndUpdate();
    List.Add("a", "1");
    EXPECT_EQ(Updates, 0);
    List.BeginUpdate();
    List.Add("b", "1");
    EXPECT_EQ(Updates, 1);
}

TEST_F(StrValueListTest, AddStringsSplitsAtTheFirstEqualsSign) {
    TStringList Lines;
    Lines.Add("a=1");
    Lines.Add("b=x=y");
    Lines.Add("c");
    List.AddStrings(Lines);
    ASSERT_EQ(List.Count(), 3);
    EXPECT_EQ(List.Values(0), "1");
    EXPECT_EQ(List.Keys(1), "b");
    EXPECT_EQ(List.Values(1), "x=y");
    // A line without an equals sign still becomes an entry, with an empty value.
    EXPECT_EQ(List.Values(2), "");
    EXPECT_EQ(Updates, 1);
}

TEST_F(StrValueListTest, AddStringsEndsTheUpdateWhenAnEntryFails) {
    List.Sort();
    List.Add("a", "0");
    // The setup Add already fired once, so the counter restarts to measure AddStrings alone.
    Updates = 0;
    TStringList Lines;
    Lines.Add("b=1");
    Lines.Add("A=2");
    EXPECT_THROW(List.AddStrings(Lines), Exception);
    // "b" went in before "A" collided with "a", and it stays in the list.
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(Updates, 1);
    List.Add("c", "3");
    // A direct update from this Add proves that the failed call left the nesting balanced.
    EXPECT_EQ(Updates, 2);
}

TEST_F(StrValueListTest, AddStringsOfAnotherList) {
    TStrValueStringList Source;
    Source.Add("x", "1");
    Source.Add("y", "2");
    List.AddStrings(Source);
    // The list is both source and target, so only its two original entries may be copied;
    // following the growing count would never finish.
    List.AddStrings(List);
    ASSERT_EQ(List.Count(), 4);
    EXPECT_EQ(List.Keys(3), "y");
    EXPECT_EQ(Updates, 2);
}

TEST_F(StrValueListTest, AssignRefillsWithOneUpdate) {
    List.Add("old", "0");
    Updates = 0;
    TStrValueStringList Source;
    Source.Add("x", "1");
    Source.Add("y", "2");
    List.Assign(Source);
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(List.Values(1), "2");
    // Dropping the old entry and adding two new ones are reported together as one change.
    EXPECT_EQ(Updates, 1);
}

TEST_F(StrValueListTest, AssignToAnotherClassRaisesCannotAssign) {
    List.Add("x", "1");
    TStringList Other;
    // The target is a different list class that cannot take this source, so the conversion error
    // is raised.
    EXPECT_THROW(Other.Assign(List), EConvertError);
}

TEST_F(StrValueListTest, IndexErrorsAndDuplicates) {
    List.Add("a", "1");
    EXPECT_THROW(List.Keys(1), EListError);
    EXPECT_THROW(List.SetValues(-1, "x"), EListError);
    EXPECT_THROW(List.Delete(1), EListError);
    EXPECT_THROW(List.Insert(2, "b", "2"), EListError);
    List.Sort();
    EXPECT_THROW(List.Add("A", "2"), Exception);
    String Value = "unchanged";
    EXPECT_FALSE(List.TryGetValue("zz", Value));
    EXPECT_EQ(Value, "");
    // Only the first Add changed anything; failed calls, the sort and the lookup leave the counter
    // alone.
    EXPECT_EQ(Updates, 1);
}

class VettingList : public TStrValueStringList {
protected:
    // Throwing from this hook vetoes an entry before it is stored, so neither the count nor the
    // update callback sees it.
    void CheckNewValue(const String& Key, const String& /*Value*/) override {
        if (Key.empty()) throw Exception("empty key");
    }
};

TEST(TStrValueStringListTest, CheckNewValueRefusesEntries) {
    VettingList List;
    int Updates = 0;
    List.SetOnUpdate([&](TObject*) { ++Updates; });
    List.Add("a", "1");
    EXPECT_THROW(List.Add("", "2"), Exception);
    EXPECT_EQ(List.Count(), 1);
    EXPECT_EQ(Updates, 1);
}

TEST(TStrValueStringListTest, DestroyingFiresNoUpdate) {
    int Updates = 0;
    {
        // The inner scope destroys the list while Updates is still alive, so a late callback would
        // be counted. The callback is set after Add to keep that change out of the count.
        TStrValueStringList List;
        List.Add("a", "1");
        List.SetOnUpdate([&](TObject*) { ++Updates; });
    }
    EXPECT_EQ(Updates, 0);
}

// ---- small types ----

TEST(ZrTypesTest, SmallTypesHaveTheirSizesAndOrder) {
    // These checks run at compile time, so a changed size or constant stops the build instead of
    // failing a test.
    static_assert(sizeof(TCardinalConstArray) == 1044 * 4);
    static_assert(sizeof(TUInt64ConstArray) == 1044 * 8);
    static_assert(mtWCEMIPSV2 == 19);
    static_assert(cmTrue == 4);
    EXPECT_STREQ(IOxAsyncResult::IID, "{0426C822-A1FE-4760-AB89-60B6CB2FE1F3}");
}

} // namespace
} // namespace zemfa
