// Group controls in real dialogs made from in-memory DIALOGEX templates.
#include "other_thread.h"
#include "veloui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One entry for each message 12 that MakeStatic gets. itemClass is the class the item asks for,
// and taker is the class whose procedure was asked, whether or not it took the item.
struct Offer {
    UINT itemClass;
    UINT taker;
};
// Filled in call order across the three classes, so the entries show both the order of the offers
// and where they stopped.
std::vector<Offer> g_offers;

// Classes 3001 and 3002 each take items of their own number and make a STATIC window at the
// control's rectangle; 3003 takes nothing.
intptr_t MakeStatic(CtlControl* c, UINT message, WPARAM wParam, LPARAM lParam, UINT self) {
    switch (message) {
    // The control's data is a single window handle, which message 2 fills and message 10 reads
    // back.
    case 6:
        return sizeof(HWND);
    // MakeControls sends this with a null control, so only wParam (the group) and lParam (the
    // item) may be used here. An answer of 0 passes the item on to the next class; 1 and -1 both
    // end the round, so a failed creation is not offered elsewhere.
    case 12: {
        auto* item = reinterpret_cast<CtlTemplateItem*>(lParam);
        g_offers.push_back({item->classId, self});
        if (item->classId != self)
            return 0;
        return CtlGroupNewControlEx(self, reinterpret_cast<CtlGroup*>(wParam), item->id,
                                    item->style, item->exStyle, &item->rect) != nullptr
                   ? 1
                   : -1;
    }
    case 2: {
        // The rectangle is in pixels by now, because MakeControls mapped it from dialog units
        // before the offer. The control's id goes in as the child window id, which is how
        // GetDlgItem finds the window later.
        HWND w = CreateWindowExA(0, "STATIC", "", WS_CHILD | c->style, c->left, c->top,
                                 c->right - c->left, c->bottom - c->top, c->parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c->id)), nullptr,
                                 nullptr);
        *static_cast<HWND*>(c->data) = w;
        // Zero reports success, and a failed window must answer non-zero.
        return w != nullptr ? 0 : 1;
    }
    case 10:
        // The STATIC is a child of the dialog, like the group window, so when the dialog goes down
        // it may already have been destroyed before this message arrives.
        if (IsWindow(*static_cast<HWND*>(c->data)))
            DestroyWindow(*static_cast<HWND*>(c->data));
        c->flags &= ~CTL_FLAG_WINDOW;
        return 0;
    default:
        return CtlGroupBaseClass(c, message, wParam, lParam);
    }
}
intptr_t Class1(CtlControl* c, UINT m, WPARAM w, LPARAM l) {
    return MakeStatic(c, m, w, l, 3001);
}
intptr_t Class2(CtlControl* c, UINT m, WPARAM w, LPARAM l) {
    return MakeStatic(c, m, w, l, 3002);
}
intptr_t Class3(CtlControl* c, UINT m, WPARAM w, LPARAM l) {
    // The call still records the offer, but the product is 0 for every message, so an item always
    // passes on to the next class.
    return MakeStatic(c, m, w, l, 3003) * 0;
}

// Low byte first, as Reader::U16 expects: 3001 is 0x0BB9 and becomes B9 0B.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
// Widens each character to a 16-bit unit and ends with a zero unit, since dialog templates hold
// UTF-16 even for the A functions. This is right for ASCII text only.
void PutText(std::vector<uint8_t>& b, const char* text) {
    for (; *text != '\0'; ++text)
        Put16(b, static_cast<uint8_t>(*text));
    Put16(b, 0);
}
void Align4(std::vector<uint8_t>& b) {
    while (b.size() % 4 != 0)
        b.push_back(0);
}

// Positions and sizes are in dialog units, and cx and cy are extents rather than right and bottom
// edges.
struct Item {
    uint16_t classId, id;
    int16_t x, y, cx, cy;
    std::vector<uint8_t> data;
};

// Writes the layout that ParseGroupTemplate reads. The length field leaves out the pad byte: three
// data bytes give length 3 and an item of 22 + 3 + 1 = 26 bytes.
std::vector<uint8_t> GroupTemplate(const std::vector<Item>& items) {
    std::vector<uint8_t> t;
    Put16(t, static_cast<uint16_t>(items.size()));
    for (auto& i : items) {
        Put16(t, i.classId);
        Put16(t, i.id);
        Put32(t, WS_VISIBLE);
        Put32(t, 0);
        for (int16_t v : {i.x, i.y, i.cx, i.cy})
            Put16(t, static_cast<uint16_t>(v));
        Put16(t, static_cast<uint16_t>(i.data.size()));
        t.insert(t.end(), i.data.begin(), i.data.end());
        if (i.data.size() % 2 != 0)
            t.push_back(0);
    }
    return t;
}

