// The fixture of the text input tests: the text item fixture with the text command makers, a
// scripted keyboard (Shift and Ctrl) and helpers that send key, character and mouse events to
// a text as the document's dispatch does.
#pragma once

#include "fake_text_commands.h"
#include "recording_item.h"
#include "text_item_fixture.h"
#include "vq_item_event.h"
#include "vq_key_state.h"

#include <cstring>

// The page free texts stand on: it lets a child take the size the child asks for.
class InputPage : public RecordingItem {
public:
    int ResizeForChild(VqItem*, const VqPoint&, VqPoint&, int, const VqRect*) override { return 0; }
};

class TextInputTest : public TextItemTest {
protected:
    void SetUp() override {
        TextItemTest::SetUp();
        std::memset(keyState, 0, sizeof keyState);
        SetKeyStateSeam(&kSeam);
        page = Place(new InputPage(), {0, 0, 600, 800});
        document->AddChild(page);
    }
    // A free text box on the page (a text whose parent is the document is its main text).
    VqKitText* AddBox(const VqRect& bounds, const std::string& content) {
        return AddText(*page, bounds, content);
    }
    void TearDown() override {
        SetKeyStateSeam(nullptr);
        TextItemTest::TearDown();
    }

    void Hold(bool ctrl, bool shift) {
        keyState[VK_CONTROL] = ctrl ? static_cast<int16_t>(0x8000) : 0;
        keyState[VK_SHIFT] = shift ? static_cast<int16_t>(0x8000) : 0;
    }
    // A key-down event for the text; answers the handled flag.
    int Key(VqKitText& text, uintptr_t key, bool ctrl = false, bool shift = false) {
        Hold(ctrl, shift);
        VqItemEvent event(kEventKeyDown, text.GetWindow(0), key, 1);
        text.HandleEvent(event, kRouteTarget);
        Hold(false, false);
        return event.handled;
    }
    int Char(VqKitText& text, char c) {
        VqItemEvent event(258, text.GetWindow(0), static_cast<unsigned char>(c), 1);
        text.HandleEvent(event, kRouteTarget);
        return event.handled;
    }
    void Type(VqKitText& text, const std::string& keys) {
        for (char c : keys)
            Char(text, c);
    }
    static intptr_t PointParam(const VqPoint& p) {
        return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) |
                                     static_cast<uint16_t>(p.x));
    }
    // A mouse message at a window point; answers the handled flag.
    int Mouse(VqKitText& text, uint32_t message, const VqPoint& p, bool shift = false) {
        Hold(false, shift);
        VqItemEvent event(message, text.GetWindow(0), 0, PointParam(p));
        text.HandleEvent(event, kRouteTarget);
        Hold(false, false);
        return event.handled;
    }
    // The middle of the character box at offset, in window pixels.
    static VqPoint CharPoint(VqKitText& text, int32_t offset) {
        KitRect box{};
        pgCharacterRect(text.GetKitObject(), offset, 0, 0, &box);
        return VqPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }
    static VqKitTextRecord Record(VqKitText& text) {
        VqKitText::RtfUser user(text);
        return *user.Get();
    }
    static std::pair<int32_t, int32_t> Selection(VqKitText& text) {
        int32_t start = -1;
        int32_t end = -1;
        text.GetSelection(start, end);
        return {start, end};
    }

    FakeTextCommands textCommands;
    InputPage* page = nullptr; // owned by the document

private:
    static inline int16_t keyState[256] = {};
    static int16_t KeyState(int key) { return key >= 0 && key < 256 ? keyState[key] : 0; }
    static int Metrics(int) { return 0; }
    static inline const VqKeyStateSeam kSeam{&KeyState, &Metrics};
};
