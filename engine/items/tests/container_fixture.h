// The fixture of the container tests: engine services, command makers and the text kit for one
// test, and an engine document on a fixed page shown in a hidden window, with frames,
// separators and real texts built in it. A text in a container flows with the styles of the
// page's main text.
#pragma once

#include "fake_draw_tool.h"
#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fo_document.h"
#include "kit_text_page.h"
#include "noticed_document.h"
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
    void GetRegion(VqRegion& region) override {
        ++regionAsks;
        VqKitText::GetRegion(region);
    }
    bool Invalidated(int32_t start, int32_t end) const {
        for (const auto& range : invalidated)
            if (range == std::make_pair(start, end))
                return true;
        return false;
    }
    std::vector<std::pair<int32_t, int32_t>> invalidated;
    int regionAsks = 0; // GetRegion calls
};

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { document = kit.NewDocument<NoticedDocument>(services, 400, 600); }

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
    // The page's own main text (over the whole page) with the characters and columns.
    VqKitText* AddMainText(const std::string& text = "main", int32_t columns = 1) {
        VqKitText* main = document->GetMainText();
        if (columns != 1)
            main->ApplyColumns(columns, 0);
        main->SetText(text.data(), static_cast<int32_t>(text.size()));
        return main;
    }
    // Gives the page a NotingText as its main text, over bounds, in place of its own.
    NotingText* NoteMainText(const std::string& text, const VqRect& bounds = {0, 0, 400, 600},
                             int32_t columns = 1) {
        auto* main = Place(new NotingText(), bounds);
        main->columnCount = columns;
        std::unique_ptr<VqKitText> old(document->GetMainText());
        document->SetMainText(main);
        main->SetParent(document.get());
        main->OnAttachedToParent();
        main->SetText(text.data(), static_cast<int32_t>(text.size()));
        return main;
    }
    // Shows the page's window far from the screen area, never activated (a hidden window
    // collects no update region), with nothing left to repaint.
    void ShowPage() {
        HWND window = document->GetWindow(1)->GetHandle();
        SetWindowPos(window, nullptr, 20000, 20000, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        UpdateWindow(window);
        ValidateRect(window, nullptr);
    }
    // The box of what waits to be repainted in the page's window.
    VqRect UpdateBox() {
        RECT r{};
        GetUpdateRect(document->GetWindow(1)->GetHandle(), &r, FALSE);
        return VqRect(r.left, r.top, r.right, r.bottom);
    }
    // Forgets what the document, its window and the services recorded so far.
    void ClearLogs() {
        document->notices.clear();
        services.hostEvents.clear();
        services.cursorRequests.clear();
        services.trackerLog.clear();
        if (HWND window = document->GetWindow(1)->GetHandle())
            ValidateRect(window, nullptr);
    }
    // A separator keeps its anchored hints.
    VqSeparator* AddSeparator(VqItem& parent, const VqRect& bounds) {
        auto* separator = new VqSeparator();
        separator->SetTranslation(bounds.TopLeft());
        separator->SetSizeField({bounds.Width(), bounds.Height()});
        parent.AddChild(separator);
        return separator;
    }
    // The start of the paragraph of text holding offset: where the document's exclusion manager
    // anchors a container whose wrap rectangle lies at offset.
    static int32_t ParagraphStart(VqKitText& text, int32_t offset) {
        int32_t start = offset, end = offset + 1;
        text.GetParagraphRange(start, end);
        return start;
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
    std::unique_ptr<NoticedDocument> document;
};
