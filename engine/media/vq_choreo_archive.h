// VqChoreoArchive: the archive of a choreographed document (kind 2). It writes the document's
// structure like any document archive and then the media data, grouped and interleaved in
// chunks; reading, it takes those data in again as they arrive, as far as the received bytes
// allow on each call, and keeps its place between calls.
//
// Choreography data, after the structure (numbers: variable-length, bias -16):
//   object count, the object records (vq_choreo_object.h), the group records
//   (vq_choreo_group.h), the end group (the number 0: one byte 0x10), the trailer (0 in
//   width 4: 0x10 0x00 0x00 0x00, which keeps the end group readable under the rule below).
//
// Loading reads a number only when at least 5 bytes follow the load position, so a number is
// never cut by the end of the received bytes and nothing is read past them. Objects are made
// as their records are read, never ahead from the announced count.
//
// Load states: 0 start, 1 count, 2 objects made, 3 first object, 4 next object, 5 object
// step, 6 groups, 7 new group, 8 group step, 9 loaded. A call returns at the waiting points of
// states 1, 5 and 8 and resumes there; 9 is final. Damaged data raise VqCorruptArchive (a
// VqException) out of LoadStep; the archive then stays failed and every later call raises
// again. What was read before the damage stays in the media streams.
//
// The base archive's slots carry the two directions to code that does not know this class:
// Hook (slot 1) writes the choreography data, LoadStep (slot 2) loads them, and
// AddStreamObject (slot 14) registers a media stream (VqStrataChoreoArchive).
//
// Ownership: the archive owns its objects and groups (deleted with it); the media streams
// belong to the document's items (a loading object holds a share of a stream that items share,
// vq_choreo_object.h). The stream and the object container belong to the caller, as for every
// archive. Threads: the caller's thread; nothing here waits for another thread.
#pragma once

#include "vq_archive.h"
#include "vq_t_array.h"
#include "vq_t_list.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class VqChoreoGroup;
class VqChoreoObject;
class VqItem;
class VqReference;
struct VqItemLiveness;

class VqChoreoArchive : public VqArchive {
public:
    enum LoadState : int32_t {
        kStart = 0,
        kCount = 1,
        kObjectsMade = 2,
        kFirstObject = 3,
        kNextObject = 4,
        kObjectStep = 5,
        kGroups = 6,
        kNewGroup = 7,
        kGroupStep = 8,
        kLoaded = 9,
        kFailed = 10, // damaged data were met: every later call raises
    };
    // Bytes that must follow the load position before a number is read.
    static constexpr uint32_t kGuardBytes = 5;

    // A choreography archive (kind 1, chunking flag 1) on stream; loading nonzero reads.
    VqChoreoArchive(VqStream* stream, int loading);
    // Deletes every object, then every group (a group that was being read included).
    ~VqChoreoArchive() override;

    // Slot 1: WriteChoreography, so that writers that know only VqArchive reach it.
    void Hook() override;
    // Writes the choreography data at the stream's position: the hook before writing, the
    // object count, each object's record (each object first gets its index, which prepares
    // it), each group's record (each first prepares its specifications), the end group and
    // the trailer. A specification without object or group, a loading archive or one without
    // stream raise VqException.
    virtual void WriteChoreography();
    // Slot 2: takes in what has arrived: 1 when all choreography data have been read, 0 when
    // more bytes are needed. The first call starts at the stream's position (just after the
    // structure); later calls resume at the saved load position. Damaged data: VqCorruptArchive.
    int LoadStep() override;

    // Notes the media streams that the object container holds once the structure is read, and
    // takes a share of each shared one, released when the archive goes: the choreography data
    // fill them even when the document deletes the items that held them meanwhile.
    void StructureRead() override;
    // The media stream that object was when the structure ended; null for anything else (the
    // object may have been freed since: it is only compared). Before StructureRead (an archive
    // read without a document structure), object's own stream, if it is one.
    VqStream* StructureStream(VqObject* object) const;
    // The item that object was when the structure ended, while it lives; null for anything
    // else or once it is destroyed (object is only compared). Before StructureRead, object
    // itself when it is an item.
    VqItem* StructureItem(VqObject* object) const;

    // Appends an object (the archive owns it; a refused node deletes it and raises).
    virtual void AddObject(VqChoreoObject* object);
    virtual void DeleteAllObjects();
    // The object at index in data order; outside the list: null, or VqCorruptArchive when
    // demanded.
    virtual VqChoreoObject* FindObject(int32_t index, int demanded);
    // Appends a group (the archive owns it; a refused node deletes it and raises).
    virtual void AddGroup(VqChoreoGroup* group);
    virtual void DeleteAllGroups();
    // Called before the data are written; nothing here.
    virtual void BeforeWriteData();
    // Lets the objects that received bytes or completed since the last call feed and notify
    // their media streams; with all set, every object, told that the data ended.
    virtual void NotifyObjects(int all);

    // ---- Reading helpers for objects, groups and specifications ----
    // The guarded reads: with fewer than kGuardBytes bytes after the load position nothing is
    // read and the answer is false (wait); else the number, or the reference record (which
    // then waits in the archive's object container), is read and the position moves on.
    bool ReadGuardedNumber(int32_t& value);
    bool ReadGuardedReference(VqReference& reference);
    // Bytes received after the load position (as measured when the call began).
    uint32_t GetBytesAvailable() const {
        return available_ > position_ ? available_ - position_ : 0;
    }
    uint32_t GetLoadPosition() const { return position_; }
    // Moves the load position (and the stream) on by count bytes already taken from it.
    void Advance(uint32_t count);
    // An object received bytes or completed: it is fed and notified at the next pause.
    void NoteObjectChanged(VqChoreoObject* object);

    // Null when the archive's structures agree, else the first broken rule:
    //  - the index gives every object at its position in the list;
    //  - every specification of a group (the one being read included) names that group; a
    //    specification that names an object is listed by it, and every specification an
    //    object lists names that object;
    //  - an object waits in the notice list exactly when its queued flag is set.
    const char* CheckInvariants() const;

    int32_t GetLoadState() const { return loadState_; }
    uint32_t GetObjectCount() const { return objectCount_; }
    const VqTList<VqChoreoObject>& GetObjects() const { return objects_; }
    const VqTList<VqChoreoGroup>& GetGroups() const { return groups_; }

protected:
    VqTList<VqChoreoGroup>& Groups() { return groups_; }

private:
    int RunLoad(VqStream& stream);

    VqTList<VqChoreoObject> objects_{10}; // owned, in data order
    VqTList<VqChoreoGroup> groups_{10};   // owned, in data order
    int32_t loadState_ = kStart;
    uint32_t position_ = 0;  // stream offset up to which the loader consumed the data
    uint32_t available_ = 0; // the stream's length when the current load call began
    uint32_t objectCount_ = 0;
    VqPtrList::Node* currentObject_ = nullptr; // the object being read in states 4 and 5
    VqChoreoGroup* currentGroup_ = nullptr;    // owned while being read (states 7 and 8)
    VqTArray<VqChoreoObject> index_{0, 10};    // the objects by index, for FindObject
    VqTList<VqChoreoObject> changed_{10};      // objects to feed and notify at the next pause
    bool structureRead_ = false;               // StructureRead was called
    std::unordered_map<const VqObject*, VqStream*> structureStreams_; // by the object they were
    std::vector<VqStream*> held_; // the shared streams of which the archive holds a share
    // The items of the structure by the object they were, through their liveness blocks (one
    // count each, released with the archive).
    std::unordered_map<const VqObject*, VqItemLiveness*> structureItems_;
};
