// Background image exports: setting or removing the document's tiled background picture,
// asking for it and its format, and saving its stream to a file.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_doc_style_change.h"
#include "fo_document.h"
#include "file_replacement.h"
#include "property_exports.h"
#include "stream_info.h"
#include "vq_image_tiler.h"
#include "vq_stream_surrogate.h"
#include "vq_wait_cursor_user.h"

#include <memory>
#include <vector>

namespace {
// The format bit of a stored picture format: 1 media stream (3), 2 BMP (10), 4 JPEG (12),
// 8 GIF (13); 0 for another.
int32_t FormatBitOf(uint16_t format) {
    switch (format) {
    case 3:
        return 1;
    case 10:
        return 2;
    case 12:
        return 4;
    case 13:
        return 8;
    default:
        return 0;
    }
}

// The picture's stored format; a tiler that has not drawn yet has no tiled image to ask, and
// its stream is asked instead.
uint16_t StoredFormat(VqImageTiler& tiler) {
    if (const uint16_t format = tiler.GetImageFormat())
        return format;
    VqSharedStream* stream = tiler.GetSharedStream();
    return stream ? streamInfo(stream).GetFormat() : 0;
}

// Copies the whole stream into the file, leaving the stream's position as it was.
void CopyStream(VqStream& from, VqStream& to) {
    const uint32_t position = from.Tell();
    const uint32_t length = from.Length();
    std::vector<char> chunk(64 * 1024);
    from.Seek(0);
    try {
        for (uint32_t done = 0; done < length;) {
            const uint32_t count =
                std::min<uint32_t>(length - done, static_cast<uint32_t>(chunk.size()));
            from.Read(chunk.data(), count);
            to.Write(chunk.data(), count);
            done += count;
        }
    } catch (...) {
        from.Seek(position);
        throw;
    }
    from.Seek(position);
}
} // namespace

extern "C" {

uint16_t foSetBackgroundImage(foDocumentDefaults* handle, const char* path) {
    return CodeExport(
        [&] {
            if (!IsEditingAllowed(handle))
                return ENGINE_ERR_NOT_APPLICABLE;
            foDocument& document = RequireDocument(handle);
            std::unique_ptr<VqFileSpec> file(path ? new VqFileSpec(path) : nullptr);
            try {
                document.ExecuteCommand(new PgCmdDocStyleChange(
                    &document, file.get(), 0, PgCmdDocStyleChange::kBackgroundImage));
            } catch (const VqCommandException&) {
                return ENGINE_ERR_IMPORT_DECLINED;
            }
            return ENGINE_OK;
        },
        ExceptionMapping::kMemory);
}

uint16_t foHasBackgroundImage(foDocumentDefaults* handle) {
    return BooleanExport([&] { return RequireDocument(handle).GetImageTiler() != nullptr; });
}

int32_t foFindBackgroundFormats(foDocumentDefaults* handle) {
    return ValueExport<int32_t>([&] {
        VqImageTiler* tiler = RequireDocument(handle).GetImageTiler();
        return tiler ? FormatBitOf(StoredFormat(*tiler)) : 0;
    });
}

uint16_t foSaveBackgroundImage(foDocumentDefaults* handle, const char* path, int32_t formats) {
    return CodeExport([&] {
        RequirePointer(path);
        if (!(formats & foFindBackgroundFormats(handle)))
            return ENGINE_ERR_NOT_APPLICABLE;
        VqImageTiler* tiler = RequireDocument(handle).GetImageTiler();
        VqStream* image = tiler ? tiler->GetSharedStream() : nullptr;
        if (!image)
            return ENGINE_ERR_NOT_APPLICABLE;
        VqWaitCursorUser wait;
        ReplaceFileSafely(path, [&](VqStream& file) { CopyStream(*image, file); });
        return ENGINE_OK;
    });
}

} // extern "C"
