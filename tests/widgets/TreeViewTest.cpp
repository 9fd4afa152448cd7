/*
 * Checks a tree view's nodes, their order, geometry, selection, events and repaint counting,
 * without a screen. Most tests start from the fixture's five nodes, change them through the node
 * list or the nodes themselves, and then compare positions, links and logged events. Sibling
 * positions get the most care: fixed cases, a long generated run against plain vectors, and merges
 * into a sorted level. Node pointers are raw and belong to the tree, so a test must not use one
 * after its node is deleted or the tree cleared.
 */
#include "widgets/TreeView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zemfa {
namespace {

// Builds Alpha with the children One and Two, Deep under Two, and Beta beside Alpha. In absolute
// order these are 0 Alpha, 1 One, 2 Two, 3 Deep, 4 Beta. SetUp runs anew for each test, so the
// node pointers always belong to that test's tree.
struct TreeFixture : ::testing::Test {
    TComponentPtr<TTreeView> Tree = MakeComponent<TTreeView>();
    TTreeNode* A = nullptr;
    TTreeNode* A1 = nullptr;
    TTreeNode* A2 = nullptr;
    TTreeNode* A2x = nullptr;
    TTreeNode* B = nullptr;

    void SetUp() override {
        // The width matters only where a rectangle spans the whole row, as in DisplayRect(false).
        Tree->SetWidth(300);
        TTreeNodes& N = Tree->Items();
        A = N.Add(nullptr, "Alpha");
        A1 = N.AddChild(A, "One");
        A2 = N.AddChild(A, "Two");
        A2x = N.AddChild(A2, "Deep");
        // The node passed to Add is a sibling and not a parent, so Beta lands at the top level.
        B = N.Add(A, "Beta");
    }
};

TEST_F(TreeFixture, StructureAndOrder) {
    EXPECT_EQ(Tree->Items().Count(), 5);
    EXPECT_EQ(A2x->Level(), 2);
    EXPECT_EQ(A2->Index(), 1);
    EXPECT_EQ(B->AbsoluteIndex(), 4);
    EXPECT_EQ(Tree->Items()[3], A2x);
    EXPECT_EQ(A2x->GetNext(), B);
    EXPECT_EQ(B->GetPrev(), A2x);
    EXPECT_TRUE(A2x->HasAsParent(A));
    TTreeNode* First = Tree->Items().Insert(A, "Zero");
    EXPECT_EQ(First->Index(), 0);
    EXPECT_EQ(Tree->Items().AddChildFirst(A, "Nil")->Index(), 0);
    EXPECT_EQ(A1->Index(), 1);
    EXPECT_EQ(Tree->Items().GetLastNode(), B);
    B->Delete();
    // The last node is the last in absolute order and not the last top-level one: with Beta gone
    // it is Deep, two levels down.
    EXPECT_EQ(Tree->Items().GetLastNode(), A2x);
    EXPECT_EQ(Tree->Items().GetLastNode(), Tree->Items().Item(Tree->Items().Count() - 1));
    Tree->Items().Clear();
    EXPECT_EQ(Tree->Items().GetLastNode(), nullptr);
}

TEST_F(TreeFixture, GeometryFollowsLevelsAndExpansion) {
    // Collapsed: only the two top-level rows show.
    EXPECT_EQ(A->DisplayRect(true), (TRect{19, 0, 19 + 5 * 7, 18}));
    EXPECT_EQ(B->DisplayRect(true), (TRect{19, 18, 19 + 4 * 7, 36}));
    // A node under a collapsed parent has no row, so its rectangle is empty.
    EXPECT_EQ(A1->DisplayRect(true), TRect{});
    A->Expand(false);
    A2->Expand(false);
    // Rows: Alpha, One, Two, Deep, Beta.
    EXPECT_EQ(A2x->DisplayRect(true), (TRect{19 + 2 * 19, 54, 57 + 4 * 7, 72}));
    EXPECT_EQ(B->DisplayRect(false), (TRect{0, 72, 300, 90}));
    // Characters, not bytes, set the width.
    A1->SetText("\xC3\xA9t\xC3\xA9");
    // The text is five bytes long but three characters, hence 3 * 7 = 21.
    EXPECT_EQ(A1->DisplayRect(true).Width(), 21);
    // Rectangles count from the top row, so One, which is row 1, now starts at 0.
    Tree->SetTopRow(1);
    EXPECT_EQ(Tree->TopItem(), A1);
    EXPECT_EQ(A1->DisplayRect(true).Top, 0);
}

TEST_F(TreeFixture, HitTestingCoversIndentIconAndText) {
    // A hit runs from 19 * level, where the icon column starts, up to but not including the end of
    // the text. Alpha answers for X from 0 to 53, One from 19, and Deep from 38 to 84; the cases
    // sit on both sides of these edges.
    Tree->FullExpand();
    struct {
        int32_t X, Y;
        // A pointer to a fixture member, so that a case names the node it wants; null means that
        // the point hits no node.
        TTreeNode* TreeFixture::*Want;
    } Cases[] = {
        {0, 0, &TreeFixture::A},
        {19, 5, &TreeFixture::A},
        {53, 17, &TreeFixture::A},
        {54, 0, nullptr},
        {18, 18, nullptr},
        {19, 18, &TreeFixture::A1},
        {38, 54, &TreeFixture::A2x},
        {37, 54, nullptr},
        {57 + 27, 71, &TreeFixture::A2x},
        {57 + 28, 60, nullptr},
        {5, 72, &TreeFixture::B},
        {5, 90, nullptr},
        {-1, 5, nullptr},
        {5, -1, nullptr},
    };
    for (const auto& C : Cases) {
        TTreeNode* Want = C.Want == nullptr ? nullptr : this->*C.Want;
        EXPECT_EQ(Tree->GetNodeAt(C.X, C.Y), Want) << C.X << "," << C.Y;
    }
    A->Collapse(false);
    // With Alpha collapsed, Beta moves up from row 4 to row 1, which starts at Y 18.
    EXPECT_EQ(Tree->GetNodeAt(5, 18), B);
}

TEST_F(TreeFixture, MultiSelection) {
    Tree->SetMultiSelect(true);
    std::vector<TTreeNode*> Changes;
    Tree->OnChange = [&](TObject*, TTreeNode* N) { Changes.push_back(N); };
    Tree->SetSelected(A1);
    Tree->Select(B, true);
    // With MultiSelect on, selecting through the node adds to the set, whereas SetSelected on the
    // tree replaces it.
    A2->SetSelected(true);
    EXPECT_EQ(Tree->SelectionCount(), 3);
    EXPECT_EQ(Tree->Selected(), A2);
    EXPECT_TRUE(A2->Focused());
    EXPECT_FALSE(A1->Focused());
    // Selections are kept in the order they were made, while the newest one is the primary node
    // with the focus.
    EXPECT_EQ(Tree->Selections(0), A1);
    EXPECT_EQ(Changes, (std::vector<TTreeNode*>{A1, B, A2}));
    // Deselecting the primary node hands the focus to the last one selected before.
    A2->SetSelected(false);
    EXPECT_EQ(Tree->Selected(), B);
    // True keeps the primary node, here Beta, and drops the others.
    Tree->ClearSelection(true);
    EXPECT_EQ(Tree->SelectionCount(), 1);
    EXPECT_TRUE(B->Selected());
    EXPECT_FALSE(A1->Selected());
    // A plain selection replaces the set.
    Tree->Select(A1, true);
    Tree->SetSelected(A2x);
    EXPECT_EQ(Tree->SelectionCount(), 1);
    // Without MultiSelect adding replaces.
    Tree->SetMultiSelect(false);
    Tree->Select(B, true);
    EXPECT_EQ(Tree->SelectionCount(), 1);
    EXPECT_FALSE(A2x->Selected());
}

TEST_F(TreeFixture, ChangingMayRefuse) {
    Tree->SetSelected(A);
    // The handler runs before the selection moves; a refusal leaves the old node selected.
    Tree->OnChanging = [&](TObject*, TTreeNode* N, bool& Allow) { Allow = N != B; };
    Tree->SetSelected(B);
    EXPECT_EQ(Tree->Selected(), A);
    Tree->SetSelected(A1);
    EXPECT_EQ(Tree->Selected(), A1);
}

TEST_F(TreeFixture, DeletingSelectedNodesFiresDeletionChildrenFirstAndForgetsSelection) {
    Tree->SetMultiSelect(true);
    Tree->SetSelected(A2x);
    Tree->Select(B, true);
    Tree->Select(A1, true);
    std::vector<String> Gone;
    Tree->OnDeletion = [&](TObject*, TTreeNode* N) { Gone.push_back(N->Text()); };
    A->Delete();
    // Children go before their parent and later siblings before earlier ones. The handler can
    // still read each node's text, so it must run before the node is freed.
    EXPECT_EQ(Gone, (std::vector<String>{"Deep", "Two", "One", "Alpha"}));
    EXPECT_EQ(Tree->SelectionCount(), 1);
    // One was selected last and so was the primary node; after it goes, the focus falls to Beta,
    // the only survivor.
    EXPECT_EQ(Tree->Selected(), B);
    EXPECT_EQ(Tree->Items().Count(), 1);
    EXPECT_EQ(B->Index(), 0);
    // The tree's own end deletes the rest with the handler still running.
    int Data = 7;
    B->SetData(&Data);
    void* Seen = nullptr;
    // Replaces the handler that logs names, so that only the deletion caused by the tree's own end
    // is seen here.
    Tree->OnDeletion = [&](TObject*, TTreeNode* N) { Seen = N->Data(); };
    Tree.reset();
    EXPECT_EQ(Seen, &Data);
}

TEST_F(TreeFixture, BatchUpdateCountsOneRepaint) {
    const int32_t Before = Tree->RepaintCount();
    A->SetText("Alpha2");
    EXPECT_EQ(Tree->RepaintCount(), Before + 1);
    Tree->BeginUpdate();
    // The tree and its node list share one update count: two Begins need two Ends, whichever side
    // they come from. After the inner End the count is 1 and nothing has been repainted yet.
    Tree->Items().BeginUpdate();
    for (int I = 0; I < 10; ++I)
        Tree->Items().AddChild(B, "x" + std::to_string(I));
    B->Expand(false);
    Tree->Items().EndUpdate();
    EXPECT_EQ(Tree->Items().UpdateCount(), 1);
    EXPECT_EQ(Tree->RepaintCount(), Before + 1);
    Tree->EndUpdate();
    // Ten added nodes and an expansion give a single repaint, when the count reaches zero.
    EXPECT_EQ(Tree->RepaintCount(), Before + 2);
    // A batch without changes repaints nothing; an unmatched EndUpdate is refused.
    Tree->BeginUpdate();
    Tree->EndUpdate();
    EXPECT_EQ(Tree->RepaintCount(), Before + 2);
    EXPECT_THROW(Tree->EndUpdate(), EInvalidOperation);
    // Clear brackets itself.
    Tree->Items().Clear();
    // All 15 nodes go, yet the repaint count rises by only one.
    EXPECT_EQ(Tree->RepaintCount(), Before + 3);
}

TEST_F(TreeFixture, MoveAndSort) {
    B->MoveTo(A, TNodeAttachMode::naAddChildFirst);
    EXPECT_EQ(B->Parent(), A);
    EXPECT_EQ(B->Index(), 0);
    // Moving a node below its own descendant would cut the branch off in a ring, so it is refused
    // and Alpha stays where it was.
    EXPECT_THROW(A->MoveTo(A2x, TNodeAttachMode::naAddChild), EInvalidOperation);
    EXPECT_EQ(A->Parent(), nullptr);
    // naInsert puts Two before Alpha on Alpha's level, and Deep moves along with its parent. Alpha
    // keeps Beta and One, which is why One stands at index 1.
    A2->MoveTo(A, TNodeAttachMode::naInsert);
    EXPECT_EQ(Tree->Items().TopLevelItem(0), A2);
    EXPECT_EQ(A->Index(), 1);
    EXPECT_EQ(A1->Index(), 1);
    EXPECT_EQ(Tree->Items().Count(), 5);
    EXPECT_EQ(A->GetNextSibling(), nullptr);
    EXPECT_EQ(A2->GetNextSibling(), A);
    EXPECT_EQ(A2x->Parent(), A2);
    // Stable sort by text, ignoring case.
    TTreeNodes& N = Tree->Items();
    N.Clear();
    for (const char* T : {"b", "A", "a", "C"})
        N.Add(nullptr, T);
    // Marks the lowercase "a", which ties with "A" when case is ignored. Finding the mark at index
    // 1 after the sort proves that the tie kept its old order.
    N.TopLevelItem(2)->SetDataValue(1);
    EXPECT_EQ(N.Count(), 4);
    Tree->AlphaSort();
    for (int32_t I = 0; I < 4; ++I)
        EXPECT_EQ(N.TopLevelItem(I)->Index(), I);
    EXPECT_EQ(N.TopLevelItem(0)->Text(), "A");
    EXPECT_EQ(N.TopLevelItem(1)->DataValue(), 1);
    EXPECT_EQ(N.TopLevelItem(3)->Text(), "C");
}

// Positions after a level changes are right whichever node is asked first: a node added,
// moved or deleted before others leaves their stored position stale until asked.
TEST_F(TreeFixture, PositionsStayRightAfterAWideLevelChanges) {
    TTreeNodes& N = Tree->Items();
    N.Clear();
    for (const char* T : {"a", "b", "c", "d", "e", "f"})
        N.Add(nullptr, T);
    TTreeNode* Last = N.TopLevelItem(5);
    N.TopLevelItem(1)->Delete();
    // Asks the last node first, before any node ahead of it has been asked since the deletion.
    EXPECT_EQ(Last->Index(), 4);
    N.Insert(N.TopLevelItem(0), "z");
    // The level is z a c d e f here; moving f before a gives z f a c d e.
    Last->MoveTo(N.TopLevelItem(1), TNodeAttachMode::naInsert);
    String Order;
    for (TTreeNode* Node = N.GetFirstNode(); Node != nullptr; Node = Node->GetNextSibling())
        Order += Node->Text();
    EXPECT_EQ(Order, "zfacde");
    for (int32_t I = 0; I < N.TopLevelCount(); ++I)
        EXPECT_EQ(N.TopLevelItem(I)->Index(), I);
    EXPECT_EQ(N.TopLevelItem(4)->GetPrevSibling()->Text(), "c");
}

// A generated run of adds, inserts, moves and deletes on two levels, with positions asked
// at random in between, keeps the same order as a plain list of each level.
TEST_F(TreeFixture, GeneratedChangesKeepTheOrderOfAListModel) {
    TTreeNodes& N = Tree->Items();
    N.Clear();
    // P stays for the whole run, since the second level hangs from it. The steps below therefore
    // skip P when they move or delete.
    TTreeNode* P = N.Add(nullptr, "P");
    std::vector<TTreeNode*> Top{P};
    std::vector<TTreeNode*> Kids;
    // The fixed seed makes a failing step come up again on the next run with the same library.
    std::mt19937 Random(81);
    // Size must not be zero, because Size - 1 would wrap to the largest value; callers test for an
    // empty level first.
    auto Pick = [&](size_t Size) {
        return std::uniform_int_distribution<size_t>(0, Size - 1)(Random);
    };
    auto LevelOf = [&](TTreeNode* X) -> std::vector<TTreeNode*>& {
        return X->Parent() == nullptr ? Top : Kids;
    };
    // Looks up the level through the node's present parent, so it must run before the node is
    // moved or deleted.
    auto Erase = [&](TTreeNode* X) { std::erase(LevelOf(X), X); };
    // Walks the sibling links both ways and compares counts but never calls Index, so the check
    // itself does not ask for positions. An ASSERT leaves only this lambda, hence the HasFailure
    // test at the end of each step.
    auto Check = [&](const std::vector<TTreeNode*>& Level, TTreeNode* Parent, int Step) {
        const int32_t Count = Parent != nullptr ? Parent->Count() : N.TopLevelCount();
        ASSERT_EQ(Count, static_cast<int32_t>(Level.size())) << Step;
        TTreeNode* Node = Parent != nullptr ? Parent->GetFirstChild() : N.GetFirstNode();
        for (size_t I = 0; I < Level.size(); ++I, Node = Node->GetNextSibling()) {
            ASSERT_EQ(Node, Level[I]) << Step;
            ASSERT_EQ(Node->GetPrevSibling(), I > 0 ? Level[I - 1] : nullptr) << Step;
        }
        ASSERT_EQ(Node, nullptr) << Step;
    };
    for (int Step = 0; Step < 3000; ++Step) {
        const String Text = std::to_string(Step);
        const bool ToKids = Random() % 2 == 0;
        auto& Level = ToKids ? Kids : Top;
        TTreeNode* Parent = ToKids ? P : nullptr;
        switch (Random() % 8) {
        case 0:
            Level.push_back(N.AddChild(Parent, Text));
            break;
        case 1:
            Level.insert(Level.begin(), N.AddChildFirst(Parent, Text));
            break;
        case 2:
            if (!Level.empty()) {
                const size_t At = Pick(Level.size());
                Level.insert(Level.begin() + static_cast<std::ptrdiff_t>(At),
                             N.Insert(Level[At], Text));
            }
            break;
        case 3:
        case 4: {
            TTreeNode* X = Level.empty() ? nullptr : Level[Pick(Level.size())];
            if (X == nullptr || X == P) break;
            Erase(X);
            // X has already left its vector, so it cannot be picked as its own destination.
            std::vector<TTreeNode*>& To = Random() % 2 == 0 ? Kids : Top;
            TTreeNode* D = To.empty() ? nullptr : To[Pick(To.size())];
            // Kids may be empty, which leaves no D to aim at; X then goes to the end of P's
            // children.
            if (D == nullptr || Random() % 3 == 0) {
                X->MoveTo(P, TNodeAttachMode::naAddChild);
                Kids.push_back(X);
            } else if (Random() % 2 == 0) {
                X->MoveTo(D, TNodeAttachMode::naInsert);
                std::vector<TTreeNode*>& L = LevelOf(D);
                L.insert(std::find(L.begin(), L.end(), D), X);
            } else {
                // X becomes the first on D's level, not a child of D.
                X->MoveTo(D, TNodeAttachMode::naAddFirst);
                LevelOf(D).insert(LevelOf(D).begin(), X);
            }
            break;
        }
        case 5:
            if (!Level.empty() && Level.back() != P) {
                N.Delete(Level.back());
                Level.pop_back();
            }
            break;
        case 6:
            if (TTreeNode* X = Level.empty() ? nullptr : Level[Pick(Level.size())];
                X != nullptr && X != P) {
                Erase(X);
                X->Delete();
            }
            break;
        case 7:
            if (!Level.empty()) {
                const size_t At = Pick(Level.size());
                // Positions are asked for in only about one step in eight, so several changes can
                // pile up in between.
                ASSERT_EQ(Level[At]->Index(), static_cast<int32_t>(At)) << Step;
                ASSERT_EQ(Parent != nullptr ? P->Item(static_cast<int32_t>(At))
                                            : N.TopLevelItem(static_cast<int32_t>(At)),
                          Level[At])
                    << Step;
            }
            break;
        }
        Check(Top, nullptr, Step);
        Check(Kids, P, Step);
        ASSERT_EQ(N.Count(), static_cast<int32_t>(Top.size() + Kids.size())) << Step;
        if (HasFailure()) return;
    }
}

// New siblings merged into a sorted level land where a stable sort puts them, ties after
// the old ones and among themselves in their order, and every position is right after.
TEST_F(TreeFixture, MergedNodesLandWhereAStableSortPutsThem) {
    struct TCase {
        std::vector<const char*> Old;
        std::vector<const char*> New;
        const char* Merged;
    };
    const TCase Cases[] = {
        {{"b", "d", "f"}, {"e", "a", "g"}, "abdefg"},
        {{"b", "d", "d"}, {"j", "i", "h", "g", "f", "e", "D", "c", "a", "k"}, "abcddDefghijk"},
        {{"b", "d"}, {"D", "d", "B"}, "bBddD"},
        {{}, {"c", "a", "b"}, "abc"},
        {{"a", "c"}, {}, "ac"},
        {{"a", "b", "c", "d", "e", "f", "g", "h"}, {"cc", "a", "h"}, "aabcccdefghh"},
    };
    for (const TCase& Case : Cases) {
        Tree->Items().Clear();
        TTreeNode* Root = Tree->Items().Add(nullptr, "Root");
        // The value marks the old nodes, so that they can be told from new ones with equal text.
        for (const char* T : Case.Old)
            Tree->Items().AddChild(Root, T)->SetDataValue(1);
        // The new ones between the old ones too, not only after them.
        std::vector<TTreeNode*> New;
        // Inserting before item 1 turns the new nodes round: D, d, B added to b, d give the level
        // b B d D d.
        for (const char* T : Case.New)
            New.push_back(Root->Count() > 1 ? Tree->Items().Insert(Root->Item(1), T)
                                            : Tree->Items().AddChild(Root, T));
        // New nodes that tie keep their order on the level, not that of the vector passed in. For
        // b B d D d, whose first and last are old, the result is b B d d D, with the old ones at 0
        // and 2.
        Tree->MergeNodes(Root, New);
        String Merged;
        for (int32_t I = 0; I < Root->Count(); ++I) {
            Merged += Root->Item(I)->Text();
            EXPECT_EQ(Root->Item(I)->Index(), I) << Case.Merged;
        }
        EXPECT_EQ(Merged, Case.Merged);
        if (String(Case.Merged) == "bBddD") {
            EXPECT_EQ(Root->Item(0)->DataValue(), 1);
            EXPECT_EQ(Root->Item(2)->DataValue(), 1);
        }
        // No node is lost or doubled: the root and its children are all there is.
        EXPECT_EQ(Tree->Items().Count(), 1 + static_cast<int32_t>(Root->Count()));
    }
    // A node of another level is refused before the level changes.
    TTreeNode* Root = Tree->Items().GetFirstNode();
    TTreeNode* Other = Tree->Items().Add(nullptr, "Other");
    // The first node of the list is a proper child and only the second is wrong, so the whole list
    // must be checked before anything moves. The 11 children left by the last case are still in
    // order afterwards.
    EXPECT_THROW(Tree->MergeNodes(Root, {Root->Item(0), Other}), EInvalidOperation);
    EXPECT_THROW(Tree->MergeNodes(Root, {nullptr}), EInvalidOperation);
    EXPECT_EQ(Root->Count(), 11);
    EXPECT_EQ(Root->Item(10)->Text(), "h");
}

TEST_F(TreeFixture, ImagesAndExpansionEvents) {
    auto Images = MakeComponent<TImageList>();
    Tree->SetImages(Images.get());
    A->SetImageIndex(3);
    A->SetSelectedIndex(4);
    EXPECT_EQ(A->ImageIndex(), 3);
    Tree->OnExpanding = [](TObject*, TTreeNode* N, bool& Allow) { Allow = N->Text() != "Two"; };
    // FullExpand passes over the refusal: Alpha opens, Two stays closed and Deep under it remains
    // hidden.
    Tree->FullExpand();
    EXPECT_TRUE(A->Expanded());
    EXPECT_FALSE(A2->Expanded());
    EXPECT_FALSE(A2x->IsVisible());
    // A leaf does not expand unless it says it has children.
    A1->Expand(false);
    EXPECT_FALSE(A1->Expanded());
    // The tree does not own its image list; when the list goes first, the tree's pointer to it
    // must be cleared.
    Images.reset();
    EXPECT_EQ(Tree->Images(), nullptr);
}

} // namespace
} // namespace zemfa
