// Choreography settings, play on download and strata: the document's two choreography values,
// whether media items play as soon as they arrive, and the drawing layer of items and of the
// document's background image.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "fo_document_choreo_command.h"
#include "property_exports.h"
#include "vq_image_tiler.h"
#include "vq_image_tiler_commands.h"
#include "vq_property_blocks.h"

namespace {
using Choreo = VqChoreoProp;
// Rows that only read use this gate, while the rows that change items use kEditing; the shared
// helpers receive the gate as part of the row.
constexpr auto kFree = EditingGate::kFree;
constexpr auto kEditing = EditingGate::kRequired;
constexpr int16_t kChoreographyUndoName = 11;
// Shared by the kSetStratum row and by the background image's command, so both kinds of layer
// change carry the same undo name.
constexpr int16_t kStratumUndoName = 42;
// Media items and every text.
constexpr int32_t kStrataKinds = kKindMedia | kKindOtherText | kKindContainerText | kKindMainText;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kCanPlayOnDownload{"foCanPlayOnDownload",      kKindMedia, kRequestChoreo,
                                            Choreo::kCanPlayOnDownload, -1,         kFree,
                                            AnswerRule::kAlways};
// The undo step takes the name of its first command.
constexpr PropertyExport kSetPlayOnDownload{"foSetPlayOnDownload",   kKindMedia, kRequestChoreo,
                                            Choreo::kPlayOnDownload, -1,         kEditing,
                                            AnswerRule::kAlways};
// Asks for the same property bit as kSetPlayOnDownload and differs in its export name and its
// gate, so reading does not depend on editing.
constexpr PropertyExport kGetPlayOnDownload{"foGetPlayOnDownload",   kKindMedia, kRequestChoreo,
                                            Choreo::kPlayOnDownload, -1,         kFree,
                                            AnswerRule::kAlways};
// Covers kStrataKinds and not just media, so a selected text has a layer too, whereas play on
// download stops at kKindMedia.
constexpr PropertyExport kSetStratum{"foSetStratum",     kStrataKinds,     kRequestChoreo,
                                     Choreo::kStratum,   kStratumUndoName, kEditing,
                                     AnswerRule::kAlways};
constexpr PropertyExport kGetStratum{
    "foGetStratum", kStrataKinds, kRequestChoreo, Choreo::kStratum, -1, kFree, AnswerRule::kAlways};

// The first answering item's value of the row's property, its same bit into same; 0 and same 1
// when nobody answered.
template <class T>
int32_t AskFirst(foDocumentDefaults* handle, const PropertyExport& row, T Choreo::*value,
                 int16_t* same) {
    Choreo block;
    GetProperties(handle, row, block);
    WriteSameBit(same, block.same, row.asked);
    // The seen bit decides whether the block's value means anything. Without it the block still
    // holds its initial content, so 0 is returned instead. An answering item whose value is 0
    // gives 0 as well, so the result alone does not tell the two apart.
    return (block.seen & row.asked) ? static_cast<int32_t>(block.*value) : 0;
}
} // namespace

extern "C" {

uint16_t foSetChoreography(foDocumentDefaults* handle, const ChoreographySettings* settings) {
    return CodeExport([&] {
        const ChoreographySettings& in = *RequirePointer(settings);
        foDocument& document = RequireDocument(handle);
        // One command carries both values, so they change and are undone together. The command is
        // allocated here and handed over as a bare pointer; nothing in this function deletes it.
        document.ExecuteCommand(new foDocumentChoreoCommand(&document, in, kChoreographyUndoName));
        return ENGINE_OK;
    });
}

uint16_t foGetChoreography(foDocumentDefaults* handle, ChoreographySettings* out) {
    return CodeExport([&] {
        ChoreographySettings& settings = *RequirePointer(out);
        settings = RequireDocument(handle).GetChoreographySettings();
        return ENGINE_OK;
    });
}

int32_t foCanPlayOnDownload(foDocumentDefaults* handle, int16_t* same) {
    return ValueExport<int32_t>(
        [&] { return AskFirst(handle, kCanPlayOnDownload, &Choreo::canPlayOnDownload, same); });
}

uint16_t foSetPlayOnDownload(foDocumentDefaults* handle, uint16_t on) {
    return CodeExport([&] {
        // Nobody can, or everybody cannot: nothing to set.
        int16_t same = 0;
        // Only 0 together with same 1 stops the call. If the first item cannot but another can,
        // the answer is 0 with same 0 and the set goes ahead for the mixed selection. Because same
        // starts at 0, a query that leaves it unwritten does not stop the set either.
        if (!foCanPlayOnDownload(handle, &same) && same)
            return ENGINE_ERR_NOT_APPLICABLE;
        Choreo block;
        block.playOnDownload = on;
        return SetProperties(handle, kSetPlayOnDownload, block).code;
    });
}

// Items that all have the setting off and a selection where nobody answers both give 0 with same
// 1.
int32_t foGetPlayOnDownload(foDocumentDefaults* handle, int16_t* same) {
    return ValueExport<int32_t>(
        [&] { return AskFirst(handle, kGetPlayOnDownload, &Choreo::playOnDownload, same); });
}

uint16_t foSetStratum(foDocumentDefaults* handle, int32_t stratum) {
    return CodeExport([&] {
        Choreo block;
        // Only the low byte is kept, so layers run from 0 to 255: 300 (0x12C) becomes 44 and -1
        // becomes 255.
        block.stratum = static_cast<uint8_t>(stratum & 0xFF);
        return SetProperties(handle, kSetStratum, block).code;
    });
}

int32_t foGetStratum(foDocumentDefaults* handle, int16_t* same) {
    return ValueExport<int32_t>(
        [&] { return AskFirst(handle, kGetStratum, &Choreo::stratum, same); });
}

uint16_t foSetBkImageStratum(foDocumentDefaults* handle, int32_t stratum) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        // A document without a tiler has no background image layer to change: no command is made,
        // no undo step appears and the answer is still ENGINE_OK.
        if (VqImageTiler* tiler = document.GetImageTiler())
            document.ExecuteCommand(new VqImageTilerStrataCommand(
                tiler, static_cast<uint8_t>(stratum & 0xFF), kStratumUndoName));
        return ENGINE_OK;
    });
}

int32_t foGetBkImageStratum(foDocumentDefaults* handle) {
    return ValueExport<int32_t>([&]() -> int32_t {
        VqImageTiler* tiler = RequireDocument(handle).GetImageTiler();
        // The cast to an unsigned byte keeps the result within 0 to 255, matching what
        // foSetBkImageStratum stores. A result of 0 means either layer 0 or no tiler.
        return tiler ? static_cast<uint8_t>(tiler->GetStratum()) : 0;
    });
}

} // extern "C"
