/*
 * Orders a document's media streams and registers them with the archive in two steps. The first
 * lists the background stream and the streams of media items inside the document's frames, each
 * with an order key and its length at that moment. The second walks the sorted list, skips targets
 * that are missing or already marked, and compares the present length with the listed one to
 * choose between a whole and a split entry.
 */
#include "document_choreography.h"

#include "fo_document.h"
#include "sorted_chor_list.h"
#include "vq_frame_container.h"
#include "vq_image_tiler.h"
#include "vq_item_iterators.h"
#include "vq_strata_choreo_archive.h"
#include "vq_stream_surrogate.h"
#include "vq_xrt_item.h"

#include <cstdint>

namespace {
constexpr int32_t kFirstParameter = 100;
constexpr int32_t kSecondParameter = 500;
constexpr uint32_t kStratumBias = 2;
constexpr int32_t kTopStep = 200;
// Puts a media item at the top of the document at key 129, the same key as stratum 127.
constexpr int32_t kTopBias = 129;

// Strata are stored as one byte: 1 to 255.
uint32_t StratumOf(int8_t stored) {
    // Stratum 200 is stored as -56; without the unsigned cast it would widen to a huge key and
    // sort last.
    return static_cast<uint8_t>(stored);
}

int32_t LengthOf(VqSharedStream& stream) {
    return static_cast<int32_t>(stream.Length());
}

void ListBackground(SortedChorList& list, foDocument& document) {
    VqImageTiler* tiler = document.GetImageTiler();
    VqSharedStream* stream = tiler ? tiler->GetSharedStream() : nullptr;
    if (!stream)
        return;
    uint32_t key = StratumOf(tiler->GetStratum());
    if (key != 0)
        key += kStratumBias;
    else if (document.GetChoreographySettings().valueB != 0)
        key = SortedChorList::kLateBackgroundKey;
    else
        key = SortedChorList::kBackgroundKey;
    list.Insert(stream, key, 0, LengthOf(*stream), 0);
}

void ListMediaItem(SortedChorList& list, VqXrtItem& item) {
    int32_t flag = item.GetPlayOnDownload();
    uint32_t key = StratumOf(item.GetStratum());
    if (key != 0) {
        key += kStratumBias;
    } else {
        VqRect bounds;
        item.GetBounds(bounds);
        // Integer division groups items into bands of 200 units: tops 0 to 199 give 129, and a top
        // of 450 gives 2 + 129 = 131.
        key = static_cast<uint32_t>(item.RectToDocument(bounds).top / kTopStep + kTopBias);
    }
    // Comes after the key was chosen and so overrides even an explicit stratum.
    if ((!item.GetPlayOnDownload() && !item.HasImage()) || item.HasFlag10()) {
        flag = 1;
        key = SortedChorList::kSilentItemKey;
    }
    VqItem::SharedStreamIterator streams(item);
    for (VqSharedStream* stream = streams.First(); stream; stream = streams.Next())
        list.Insert(stream, key, 0, LengthOf(*stream), flag);
}

void ListFrameMedia(SortedChorList& list, foDocument& document) {
    // Looks exactly two levels deep: frames directly under the document, media items directly
    // under a frame.
    VqItem::ChildIterator frames(&document);
    for (VqItem* child = frames.First(); child; child = frames.Next()) {
        if (!dynamic_cast<VqFrameContainer*>(child))
            continue;
        VqItem::ChildIterator items(child);
        for (VqItem* inner = items.First(); inner; inner = items.Next())
            if (auto* media = dynamic_cast<VqXrtItem*>(inner))
                ListMediaItem(list, *media);
    }
}
} // namespace

void BuildDocumentChoreography(VqStrataChoreoArchive& archive, foDocument& document) {
    archive.SetChunkingFlag(
        static_cast<uint16_t>(document.GetChoreographySettings().valueA & 0xFFFF));
    SortedChorList list;
    ListBackground(list, document);
    ListFrameMedia(list, document);

    VqTListIterator<XrtNode_t> nodes(list);
    for (XrtNode_t* node = nodes.First(); node; node = nodes.Next()) {
        VqSharedStream& shared = *node->stream;
        VqStream* stream = shared.GetTarget();
        // The archive writes what the items' records name: the shared streams' targets.
        if (!stream || shared.GetTargetMark() != 0)
            continue;
        const int32_t key = static_cast<int32_t>(node->key);
        // A stream listed at 1000 bytes that now has 1400 is registered with 1000 as its split
        // length.
        if (LengthOf(shared) > node->length)
            archive.AddSplitStreamObject(stream, key, node->start,
                                         static_cast<uint32_t>(node->length), kFirstParameter,
                                         kSecondParameter, node->flag, 0);
        else
            archive.AddStreamObject(stream, key, kFirstParameter, kSecondParameter, node->flag, 0);
        // Nothing here clears the marks, so a target that should be written must be unmarked on
        // entry.
        shared.SetMark(1);
    }
}
