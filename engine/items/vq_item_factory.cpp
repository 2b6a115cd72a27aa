/*
 * Turns files and streams into items and, for callers of the entry operations, turns exceptions
 * into an error code. CreateFromFile finds the format and hands over to CreateFromStream, which
 * reads or converts the stream and passes the result through PrepareItem. CompressToXrt picks a
 * compressor by format and lets RunCompressor run it. They share error_, which each entry
 * operation clears first.
 */
#include "vq_item_factory.h"

#include "compressor.h"
#include "vq_archive.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_file_stream.h"
#include "vq_file_spec.h"
#include "vq_item.h"
#include "vq_media_conversion.h"
#include "vq_memory_stream.h"

#include <memory>

bool IsPictureFormat(uint16_t format) {
    // The range test relies on codes 10 to 13 being consecutive, so 11 and JPEG (12) pass too.
    return (format >= kFormatBmp && format <= kFormatGif) || format == kFormatPicture24;
}

bool IsSoundFormat(uint16_t format) {
    return format == kFormatWav || format == kFormatSound30;
}

void VqItemFactory::NoteFailure() {
    // A code set deeper down says more than 4, so it is kept.
    if (error_ == kNoError)
        error_ = kFailed;
}

// ---- Virtual operations ----

VqItem* VqItemFactory::PrepareItem(VqItem* item) {
    return item;
}

VqItem* VqItemFactory::ReadArchivedItem(VqStream* stream) {
    if (!stream)
        throw VqNullObject();
    VqArchive archive(stream, 1, VqArchive::kDocument);
    VqObject* object = archive.ReadObject(1);
    auto* item = dynamic_cast<VqItem*>(object);
    // A null object ends here too, and deleting it then does nothing.
    if (!item) {
        delete object;
        throw VqNullObject();
    }
    try {
        // The load's last passes, as a document's reader runs them for every object: pending
        // stream references are resolved (none can be here: an unresolved one raises) and the
        // item leaves its loading state.
        item->ResolveAfterLoad(archive);
        item->EndArchive(archive);
    } catch (...) {
        // The caller has not received the item yet, so nobody else could delete it.
        delete item;
        throw;
    }
    return item;
}

VqItem* VqItemFactory::Convert(VqStream*, uint16_t) {
    return nullptr;
}

VqMemoryStream* VqItemFactory::CompressToXrt(VqStream* stream, uint16_t format) {
    if (!stream)
        throw VqNullObject();
    VqEngineServices& services = GetEngineServices();
    int32_t status = 0;
    if (format == kFormatXrt)
        return new VqMemoryStream(*stream);
    if (IsPictureFormat(format)) {
        VqMemoryStream* media =
            RunCompressor(services.NewImageCompressor(stream, format, 2, 5), status);
        if (!media)
            SetError(status == kCompressorBadPicture ? kConversionRefused : kCompressorFailed);
        return media;
    }
    if (IsSoundFormat(format)) {
        VqMemoryStream* media = RunCompressor(services.NewAudioCompressor(stream, 1, 5, 6), status);
        if (!media)
            SetError(status == kCompressorBadSound ? kConversionRefused : kCompressorFailed);
        return media;
    }
    if (format == kFormatMidi) {
        VqMemoryStream* media = RunCompressor(services.NewMidiCompressor(stream), status);
        if (!media)
            SetError(status == kCompressorBadMidi ? kConversionRefused : kCompressorFailed);
        return media;
    }
    return nullptr;
}

VqMemoryStream* VqItemFactory::RunCompressor(compressor* made, int32_t& status) {
    // Owned from the first line, so the compressor is deleted on every way out, also when Compress
    // raises.
    std::unique_ptr<compressor> run(made);
    if (!run) {
        status = -1;
        return nullptr;
    }
    run->Compress();
    VqMemoryStream* media = run->GetXrtStream();
    status = media ? 0 : run->GetStatus();
    // A compressor that answers no media must not report success.
    if (!media && status == 0)
        status = -1;
    return media;
}

// ---- Entry operations ----

VqItem* VqItemFactory::AdoptItem(VqItem* item) {
    error_ = kNoError;
    try {
        // Checked before PrepareItem, which may delete what it is given. A null item skips the
        // check and is left to PrepareItem.
        if (item && item->GetParent(0))
            throw VqItemException();
        return PrepareItem(item);
    } catch (...) {
        NoteFailure();
        return nullptr;
    }
}

VqItem* VqItemFactory::CreateFromFile(const VqFileSpec& file) {
    error_ = kNoError;
    try {
        // The stream lives on this frame, so an item made from it must not rely on it after the
        // return.
        VqFileStream stream(file, 1, VqStream::kRead);
        const uint16_t format = GetEngineServices().SniffFileFormat(file);
        if (format == kFormatUnknown) {
            error_ = kUnknownFormat;
            return nullptr;
        }
        // CreateFromStream clears the code and catches what it raises itself.
        return CreateFromStream(&stream, format);
    } catch (...) {
        NoteFailure();
        return nullptr;
    }
}

VqItem* VqItemFactory::CreateFromStream(VqStream* stream, uint16_t format) {
    error_ = kNoError;
    VqItem* made = nullptr;
    try {
        if (!stream)
            throw VqNullObject();
        made = format == kFormatArchivedItem ? ReadArchivedItem(stream) : Convert(stream, format);
        // PrepareItem takes the item over, also when it raises.
        VqItem* item = made;
        // Cleared before the call: if PrepareItem raises, it has deleted the item, and the catch
        // block would delete it a second time.
        made = nullptr;
        return PrepareItem(item);
    } catch (...) {
        delete made;
        NoteFailure();
        return nullptr;
    }
}
