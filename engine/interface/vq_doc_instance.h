// VqDocInstance: the object instance of documents. It writes and reads the document stream: a
// 12-byte header, then length-prefixed object records, the document's first.
//
// Header: "VQFO", version (width 2; written 1), kind (width 2: 1 plain, 2 choreographed,
// 3 written by the document itself), length (width 4: for kinds 1 and 2 the offset from the
// header's start at which the structure ends). Accepted: the magic, a version of at most 1 and a
// length other than 0.
//
// Kind 1 body: object records, each a 4-byte length (the bytes that follow in the record) and
// the record; the end record is the length 0. After each record the writer writes the objects
// it refers to (WriteReferencedObjects), depth first, each once.
//
// Reading is hardened against any input: a record length that is negative or runs past the
// stream's end raises VqCorruptArchive; records read from inside bodies nest at most
// kMaxNesting deep; every object a record makes that the document's container does not hold
// afterwards is deleted, so nothing leaks and nothing is freed twice. The first record must
// make a document (an object implementing VqArchivedDocument); anything else is dropped.
//
// Records of unregistered item classes become unknown-item placeholders when the item model is
// linked in (it registers the placeholder class); otherwise, and for other unregistered
// classes, they are skipped by their length.
//
// Kind 2 body: the same structure written through a strata choreography archive, which takes
// the document's media streams before the structure is written (RegisterChoreography) and
// writes their bytes, timed, after the end record; the header's length names the structure's
// end. The choreography archive lives with the media, above this layer: a program reaches it
// through an instance that overrides NewStrataArchive (and registers its media streams in
// RegisterStreams). Here NewStrataArchive gives none, so such a program refuses kind 2:
// writing it raises VqNotImplemented, reading it VqUnknownVersion.
// Threads: one thread at a time.
#pragma once

#include "vq_instance.h"

#include <cstdint>

class VqArchivedDocument;
class VqStream;
struct HWND__;

// The window a read document is shown in (a window handle, null for none); passed unchanged to
// the hooks.
using VqWindowLink = HWND__*;

class VqDocInstance : public VqInstance {
public:
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kMaxNesting = 256;

    enum DocumentKind : uint16_t { kPlain = 1, kChoreographed = 2, kSelfWritten = 3 };

    VqDocInstance();
    ~VqDocInstance() override;

    // The current object instance when it is a VqDocInstance, else null.
    static VqDocInstance* Current();

    // A 4-byte length, the record, the length filled in, then the objects it refers to.
    void WriteObjectRecord(VqArchive& archive, VqObject* object) override;
    // An item class's placeholder for an unregistered class (CreateUnknownItem); null for
    // other categories.
    VqObject* CreateUnknown(const ClassKey& key) override;
    // A record read from inside a body: the 4-byte length (0: no object), the record. A
    // failing record is dropped (its object deleted unless the container holds it; object
    // null) and the stream is put at the record's end; a record nested deeper than kMaxNesting
    // counts as failing. A bad length raises VqCorruptArchive. A record that fails for want of
    // memory (or for any reason but damage) is dropped the same way, and the failure goes on.
    void ReadObjectRecord(VqArchive& archive, VqObject*& object) override;

