// The fixture of the hyperlink tests: engine services, command makers and the text kit for one
// test, an engine document on a fixed page shown in a hidden window, and helpers that build real
// texts, links and property requests.
#pragma once

#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fo_document.h"
#include "kit_text_page.h"
#include "vq_command_list.h"
#include "vq_geometry.h"
#include "vq_hotspot_hyper_link.h"
#include "vq_kit_text.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_selection.h"
#include "vq_text_hyper_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <windows.h>
#undef GetClassInfo

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { document = kit.NewDocument(services, 400, 600); }

    template <class T> static T* Place(T* item, const VqRect& bounds) {
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({bounds.Width(), bounds.Height()});
        item->AdoptGeometry(new VqGeometry(bounds));
        return item;
    }
    VqHotspotHyperLink* AddHotspot(const VqRect& bounds, VqItem* parent = nullptr) {
        auto* hotspot = Place(new VqHotspotHyperLink(), bounds);
        (parent ? parent : document.get())->AddChild(hotspot);
        return hotspot;
    }
    // A text with the characters in it, in the page (or in).
    VqKitText* AddText(const std::string& text, const VqRect& bounds = {0, 0, 300, 200},
                       foDocument* in = nullptr) {
        auto* item = Place(new VqKitText(), bounds);
        (in ? in : document.get())->AddChild(item);
        item->SetText(text.data(), static_cast<int32_t>(text.size()));
        return item;
    }
    // The document's link and visited-link colours (attributes 54 and 55).
    void SetLinkColors(uint32_t link, uint32_t visited) {
        document->SetHyperlinkColor(&link);
        document->SetVisitedHyperlinkColor(&visited);
    }
    // A text link over [start, end) of text, added to the text's list (attached).
    static VqTextHyperLink* AddTextLink(VqKitText* text, int32_t start, int32_t end) {
        auto* link = new VqTextHyperLink(text);
        link->SetRange(start, end);
        text->AddHyperlink(link);
        return link;
    }
    static void SetTarget(VqHyperLink& link, uint16_t kind, const std::string& data1,
                          const std::string& data2 = std::string()) {
        link.Info().Get().kind = kind;
        link.Info().SetData1(data1.data(), static_cast<uint32_t>(data1.size()));
        link.Info().SetData2(data2.data(), static_cast<uint32_t>(data2.size()));
    }
    static std::string Data1(const VqHyperLink& link) {
        const HyperlinkInfo& info = link.Info().Peek();
        return info.length1 ? std::string(reinterpret_cast<const char*>(info.data1), info.length1)
                            : std::string();
    }
    // A request of class 102 over the block.
    static PropertyRequest Request(foHyperlinkProp& block, int get, uint16_t undoName = 0xFFFF) {
        PropertyRequest request;
        request.requestClass = kRequestHyperlink;
        request.data = &block;
        request.get = get;
        request.undoName = undoName;
        return request;
    }
    // The kit object of a text.
    static KitRef Kit(const VqKitText& text) { return text.GetKitObject(); }
    // The style record of the run holding offset.
    static KitStyle StyleAt(const VqKitText& text, int32_t offset) {
        KitStyleWalk walk{};
        pgPrepareStyleWalk(Kit(text), offset, &walk, 0);
        pgWalkNextStyle(&walk);
        KitStyle style = walk.style;
        pgPrepareStyleWalk(Kit(text), 0, nullptr, 0);
        return style;
    }
    static uint32_t ColorAt(const VqKitText& text, int32_t offset) {
        const KitStyle style = StyleAt(text, offset);
        return pgColorToOS(&style.foreColor);
    }
    static uint32_t BitsAt(const VqKitText& text, int32_t offset) {
        const KitStyle style = StyleAt(text, offset);
        return KitToQDStyle(&style);
    }

    FakeEngineServices services;
    FakeItemCommands commands;
    KitTextPage kit;
    std::unique_ptr<foDocument> document;
};
