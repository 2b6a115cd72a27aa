// Document settings exports: margins, background colour, scaling, form size, document size
// with its limits and automatic growth, and the modified state. Each change is one command the
// document executes, so one undo step; scaling applies at once and is not undone.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_doc_style_change.h"
#include "fo_document.h"
#include "property_exports.h"
#include "vq_item_edit_commands.h"
#include "vq_point.h"

namespace {
// Used for both size limits and for automatic growth, so all three show the same undo name.
constexpr int16_t kUndoGeometry = 35;

// A document style change of the kind (also its undo name) executed by the document.
uint16_t ChangeStyle(foDocumentDefaults* handle, const void* data, int32_t value, int16_t kind) {
    // The callers pass the address of a local or of a parameter in data. It is valid only until
    // this function returns, so a command that needs the value for undo or redo must have its own
    // copy by then.
    foDocument& document = RequireDocument(handle);
    document.ExecuteCommand(new PgCmdDocStyleChange(&document, data, value, kind));
    return ENGINE_OK;
}

// Serves the form size and the document size, which differ only in kind. The host's two numbers
// are taken as width, then height, and put in a point for the command.
uint16_t ChangeSize(foDocumentDefaults* handle, const int32_t* size, int16_t kind) {
    const int32_t* in = RequirePointer(size);
    const VqPoint point(in[0], in[1]);
    return ChangeStyle(handle, &point, 0, kind);
}

// The flag maximum chooses which limit the command sets; the other limit is not passed along.
uint16_t ChangeLimit(foDocumentDefaults* handle, const int32_t* size, bool maximum) {
    const int32_t* in = RequirePointer(size);
    foDocument& document = RequireDocument(handle);
    document.ExecuteCommand(
        new VqSetItemGeometryCommand(&document, VqPoint(in[0], in[1]), maximum, kUndoGeometry));
    return ENGINE_OK;
}

// Writes {width, height} into the caller's two values.
uint16_t WriteSize(int32_t* out, int32_t width, int32_t height) {
    // The getters read the document before they come here, so the caller's pointer is checked last
    // and nothing is written unless the document could be read.
    int32_t* size = RequirePointer(out);
    size[0] = width;
    size[1] = height;
    return ENGINE_OK;
}

uint16_t WriteSize(int32_t* out, const VqPoint& size) {
    return WriteSize(out, size.x, size.y);
}

// The text kit's scale, (numerator << 16) | denominator, 0 for none, of a 16.16 factor; the
// quarter steps have their own small fractions.
int32_t KitScaleOf(int32_t factor) {
    // These factors become exact small fractions: 0x20000 (2.0) gives 2 over 1 and 0x8000 (0.5)
    // gives 1 over 2. Unscaled, 0x10000, is stored as 0, which foGetScalingFactor turns back into
    // 0x10000.
    switch (factor) {
    case 0x40000:
        return 0x40001;
    case 0x20000:
        return 0x20001;
    case 0x10000:
        return 0;
    case 0x8000:
        return 0x10002;
    case 0x4000:
        return 0x10004;
    default:
        // Everything else becomes a fraction over 256: 0x18000 (1.5) shifts down to 0x180, giving
        // 0x01800100, or 384 over 256. The factor's lowest 8 bits are lost, so 0x18055 ends up as
        // the same scale.
        return static_cast<int32_t>((((static_cast<uint32_t>(factor) >> 8) & 0xFFFF) << 16) | 256);
    }
}
} // namespace

