// The selection: clicks with and without Ctrl and Shift, guessing across parents as
// "GuessSelection" says, refusals, and the order of the item hooks.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_item_iterator.h"
#include "vq_key_state.h"
#include "vq_selection.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// Stands in for the keyboard, one slot per virtual key code; zero means the key is up.
int16_t gKeys[256];
// A code outside 0 to 255 reads as a key that is up, so the table is not indexed past its ends.
int16_t FakeAsyncKeyState(int key) {
    return key >= 0 && key < 256 ? gKeys[key] : 0;
}
int FakeMetrics(int) {
    return 0;
}
const VqKeyStateSeam kKeySeam{FakeAsyncKeyState, FakeMetrics};
int gBeeps = 0;
int CountBeep(unsigned) {
    ++gBeeps;
    return 1;
}

// document -> A (A1, A2), B (B1 (B1a)): three levels under the document.
class Selection : public ::testing::Test {
protected:
    // The seams and the guess setting go in before the tree is built. The log is cleared last, so
    // hooks recorded while items are added do not reach a test's expectations.
    Selection() {
        std::fill(std::begin(gKeys), std::end(gKeys), int16_t(0));
        SetKeyStateSeam(&kKeySeam);
        SetMessageBeepSeam(CountBeep);
        gBeeps = 0;
        SetGuess(1);
        document.SetSizeField({400, 400});
        a = Add(document, "A");
        b = Add(document, "B");
        a1 = Add(*a, "A1");
        a2 = Add(*a, "A2");
        b1 = Add(*b, "B1");
        b1a = Add(*b1, "B1a");
        log.clear();
    }
    // The seams and the profile entry outlive the fixture, so they are undone here. A null value
    // makes WritePrivateProfileStringA delete the key rather than store an empty string.
    ~Selection() override {
        SetKeyStateSeam(nullptr);
        SetMessageBeepSeam(nullptr);
        WritePrivateProfileStringA("FRAMEWORK", "GuessSelection", nullptr, "vqdemo32.ini");
    }
    RecordingItem* Add(VqItem& parent, const char* name) {
        auto* item = new RecordingItem(name, &log);
        parent.AddChild(item);
        return item;
    }
    static void SetGuess(int value) {
        WritePrivateProfileStringA("FRAMEWORK", "GuessSelection", std::to_string(value).c_str(),
                                   "vqdemo32.ini");
    }
    // GetAsyncKeyState reports a held key in the top bit of its 16-bit result, which is the one
    // bit -0x8000 sets. Both keys are written on each call, so the last call decides the whole
    // state.
    static void Keys(bool ctrl, bool shift) {
        gKeys[VK_CONTROL] = ctrl ? -0x8000 : 0;
        gKeys[VK_SHIFT] = shift ? -0x8000 : 0;
    }
    // Keeps the list's own order, so a comparison also checks which item comes first: Select(a1,
    // 0) followed by Select(a2, 1) gives a2, a1.
    std::vector<VqItem*> Items() {
        std::vector<VqItem*> out;
        VqItemList list = sel().GetItems();
        VqItemListIterator it(&list);
        for (VqItem* item = it.First(); item; item = it.Next())
            out.push_back(item);
        return out;
    }
    Entries Hooks() const {
        Entries out;
        for (const std::string& e : log)
            if (e.find(".On") != std::string::npos && e.find("Document") == std::string::npos)
                out.push_back(e);
        return out;
    }
    VqSelection& sel() { return document.GetSelection(); }

    // Members are destroyed in reverse order, so the document goes before the log its items point
    // to and before the services.
    FakeEngineServices services;
    RecordingItem::Log log;
    FakeDocument document;
    RecordingItem *a, *b, *a1, *a2, *b1, *b1a;
};

TEST_F(Selection, AFreshSelectionHoldsTheDocumentAndAClickReplacesIt) {
    EXPECT_EQ(sel().GetCount(), 1u);
    EXPECT_EQ(sel().GetFirst(), &document);
    EXPECT_EQ(sel().SelectByClick(a), 1);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{a}));
    EXPECT_EQ(Hooks(), (Entries{"A.OnSelected", "A.OnActivate", "A.OnBecomePrimary"}));
    EXPECT_EQ(sel().CheckInvariants(), nullptr);
}

