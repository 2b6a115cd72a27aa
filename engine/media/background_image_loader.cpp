/*
 * Turns a picture file into a new memory stream for a background. The file's format picks the
 * path: a BMP, JPEG or GIF is offered to the document's host, whose answer decides between a plain
 * copy and a compressor run, while a media stream file is copied if its contents qualify. Other
 * files give null, and a failed compression raises an exception.
 */
#include "background_image_loader.h"

#include "compressor.h"
#include "fo_document.h"
#include "fo_document_alive.h"
#include "stream_info.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_file_stream.h"
#include "vq_media_conversion.h"
#include "vq_memory_stream.h"

#include <memory>

namespace {
constexpr uint16_t kMediaFormat = 3;
constexpr uint16_t kBmp = 10;
constexpr uint16_t kJpeg = 12;
constexpr uint16_t kGif = 13;
constexpr int32_t kStatusNoMemory = 11001;
} // namespace

MediaConversionSettings DefaultBackgroundSettings() {
    MediaConversionSettings settings;
    settings.kind = 3;
    settings.pictureMethod = 1;
    settings.pictureQuality = 5;
    return settings;
}

uint16_t BackgroundCompressorOption(uint16_t option) {
    // The item factory's picture methods, except that values no host should send give 0.
    return option >= 1 && option <= 4 ? CompressorPictureMethod(option) : 0;
}

VqMemoryStream* LoadBackgroundImage(const VqFileSpec& file, foDocument* document) {
    VqEngineServices& services = GetEngineServices();
    const uint16_t format = services.SniffFileFormat(file);
    VqFileStream source(file, 1, 1);
    if (format == kBmp || format == kJpeg || format == kGif) {
        MediaConversionSettings settings = DefaultBackgroundSettings();
        DocumentAlive alive(document);
        // The settings go by pointer, so the host can change them before they reach the
        // compressor. Without a document the answer is 0 and the file is copied as it is.
        const int32_t answer =
            document ? document->NotifyHost(ENGINE_EVENT_CONVERT_MEDIA, &settings) : 0;
        // The host may close the document while it answers; its caller must not go on with it.
        if (document && !alive())
            throw VqNullObject();
        if (answer == 0)
            return new VqMemoryStream(source);
        // Declared after the source it reads, so it is destroyed before that stream on every way
        // out.
        std::unique_ptr<compressor> run(services.NewImageCompressor(
            &source, format, BackgroundCompressorOption(settings.pictureMethod),
            settings.pictureQuality));
        run->Compress();
        VqMemoryStream* result = run->GetXrtStream();
        if (!result) {
            // The status is read after the fetch because GetXrtStream itself can set it, for
            // instance when its block cannot be allocated.
            if (run->GetStatus() == kStatusNoMemory)
                throw VqAllocationException(kStatusNoMemory);
            throw VqStreamPlayerException(3);
        }
        return result;
    }
    if (format == kMediaFormat) {
        streamInfo info(&source);
        if (info.IsValid() && info.HasImage() && !info.HasFlag10())
            return new VqMemoryStream(source);
    }
    return nullptr;
}
