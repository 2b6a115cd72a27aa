// The engine document's side of imports and drops: where a new item goes, whether it fits a
// document of a set size, and text files imported into the main text.
#include "fo_document.h"

#include "vq_command_list.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_commands.h"
#include "vq_item_edit_commands.h"
#include "vq_item_factory.h"
#include "vq_property_blocks.h"
#include "vq_selection.h"
#include "vq_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {
constexpr int16_t kUndoItemLocation = 50;
constexpr int16_t kUndoGeometry = 35;
constexpr int16_t kUndoDocumentSize = 30;
constexpr int16_t kEventItemTooLarge = 605;
// The part of the set size a scaled item may fill.
constexpr float kFitShare = 0.85f;

// Sums are made in 64 bits and pinned here, so a coordinate past the 32-bit range sticks at the
// limit instead of wrapping to the other sign.
int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Hands the command over to the list: once it is released the caller must neither use nor delete
// it.
void Append(VqCommandList& list, VqCommand* made) {
    std::unique_ptr<VqCommand> command(made);
    list.AddCommand(command.release());
}

// A dimension of a size, truncated toward zero and kept within what an item can be.
int32_t FitDimension(double value) {
    // Written as a negated test so that NaN, like zero, negatives and fractions, also gives 1.
    if (!(value >= 1.0))
        return 1;
    // The cap comes before the cast because converting a double beyond the int32 range is
    // undefined.
    return static_cast<int32_t>(std::min(value, 8188.0));
}
} // namespace

// Queues the item's position as a command instead of moving it here. A given point is used as it
// stands, otherwise the item is centred in what the window shows of the document; with neither
// point nor window it goes to 0, 0.
void foDocument::PlaceNewItem(VqItem* item, VqCommandList* list, const VqPoint* point) {
    if (!item || !list)
        return;
    VqPoint location{0, 0};
    if (point) {
        location = *point;
    } else if (const VqWindow* window = GetWindow(0)) {
        const VqRect& bounds = window->RawBounds();
        VqPoint documentSize;
        GetSize(documentSize);
        VqPoint itemSize;
        item->GetSize(itemSize);
        const int64_t right =
            std::min<int64_t>(bounds.right, int64_t{bounds.left} + documentSize.x);
        const int64_t bottom =
            std::min<int64_t>(bounds.bottom, int64_t{bounds.top} + documentSize.y);
        // With bounds starting at 0 and 800 wide, a document 600 wide and an item 200 wide, right
        // is 600 and x is 300 - 100 = 200. An item larger than the space would come out negative
        // and is held at 0.
        const int64_t x = std::max<int64_t>(right / 2 - itemSize.x / 2, 0);
        const int64_t y = std::max<int64_t>(bottom / 2 - itemSize.y / 2, 0);
        const VqPoint origin = window->GetOrigin();
        location = {Clamp32(x + origin.x - bounds.left), Clamp32(y + origin.y - bounds.top)};
    }
    Append(*list, new VqSetItemLocationCommand(item, location, kUndoItemLocation));
}

bool foDocument::ImportItem(VqImportExportProp& block) {
    const bool answered = VqDocument::ImportItem(block);
    VqItemFactory& factory = GetItemFactory();
    if (answered) {
        // Only a host's refusal of an oversized item leaves this code behind an answer.
        return factory.GetError() != VqItemFactory::kConversionRefused;
    }
    // An error left by the base import ends the attempt; the text import is no second try for a
    // failed conversion.
    if (factory.GetError() != VqItemFactory::kNoError)
        return false;
    if (GetActiveText())
        return false;
    VqKitText* main = GetMainText();
    if (!main)
        return false;
    VqEngineServices& services = GetEngineServices();
    uint16_t format = 0;
    // The file wins when the block carries both a file and a stream.
    if (block.file) {
        format = services.SniffFileFormat(*block.file);
    } else if (block.stream) {
        format = services.SniffStreamFormat(block.stream);
        // Sniffing may have moved the stream's position, so it is rewound for the text import to
        // read from the start.
        block.stream->Seek(0);
    }
    if (format != kFormatText && format != kFormatRtf)
        return false;
    return main->ImportTextStream(block) != 0;
}

bool foDocument::CanAcceptNewItem(VqItem* item, VqCommandList* list) {
    int32_t setWidth = 0;
    int32_t setHeight = 0;
    if (!item || !GetDocumentSize(setWidth, setHeight))
        return true;
    VqPoint size;
    item->GetSize(size);
    // A zero means that direction is not set: with 400 x 0 an item of 300 x 5000 passes unasked,
    // while one 401 wide goes to MakeItemFit.
    if ((setWidth != 0 && size.x > setWidth) || (setHeight != 0 && size.y > setHeight)) {
        if (!MakeItemFit(item, list)) {
            // ImportItem looks for this error afterwards and turns an otherwise answered import
            // into a failure.
            GetItemFactory().SetError(VqItemFactory::kConversionRefused);
            return false;
        }
    }
    return true;
}

// Lets the host decide: 1 queues commands on the document's own geometry and size, 2 shrinks the
// item, 3 refuses it, and any other answer accepts it unchanged. Returns 0 only for the refusal.
int foDocument::MakeItemFit(VqItem* item, VqCommandList* list) {
    const int32_t answer = NotifyHost(kEventItemTooLarge, nullptr);
    switch (answer) {
    case 1:
        if (list) {
            Append(*list, new VqSetItemGeometryCommand(this, 1, 1, kUndoGeometry));
            Append(*list, GetItemCommands().NewDocumentSizeCommand(this, VqPoint{0, 0},
                                                                   kUndoDocumentSize));
        }
        return 1;
    case 2: {
        int32_t setWidth = 0;
        int32_t setHeight = 0;
        GetDocumentSize(setWidth, setHeight);
        VqPoint size;
        item->GetSize(size);
        // Both the shares and the ratio divide by these, so an item without a real extent is
        // accepted as it is.
        if (size.x <= 0 || size.y <= 0)
            return 1;
        // The dimension with the smaller share binds; the other follows the aspect ratio.
        const double share = kFitShare;
        const double ratio = static_cast<double>(size.x) / size.y;
        // An unset direction gets an infinite share and so cannot bind. For a set size of 400 x
        // 300 and an item of 800 x 300 the shares are 0.425 and 0.85, so the width binds: 340
        // wide, and 340 / 2.667 gives 127 high.
        const double byWidth = setWidth > 0 ? share * setWidth / size.x : HUGE_VAL;
        const double byHeight = setHeight > 0 ? share * setHeight / size.y : HUGE_VAL;
        VqPoint fitted;
        if (byWidth <= byHeight) {
            fitted.x = FitDimension(std::trunc(setWidth * share));
            fitted.y = FitDimension(fitted.x / ratio);
        } else {
            fitted.y = FitDimension(std::trunc(setHeight * share));
            fitted.x = FitDimension(ratio * fitted.y);
        }
        // The new size is applied at once, not queued in the list.
        item->SetSize(fitted, 1, 1);
        return 1;
    }
    case 3:
        return 0;
    default:
        return 1;
    }
}
