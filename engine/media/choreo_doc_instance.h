// VqChoreoDocInstance: the document instance of a program that links the choreography archive.
// It writes and reads kind-2 (choreographed) documents: their archive is a
// VqStrataChoreoArchive with 200 strata, and an engine document's media streams are handed to
// it in the order of BuildDocumentChoreography. The engine's own instance derives from it.
//
// Every media stream of the written tree reaches the archive: those the choreography order
// leaves out (media outside frames, streams of other items) follow at stratum 0, since a
// stream of a choreographed structure carries no bytes of its own. The archive takes each
// stream once, so the streams the text items hand it while the structure is prepared keep the
// place they got.
// Threads: one thread at a time, as VqDocInstance.
#pragma once

#include "vq_doc_instance.h"

class VqChoreoDocInstance : public VqDocInstance {
public:
    VqChoreoDocInstance();
    VqChoreoDocInstance(const VqChoreoDocInstance&) = delete;
    VqChoreoDocInstance& operator=(const VqChoreoDocInstance&) = delete;
    ~VqChoreoDocInstance() override;

    // A new VqStrataChoreoArchive with 200 strata; out of memory: VqAllocationException.
    VqArchive* NewStrataArchive(VqStream& stream, int loading) override;
    // An engine document (foDocument): BuildDocumentChoreography, then RegisterStreams for
    // what it left out; another document: RegisterStreams.
    void RegisterChoreography(VqArchive& archive, VqArchivedDocument& document) override;
    // Each media stream of an item and of its descendants, depth first (stratum 0, parameters
    // 0 and 200, not separate, not partitioned); an object that is no item has none.
    void RegisterStreams(VqArchive& archive, VqObject& item) override;
};
