// The archive forms of the foundation's shared types: free functions over a VqArchive. Every
// number is a variable-length integer with bias -16.
//
// Everything read is untrusted: counts are checked against the bytes left in the archive's
// stream and ids against the stream's length before anything is allocated, skipped or indexed;
// a violation raises VqCorruptArchive.
#pragma once

#include "vq_reference.h"

class VqArchive;
class VqDate;
class VqFileSpec;
class VqObject;
class VqString;
struct ClassKey;

// The class id, then the 8 key bytes raw only for ids below 4 (0 to 3).
void ArchiveWriteClassKey(VqArchive& archive, const ClassKey& key);
void ArchiveReadClassKey(VqArchive& archive, ClassKey& key);

// The seconds as a float (single precision), then the offset.
void ArchiveWriteDate(VqArchive& archive, const VqDate& date);
void ArchiveReadDate(VqArchive& archive, VqDate& date);

// The length, then the archive's string of that length (which repeats the length): "abc" is
// 13 13 61 62 63, the empty string 10 10.
void ArchiveWriteString(VqArchive& archive, const VqString& string);
void ArchiveReadString(VqArchive& archive, VqString& string);

// The path padded with zero bytes to 259 bytes as one archive string: 261 bytes in all. Reading
// takes at most 259 characters and stops at the first zero byte.
void ArchiveWriteFileSpec(VqArchive& archive, const VqFileSpec& spec);
void ArchiveReadFileSpec(VqArchive& archive, VqFileSpec& spec);

// An id read from data is -1, -2 or 0 <= id < the archive stream's length, else
// VqCorruptArchive.
void ArchiveWriteId(VqArchive& archive, ArchiveId id);
ArchiveId ArchiveReadId(VqArchive& archive);

// The id of the reference's object in the archive's container (found or added); -1 when the
// reference holds none or the archive has no container.
void ArchiveWriteReference(VqArchive& archive, const VqReference& reference);
// Reads an id; the reference leaves its old resolver, takes the id and waits on it in the
// archive's container (when there is one).
void ArchiveReadReference(VqArchive& archive, VqReference& reference);

// The object's own id (found or added); -1 when the archive has no container.
void ArchiveRegisterForWriting(VqArchive& archive, VqObject* object);
// Reads an id and enters the object under it in the archive's container, when there is one.
void ArchiveRegisterForReading(VqArchive& archive, VqObject* object);
