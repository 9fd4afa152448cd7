/*
 * Exercises persistent assignment, the pointer list, the string list, and the memory and file
 * streams through their public calls. Two small persistent classes give the assignment tests a
 * pair that cannot be copied into each other, and an event log turns change notifications into
 * text so that their number and order compare as one string. The tests build their own objects and
 * share no state. Errors are checked by class and in places by exact text, and several tests then
 * confirm that the refused call changed nothing.
 */
#include "rtl/Classes.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace zemfa;

namespace {

class TPoint : public TPersistent {
public:
    int32_t X = 0;

protected:
    // Assign on the destination ends here, on the source, so it is the source that knows how to
    // copy itself. A destination of another class goes to the base method, which raises.
    void AssignTo(TPersistent& Dest) const override {
        // The pointer form of the cast gives null for another class instead of throwing, which is
        // what lets the base method report the failure.
        if (auto* p = dynamic_cast<TPoint*>(&Dest)) {
            p->X = X;
            return;
        }
        TPersistent::AssignTo(Dest);
    }
};

// Overrides nothing, so it can neither supply a TPoint's data nor accept it.
class TOther : public TPersistent {};

// Records the change events of a string list as text: "<" changing, ">" changed.
struct EventLog {
    String Text;
    // Both handlers keep a pointer to this log and the first also refers to the list, so both
    // objects must stay in place while events can fire.
    void Attach(TStringList& List) {
        List.SetOnChanging([this, &List](TObject* Sender) {
            EXPECT_EQ(Sender, &List);
            Text += '<';
        });
        List.SetOnChange([this](TObject*) { Text += '>'; });
    }
};

std::vector<String> Items(const TStrings& List) {
    std::vector<String> r;
    for (int32_t i = 0; i < List.Count(); ++i)
        r.push_back(List[i]);
    return r;
}

} // namespace

TEST(Persistent, AssignGoesThroughAssignToAndNamesBothClasses) {
    TPoint a, b;
    a.X = 7;
    b.Assign(a);
    EXPECT_EQ(b.X, 7);
    TOther other;
    try {
        other.Assign(a);
        // Leaves the test at once; without it a missing exception would pass unnoticed.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TPoint to a TOther");
    }
    // In this direction the source has no AssignTo of its own, so the base method raises directly.
    EXPECT_THROW(a.Assign(other), EConvertError);
    EXPECT_EQ(TStringList().ClassName(), "TStringList");
}

TEST(List, IndexErrorsNameTheIndex) {
    TList list;
    int a = 1, b = 2;
    EXPECT_EQ(list.Add(&a), 0);
    list.Insert(0, &b);
    // An index equal to the count is accepted and appends, giving b, a, null.
    list.Insert(2, nullptr);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf(&a), 1);
    EXPECT_EQ(list.Remove(&b), 0);
    // Removing b left a and the null pointer; Pack drops the null, so one item remains.
    list.Pack();
    EXPECT_EQ(list.Count(), 1);
    // The nearest invalid indexes on either side of a list with one item.
    for (int32_t bad : {-1, 1}) {
        try {
            list.Items(bad);
            FAIL();
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), Format("List index out of bounds (%d)", {bad}));
        }
    }
    EXPECT_THROW(list.Insert(3, nullptr), EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    // A pointer that is not in the list gives -1 rather than an exception.
    EXPECT_EQ(list.Remove(&b), -1);
}

TEST(StringList, SortedDuplicatesRule) {
    struct Case {
        TDuplicates Duplicates;
        std::vector<String> Expected;
        bool Raises;
    } cases[] = {{dupIgnore, {"a", "B", "c"}, false},
                 // An accepted duplicate goes before the equal strings.
                 {dupAccept, {"a", "b", "B", "c"}, false},
                 {dupError, {"a", "B", "c"}, true}};
    for (const auto& c : cases) {
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(c.Duplicates);
        // Added in reverse order, so a list that merely appended would fail the comparison.
        list.Add("c");
        list.Add("B");
        list.Add("a");
        if (c.Raises) {
            try {
                list.Add("b");
                FAIL();
            } catch (const EStringListError& e) {
                EXPECT_STREQ(e.what(), "String list does not allow duplicates");
            }
        } else {
            // Under dupIgnore this call is dropped without an error, and the stored "B" keeps its
            // case.
            list.Add("b");
        }
        EXPECT_EQ(Items(list), c.Expected);
    }
}

