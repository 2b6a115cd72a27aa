// Streaming, loading, saving and file-check exports: documents arrive in chunks through the
// handle's reader, whole files go through the same path, and saving writes a temporary file
// beside the target that replaces it only once it is complete.
#include "folioeng.h"

#include "document_handles.h"
#include "engine_cursors.h"
#include "engine_frame.h"
#include "engine_record.h"
#include "file_replacement.h"
#include "fo_document.h"
#include "vq_archived_document.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_file_stream.h"
#include "vq_fo_reentrant_demux.h"
#include "vq_format_sniff.h"
#include "vq_memory_stream.h"
#include "vq_stream_encoding.h"
#include "vq_wait_cursor_user.h"
#include "vq_window.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The handle lets go of the reader before the delete, so code that runs during destruction finds
// no reader in it. Without a reader the call does nothing, as deleting null has no effect.
void DropReader(foDocumentDefaults& handle) noexcept {
    VqReentrantDemultiplexer* reader = handle.streamReader;
    handle.streamReader = nullptr;
    delete reader;
}

// Sets the flag that foSaveDocument requires. The document is read from the handle again and may
// be null, since the feed before this call can run host callbacks.
void MarkLoaded(foDocumentDefaults& handle) {
    if (foDocument* document = handle.document)
        document->SetFlags(document->GetFlags() | foDocument::kInteractive);
}

// The handles whose readers are being fed now, innermost last: a host callback that runs
// inside a feed (the new document's size events) may stream into other handles, not into
// these, and may not cancel or dispose of them under their running reader.
constexpr int kMaxFeeds = 8;
// A stack: the first gFeedDepth entries are in use.
foDocumentDefaults* gFeeding[kMaxFeeds] = {};
int gFeedDepth = 0;

// Puts a handle on the stack for the length of one AddBytes call and takes it off on every way
// out, exceptions included. A copy would pop twice, so copying is deleted. With eight feeds
// nested, a ninth raises before anything is pushed, and no destructor runs for it.
class FeedScope {
public:
    explicit FeedScope(foDocumentDefaults& handle) {
        if (gFeedDepth == kMaxFeeds)
            throw VqException();
        gFeeding[gFeedDepth++] = &handle;
    }
    FeedScope(const FeedScope&) = delete;
    FeedScope& operator=(const FeedScope&) = delete;
    ~FeedScope() { gFeeding[--gFeedDepth] = nullptr; }
};

// Feeds a chunk to the handle's reader; a finished or failed stream drops it.
uint16_t Feed(foDocumentDefaults& handle, const void* data, uint32_t length, uint16_t* done) {
    // Callers make sure that streamReader is set. A callback that streams into a handle already
    // being fed is turned away here, before the reader is entered a second time.
    if (IsStreamFeeding(&handle))
        return ENGINE_ERR_NOT_APPLICABLE;
    int finished = 0;
    try {
        FeedScope scope(handle);
        finished = handle.streamReader->AddBytes(data, length);
    } catch (...) {
        // The scope has already ended here, so the handle is off the stack when its reader is
        // deleted. The exception goes on to the export's wrapper for its code.
        DropReader(handle);
        throw;
    }
    *done = finished ? 1 : 0;
    if (finished) {
        DropReader(handle);
        MarkLoaded(handle);
    }
    return ENGINE_OK;
}

// The status record of a failed file operation on path.
void StoreFileStatus(const VqFileException& failure, const char* path) {
    StatusRecord record{};
    record.size = sizeof record;
    // The kind comes from the system error code, while the record's own code field below takes the
    // failed operation.
    record.kind = failure.code == ERROR_ACCESS_DENIED    ? 2
                  : failure.code == ERROR_INVALID_HANDLE ? 3
                                                         : 1;
    // The record starts zeroed and the copy stops one byte short, so a path too long for the field
    // is cut but still ends in a zero.
    if (path)
        std::strncpy(record.text, path, sizeof record.text - 1);
    record.code = failure.operation;
    SetStatusInfo(record);
}

// File exports: a file error leaves its details in the status record.
template <class Body> uint16_t FileExport(const char* path, Body&& body) {
    // File errors are caught inside the wrapper's body, before its own mapping sees them; other
    // exceptions pass through to that mapping.
    return CodeExport(
        [&]() -> uint16_t {
            try {
                return body();
            } catch (const VqFileException& failure) {
                StoreFileStatus(failure, path);
                return ENGINE_ERR_STATUS;
            }
        },
        ExceptionMapping::kStreaming);
}

VqDocInstance& Instance() {
    GetEngineRecord();
    VqDocInstance* instance = VqDocInstance::Current();
    if (!instance)
        throw VqNullObject();
    return *instance;
}