extern "C" {

uint16_t foSetMargins(foDocumentDefaults* handle, const MarginsRecord* margins) {
    return CodeExport([&] {
        const MarginsRecord& in = *RequirePointer(margins);
        // The command receives a bare array, so the order left, top, right, bottom is part of the
        // agreement with it.
        const int32_t values[4] = {in.left, in.top, in.right, in.bottom};
        return ChangeStyle(handle, values, 0, PgCmdDocStyleChange::kMargins);
    });
}

MarginsRecord foGetMargins(foDocumentDefaults* handle) {
    return ValueExport<MarginsRecord>([&] {
        MarginsRecord out{};
        RequireDocument(handle).GetMargins(out.left, out.top, out.right, out.bottom);
        return out;
    });
}

uint16_t foSetDocumentBGColor(foDocumentDefaults* handle, uint32_t color) {
    return CodeExport([&] {
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        return ChangeStyle(handle, &color, 1, PgCmdDocStyleChange::kBackgroundColor);
    });
}

uint32_t foGetDocumentBGColor(foDocumentDefaults* handle) {
    return ValueExport<uint32_t>([&] { return RequireDocument(handle).GetBackgroundColor(1); });
}

uint16_t foSetScalingFactor(foDocumentDefaults* handle, int32_t factor) {
    return CodeExport([&] {
        // Outside these the fraction over 256 has a numerator of 0 or one cut to 16 bits.
        if (factor < 0x100 || factor > 0xFFFFFF)
            return ENGINE_ERR_BAD_ARGUMENT;
        // The accepted ends are 0x100, which becomes 1 over 256, and 0xFFFFFF, which becomes 65535
        // over 256. One step further, 0x1000000, would have its numerator cut to 0.
        RequireDocument(handle).SetScalingFactor(KitScaleOf(factor), 1);
        return ENGINE_OK;
    });
}

uint16_t foGetScalingFactor(foDocumentDefaults* handle, int32_t* out) {
    return CodeExport([&] {
        int32_t& factor = *RequirePointer(out);
        // Undoes KitScaleOf: the numerator already sits in the upper half, so dividing by the
        // denominator gives a 16.16 factor. For 0x01800100 that is 0x01800000 / 0x100 = 0x18000.
        // Unsigned arithmetic keeps a numerator of 0x8000 or more from turning negative.
        const auto scale = static_cast<uint32_t>(RequireDocument(handle).GetScalingFactor());
        const uint32_t denominator = scale & 0xFFFF;
        // No scale, or one without a denominator, is unscaled.
        factor = denominator ? static_cast<int32_t>((scale & 0xFFFF0000u) / denominator) : 0x10000;
        return ENGINE_OK;
    });
}

uint16_t foClearModified(foDocumentDefaults* handle) {
    return CodeExport([&] {
        // Goes straight to the document without a command, so this call does not itself add an
        // undo step.
        RequireDocument(handle).MarkSaved();
        return ENGINE_OK;
    });
}

uint16_t foIsModified(foDocumentDefaults* handle) {
    return BooleanExport([&] { return RequireDocument(handle).IsModified(); });
}

uint16_t foSetDocumentFormSize(foDocumentDefaults* handle, const int32_t* size) {
    return CodeExport([&] { return ChangeSize(handle, size, PgCmdDocStyleChange::kFormSize); });
}

uint16_t foGetDocumentFormSize(foDocumentDefaults* handle, int32_t* size) {
    return CodeExport([&] {
        int32_t width = 0, height = 0;
        RequireDocument(handle).GetFormSize(width, height);
        return WriteSize(size, width, height);
    });
}

uint16_t foSetDocumentSize(foDocumentDefaults* handle, const int32_t* size) {
    return CodeExport([&] { return ChangeSize(handle, size, PgCmdDocStyleChange::kDocumentSize); });
}

// Three exports report a size and each asks a different method: GetDocumentSize here, GetSize in
// foGetActualDocumentSize and GetLastReportedSize in foGetMinCalcedDocumentSize. Their answers
// need not agree, so one cannot replace another.
uint16_t foGetSetDocumentSize(foDocumentDefaults* handle, int32_t* size) {
    return CodeExport([&] {
        int32_t width = 0, height = 0;
        RequireDocument(handle).GetDocumentSize(width, height);
        return WriteSize(size, width, height);
    });
}

uint16_t foSetMaxDocumentSize(foDocumentDefaults* handle, const int32_t* size) {
    // Shares its path with foSetMinDocumentSize; true selects the maximum. Neither export compares
    // the new limit with the opposite one before the command is made.
    return CodeExport([&] { return ChangeLimit(handle, size, true); });
}

uint16_t foGetMaxDocumentSize(foDocumentDefaults* handle, int32_t* size) {
    return CodeExport([&] {
        VqPoint limit;
        RequireDocument(handle).GetMaximumSize(limit);
        return WriteSize(size, limit);
    });
}

uint16_t foSetMinDocumentSize(foDocumentDefaults* handle, const int32_t* size) {
    return CodeExport([&] { return ChangeLimit(handle, size, false); });
}

uint16_t foGetMinDocumentSize(foDocumentDefaults* handle, int32_t* size) {
    return CodeExport([&] {
        VqPoint limit;
        RequireDocument(handle).GetMinimumSize(limit);
        return WriteSize(size, limit);
    });
}

uint16_t foSetDocumentAutoGrow(foDocumentDefaults* handle, uint16_t horizontal, uint16_t vertical) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        // Both directions travel in one command and are undone together. To change just one, the
        // host must pass the current value of the other, which foGetDocumentAutoGrow supplies.
        document.ExecuteCommand(
            new VqSetItemGeometryCommand(&document, horizontal, vertical, kUndoGeometry));
        return ENGINE_OK;
    });
}

uint16_t foGetDocumentAutoGrow(foDocumentDefaults* handle, uint16_t* horizontal,
                               uint16_t* vertical) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        // Either pointer may be null when the host wants only the other direction. The document is
        // required even when both are null.
        if (horizontal)
            *horizontal = static_cast<uint16_t>(document.GrowsHorizontally());
        if (vertical)
            *vertical = static_cast<uint16_t>(document.GrowsVertically());
        return ENGINE_OK;
    });
}

uint16_t foGetActualDocumentSize(foDocumentDefaults* handle, int32_t* size) {
    return CodeExport([&] {
        VqPoint current;
        RequireDocument(handle).GetSize(current);
        return WriteSize(size, current);
    });
}

uint16_t foGetMinCalcedDocumentSize(foDocumentDefaults* handle, int32_t* size) {
    return CodeExport([&] {
        int32_t width = 0, height = 0;
        RequireDocument(handle).GetLastReportedSize(width, height);
        return WriteSize(size, width, height);
    });
}

} // extern "C"