// The second Select passes 1 to add A2 to A1 instead of replacing it. The primary role is given up
// before A2 is deselected, and only then passes to A1.
TEST_F(Selection, CtrlClickTogglesOneOfTwoButNeverTheOnlyOne) {
    sel().Select(a1, 0);
    sel().Select(a2, 1);
    log.clear();
    Keys(true, false);
    EXPECT_EQ(sel().SelectByClick(a2), 1);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{a1}));
    EXPECT_EQ(Hooks(), (Entries{"A2.OnLosePrimary", "A2.OnDeselected", "A1.OnActivate",
                                "A1.OnBecomePrimary"}));
    EXPECT_EQ(sel().SelectByClick(a1), 0);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{a1}));
}

// The order turns from A2, A1 to A1, A2. Neither item enters or leaves the selection, so only the
// two primary hooks run.
TEST_F(Selection, ShiftClickOnASelectedItemMakesItPrimary) {
    sel().Select(a1, 0);
    sel().Select(a2, 1);
    Keys(false, true);
    log.clear();
    EXPECT_EQ(sel().SelectByClick(a1), 1);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{a1, a2}));
    EXPECT_EQ(Hooks(), (Entries{"A2.OnLosePrimary", "A1.OnBecomePrimary"}));
}

// A1 and B1 have different parents, so A1 gives way to A and B joins it in front. The click
// answers 0 although the selection changed.
TEST_F(Selection, GuessingAcrossCousinsSelectsBothParents) {
    sel().Select(a1, 0);
    Keys(true, false);
    EXPECT_EQ(sel().SelectByClick(b1), 0);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{b, a}));
    EXPECT_EQ(gBeeps, 0);
}

TEST_F(Selection, AClickInsideASelectedItemActsOnThatItem) {
    sel().Select(a, 0);
    sel().Select(b, 1);
    Keys(true, false);
    EXPECT_EQ(sel().SelectByClick(a1), 0); // Ctrl on A, one of two: A leaves
    EXPECT_EQ(Items(), (std::vector<VqItem*>{b}));
    EXPECT_EQ(sel().SelectByClick(b1a), 0); // Ctrl on B, the only one: it stays
    EXPECT_EQ(Items(), (std::vector<VqItem*>{b}));
}

TEST_F(Selection, AClickOnTheParentMovesTheSelectionUp) {
    sel().Select(a1, 0);
    sel().Select(a2, 1);
    Keys(true, false);
    sel().SelectByClick(a);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{a}));
}

// With guessing off, the same click as in the cousins test is refused with one beep and no hooks.
// The repeat after SetGuess(1) uses the same selection object, so the setting cannot have been
// cached in it.
TEST_F(Selection, WithoutGuessingACrossParentClickBeepsAndKeeps) {
    SetGuess(0);
    sel().Select(a1, 0);
    Keys(true, false);
    log.clear();
    EXPECT_EQ(sel().SelectByClick(b1), 0);
    EXPECT_EQ(gBeeps, 1);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{a1}));
    EXPECT_TRUE(Hooks().empty());
    SetGuess(1); // read at every use
    sel().SelectByClick(b1);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{b, a}));
}

// A2 would let go, but A1 refuses. The empty hook list shows that A2 is not deselected first and
// then put back; the click still answers 1.
TEST_F(Selection, APlainClickWhileAnItemRefusesChangesNothing) {
    sel().Select(a1, 0);
    sel().Select(a2, 1);
    a1->canDeselect = 0;
    log.clear();
    EXPECT_EQ(sel().SelectByClick(b), 1);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{a2, a1}));
    EXPECT_TRUE(Hooks().empty());
}

// The nearest common ancestor of A1 and B1a is the document, so its children on the two paths, A
// and B, are selected. The document then counts as an ancestor of a selected item, while B1, which
// lies below the selected B, does not.
TEST_F(Selection, DeepGuessPicksTheChildsOfTheCommonAncestor) {
    sel().Select(a1, 0);
    Keys(true, false);
    sel().SelectByClick(b1a);
    EXPECT_EQ(Items(), (std::vector<VqItem*>{b, a}));
    EXPECT_TRUE(sel().IsSelectedOrAncestor(&document));
    EXPECT_FALSE(sel().IsSelectedOrAncestor(b1));
    EXPECT_EQ(sel().CheckInvariants(), nullptr);
}

} // namespace
