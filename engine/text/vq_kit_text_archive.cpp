// The text item's archive form: its content travels as RTF in stream 0, written by the archive
// pass and read back by a reader kept while the stream arrives; its own fields (columns and the
// column rule) follow the item's as archive integers.
//
// Own fields: a flags word (bits 1 to 3 the column count, or bit 0x01 and the count after it;
// bits 4 and 5 the grow mode; 0x40 a rule block follows; 0x80, 0x100, 0x200, 0x400 colours 1 to
// 4 are present), the gap in stored units when the count is known, then with 0x40 rule kind,
// width, pen style and line count and the present colours as red, green, blue.
#include "vq_kit_text.h"

#include "fo_container.h"
#include "vq_archive.h"
#include "vq_container_attributes.h"
#include "vq_container_style.h"
#include "vq_exception.h"
#include "vq_live_items.h"
#include "vq_memory_stream.h"
#include "vq_object_container.h"
#include "vq_stream_complex.h"
#include "vq_stream_notice.h"
#include "vq_stream_surrogate.h"
#include "pg_rtf_reader.h"
#include "pg_rtf_writer.h"

#include <windows.h>
#undef GetClassInfo

#include <algorithm>
#include <memory>

namespace {

enum FieldFlag : int32_t {
    kCountFollows = 0x01,
    kCountBits = 0x0E,
    kRuleBlock = 0x40,
    kColor1 = 0x80,
    kColor2 = 0x100,
    kColor3 = 0x200,
    kColor4 = 0x400,
};

// A stored gap past the largest item is no gap a text can show.
constexpr int32_t kMaxGapPixels = VqItem::kSizeLimit;

bool UsesKindColors(uint16_t kind) {
    return kind == 2 || kind == 7;
}

void WriteColor(VqArchive& archive, uint32_t color) {
    archive.WriteVarInt(GetRValue(color), 0);
    archive.WriteVarInt(GetGValue(color), 0);
    archive.WriteVarInt(GetBValue(color), 0);
}

int32_t ReadComponent(VqArchive& archive) {
    const int32_t value = archive.ReadVarInt(0);
    if (value < 0 || value > 255)
        throw VqCorruptArchive();
    return value;
}

uint32_t ReadColor(VqArchive& archive) {
    const int32_t red = ReadComponent(archive);
    const int32_t green = ReadComponent(archive);
    const int32_t blue = ReadComponent(archive);
    return RGB(red, green, blue);
}

uint16_t ReadWord(VqArchive& archive) {
    const int32_t value = archive.ReadVarInt(0);
    if (value < 0 || value > 0xFFFF)
        throw VqCorruptArchive();
    return static_cast<uint16_t>(value);
}

// Hands a new stream to the item as its stream 0; the item's shared stream owns it from then on.
void GiveStream0(VqItem& item, std::unique_ptr<VqMemoryStream> stream) {
    auto shared = std::make_unique<VqSharedStream>(stream.get(), 0);
    stream.release();
    item.RemoveStream(0);
    item.SetStream(shared.get(), 0);
    shared.release();
}

struct SaverProgress {
    VqArchive* archive;
    VqStream* stream;
    bool added;
};

void OnSaverProgress(void* user, intptr_t, uint32_t, int final) {
    auto* progress = static_cast<SaverProgress*>(user);
    if (!final || progress->added || !progress->archive)
        return;
    progress->added = true;
    progress->archive->AddStreamObject(progress->stream, 0, 100, 500, 0, 1);
}

} // namespace

void TextStreamSaver(VqKitText& text, VqArchive* archive) {
    KitRef object = text.GetKitObject();
    if (!object)
        return;
    auto stream = std::make_unique<VqMemoryStream>();
    SaverProgress progress{archive && archive->GetKind() == VqArchive::kChoreography ? archive
                                                                                     : nullptr,
                           stream.get(), false};
    PgRtfWriter writer(new PgRtfKitText(text));
    writer.SetProgressCallback(OnSaverProgress, &progress);
    writer.Write(*stream);
    stream->Seek(0);
    GiveStream0(text, std::move(stream));
}