TEST(StringList, UnsortedListKeepsDuplicatesAndOrder) {
    TStringList list;
    // The duplicates rule applies to sorted lists, so "X" is accepted here although it equals "x"
    // without case.
    list.SetDuplicates(dupError);
    list.Add("x");
    list.Add("X");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf("X"), 0); // case-insensitive by default
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("X"), 1);
}

TEST(StringList, FindAndOrderFollowCaseRule) {
    TStringList list;
    // Loaded while unsorted; the later sort keeps equal strings in this order, "b" before "B" and
    // "a" before "A".
    list.SetText("b\nB\na\n_\nA");
    list.SetDuplicates(dupAccept);
    list.SetSorted(true);
    // CompareText folds to upper case, so '_' sorts after the letters.
    EXPECT_EQ(Items(list), (std::vector<String>{"a", "A", "b", "B", "_"}));
    int32_t index = -1;
    EXPECT_TRUE(list.Find("B", index));
    EXPECT_EQ(index, 2); // the first of the equal strings
    // A miss still sets the index, to the place where the string would go: after "a" and "A",
    // before "b", so 2.
    EXPECT_FALSE(list.Find("aa", index));
    EXPECT_EQ(index, 2);
    // Changing the case rule sorts the list again, now by character code: capitals, then '_', then
    // small letters.
    list.SetCaseSensitive(true);
    EXPECT_EQ(Items(list), (std::vector<String>{"A", "B", "_", "a", "b"}));
    // Placing a string by position could break the order, so a sorted list refuses it.
    EXPECT_THROW(list.Insert(0, "z"), EStringListError);
    EXPECT_THROW(list.SetStrings(0, "z"), EStringListError);
}

TEST(StringList, NamesValuesAndText) {
    TStringList list;
    // Mixes both line ends. The empty line counts as an item, while the break at the end adds
    // none, which makes five.
    list.SetText("user_name=SYSDBA\r\nrole=\r\nnoequal\n\nport=3050=x\n");
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Names(0), "user_name");
    EXPECT_EQ(list.Values("USER_NAME"), "SYSDBA");
    EXPECT_EQ(list.Values("role"), "");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    // Only the first '=' splits the line; later ones belong to the value.
    EXPECT_EQ(list.Values("port"), "3050=x");
    EXPECT_EQ(list.Values("missing"), "");
    list.SetValues("port", "3051");
    list.SetValues("new", "1");
    // An empty value removes the line, whereas an unknown name, as with "new" above, is appended.
    list.SetValues("role", "");
    EXPECT_EQ(list.Text(), "user_name=SYSDBA\nnoequal\n\nport=3051\nnew=1\n");
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    list.SetText("one\rtwo");
    EXPECT_EQ(Items(list), (std::vector<String>{"one", "two"}));
}

TEST(StringList, ChangeEventsFireAroundEachChangeAndOnceInAnUpdate) {
    TStringList list;
    EventLog log;
    log.Attach(list);
    list.Add("a");
    list.Delete(0);
    list.Clear(); // nothing to clear: no events
    EXPECT_EQ(log.Text, "<><>");
    log.Text.clear();
    list.SetText("a\nb\nc");
    EXPECT_EQ(log.Text, "<>");
    log.Text.clear();
    list.BeginUpdate();
    list.Add("d");
    // Updates nest: the inner EndUpdate must not fire the change event, only the outermost one.
    list.BeginUpdate();
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(log.Text, "<");
    list.EndUpdate();
    EXPECT_EQ(log.Text, "<>");
    // A copy made inside an update is not in one.
    list.BeginUpdate();
    TStringList copy(list);
    EventLog copyLog;
    copyLog.Attach(copy);
    copy.Add("e");
    EXPECT_EQ(copyLog.Text, "<>");
    list.EndUpdate();
    // A failed operation fires nothing and leaves the list as it was.
    log.Text.clear();
    // The index has to be checked before the changing event, or a lone "<" would be logged.
    EXPECT_THROW(list.Delete(10), EStringListError);
    EXPECT_EQ(log.Text, "");
    EXPECT_EQ(list.Count(), 3);
}