// Kind 2 when this program has a choreography archive, else kind 1.
int ChoreographyFlag(VqDocInstance& instance) {
    VqMemoryStream scratch;
    // The archive is made only to see whether one can be had. Being declared after the scratch
    // stream, it is destroyed first.
    std::unique_ptr<VqArchive> archive(instance.NewStrataArchive(scratch, 0));
    return archive ? 1 : 0;
}

VqArchivedDocument& Archived(foDocument& document) {
    VqArchivedDocument* archived = AsArchivedDocument(&document);
    if (!archived)
        throw VqNullObject();
    return *archived;
}

// The document written into a new memory stream, as a file would hold it.
std::unique_ptr<VqMemoryStream> SerializeDocumentToMemory(foDocumentDefaults* handle) {
    VqWaitCursorUser wait;
    foDocument& document = RequireDocument(handle);
    VqDocInstance& instance = Instance();
    auto stream = std::make_unique<VqMemoryStream>();
    instance.WriteDocument(Archived(document), *stream, ChoreographyFlag(instance));
    return stream;
}

// These are the same eight codes that ExportFormatOfBit in selection_data_exports.cpp can answer.
bool IsImportableFormat(uint16_t format) {
    for (uint16_t known : {3, 8, 10, 12, 13, 17, 28, 29})
        if (format == known)
            return true;
    return false;
}

// The layout foGetFileInfo copies to the host byte by byte: two 16-bit flags, then the version.
struct FileInfo {
    uint16_t loadable;
    uint16_t importable;
    int32_t version;
};
static_assert(sizeof(FileInfo) == 8, "the file information record is 8 bytes");

// Writes only what it finds, so the caller passes a zeroed record. File errors leave as
// exceptions, with the fields set so far kept.
void CheckFile(const char* path, FileInfo& out, bool wantImportable) {
    if (!path)
        throw VqNullObject();
    VqFileStream file(VqFileSpec(path), 1, VqStream::kRead);
    const uint32_t length = file.Length();
    // A file of five bytes or fewer is not read; the zeros left here fail the comparison, so it
    // counts as not loadable.
    uint8_t head[6] = {};
    if (length > 5)
        file.Read(head, sizeof head);
    if (std::memcmp(head, "VQFO", 4) == 0) {
        out.loadable = 1;
        VqMemoryStream version(head + 4, 2, 0, VqStream::kRead);
        out.version = version.ReadVarInt(2, kVqArchiveBias);
    }
    if (wantImportable && length > 0) {
        // Reading the head moved the position, and the format check has to start at the first
        // byte.
        file.Seek(0);
        out.importable = IsImportableFormat(SniffStreamFormat(file)) ? 1 : 0;
    }
}

} // namespace

// With a null handle the question is whether any feed is running at all.
bool IsStreamFeeding(const foDocumentDefaults* handle) {
    for (int i = 0; i < gFeedDepth; ++i)
        if (!handle || gFeeding[i] == handle)
            return true;
    return false;
}

