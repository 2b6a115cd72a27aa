// The exports that move data in and out of the selection without the clipboard: typing text
// into the active text and reading its selected characters, the export formats and the export
// of the selected item to a file, and a whole settings record picked up from the selection or
// applied to it.
#include "folioeng.h"

#include "count_selected_components.h"
#include "document_handles.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "file_replacement.h"
#include "property_exports.h"
#include "vq_document_defaults.h"
#include "vq_kit_text.h"
#include "vq_property_blocks.h"
#include "vq_window.h"

namespace {
using Misc = VqMiscProp;
constexpr auto kFree = EditingGate::kFree;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kGetExportFormats{"foFindExportFormats", kKindAll, kRequestMisc,
                                           Misc::kExportFormats,  -1,       kFree,
                                           AnswerRule::kAlways};
constexpr PropertyExport kExport{"foExportSelection",         kKindAll, kRequestImportExport,
                                 VqImportExportProp::kExport, -1,       kFree,
                                 AnswerRule::kAlways};

// The export format code of a host's format bit; 0 for anything but one known bit.
uint16_t ExportFormatOfBit(uint32_t bit) {
    switch (bit) {
    case 0x1:
        return 3;
    case 0x2:
        return 10;
    case 0x4:
        return 12;
    case 0x8:
        return 13;
    case 0x10000:
        return 17;
    case 0x40000:
        return 29;
    case 0x100000:
        return 8;
    case 0x200000:
        return 28;
    default:
        return 0;
    }
}

// Raised inside the file writer when no item exported: the target must stay as it was.
struct NothingExported {};
} // namespace

extern "C" {

uint16_t foInsertText(foDocumentDefaults* handle, const char* text, int32_t length) {
    return CodeExport([&]() -> uint16_t {
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        VqKitText* active = RequireDocument(handle).GetActiveText();
        if (!active)
            return ENGINE_OK;
        if (!text || length < 0)
            return ENGINE_ERR_BAD_ARGUMENT;
        active->InsertText(text, length);
        return ENGINE_OK;
    });
}

uint16_t foGetSelectedText(foDocumentDefaults* handle, char* buffer, int32_t size, int32_t offset,
                           int16_t* got) {
    return CodeExport([&]() -> uint16_t {
        VqKitText* active = RequireDocument(handle).GetActiveText();
        if (!active)
            return ENGINE_OK;
        // A buffer without room for the terminating zero is refused, not written before.
        if (size <= 0 || !buffer)
            return ENGINE_ERR_BAD_ARGUMENT;
        const int32_t copied = active->GetText(size - 1, buffer, offset);
        buffer[copied] = '\0';
        if (got)
            *got = 1;
        return ENGINE_OK;
    });
}

int32_t foFindExportFormats(foDocumentDefaults* handle) {
    return ValueExport<int32_t>([&]() -> int32_t {
        if (CountSelectedComponents(handle, kKindAll, nullptr, 1) != 1)
            return 0;
        Misc block;
        GetProperties(handle, kGetExportFormats, block);
        return block.exportFormats;
    });
}

uint16_t foExportSelection(foDocumentDefaults* handle, const char* path, uint32_t formatBit) {
    return CodeExport([&]() -> uint16_t {
        RequireDocument(handle);
        const uint16_t format = ExportFormatOfBit(formatBit);
        if (!format)
            return ENGINE_ERR_NOT_APPLICABLE;
        if (!path)
            return ENGINE_ERR_BAD_ARGUMENT;
        // The target is replaced only by a complete export: a refused or failed one keeps it.
        try {
            ReplaceFileSafely(path, [&](VqStream& file) {
                VqImportExportProp block;
                block.stream = &file;
                block.exportFormat = format;
                SetProperties(handle, kExport, block);
                if (!block.done)
                    throw NothingExported();
            });
        } catch (const NothingExported&) {
            return ENGINE_ERR_NOT_APPLICABLE;
        }
        return ENGINE_OK;
    });
}

uint16_t foPickupSettings(foDocumentDefaults* handle, CreationInfo* info, int16_t* flag) {
    return CodeExport([&]() -> uint16_t {
        foDocument* document = DocumentFromHandle(handle);
        if (!document)
            return ENGINE_ERR_NOT_APPLICABLE;
        if (!info)
            return ENGINE_ERR_BAD_ARGUMENT;
        VqWindow* window = document->GetWindow(0);
        CopyCreationInfo(window ? HandleFromWindow(window->GetHandle(), 0) : nullptr, *info);
        document->PickupSettings(*info, 1);
        // Every field of the three style blocks counts as asked for the host's next apply.
        info->separator.requestMask = 0xFFFFFFFF;
        info->textFrame.requestMask = 0xFFFFFFFF;
        info->frame.requestMask = 0xFFFFFFFF;
        if (flag)
            *flag = 0;
        return ENGINE_OK;
    });
}

uint16_t foApplySettings(foDocumentDefaults* handle, const CreationInfo* info, int32_t flags) {
    return CodeExport([&]() -> uint16_t {
        foDocument* document = DocumentFromHandle(handle);
        if (!document || !IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        if (!info)
            return ENGINE_ERR_BAD_ARGUMENT;
        document->ApplySettings(*info, 1, static_cast<uint32_t>(flags));
        return ENGINE_OK;
    });
}

} // extern "C"
