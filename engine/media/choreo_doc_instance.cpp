/*
 * Supplies the archive for choreographed documents and feeds it their media streams. For an engine
 * document written to a strata archive, the choreography is built first and places its streams; a
 * walk over the item tree then offers every stream at stratum 0. Other documents get only the
 * walk.
 */
#include "choreo_doc_instance.h"

#include "document_choreography.h"
#include "fo_document.h"
#include "vq_archived_document.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_item_iterators.h"
#include "vq_strata_choreo_archive.h"
#include "vq_stream_surrogate.h"

#include <new>

namespace {
constexpr int32_t kRegisteredSecond = 200;

// Offers the item's own shared streams before going down into its children, so a parent's streams
// precede those of its descendants.
void RegisterItemStreams(VqArchive& archive, VqItem& item) {
    VqItem::SharedStreamIterator streams(item);
    for (VqSharedStream* shared = streams.First(); shared; shared = streams.Next())
        archive.AddStreamObject(shared->GetTarget(), 0, 0, kRegisteredSecond, 0, 0);
    VqItem::ChildIterator children(&item);
    for (VqItem* child = children.First(); child; child = children.Next())
        RegisterItemStreams(archive, *child);
}
} // namespace

VqChoreoDocInstance::VqChoreoDocInstance() = default;

VqChoreoDocInstance::~VqChoreoDocInstance() = default;

VqArchive* VqChoreoDocInstance::NewStrataArchive(VqStream& stream, int loading) {
    auto* archive = new (std::nothrow)
        VqStrataChoreoArchive(&stream, loading, VqStrataChoreoArchive::kDocumentStrata);
    // The non-throwing new gives null when memory runs out, which is turned here into the engine's
    // own exception with the size asked for.
    if (!archive)
        throw VqAllocationException(0, sizeof(VqStrataChoreoArchive));
    return archive;
}

void VqChoreoDocInstance::RegisterChoreography(VqArchive& archive, VqArchivedDocument& document) {
    auto* engineDocument = dynamic_cast<foDocument*>(&document.AsObject());
    auto* strata = dynamic_cast<VqStrataChoreoArchive*>(&archive);
    // Both casts must succeed, as the choreography needs the two concrete types. The walk below
    // has to stay second: run first, it would claim the streams for stratum 0.
    if (engineDocument && strata)
        BuildDocumentChoreography(*strata, *engineDocument);
    RegisterStreams(archive, document.AsObject());
}

void VqChoreoDocInstance::RegisterStreams(VqArchive& archive, VqObject& item) {
    if (auto* root = dynamic_cast<VqItem*>(&item))
        RegisterItemStreams(archive, *root);
}