extern "C" {

uint16_t foStreamBegin(foDocumentDefaults* handle, const void* data, uint32_t length,
                       uint16_t* done, const uint16_t* flags) {
    return CodeExport(
        [&]() -> uint16_t {
            if (!done)
                throw VqNullObject();
            *done = 0;
            foDocument& document = RequireDocument(handle);
            // One stream at a time per handle: a second begin is refused and leaves the first
            // reader in place.
            if (handle->streamReader || IsStreamFeeding(handle))
                return ENGINE_ERR_NOT_APPLICABLE;
            // Called for its exception alone: without an instance it raises before a reader is
            // created.
            Instance();
            handle->streamReader = new VqFoReentrantDemux(document.GetWindow(1)->GetHandle());
            // Stored before the first chunk is fed. A null pointer counts as 0.
            handle->streamFlags = flags ? *flags : 0;
            return Feed(*handle, data, length, done);
        },
        ExceptionMapping::kStreaming);
}

uint16_t foStreamAdd(foDocumentDefaults* handle, const void* data, uint32_t length,
                     uint16_t* done) {
    return CodeExport(
        [&]() -> uint16_t {
            if (!done)
                throw VqNullObject();
            *done = 0;
            RequireDocument(handle);
            if (!handle->streamReader)
                // An empty chunk after the stream completed is how a host ends a file whose
                // length is a multiple of its chunk size.
                return !data || length == 0 ? ENGINE_OK : ENGINE_ERR_NOT_APPLICABLE;
            return Feed(*handle, data, length, done);
        },
        ExceptionMapping::kStreaming);
}

uint16_t foStreamCancel(foDocumentDefaults* handle) {
    return CodeExport([&]() -> uint16_t {
        // Cancelling with no stream open is no error: DropReader then has nothing to delete and
        // the answer is 0.
        if (!DocumentFromHandle(handle) || IsStreamFeeding(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        DropReader(*handle);
        return ENGINE_OK;
    });
}

uint16_t foLoadDocument(foDocumentDefaults* handle, const char* path) {
    if (!handle)
        return ENGINE_ERR_BAD_ARGUMENT;
    return FileExport(path, [&]() -> uint16_t {
        if (!path)
            throw VqNullObject();
        std::vector<uint8_t> bytes;
        {
            // The inner block closes the file before feeding starts, so it is not held open while
            // host callbacks run.
            VqFileStream file(VqFileSpec(path), 1, VqStream::kRead);
            bytes.resize(file.Length());
            if (!bytes.empty())
                file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        uint16_t done = 0;
        const uint16_t noPlay = 0;
        // The export has its own wrapper, so stream failures come back as a code, not an
        // exception. Only opening and reading the file can reach the status record.
        const uint16_t result = foStreamBegin(handle, bytes.data(),
                                              static_cast<uint32_t>(bytes.size()), &done, &noPlay);
        // An incomplete stream leaves its reader waiting for more, and cancelling frees the handle
        // for the next load. Other failures are not cancelled: Feed has dropped its reader
        // already, or the begin was refused because of an earlier stream, which must go on.
        if (result == ENGINE_OK && !done) {
            foStreamCancel(handle);
            return ENGINE_ERR_CORRUPT; // the whole file did not complete the document
        }
        return result;
    });
}

uint16_t foSaveDocument(foDocumentDefaults* handle, const char* path) {
    return FileExport(path, [&]() -> uint16_t {
        foDocument* document = DocumentFromHandle(handle);
        // MarkLoaded sets this flag once a stream completes.
        if (!document || !document->HasFlag(foDocument::kInteractive))
            return ENGINE_ERR_NOT_APPLICABLE;
        if (!path)
            throw VqNullObject();
        VqWaitCursorUser wait;
        VqDocInstance& instance = Instance();
        const int choreography = ChoreographyFlag(instance);
        ReplaceFileSafely(path, [&](VqStream& file) {
            instance.WriteDocument(Archived(*document), file, choreography);
        });
        return ENGINE_OK;
    });
}

uint32_t foDocumentLength(foDocumentDefaults* handle) {
    // Measuring writes the whole document to memory, so it costs as much as fetching it.
    return ValueExport<uint32_t>([&] { return SerializeDocumentToMemory(handle)->Length(); });
}

uint16_t foGetDocument(foDocumentDefaults* handle, uint32_t offset, void* buffer, uint32_t* length,
                       uint16_t* last) {
    return CodeExport([&]() -> uint16_t {
        if (!length || !last)
            throw VqNullObject();
        // Each call writes the document anew, so the pieces a host collects fit together only if
        // the document stays unchanged between calls.
        std::unique_ptr<VqMemoryStream> stream = SerializeDocumentToMemory(handle);
        const uint32_t total = stream->Length();
        if (offset >= total) {
            *length = 0;
            *last = 1;
            return ENGINE_OK;
        }
        // Cannot wrap, as offset is below total here. With 1000 bytes in all and a length of 512,
        // offset 0 gives 512 bytes and last 0; offset 600 leaves 400, so length becomes 400 and
        // last 1.
        const uint32_t remaining = total - offset;
        if (*length < remaining) {
            *last = 0;
        } else {
            *last = 1;
            *length = remaining;
        }
        // A null buffer is accepted with length 0, which only asks whether bytes remain.
        if (*length && !buffer)
            throw VqNullObject();
        if (*length)
            std::memcpy(buffer, stream->Data() + offset, *length);
        return ENGINE_OK;
    });
}

uint16_t foGetFileInfo(const char* path, void* out) {
    return CodeExport([&]() -> uint16_t {
        if (!out)
            throw VqNullObject();
        FileInfo info{};
        // Cleared up front, so an exception other than a file error, such as the one for a null
        // path, leaves zeros in the host's record.
        std::memcpy(out, &info, sizeof info);
        try {
            CheckFile(path, info, true);
        } catch (const VqFileException&) {
            // Hands over what was found before the error: loadable may be 1 although the format
            // check then failed.
            std::memcpy(out, &info, sizeof info);
            return ENGINE_ERR_NOT_APPLICABLE;
        }
        std::memcpy(out, &info, sizeof info);
        return ENGINE_OK;
    });
}

uint16_t foIsLoadable(const char* path) {
    return ValueExport<uint16_t>([&] {
        FileInfo info{};
        // False skips the format check, which this answer does not need.
        CheckFile(path, info, false);
        return info.loadable;
    });
}

uint16_t foIsImportable(const char* path) {
    return ValueExport<uint16_t>([&] {
        FileInfo info{};
        CheckFile(path, info, true);
        return info.importable;
    });
}

} // extern "C"