    // A whole document held in a stream, from its position: null for a refused header or
    // kind 3; VqUnknownVersion for kinds other than 1 to 3. The caller owns the document.
    virtual VqObject* ReadFromStream(VqStream& stream, VqWindowLink window);
    // Under the document's write lock: the header and the body of kind 3 when the document
    // writes itself, else kind 1 (choreography 0) or kind 2.
    virtual void WriteDocument(VqArchivedDocument& document, VqStream& stream, int choreography);
    // The records of a document body up to the end record. The first becomes the document (null
    // when it makes none); a damaged record ends the loop with the stream after it. Any other
    // failure (memory running out) is raised once the record is cleaned up, with the document
    // read so far in document for the caller to free.
    virtual void ReadDocument(VqArchive& archive, VqObject*& document, VqWindowLink window);
    // The first record: unregistered item classes become the unknown-document placeholder
    // (none yet), other unregistered classes no object. A document takes the header version,
    // the window's resolution, and gives the archive the header version.
    virtual void ReadUnknownAware(VqArchive& archive, VqObject*& object, VqWindowLink window);
    // Hook: the read document takes the window's resolution. Nothing here.
    virtual void SetResolutionFromWindow(VqArchivedDocument& document, VqWindowLink window);
    // Kind 3 bodies are read by a reader the document supplies; none does: null.
    virtual VqObject* ReadKind3(VqStream& stream, VqWindowLink window);
    // A kind-1 body: the document's records, attached to the window, its EndArchive. When it
    // raises, the document being read is deleted.
    virtual VqObject* ReadKind1(VqStream& stream, VqWindowLink window);
    // A kind-2 body: the structure through NewStrataArchive's archive (none: VqUnknownVersion),
    // read up to the header's length (a structure that ends elsewhere is cut to it; one past
    // the stream's end raises VqCorruptArchive), then FinishRead. When it raises, the document
    // being read is deleted.
    virtual VqObject* ReadKind2(VqStream& stream, VqWindowLink window);
    // The end of a kind-2 read, all bytes present: AttachLoadedDocument, the document's
    // ResolveAfterLoad, the archive's choreography load (a load that still waits for bytes
    // raises VqCorruptArchive), the document's EndArchive.
    virtual void FinishRead(VqObject& document, VqArchive& archive, VqWindowLink window);
    // Writes the magic and version 1.
    virtual void WriteDocumentHeader(VqStream& stream);
    // Reads all four header fields; 1 when acceptable, else 0. Keeps the version read.
    virtual int ReadDocumentHeader(VqStream& stream, uint16_t& version, uint16_t& kind,
                                   uint32_t& length);
    // Hook: attach a read document to its window. Nothing here.
    virtual void AttachLoadedDocument(VqObject* document, VqWindowLink window);
    // Whether AttachLoadedDocument gave the document away (to the window's handle): a read
    // that fails afterwards then leaves it where it is instead of deleting it. No here.
    virtual bool IsHandedOver(VqObject& document);
    virtual void WriteKind3(VqArchivedDocument& document, VqStream& stream);
    // Kind 2 through NewStrataArchive's archive (none: VqNotImplemented): BeginArchive,
    // RegisterChoreography, the structure and its end record, the length; then the document's
    // ResolveAfterLoad, the choreography data (WriteChoreography) and EndArchive.
    virtual void WriteKind2(VqArchivedDocument& document, VqStream& stream);
    virtual void WriteKind1(VqArchivedDocument& document, VqStream& stream);
    // Hands the document's media streams to a choreography archive before the structure is
    // written: RegisterStreams of the document here.
    virtual void RegisterChoreography(VqArchive& archive, VqArchivedDocument& document);
    // Hands each media stream of the object's item tree to the archive (stratum 0, parameters
    // 0 and 200, not separate, not partitioned). The item model lies above this layer: nothing
    // here.
    virtual void RegisterStreams(VqArchive& archive, VqObject& item);
    // A new strata choreography archive (200 strata) over stream; the caller owns it. Null
    // means that the program has none (as here); an override that runs out of memory raises.
    virtual VqArchive* NewStrataArchive(VqStream& stream, int loading);
    // Writes the choreography data of an archive that NewStrataArchive made, after the
    // structure: the archive's Hook, the slot in which a choreography archive writes them.
    virtual void WriteChoreography(VqArchive& archive);
    // A new archive over stream (kind 0); the caller owns it.
    virtual VqArchive* NewArchive(VqStream& stream, int loading);

    // A new unknown-item placeholder for the key (through the class registry); null when the
    // placeholder class is not registered.
    virtual VqObject* CreateUnknownItem(const ClassKey& key);
    // A new unknown-document placeholder for the key (through the class registry); null when
    // the placeholder class is not registered.
    virtual VqObject* CreateUnknownDocument(const ClassKey& key);

    uint16_t GetHeaderVersion() const { return headerVersion_; }

private:
    // Deletes object unless the archive's current container holds it.
    static void DropUnheld(VqArchive& archive, VqObject*& object);

    // Reads the document's records and runs finish (which must leave the document whole) on
    // it; deletes the document when either raises.
    template <class Finish>
    VqObject* ReadBody(VqArchive& archive, VqWindowLink window, Finish finish);
    // The document's record (with the records it refers to) and the end record.
    void WriteStructure(VqArchive& archive, VqObject& document);
    // Fills the 4-byte length at lengthAt with the offset of the stream's position from the
    // header's start.
    void WriteLength(VqArchive& archive, uint32_t lengthAt);

    uint16_t headerVersion_ = 0; // the version of the last header read
    uint32_t headerStart_ = 0;   // stream position of the header being written
    uint32_t readHeaderAt_ = 0;  // stream position of the last header read
    uint32_t readLength_ = 0;    // the length field of the last header read
};
