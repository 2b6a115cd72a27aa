// A text test's world: the kit with the engine's hooks, fake engine services (which record the
// document's host events), a hidden host window showing an engine document on a fixed page,
// free texts on a page item and a main text in it, and a DIB section to paint into and read
// pixels back from.
#pragma once

#include "fake_engine_services.h"
#include "fo_document.h"
#include "kit_text_page.h"
#include "vq_document_defaults.h"
#include "recording_item.h"
#include "vq_kit_text.h"

#include <windows.h>
#undef DrawText
#undef GetClassInfo
#undef GetTextFace

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A 32-bit top-down DIB section in a memory DC, wrapped in a VqWindow without a handle.
class DibCanvas {
public:
    DibCanvas(int width, int height, uint32_t fill);
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;
    ~DibCanvas();

    void Fill(uint32_t colorRef);
    // The pixel as a Windows colour value (0x00BBGGRR).
    uint32_t At(int x, int y) const;
    // Pixels that differ from colorRef.
    int CountNot(uint32_t colorRef) const;
    VqWindow& Window() { return *window_; }
    HDC Dc() const { return dc_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
    std::unique_ptr<VqWindow> window_;
};

// An engine document that also records the notifications its children send it.
class RecordingFoDocument : public foDocument {
public:
    using foDocument::foDocument;
    void HandleNotification(VqItemEvent& event, int32_t kind) override {
        notifications.push_back(event.message);
        foDocument::HandleNotification(event, kind);
    }
    std::vector<uint32_t> notifications;
};

// The page free texts stand on: it lets a child take the size the child asks for.
class PageItem : public RecordingItem {
public:
    int ResizeForChild(VqItem*, const VqPoint&, VqPoint&, int, const VqRect*) override { return 0; }
};

class TextScene {
public:
    // A document of 600 x 800 pixels at the resolution, shown in a hidden host window.
    explicit TextScene(int32_t resolution = 96);
    TextScene(const TextScene&) = delete;
    TextScene& operator=(const TextScene&) = delete;
    ~TextScene();

    // A free text box with the bounds (document pixels) and content, on the document's page.
    VqKitText* AddText(const VqRect& bounds, const std::string& content = std::string());
    // The same with auto-grow off, so the box keeps the bounds.
    VqKitText* AddFixedText(const VqRect& bounds, const std::string& content = std::string());
    VqKitText* AddTextTo(VqItem& parent, const VqRect& bounds, const std::string& content);
    // A main text over the whole page: a text whose parent is the document, which requests
    // reach as they reach the selection. It becomes the document's main text when the
    // document has none (DropMainText); else the document's own stays, empty.
    VqKitText* AddMainText(const std::string& content = std::string());
    std::string TextOf(VqKitText& text);

    KitTextPage kit;
    FakeEngineServices services;
    HWND host = nullptr;       // the document's window (the kit's)
    foDocumentDefaults handle; // the document's, so that its host events reach the services
    std::unique_ptr<RecordingFoDocument> document;
    // The item free texts stand on: a text whose parent is the document itself counts as a
    // main text.
    PageItem* page = nullptr;
};
