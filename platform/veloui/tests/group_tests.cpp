/*
 * Drives the group functions directly, without a dialog, and checks which messages the class
 * procedures get and in what order. ProcA and ProcB pass their messages to Record, which logs them
 * in the fixture's Recorder and answers from that recorder's fields. A test sets those answers
 * beforehand, or sets the during hook to call back into the library in the middle of a message. In
 * these tests a control sees 6 and 1 when made, 2 when realized, 3 on layout and 10 when its
 * window must go.
 */
#include "recording_class.h"

#include <gtest/gtest.h>

using velotest::Recorder;

namespace {

// Class procedures are plain functions with no context argument, so they reach the current
// fixture's recorders through these.
Recorder* g_a = nullptr;
Recorder* g_b = nullptr;

intptr_t Record(Recorder* r, CtlControl* c, UINT message, LPARAM l) {
    // lParam is read as a template item for message 12 alone; other messages log 0.
    UINT offered = message == 12 ? reinterpret_cast<CtlTemplateItem*>(l)->classId : 0;
    r->seen.push_back({c, message, offered});
    // The hook runs after the message is logged and before it is answered, so calls it makes
    // appear later in seen.
    if (r->during)
        r->during(c, message);
    switch (message) {
    case 6:
        return r->size;
    case 2:
        return r->realizeAnswer;
    case 12:
        return r->offerAnswer;
    default:
        return 0;
    }
}
intptr_t ProcA(CtlControl* c, UINT m, WPARAM, LPARAM l) {
    return Record(g_a, c, m, l);
}
intptr_t ProcB(CtlControl* c, UINT m, WPARAM, LPARAM l) {
    return Record(g_b, c, m, l);
}

class Groups : public testing::Test {
protected:
    void SetUp() override {
        // The pointers are set before registering, because the procedures use them without a null
        // check.
        g_a = &a;
        g_b = &b;
        ASSERT_TRUE(CtlGroupRegisterClass(7001, ProcA));
    }
    void TearDown() override {
        CtlGroupUnregisterClass(7001, ProcA);
        // Only the last test registers 7002; in the others this finds nothing, and the answer is
        // ignored.
        CtlGroupUnregisterClass(7002, ProcB);
    }
    Recorder a, b;
};

TEST_F(Groups, NewControlAsksTheSizeZeroFillsAndAnnouncesIt) {
    CtlGroup* g = CtlGroupCreate(nullptr, nullptr);
    RECT r{1, 2, 30, 40};
    CtlControl* c = CtlGroupNewControlEx(7001, g, 5, WS_VISIBLE, 0x8000, &r);
    ASSERT_NE(c, nullptr);
    // The size has to be known before the data can be allocated, so 6 comes before 1.
    EXPECT_EQ(a.messagesOf(c), (std::vector<UINT>{6, 1}));
    ASSERT_EQ(c->dataSize, 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(c->data)[i], 0);
    EXPECT_EQ(c->group, g);
    EXPECT_EQ(c->left, 1);
    EXPECT_EQ(c->bottom, 40);
    EXPECT_EQ(c->exStyle, 0x8000u);
    EXPECT_EQ(c->id, 5u);
    EXPECT_EQ(CtlGroupFindControl(g, 5), c);
    EXPECT_EQ(CtlGroupNewControlEx(7999, g, 6, 0, 0, &r), nullptr); // unknown class
    CtlGroupDestroy(g);
    EXPECT_EQ(a.messagesOf(c), (std::vector<UINT>{6, 1})); // no window: no 10
}

TEST_F(Groups, RealizeSetsTheWindowFlagOnlyOnAZeroAnswerAndDestroySendsTen) {
    CtlGroup* g = CtlGroupCreate(nullptr, nullptr);
    RECT r{};
    CtlControl* made = CtlGroupNewControlEx(7001, g, 1, 0, 0, &r);
    a.realizeAnswer = 1;
    // The result counts the controls that got their window in this call. A refused control stays
    // without the flag and is asked again by the next call.
    EXPECT_EQ(CtlGroupRealize(g), 0);
    EXPECT_EQ(made->flags & CTL_FLAG_WINDOW, 0u);
    a.realizeAnswer = 0;
    EXPECT_EQ(CtlGroupRealize(g), 1);
    EXPECT_EQ(made->flags & CTL_FLAG_WINDOW, DWORD{CTL_FLAG_WINDOW});
    EXPECT_EQ(CtlGroupRealize(g), 0); // nothing left to make
    // One 2 for the refusal and one for the success; the third call sent none, because the flag
    // was set.
    EXPECT_EQ(a.messagesOf(made), (std::vector<UINT>{6, 1, 2, 2}));
    CtlGroupDestroy(g);
    EXPECT_EQ(a.messagesOf(made), (std::vector<UINT>{6, 1, 2, 2, 10}));
}

TEST_F(Groups, ClassIdsAreTakenOnceAndOnlyTheirOwnProcedureUnregisters) {
    EXPECT_FALSE(CtlGroupRegisterClass(7001, ProcB));
    EXPECT_FALSE(CtlGroupRegisterClass(7003, nullptr));
    // The id alone is not enough to unregister: the procedure must match too.
    EXPECT_FALSE(CtlGroupUnregisterClass(7001, ProcB));
    CtlGroup* g = CtlGroupCreate(nullptr, nullptr);
    RECT r{};
    EXPECT_NE(CtlGroupNewControlEx(7001, g, 1, 0, 0, &r), nullptr); // still registered
    CtlGroupDestroy(g);
}

TEST_F(Groups, UnregisteringSendsTenToLiveControlsWhichThenAnswerAsTheBase) {
    CtlGroup* g = CtlGroupCreate(nullptr, nullptr);
    RECT r{};
    CtlControl* live = CtlGroupNewControlEx(7001, g, 1, 0, 0, &r);
    CtlGroupRealize(g);
    // Made after the realize call, so it has no window and must get no 10 below.
    CtlControl* cold = CtlGroupNewControlEx(7001, g, 2, 0, 0, &r);
    a.seen.clear();
    ASSERT_TRUE(CtlGroupUnregisterClass(7001, ProcA));
    EXPECT_EQ(a.messagesOf(live), (std::vector<UINT>{10}));
    EXPECT_TRUE(a.messagesOf(cold).empty());
    a.seen.clear();
    // The controls outlive their class, but neither call may reach ProcA any more.
    CtlGroupLayout(g);
    CtlGroupRealize(g);
    EXPECT_TRUE(a.seen.empty());
    EXPECT_EQ(CtlGroupBaseClass(live, 99, 0, 0), 0);
    CtlGroupDestroy(g);
    ASSERT_TRUE(CtlGroupRegisterClass(7001, ProcA));
}

TEST_F(Groups, BatchesAreFoundUpwardsAndLayoutOpensOneOnlyWhenNoneExists) {
    HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    CtlGroup* root = CtlGroupCreate(host, nullptr);
    CtlGroup* middle = CtlGroupCreate(host, root);
    CtlGroup* inner = CtlGroupCreate(host, middle);
    EXPECT_EQ(CtlGroupFromWindow(host), root);
    RECT r{};
    CtlControl* c = CtlGroupNewControlEx(7001, inner, 1, 0, 0, &r);
    EXPECT_EQ(c->parent, host);
    EXPECT_EQ(CtlGroupFindBatch(c), nullptr);
    ASSERT_TRUE(CtlGroupBeginDefer(root));
    // Neither inner nor middle has a batch, so the search climbs from the control's group to root.
    EXPECT_NE(CtlGroupFindBatch(c), nullptr);
    ASSERT_TRUE(CtlGroupBeginDefer(middle));
    // Now middle is nearer than root, so this is its slot. Once middle's batch ends, the search
    // must give another one, root's.
    HDWP* slot = CtlGroupFindBatch(c);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(CtlGroupEndDefer(middle));
    EXPECT_NE(CtlGroupFindBatch(c), slot);
    a.seen.clear();
    CtlGroupLayout(inner);
    EXPECT_EQ(a.messagesOf(c), (std::vector<UINT>{3}));
    // Laying out inner used root's open batch and left it open, so it can still be ended here, but
    // only once.
    EXPECT_TRUE(CtlGroupEndDefer(root));
    EXPECT_FALSE(CtlGroupEndDefer(root));

    EXPECT_FALSE(IsInInvisibleTree(c));
    // The flag is set on middle while the control is in inner, so the test has to look at the
    // ancestors too.
    CtlGroupSetVisible(middle, FALSE);
    EXPECT_TRUE(IsInInvisibleTree(c));
    EXPECT_FALSE(IsInMinimizedTree(c));
    CtlGroupSetMinimized(root, TRUE);
    EXPECT_TRUE(IsInMinimizedTree(c));
    EXPECT_EQ(a.messagesOf(c), (std::vector<UINT>{3, 3, 3})); // both setters lay out
    CtlGroupDestroy(middle);                                  // a subtree alone
    EXPECT_EQ(CtlGroupFindControl(root, 1), nullptr);
    CtlGroupDestroy(root);
    EXPECT_EQ(CtlGroupFromWindow(host), nullptr);
    DestroyWindow(host);
}

TEST_F(Groups, AProcedureThatDestroysItsGroupWhileItEndsFindsItGone) {
    CtlGroup* root = CtlGroupCreate(nullptr, nullptr);
    CtlGroup* child = CtlGroupCreate(nullptr, root);
    RECT r{};
    CtlControl* inRoot = CtlGroupNewControlEx(7001, root, 1, 0, 0, &r);
    CtlControl* inChild = CtlGroupNewControlEx(7001, child, 2, 0, 0, &r);
    // Two, because realizing a group also covers its child groups.
    ASSERT_EQ(CtlGroupRealize(root), 2);
    int calls = 0;
    // Runs for both controls while root is being destroyed. Lookups and creation must already
    // fail, and the nested destroy and layout calls must do nothing.
    a.during = [&](CtlControl*, UINT message) {
        if (message != 10)
            return;
        ++calls;
        EXPECT_EQ(CtlGroupFindControl(root, 1), nullptr);
        EXPECT_EQ(CtlGroupNewControlEx(7001, child, 3, 0, 0, &r), nullptr);
        CtlGroupDestroy(child);
        CtlGroupDestroy(root);
        CtlGroupLayout(root);
    };
    CtlGroupDestroy(root);
    // One 10 for each control: the nested destroys neither repeat nor swallow any.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(a.messagesOf(inRoot).back(), 10u);
    EXPECT_EQ(a.messagesOf(inChild).back(), 10u);
}

TEST_F(Groups, AProcedureThatUnregistersItselfWhileItIsUnregisteredLeavesTheClassFree) {
    CtlGroup* g = CtlGroupCreate(nullptr, nullptr);
    RECT r{};
    CtlGroupNewControlEx(7001, g, 1, 0, 0, &r);
    ASSERT_EQ(CtlGroupRealize(g), 1);
    a.during = [](CtlControl*, UINT message) {
        if (message == 10) {
            // The class has left the list before its controls get their 10, so the nested call
            // finds nothing to remove.
            EXPECT_FALSE(CtlGroupUnregisterClass(7001, ProcA)); // already gone
        }
    };
    EXPECT_TRUE(CtlGroupUnregisterClass(7001, ProcA));
    a.during = nullptr;
    EXPECT_TRUE(CtlGroupRegisterClass(7002, ProcB)); // the class list is whole
    EXPECT_TRUE(CtlGroupRegisterClass(7001, ProcA));
    // Refused because 7001 was just taken again, which shows that the id is held once.
    EXPECT_FALSE(CtlGroupRegisterClass(7001, ProcB));
    CtlGroupDestroy(g);
}

} // namespace
