// The fixture of the container tests: engine services, command makers and the text kit for one
// test, and a FakeFoDocument page shown in a hidden window, with frames, separators and real
// texts built in it. A text in a container gets its kit object only once the page has a main
// text (it flows with its host's styles).
#pragma once

#include "fake_draw_tool.h"
#include "fake_engine_services.h"
#include "fake_fo_document.h"
#include "fake_item_commands.h"
#include "kit_text_page.h"
#include "recording_item.h"
#include "vq_container_draw_tool.h"
#include "vq_container_attributes.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_kit_text.h"
#include "vq_selection.h"
#include "vq_separator.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name

// A real text that also notes the ranges it is asked to lay out again.
class NotingText : public VqKitText {
public:
    void InvalidateRange(int32_t start, int32_t end) override {
        invalidated.emplace_back(start, end);
        VqKitText::InvalidateRange(start, end);
    }
    bool Invalidated(int32_t start, int32_t end) const {
        for (const auto& range : invalidated)
            if (range == std::make_pair(start, end))
                return true;
        return false;
    }
    std::vector<std::pair<int32_t, int32_t>> invalidated;
};

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { document = kit.NewDocument<FakeFoDocument>(services, 400, 600); }

    template <class T> static T* Place(T* item, const VqRect& bounds) {
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({bounds.Width(), bounds.Height()});
        item->AdoptGeometry(new VqGeometry(bounds));
        return item;
    }
    // A frame in parent (the document when null), with a border attribute when kind > 0.
    VqFrameContainer* AddFrame(const VqRect& bounds, int32_t kind = 1, int32_t thickness = 1,
                               int32_t sides = 0x1111, VqItem* parent = nullptr) {
        auto* frame = Place(new VqFrameContainer(), bounds);
        if (kind > 0)
            frame->SetAttribute(new VqBorderStyleAttribute(1, thickness, kind, 1, sides));
        // As the item factory makes frames: no caption.
        frame->SetAttribute(new VqCaptionPositionAttribute(3));
        (parent ? parent : document.get())->AddChild(frame);
        return frame;
    }
    // Gives frame a caption at position (1 below, 2 above, 3 none) through its style.
    static void SetCaptionPosition(VqFrameContainer* frame, int16_t position) {
        ContainerStyle style;
        style.requestMask = ContainerStyle::kCaptionPosition;
        style.captionPosition = position;
        frame->ApplyStyle(style);
    }
    // A text of columns columns in parent with the characters in it (when it got a kit object).
    // item: the text to place (a new VqKitText when null).
    template <class T = VqKitText>
    T* AddText(VqItem& parent, const VqRect& bounds, const std::string& text = "text",
               int32_t columns = 1, T* item = nullptr) {
        item = Place(item ? item : new T(), bounds);
        item->columnCount = columns;
        parent.AddChild(item);
        if (item->GetKitObject())
            item->SetText(text.data(), static_cast<int32_t>(text.size()));
        return item;
    }
    // The page's main text over the whole page.
    template <class T = VqKitText>
    T* AddMainText(const std::string& text = "main", int32_t columns = 1) {
        T* main = AddText<T>(*document, {0, 0, 400, 600}, text, columns);
        document->SetMainText(main);
        return main;
    }
    // A separator keeps its anchored hints.
    VqSeparator* AddSeparator(VqItem& parent, const VqRect& bounds) {
        auto* separator = new VqSeparator();
        separator->SetTranslation(bounds.TopLeft());
        separator->SetSizeField({bounds.Width(), bounds.Height()});
        parent.AddChild(separator);
        return separator;
    }
    static VqRect Bounds(const VqItem& item) {
        VqRect r;
        item.GetBounds(r);
        return r;
    }
    // The page colour in the text's kit object (NO_COLOR without one).
    static uint32_t PageColorOf(const VqKitText& text) {
        const KitRef object = text.GetKitObject();
        if (!object)
            return NO_COLOR;
        VqKitText::PgRecUser head(object, 1);
        return pgColorToOS(&head->pageColor);
    }
    static ContainerStyle StyleOf(foContainer& container) {
        ContainerStyle style;
        container.GetStyle(style);
        return style;
    }

    FakeEngineServices services;
    FakeItemCommands commands;
    KitTextPage kit;
    std::unique_ptr<FakeFoDocument> document;
};