// A DIALOGEX with one "VeloCtlGroup" control carrying creation as its data.
std::vector<uint8_t> DialogWith(const std::vector<uint8_t>& creation) {
    std::vector<uint8_t> b;
    // Version 1 followed by 0xFFFF is what marks the template as a DIALOGEX; the help id and
    // extended style come next.
    Put16(b, 1);
    Put16(b, 0xFFFF);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, WS_POPUP | DS_SETFONT);
    Put16(b, 1);
    for (int16_t v : {0, 0, 200, 100})
        Put16(b, static_cast<uint16_t>(v));
    Put16(b, 0); // menu
    Put16(b, 0); // class
    Put16(b, 0); // title
    // The font fields must be here because the style has DS_SETFONT: point size, weight, italic,
    // character set and then the face name.
    Put16(b, 8);
    Put16(b, 400);
    b.push_back(0);
    b.push_back(1);
    PutText(b, "MS Shell Dlg");
    // Windows expects each dialog item to start on a four-byte boundary from the template's start.
    Align4(b);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, WS_CHILD);
    for (int16_t v : {0, 0, 0, 0})
        Put16(b, static_cast<uint16_t>(v));
    Put32(b, 99);
    PutText(b, "VeloCtlGroup");
    Put16(b, 0); // title
    // This count excludes itself. Windows hands the word and the bytes to the control as its
    // creation parameter, where CreationData reads them.
    Put16(b, static_cast<uint16_t>(creation.size()));
    b.insert(b.end(), creation.begin(), creation.end());
    Align4(b);
    return b;
}

// ids is what to look for. found gets only the ids that had a window, in the order of ids, with
// rectangles in the dialog's client coordinates.
struct AtInit {
    std::vector<std::pair<UINT, RECT>> found;
    std::vector<UINT> ids;
};
AtInit* g_init = nullptr;

INT_PTR CALLBACK InitProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG && g_init != nullptr) {
        for (UINT id : g_init->ids) {
            HWND w = GetDlgItem(dialog, static_cast<int>(id));
            if (w == nullptr)
                continue;
            RECT r{};
            GetWindowRect(w, &r);
            // Passing the rectangle as two points moves both corners from screen to client
            // coordinates, so it can be compared with the result of MapDialogRect.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            g_init->found.emplace_back(id, r);
        }
        return TRUE;
    }
    return FALSE;
}

class Dialogs : public testing::Test {
protected:
    void SetUp() override {
        // 3003 goes first so that a class that declines comes before the takers. Registering also
        // makes sure that the "VeloCtlGroup" window class exists before a dialog names it.
        ASSERT_TRUE(CtlGroupRegisterClass(3003, Class3));
        ASSERT_TRUE(CtlGroupRegisterClass(3001, Class1));
        ASSERT_TRUE(CtlGroupRegisterClass(3002, Class2));
        g_offers.clear();
        g_init = &init;
        init.ids = {10, 11, 12};
    }
    void TearDown() override {
        CtlGroupUnregisterClass(3001, Class1);
        CtlGroupUnregisterClass(3002, Class2);
        CtlGroupUnregisterClass(3003, Class3);
        g_init = nullptr;
    }
    // The dialog is modeless and WM_INITDIALOG runs inside the call, so init.found is complete on
    // return. The template bytes are needed only until then.
    HWND Open(const std::vector<uint8_t>& creation) {
        auto dialog = DialogWith(creation);
        return CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                          reinterpret_cast<LPCDLGTEMPLATEA>(dialog.data()), nullptr,
                                          InitProc, 0);
    }
    AtInit init;
};

TEST_F(Dialogs, ControlsExistAtInitDialogWithMappedRectanglesAndUntakenItemsSkipped) {
    auto t = GroupTemplate({{3001, 10, 4, 8, 40, 12, {1, 2, 3}},
                            {3002, 11, 50, 8, 30, 20, {}},
                            {3999, 12, 0, 0, 10, 10, {}}});
    HWND dialog = Open(t);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(init.found.size(), 2u);
    // The first item's position plus its extent: 4 + 40 = 44 and 8 + 12 = 20.
    RECT want{4, 8, 44, 20};
    MapDialogRect(dialog, &want);
    EXPECT_EQ(init.found[0].first, 10u);
    EXPECT_TRUE(EqualRect(&init.found[0].second, &want));
    want = {50, 8, 80, 28};
    MapDialogRect(dialog, &want);
    EXPECT_TRUE(EqualRect(&init.found[1].second, &want));
    // Offers go in registration order and stop at the taker.
    ASSERT_GE(g_offers.size(), 6u);
    // Entries 0 and 1 belong to the first item, and 2 to 4 to the second, which 3001 declines
    // before 3002 takes it. Item 3999 is then offered to all three in vain.
    EXPECT_EQ(g_offers[0].taker, 3003u);
    EXPECT_EQ(g_offers[1].taker, 3001u);
    EXPECT_EQ(g_offers[2].taker, 3003u);
    EXPECT_EQ(g_offers[3].taker, 3001u);
    EXPECT_EQ(g_offers[4].taker, 3002u);
    EXPECT_NE(CtlGroupFromWindow(dialog), nullptr);
    DestroyWindow(dialog);
    EXPECT_EQ(CtlGroupFromWindow(dialog), nullptr);
}

