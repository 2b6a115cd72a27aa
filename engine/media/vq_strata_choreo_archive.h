// VqStrataChoreoArchive: the choreography archive that a document is written through. Media
// streams are registered with it while the document's structure is written, each as an object
// with one specification (or two, split at an offset), and every specification is filed in a
// group by its stratum, so that the data of lower strata come first.
//
// Groups are kept in ascending key order, key = stratum x 2 + separate flag. Specifications of
// one stratum without the separate flag share one group; each separate specification gets a
// group of its own, after every group of its own key that exists already, so separate
// specifications of one stratum keep the order they were added in.
//
// A shared stream is registered as the stream it wraps, which is what the document's structure
// names. A stream is registered at most once: a second registration of the same stream (or of
// another wrapper of it) is ignored, since a reader would otherwise append its bytes twice.
// Ownership and threads as VqChoreoArchive; the registered streams must live until the data are
// written.
#pragma once

#include "vq_choreo_archive.h"
#include "vq_map_ptr_to_ptr.h"

class VqChoreoSpec;

class VqStrataChoreoArchive : public VqChoreoArchive {
public:
    // The number of strata the engine's document instance gives its archives.
    static constexpr int32_t kDocumentStrata = 200;

    VqStrataChoreoArchive(VqStream* stream, int loading, int32_t strata = kDocumentStrata);

    // Files spec (owned by its group from now on) under key stratum x 2 + separate (separate
    // is 0 or 1). A refused allocation deletes spec and raises.
    void AddSpecToStratum(VqChoreoSpec* spec, int32_t stratum, int32_t separate);
    // Slot 14 of the base archive: registers stream as an object with the two parameters and
    // the partitioned flag, with one specification for the whole stream (its length taken
    // when the data are written) filed under stratum. Null or registered streams: nothing.
    void AddStreamObject(VqStream* stream, int32_t stratum, int32_t first, int32_t second,
                         int32_t separate, int32_t partitioned) override;
    // As AddStreamObject, with two specifications: bytes [0, split) under firstStratum and
    // [split, the stream's length) under secondStratum, both with the same separate flag.
    // Readers append an object's ranges in the order they arrive, so the tail must come in a
    // later group: when secondStratum is not above firstStratum the stream goes whole under
    // firstStratum.
    void AddSplitStreamObject(VqStream* stream, int32_t firstStratum, int32_t secondStratum,
                              uint32_t split, int32_t first, int32_t second, int32_t separate,
                              int32_t partitioned);

    int32_t GetStrata() const { return strata_; }

private:
    // Null when the stream is null or registered already; else a new object for it, added.
    class VqStreamChoreoObject* NewObject(VqStream* stream, int32_t first, int32_t second,
                                          int32_t partitioned);

    int32_t strata_;
    VqMapPtrToPtr registered_{16}; // stream -> its object
};
