// The engine document's background image: taking, dropping and finding its tiler.
//
// The tiler's code lives with the media items; the document reaches it only through its
// virtual slots and inline accessors, so documents work in programs without the media items.
#include "fo_document.h"
#include "fo_hotspot_link_command.h"

#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_hotspot_hyper_link.h"
#include "vq_image_tiler.h"
#include "vq_selection.h"
#include "vq_xrt_item.h"

#include <memory>

int32_t foDocument::SetBackgroundImage(VqImageTiler* image) {
    if (VqImageTiler* old = GetImageTiler()) {
        backgroundImage_.SetObject(nullptr);
        delete old;
    } else if (backgroundImage_.Get()) {
        // Anything else in the slot was never shown; it is the document's all the same.
        VqObject* other = backgroundImage_.Get();
        backgroundImage_.SetObject(nullptr);
        delete other;
    }
    if (image) {
        backgroundImage_.SetObject(image);
        image->SetOwner(this);
        image->SetBackgroundColor(GetBackgroundColor(0));
    }
    InvalidateView(1);
    return 1;
}

VqImageTiler* foDocument::GetImageTiler() const {
    VqObject* object = backgroundImage_.Get();
    if (!object || object->GetClassInfo().Key().id != VqImageTiler::kClassId)
        return nullptr;
    return static_cast<VqImageTiler*>(object);
}

// ---- Hotspot links on media items ----

CreateAndInsertHotspotHyperlink::CreateAndInsertHotspotHyperlink(VqItem* picture,
                                                                 const HyperlinkInfo& target)
    : CreateAndInsertHyperlink(picture, target) {}

void CreateAndInsertHotspotHyperlink::Do() {
    bool made = false;
    if (!link_.IsSet()) {
        auto link = std::make_unique<VqHotspotHyperLink>();
        link->SetInfo(target_);
        AdoptNewLink(std::move(link));
        made = true;
    }
    // Only the engine's media item takes hotspots: it answers requests as a media item.
    auto* picture = dynamic_cast<VqXrtItem*>(GetItem(true));
    if (!picture || !(picture->GetRequestMask(0) & kMediaItemKind))
        throw VqException();
    auto* link = dynamic_cast<VqHotspotHyperLink*>(link_.Get());
    if (!link)
        throw VqNullObject();
    VqCommand::Do();
    if (owns_) {
        picture->AddChild(link);
        owns_ = 0;
    }
    if (made)
        picture->PlaceNewHotspot(link);
    if (VqDocument* document = picture->GetDocument(0))
        document->GetSelection().Select(link, 0);
}

void CreateAndInsertHotspotHyperlink::Undo() {
    if (!link_.IsSet() || owns_)
        return;
    VqItem* item = GetItem(true);
    VqHyperLink* link = GetLink();
    if (!item || !link)
        throw VqNullObject();
    VqCommand::Undo();
    item->RemoveChild(link);
    owns_ = 1;
}