TEST_F(Dialogs, DamagedTemplatesGiveAllControlsOrNoneAndStillADialog) {
    auto good =
        GroupTemplate({{3001, 10, 4, 8, 40, 12, {1, 2, 3}}, {3002, 11, 50, 8, 30, 20, {7, 7}}});
    // A cut template never holds every item it counts. A changed byte may retarget an item
    // (another class or id), so it is held only to no crash and at most the two controls.
    auto check = [&](const std::vector<uint8_t>& t, const std::string& what, bool cut) {
        init.found.clear();
        HWND dialog = Open(t);
        ASSERT_NE(dialog, nullptr) << what;
        if (cut) {
            EXPECT_TRUE(init.found.empty()) << what;
        }
        EXPECT_LE(init.found.size(), 2u) << what;
        DestroyWindow(dialog);
    };
    // The template has 2 + 26 + 24 = 52 bytes, and its last item has an even data length. With an
    // odd one, losing only the final pad byte would still parse, and the cut case would not hold.
    for (size_t cut = 0; cut < good.size(); ++cut)
        check({good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)},
              "cut at " + std::to_string(cut), true);
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t v : {uint8_t{0}, uint8_t{0xFF}}) {
            auto t = good;
            t[i] = v;
            check(t, "byte " + std::to_string(i) + " = " + std::to_string(v), false);
        }
    auto many = good;
    // A count of 65535 needs far more header bytes than there are, so parsing fails before it
    // reserves room for the items.
    many[0] = many[1] = 0xFF;
    init.found.clear();
    HWND dialog = Open(many);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(init.found.empty());
    DestroyWindow(dialog);
    auto odd = GroupTemplate({{3001, 10, 0, 0, 5, 5, {}}});
    // The length field sits at 2 bytes of count plus 20 bytes of header fields, hence offsets 22
    // and 23.
    odd[22] = 0xFF;
    odd[23] = 0xFF; // data length 0xFFFF
    init.found.clear();
    dialog = Open(odd);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(init.found.empty());
    DestroyWindow(dialog);
}

TEST_F(Dialogs, AnotherThreadCannotRemakeOrDestroyTheGroup) {
    HWND dialog = Open(GroupTemplate({{3001, 10, 4, 8, 40, 12, {1, 2, 3}}}));
    ASSERT_NE(dialog, nullptr);
    CtlGroup* group = CtlGroupFromWindow(dialog);
    ASSERT_NE(group, nullptr);
    HWND groupWindow = GetDlgItem(dialog, 99);
    ASSERT_NE(groupWindow, nullptr);
    // If the sent WM_CREATE were acted on, this item would leave traces: new entries in g_offers
    // and a window with id 11.
    auto creation = GroupTemplate({{3002, 11, 0, 0, 5, 5, {}}});
    std::vector<uint8_t> data;
    // The same form Windows uses for creation data: a word with the byte count, then the bytes.
    Put16(data, static_cast<uint16_t>(creation.size()));
    data.insert(data.end(), creation.begin(), creation.end());
    CREATESTRUCTA cs{};
    cs.lpCreateParams = data.data();
    g_offers.clear();
    // GroupWindowProc learns from InSendMessageEx that another thread sent these, and returns
    // before it touches the group.
    testsupport::SendFromAnotherThread(groupWindow, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    testsupport::SendFromAnotherThread(groupWindow, WM_DESTROY, 0, 0);
    EXPECT_TRUE(g_offers.empty());
    EXPECT_EQ(CtlGroupFromWindow(dialog), group);
    EXPECT_NE(CtlGroupFindControl(group, 10), nullptr);
    EXPECT_NE(GetDlgItem(dialog, 10), nullptr);
    EXPECT_EQ(GetDlgItem(dialog, 11), nullptr);
    // The dialog's own destruction sends WM_DESTROY on the window's thread, so the group does end
    // here.
    DestroyWindow(dialog);
    EXPECT_EQ(CtlGroupFromWindow(dialog), nullptr);
}

} // namespace
