// SortedChorList: the media streams of a document in the order a choreographed document carries
// them: ascending order key, equal keys in insertion order.
//
// The list owns its nodes (freed with it); the streams stay their items'.
// Order keys: a stratum s (1 to 255) gives s + 2; a background picture without a stratum 1 (or
// 999998 when the document's choreography value B is set); a media item without a stratum the
// top of its bounds in document coordinates / 200 + 129, or 999999 when it does not play by
// itself.
// Threads: the user-interface thread.
#pragma once

#include "vq_t_list.h"

#include <cstdint>

class VqSharedStream;

struct XrtNode_t {
    VqSharedStream* stream; // not owned
    int32_t flag;           // the separate flag the stream is registered with
    uint32_t key;           // order key
    int32_t start;
    int32_t length;
};

class SortedChorList : public VqTList<XrtNode_t> {
public:
    static constexpr uint32_t kBackgroundKey = 1;
    static constexpr uint32_t kLateBackgroundKey = 999998;
    static constexpr uint32_t kSilentItemKey = 999999;

    SortedChorList() : VqTList<XrtNode_t>(10) {}
    SortedChorList(const SortedChorList&) = delete;
    SortedChorList& operator=(const SortedChorList&) = delete;
    ~SortedChorList() override;

    // Clears the stream's mark (set once the stream was handed to an archive) and files a new
    // node after every node whose key is not greater.
    XrtNode_t* Insert(VqSharedStream* stream, uint32_t key, int32_t start, int32_t length,
                      int32_t flag);
};
