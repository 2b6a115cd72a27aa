// The selection exports: selecting the active text, its characters, all frames or separators
// and the item under a screen point; counting selected items and the document's items; the
// selected character range and the media components of the selection. None of them needs
// editing rights.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "fo_document_alive.h"
#include "property_exports.h"
#include "vq_item_iterator.h"
#include "vq_exception.h"
#include "vq_item_list.h"
#include "vq_property_blocks.h"
#include "vq_selection.h"
#include "vq_window.h"

#include <memory>
#include <vector>

namespace {
using Misc = VqMiscProp;
constexpr auto kFree = EditingGate::kFree;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kSetSelectionRange{
    "foSetSelectionRange", kKindAll, kRequestMisc, Misc::kRange, -1, kFree, AnswerRule::kAlways};
constexpr PropertyExport kGetSelectionRange{
    "foGetSelectionRange", kKindAll, kRequestMisc, Misc::kRange, -1, kFree, AnswerRule::kSeenAsked};
constexpr PropertyExport kGetXrtComponents{"foGetXrtComponents", kKindAll, kRequestMisc,
                                           Misc::kComponents,    -1,       kFree,
                                           AnswerRule::kAlways};

// The low four component bits: image, sound, MIDI and the stream's fourth flag.
constexpr int32_t kComponentBits = 0xF;

// Selects every child of parent whose kind bits are exactly kind: the first alone, the others
// added. Answers how many the selection took. Each change tells the host (event 503), which may
// delete items or the whole document meanwhile: the children are held by references, and the
// walk ends with the document.
int32_t SelectChildrenOfKind(foDocument& document, VqItem& parent, int32_t kind) {
    std::vector<std::unique_ptr<VqItem::VqItemRef>> held;
    {
        const VqItemList children = parent.GetChildren();
        VqItemListIterator it(&children);
        for (VqItem* child = it.First(); child; child = it.Next())
            if (child->GetRequestMask(0) == kind)
                held.push_back(std::make_unique<VqItem::VqItemRef>(child));
    }
    const DocumentAlive alive(&document);
    int32_t count = 0;
    for (const auto& ref : held) {
        VqItem* child = ref->Get();
        if (!child)
            continue;
        if (document.GetSelection().Select(child, count == 0 ? 0 : 1))
            ++count;
        if (!alive())
            break;
    }
    return count;
}
} // namespace

extern "C" {

uint16_t foSelectMainText(foDocumentDefaults* handle) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        VqKitText* text = document.GetActiveText();
        if (!text || !document.GetSelection().Select(text, 0))
            return ENGINE_ERR_NOT_APPLICABLE;
        return ENGINE_OK;
    });
}

uint16_t foSelectAllCharsInCurrentText(foDocumentDefaults* handle) {
    return CodeExport([&] {
        VqKitText* text = RequireDocument(handle).GetActiveText();
        if (!text)
            return ENGINE_ERR_NOT_APPLICABLE;
        text->SelectAll(1);
        return ENGINE_OK;
    });
}

int32_t foSelectByType(foDocumentDefaults* handle, int32_t kind) {
    return ValueExport<int32_t>([&]() -> int32_t {
        if (kind != kKindFrame && kind != kKindSeparator)
            return 0;
        foDocument& document = RequireDocument(handle);
        VqKitText* main = document.GetMainText();
        if (!main)
            return 0;
        const DocumentAlive alive(&document);
        document.GetSelection().Select(main, 0);
        if (!alive())
            return 0;
        // Separators live inside the text they are anchored in.
        if (kind == kKindFrame)
            return SelectChildrenOfKind(document, document, kind);
        VqKitText* active = document.GetActiveText();
        return active ? SelectChildrenOfKind(document, *active, kind) : 0;
    });
}

uint16_t foSelectByPoint(foDocumentDefaults* handle, int32_t x, int32_t y) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        VqWindow* window = document.GetWindow(0);
        if (!window)
            return ENGINE_ERR_NOT_APPLICABLE;
        const VqPoint client = window->ScreenToClient(VqPoint(x, y));
        VqItem* item = document.HitTest(client);
        while (item && !item->IsSelectable())
            item = item->GetParent(0);
        if (!item)
            return ENGINE_ERR_NOT_APPLICABLE;
        // Selecting tells the items, which may take this one away.
        VqItem::VqItemRef held(item);
        document.GetSelection().Select(item, 0);
        if (VqItem* still = held.Get())
            still->OnSelectedAtPoint(client);
        return ENGINE_OK;
    });
}

int32_t foCountComponentsByType(foDocumentDefaults* handle, int32_t kindMask) {
    return ValueExport<int32_t>([&]() -> int32_t {
        if (kindMask == 0)
            return 0;
        PropertyRequest request;
        request.fieldMask = kindMask;
        request.requestClass = kRequestCount;
        request.get = 1;
        request.undoName = 0xFFFF;
        RequireDocument(handle).DispatchPropertyRequestToAll(request);
        return request.answered;
    });
}

uint16_t foSetSelectionRange(foDocumentDefaults* handle, int32_t start, int32_t end) {
    return CodeExport([&] {
        Misc block;
        block.rangeStart = start;
        block.rangeEnd = end;
        return SetProperties(handle, kSetSelectionRange, block).code;
    });
}

uint16_t foGetSelectionRange(foDocumentDefaults* handle, int32_t* start, int32_t* end,
                             int16_t* startSame, int16_t* endSame) {
    return CodeExport([&] {
        Misc block;
        const PropertyAnswer answer = GetProperties(handle, kGetSelectionRange, block);
        if (answer.code != ENGINE_OK)
            return answer.code;
        if (start)
            *start = block.rangeStart;
        if (end)
            *end = block.rangeEnd;
        WriteSameBit(startSame, block.rangeSame, 1);
        WriteSameBit(endSame, block.rangeSame, 2);
        return ENGINE_OK;
    });
}

uint16_t foGetXrtComponents(foDocumentDefaults* handle, int32_t* present, int32_t* inAll) {
    return CodeExport([&] {
        if (!present && !inAll)
            return ENGINE_ERR_NOT_APPLICABLE;
        Misc block;
        GetProperties(handle, kGetXrtComponents, block);
        if (present)
            *present = block.componentsPresent & kComponentBits;
        if (inAll)
            *inAll = block.componentsInAll & kComponentBits;
        return ENGINE_OK;
    });
}

} // extern "C"
