// The fixture of the container tests: engine services, command makers and the text kit for one
// test, and a FakeFoDocument page with frames, separators and texts built in it.
#pragma once

#include "fake_draw_tool.h"
#include "fake_engine_services.h"
#include "fake_fo_document.h"
#include "fake_item_commands.h"
#include "fake_kit_text.h"
#include "recording_item.h"
#include "vq_container_draw_tool.h"
#include "vq_container_attributes.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_selection.h"
#include "vq_separator.h"

#include <gtest/gtest.h>

#include <memory>

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        document = std::make_unique<FakeFoDocument>();
        document->SetSizeField({400, 600});
    }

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
    FakeKitText* AddText(VqItem& parent, const VqRect& bounds, const std::string& text = "text",
                         int32_t columns = 1) {
        auto* item = Place(new FakeKitText(text, columns), bounds);
        parent.AddChild(item);
        return item;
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
    static ContainerStyle StyleOf(foContainer& container) {
        ContainerStyle style;
        container.GetStyle(style);
        return style;
    }

    FakeEngineServices services;
    FakeItemCommands commands;
    FakeKitText::KitScope kit;
    std::unique_ptr<FakeFoDocument> document;
};
