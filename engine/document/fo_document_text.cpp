// foDocument's forwarders to its main text and its active text: characters, font, scaling and
// invisible characters.
#include "fo_document.h"

#include "vq_exception.h"
#include "vq_frame_container.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_selection.h"

#include <cstdint>

namespace {

VqKitText& RequireMainText(foDocument& document) {
    VqKitText* main = document.GetMainText();
    if (!main)
        throw VqNullObject();
    return *main;
}

// Calls apply on every child frame of the document; the walk runs over a copy of the children.
template <class Apply> void ForEachFrame(foDocument& document, Apply apply) {
    const VqItemList children = document.GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        if (auto* frame = dynamic_cast<VqFrameContainer*>(child))
            apply(*frame);
    }
}

// The only selected item when it is a text with a parent and its kit object.
VqKitText* ActiveTextOf(foDocument& document) {
    auto* text = dynamic_cast<VqKitText*>(document.GetSelection().GetSingleItem());
    return text && text->IsAttached() ? text : nullptr;
}

} // namespace

int32_t foDocument::SetMainText(const char* text, int32_t length) {
    VqKitText& main = RequireMainText(*this);
    main.SetText(text, length);
    return main.GetTextSize();
}

int32_t foDocument::GetMainText(int32_t size, char* buffer) {
    if (size <= 0 || !buffer)
        return 0;
    int32_t count = 0;
    if (size > 1)
        count = RequireMainText(*this).GetText(size - 1, buffer, 0);
    buffer[count] = '\0';
    return count + 1;
}

int32_t foDocument::GetMainTextLength() {
    return RequireMainText(*this).GetTextSize();
}

HFONT__* foDocument::GetFont() {
    VqKitText* text = ActiveTextOf(*this);
    return text ? text->GetHFONT() : nullptr;
}

VqKitText* foDocument::SetFont(HFONT__* font, int32_t) {
    VqKitText* text = ActiveTextOf(*this);
    if (text)
        text->SetFontFromHandle(1, font);
    return text;
}

int32_t foDocument::GetScalingFactor() {
    return RequireMainText(*this).GetScalingFactor();
}

void foDocument::SetScalingFactor(int32_t factor, int32_t redraw) {
    const auto numerator = static_cast<int16_t>(static_cast<uint32_t>(factor) >> 16);
    const auto denominator = static_cast<uint16_t>(factor & 0xFFFF);
    const double ratio = denominator ? static_cast<double>(numerator) / denominator : 1.0;
    // A scale of 0 or below would leave the document's coordinates without an inverse.
    if (ratio <= 0)
        throw VqException();
    VqKitText& main = RequireMainText(*this);
    if (ratio != 1.0) {
        main.SetSelection(0, 0, redraw);
        // The scroll ranges follow the caret now at the start.
        if (main.GetKitObject())
            main.UpdateScrollRanges(1);
    }
    main.SetScalingFactor(factor, redraw);
    ForEachFrame(*this, [&](VqFrameContainer& frame) { frame.SetTextsScalingFactor(factor, 0); });
    SetScale(ratio, ratio, redraw);
    if (redraw)
        InvalidateView(1);
}

void foDocument::ShowInvisibles(int32_t show) {
    if (IsEditStateSet())
        show = 0;
    if (VqKitText* main = GetMainText())
        main->SetInvisiblesVisibility(show);
    ForEachFrame(*this, [&](VqFrameContainer& frame) { frame.SetTextsInvisiblesVisibility(show); });
}