void RtfLoadProgress(void* user, KitRef, const KitRect& before, const KitRect& after) {
    auto* text = static_cast<VqKitText*>(user);
    if (!text)
        return;
    text->AutoGrow(1, 0, 0);
    VqWindow* window = text->GetPaintWindow(0);
    if (!window || !window->HasHandle())
        return;
    VqRect bounds;
    text->GetBounds(bounds);
    VqRect area = text->RectToWindow(bounds, *window);
    area.top = std::max(area.top, std::min(before.top, after.top));
    area.bottom = std::min(area.bottom, std::max(before.bottom, after.bottom));
    if (area.bottom > area.top)
        window->InvalidateRect(&area, 1);
}

// ---- Archive passes ----

void VqKitText::BeginArchive(VqArchive& archive) {
    if (archive.IsLoading())
        return;
    VqItem::BeginArchive(archive);
    if (!GetKitObject())
        return;
    RemoveAllStreams();
    TextStreamSaver(*this, &archive);
}

void VqKitText::ResolveAfterLoad(VqArchive& archive) {
    if (!archive.IsLoading())
        return;
    RebuildTextObject(0);
    MakeReader();
    VqItem::ResolveAfterLoad(archive);
}

void VqKitText::OnStreamChanged(void* change) {
    VqItem::OnStreamChanged(change);
    if (!rtfReader) {
        // Without a kit object the content lives in the stream until the text gets one (a
        // document read without a window, or by a document class this engine does not know).
        if (!GetKitObject())
            return;
        throw VqNullObject();
    }
    const VqStreamNotice* notice = VqStreamNotice::From(change);
    VqStream* stream = notice ? notice->stream : nullptr;
    if (!stream)
        stream = VqItem::GetStream(0, 1);
    streamFed_ = 1;
    rtfReader->Read(*stream);
}

void VqKitText::EndArchive(VqArchive& archive) {
    VqItem::EndArchive(archive);
    if (archive.IsLoading()) {
        if (archive.GetKind() == VqArchive::kChoreography) {
            DeleteReader();
        } else {
            // A reader that was fed as the stream arrived holds the content already: reading
            // the stream again would put it in twice.
            const int32_t fed = rtfReader && streamFed_;
            DeleteReader();
            // Rebuilding asks the host about the links the fed reader made, and the host may
            // delete the text meanwhile.
            VqLiveItems self;
            self.Add(this);
            RebuildTextObject(fed ? 0 : 1);
            if (!self.At(0))
                return;
        }
        streamFed_ = 0;
        AutoGrow(1, 0, 0);
        foContainer::ResolveWaitingContainers(*this);
        // The visited state of a link is never stored: the host tells it again.
        if (!RefreshLoadedLinks())
            return;
        ReapplyLoadedLinks();
    }
    if (GetKitObject() && !ArchiveHoldsStreams(archive))
        RemoveAllStreams();
}

bool VqKitText::ArchiveHoldsStreams(VqArchive& archive) const {
    // Streams read with a document stay the archive's until the read is done: its container
    // still names them, and whoever sweeps it after this pass would meet them freed. The next
    // attach or archive pass drops them.
    VqObjectContainer* container = archive.IsLoading() ? archive.GetObjectContainer() : nullptr;
    if (!container)
        return false;
    VqStreamComplex::Iterator it(GetStreamSet());
    for (VqStream* stream = it.First(nullptr); stream; stream = it.Next(nullptr)) {
        if (container->Holds(stream))
            return true;
        auto* shared = dynamic_cast<VqSharedStream*>(stream);
        if (shared && container->Holds(shared->GetTarget()))
            return true;
    }
    return false;
}

void VqKitText::Serialize(VqArchive& archive, uint32_t version) {
    VqItem::Serialize(archive, version);
}