TEST(StringList, AssignAddStringsAndObjects) {
    TStringList source;
    TStringList owner;
    source.AddObject("k=v", &owner);
    source.Add("x");
    TStringList dest;
    dest.Add("old");
    dest.Assign(source);
    EXPECT_EQ(Items(dest), Items(source));
    EXPECT_EQ(dest.Objects(0), &owner);
    // Adding a list to itself must stop at the two items it had at the start; a loop against the
    // growing count would not end.
    dest.AddStrings(dest);
    EXPECT_EQ(dest.Count(), 4);
    EXPECT_EQ(dest.IndexOfObject(&owner), 0);
    TPoint notStrings;
    // The refusal must come before the old items are cleared, so the count stays at 4.
    EXPECT_THROW(dest.Assign(notStrings), EConvertError);
    EXPECT_EQ(dest.Count(), 4);
}

TEST(MemoryStream, ReadWriteSeekAndSize) {
    TMemoryStream stream;
    stream.WriteBuffer("hello", 5);
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_EQ(stream.Size(), 5);
    stream.Seek(-2, soEnd);
    char buf[8] = {};
    // Read returns the short count at the end of the data, while ReadBuffer raises unless it gets
    // everything asked for.
    EXPECT_EQ(stream.Read(buf, 8), 2);
    EXPECT_EQ(String(buf, 2), "lo");
    EXPECT_THROW(stream.ReadBuffer(buf, 1), EReadError);
    // Writing past the end fills the gap with zeros.
    stream.SetPosition(7);
    stream.WriteBuffer("!", 1);
    // The explicit length keeps the zero bytes; a plain literal would end at the first one.
    EXPECT_EQ(String(reinterpret_cast<const char*>(stream.Memory()), 8), String("hello\0\0!", 8));
    stream.SetSize(3);
    // The position was 8, past the new end, and is pulled back to it.
    EXPECT_EQ(stream.Position(), 3);
    EXPECT_THROW(stream.Seek(-1, soBeginning), EStreamError);
    TMemoryStream copy;
    // A count of 0 copies the whole source from its start, even though its position is at the end.
    EXPECT_EQ(copy.CopyFrom(stream, 0), 3);
    EXPECT_EQ(String(reinterpret_cast<const char*>(copy.Memory()), 3), "hel");
}

TEST(FileStream, CreateOpenAndErrors) {
    test::TempDir dir;
    const String path = dir.Path() + "/data.bin";
    {
        TFileStream out(path, fmCreate);
        out.WriteBuffer("abcdef", 6);
        // Cuts the six bytes to four; the block then ends and closes the file before it is opened
        // again.
        out.SetSize(4);
    }
    {
        TFileStream in(path, fmOpenRead);
        EXPECT_EQ(in.Size(), 4);
        char buf[4];
        in.ReadBuffer(buf, 4);
        EXPECT_EQ(String(buf, 4), "abcd");
        EXPECT_THROW(in.ReadBuffer(buf, 1), EReadError);
        EXPECT_THROW(in.WriteBuffer("x", 1), EWriteError);
    }
    try {
        TFileStream missing(dir.Path() + "/none/x", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open file \"" + dir.Path() + "/none/x\". No such file or directory");
    }
    EXPECT_THROW(TFileStream(dir.Path() + "/none/x", fmCreate), EFCreateError);
    TStringList lines;
    lines.SetText("a\nb");
    lines.SaveToFile(path);
    TMemoryStream mem;
    mem.LoadFromFile(path);
    // "a" and "b" are each saved with a line break, hence four bytes; loading does not turn the
    // last break into an extra item.
    EXPECT_EQ(mem.Size(), 4);
    TStringList back;
    back.LoadFromFile(path);
    EXPECT_TRUE(back.Equals(lines));
}
