// The base of the command test fixtures: engine services (which record the document's host
// events and style reports), the text kit of the engine record and an engine document on a
// fixed page (600 x 800) shown in a hidden window of the kit, in which texts get their kit
// objects as they do in the engine.
#pragma once

#include "fake_engine_services.h"
#include "fo_document.h"
#include "kit_text_page.h"
#include "vq_document_defaults.h"
#include "vq_geometry.h"
#include "vq_kit_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name
#undef DrawText

class EngineDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        document = kit.NewDocument(services, 600, 800, &handle);
        window = kit.windows.back();
    }
    void TearDown() override {
        document.reset();
        services.windowHandle = nullptr;
        handle.document = nullptr;
    }

    template <class T> static T* Place(T* item, const VqRect& bounds) {
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({bounds.Width(), bounds.Height()});
        item->AdoptGeometry(new VqGeometry(bounds));
        return item;
    }
    // A text in parent with the characters set through its kit object (when it got one).
    VqKitText* AddText(VqItem& parent, const VqRect& bounds, const std::string& text) {
        auto* item = Place(new VqKitText(), bounds);
        parent.AddChild(item);
        if (item->GetKitObject() && !text.empty())
            item->SetText(text.data(), static_cast<int32_t>(text.size()));
        return item;
    }
    // The document's own main text (over the whole page) with the characters in it.
    VqKitText* AddMainText(const std::string& text) { return FillMainText(*document, text); }

    static std::string TextOf(VqKitText& text) { return text.GetAllText(); }

    FakeEngineServices services;
    KitTextPage kit;
    HWND window = nullptr; // the document's (the kit's)
    foDocumentDefaults handle;
    std::unique_ptr<foDocument> document;
};