// ---- Own fields ----

void VqKitText::SerializeFields(VqArchive& archive, uint32_t version) {
    VqItem::SerializeFields(archive, version);
    if (!archive.IsLoading()) {
        int32_t count = 1;
        int32_t gap = 0;
        GetColumns(count, gap);
        count = std::clamp(count, 1, kMaxColumns);
        int32_t flags = count * 2;
        if (auto* grow =
                dynamic_cast<VqGrowTextAttribute*>(FindAttribute(VqGrowTextAttribute::kId)))
            flags |= (grow->GetMode() & 3) * 16;
        const ColumnStyleRecord& style = columnStyle;
        // A kind of 0 stands for no rule, as it reads back.
        const uint16_t kind = style.ruleKind == 0 ? ColumnStyleRecord::kNoRule : style.ruleKind;
        if (count > 1 && style.ruleWidth != 0 && kind != ColumnStyleRecord::kNoRule) {
            flags |= kRuleBlock;
            if (!UsesKindColors(style.ruleKind)) {
                if (style.color2 != NO_COLOR)
                    flags |= kColor2;
                if (style.color3 != NO_COLOR)
                    flags |= kColor3;
            }
            if (style.color4 != NO_COLOR)
                flags |= kColor4;
            if (style.color1 != NO_COLOR)
                flags |= kColor1;
        }
        archive.WriteVarInt(flags, 0);
        archive.WriteVarInt(PixelsToUnitsX(gap), 0);
        if (flags & kRuleBlock) {
            archive.WriteVarInt(style.ruleKind, 0);
            archive.WriteVarInt(style.ruleWidth, 0);
            archive.WriteVarInt(style.penStyle, 0);
            archive.WriteVarInt(style.lineCount, 0);
            if (flags & kColor1)
                WriteColor(archive, style.color1);
            if (flags & kColor2)
                WriteColor(archive, style.color2);
            if (flags & kColor3)
                WriteColor(archive, style.color3);
            if (flags & kColor4)
                WriteColor(archive, style.color4);
        }
        return;
    }

    const int32_t flags = archive.ReadVarInt(0);
    int32_t count = 1;
    bool gapFollows = true;
    if (flags & kCountFollows) {
        count = std::clamp(archive.ReadVarInt(0), 1, kMaxColumns);
    } else {
        count = (flags & kCountBits) >> 1;
        if (count == 0) {
            count = 1;
            gapFollows = false;
        }
    }
    SetAttribute(new VqGrowTextAttribute((flags >> 4) & 3));
    ColumnStyleRecord style = columnStyle;
    int32_t gap = columnGap;
    if (gapFollows) {
        const int32_t units = archive.ReadVarInt(0);
        gap = std::clamp(UnitsToPixelsX(std::clamp(units, 0, PixelsToUnitsX(kMaxGapPixels))), 0,
                         kMaxGapPixels);
        style.ruleKind = ColumnStyleRecord::kNoRule;
    }
    if (flags & kRuleBlock) {
        style.ruleKind = ReadWord(archive);
        style.ruleWidth = archive.ReadVarInt(0);
        style.penStyle = ReadWord(archive);
        style.lineCount = archive.ReadVarInt(0);
        // Colours the writer leaves out are the ones it found absent.
        const bool kindColors = UsesKindColors(style.ruleKind);
        style.color1 = (flags & kColor1) ? ReadColor(archive) : NO_COLOR;
        if (flags & kColor2)
            style.color2 = ReadColor(archive);
        else if (!kindColors)
            style.color2 = NO_COLOR;
        if (flags & kColor3)
            style.color3 = ReadColor(archive);
        else if (!kindColors)
            style.color3 = NO_COLOR;
        style.color4 = (flags & kColor4) ? ReadColor(archive) : NO_COLOR;
    }
    columnCount = count;
    columnGap = gap;
    columnStyle = style;
}
