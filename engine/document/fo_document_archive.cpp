// The engine document's archive passes. The main text and the background image are kept
// apart from the children: the document writes references to them after its own members and
// their records after its children, and reads them back the same way.
//
// Fields record (after the item's fields): a flags number, then the values it announces.
//   0x01 set size            0x02 maximum size (no set size)   0x04 minimum size (no set size)
//   0x08 one margin for all  0x10 link colour attribute        0x20 visited link colour
//   0x40 stored flag A       0x80 stored flag B                bits 8-9 the stored two-bit value
//   0x400 / 0x800 horizontal / vertical growth
// Sizes and margins are in document units (1/864 inch), read back into pixels.
#include "fo_document.h"

#include "fo_command_support.h"

#include "vq_image_tiler.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_color_attributes.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_list.h"
#include "vq_selection.h"
#include "vq_stream.h"

#include <memory>

namespace {
// The wait cursor for one pass (nothing without engine services).
class PassWaitCursor {
public:
    PassWaitCursor() : services_(FindEngineServices()) {
        if (services_)
            previous_ = services_->BeginWaitCursor();
    }
    PassWaitCursor(const PassWaitCursor&) = delete;
    PassWaitCursor& operator=(const PassWaitCursor&) = delete;
    ~PassWaitCursor() {
        if (services_)
            services_->EndWaitCursor(previous_);
    }

private:
    VqEngineServices* services_;
    HICON__* previous_ = nullptr;
};

constexpr int32_t kHasSetSize = 0x01;
constexpr int32_t kHasMaximumSize = 0x02;
constexpr int32_t kHasMinimumSize = 0x04;
constexpr int32_t kOneMargin = 0x08;
constexpr int32_t kHasLinkColor = 0x10;
constexpr int32_t kHasVisitedColor = 0x20;
constexpr int32_t kStoredFlagA = 0x40;
constexpr int32_t kStoredFlagB = 0x80;
constexpr int32_t kTwoBitShift = 8;
constexpr int32_t kGrowsHorizontally = 0x400;
constexpr int32_t kGrowsVertically = 0x800;

// Archive versions whose documents always grow in both directions.
bool AlwaysGrows(uint16_t version) {
    return version >= 132 && version <= 134;
}

// The document alone becomes the selection; a main text that refuses to go is taken out, so
// nothing selected is deleted with it.
void SelectDocumentAlone(foDocument& document) {
    VqSelection& selection = document.GetSelection();
    selection.Select(&document, 0);
    if (VqKitText* main = document.GetMainText()) {
        if (selection.Contains(main))
            selection.RemoveItem(main);
    }
}
} // namespace

VqKitText* foDocument::CheckedMainText() {
    VqKitText* main = GetMainText();
    if (!main || main->GetIsChildFlag() || main->GetHolder() || main->GetParent(0) != this)
        return nullptr;
    return main;
}

void foDocument::BeginArchive(VqArchive& archive) {
    PassWaitCursor wait;
    if (archive.IsLoading()) {
        SelectDocumentAlone(*this);
    } else if (VqKitText* main = GetMainText()) {
        main->BeginArchive(archive);
    }
    VqDocument::BeginArchive(archive);
}

void foDocument::CheckBackgroundImage() {
    backgroundImage_.Resolve(0);
    VqObject* image = backgroundImage_.Get();
    if (image && (image == this || dynamic_cast<VqItem*>(image) || dynamic_cast<VqStream*>(image)))
        backgroundImage_.SetObject(nullptr);
}

void foDocument::ResolveAfterLoad(VqArchive& archive) {
    PassWaitCursor wait;
    // Every child's layout notice would otherwise measure the whole document again, once per
    // child: the size is recalculated once, when all of them are resolved.
    DocumentLayoutBatch batch(this);
    if (archive.IsLoading()) {
        if (VqKitText* main = CheckedMainText())
            main->ResolveAfterLoad(archive);
        CheckBackgroundImage();
        if (VqImageTiler* tiler = GetImageTiler()) {
            tiler->SetOwner(this);
            tiler->SetBackgroundColor(GetBackgroundColor(0));
            tiler->ResolveAfterLoad(archive);
        }
    }
    VqDocument::ResolveAfterLoad(archive);
    EndReadHold();
    batch.Finish();
}

void foDocument::EndReadHold() {
    if (!readHold_)
        return;
    readHold_ = false;
    ReleaseLayout();
}

void foDocument::SerializeBody(VqArchive& archive, uint32_t version) {
    if (archive.IsLoading() && (version & 0xFFFF) != 0)
        return;
    VqDocument::SerializeBody(archive, version);
}

void foDocument::EndArchive(VqArchive& archive) {
    PassWaitCursor wait;
    try {
        if (!archive.IsLoading()) {
            if (VqKitText* main = GetMainText())
                main->EndArchive(archive);
            VqDocument::EndArchive(archive);
        } else {
            EndReadHold(); // a read without the resolve pass
            // The archive may have resolved the image only after the document's own resolve.
            CheckBackgroundImage();
            // A read without the resolve pass (a whole stream) gives the picture its owner,
            // its tile size and its stream here.
            if (VqImageTiler* tiler = GetImageTiler(); tiler && tiler->GetOwner() != this) {
                tiler->SetOwner(this);
                tiler->SetBackgroundColor(GetBackgroundColor(0));
                tiler->ResolveAfterLoad(archive);
            }
            VqKitText* main = CheckedMainText();
            if (main)
                main->EndArchive(archive);
            VqDocument::EndArchive(archive);
            // A document never lacks its main text: one that is missing, or that is a child or
            // another item's text, makes the document damaged.
            if (!main || CheckedMainText() != main)
                throw VqCorruptArchive();
            main->SetSelection(0, 0, 0);
            GetSelection().Select(main, 0);
            MarkSaved();
            // The read sizes and margins take effect: a full layout (nothing without a window).
            UpdateLayout(nullptr, 0, 1);
        }
    } catch (...) {
        flags_ &= ~static_cast<uint32_t>(kArchivePass);
        throw;
    }
    flags_ &= ~static_cast<uint32_t>(kArchivePass);
}

void foDocument::Serialize(VqArchive& archive, uint32_t version) {
    PassWaitCursor wait;
    flags_ |= kArchivePass;
    if (archive.IsLoading() && !readHold_) {
        HoldLayout();
        readHold_ = true;
    }
    VqDocument::Serialize(archive, version);
    if (archive.IsLoading()) {
        const int32_t width = archive.ReadVarInt(0);
        const int32_t height = archive.ReadVarInt(0);
        formWidth_ = UnitsToPixelsX(width);
        formHeight_ = UnitsToPixelsY(height);
    } else {
        archive.WriteVarInt(PixelsToUnitsX(formWidth_), 0);
        archive.WriteVarInt(PixelsToUnitsY(formHeight_), 0);
    }
}

void foDocument::SerializeMembers(VqArchive& archive, uint32_t version) {
    PassWaitCursor wait;
    VqDocument::SerializeMembers(archive, version);
    if (archive.IsLoading()) {
        SelectDocumentAlone(*this);
        VqKitText* old = GetMainText();
        mainText_.Set(nullptr);
        delete old;
        ArchiveReadReference(archive, backgroundImage_);
        ArchiveReadReference(archive, mainText_);
    } else {
        ArchiveWriteReference(archive, backgroundImage_);
        ArchiveWriteReference(archive, mainText_);
    }
}

void foDocument::WriteReferencedObjects(VqArchive& archive) {
    PassWaitCursor wait;
    VqDocument::WriteReferencedObjects(archive);
    if (archive.IsLoading())
        return;
    archive.WriteObject(backgroundImage_.Get());
    archive.WriteObject(GetMainText());
}

void foDocument::SerializeFields(VqArchive& archive, uint32_t version) {
    PassWaitCursor wait;
    VqDocument::SerializeFields(archive, version);
    if (!archive.IsLoading()) {
        const bool hasSet = documentWidth_ != 0 || documentHeight_ != 0;
        const bool oneMargin = marginLeft_ == marginTop_ && marginLeft_ == marginRight_ &&
                               marginLeft_ == marginBottom_;
        VqAttribute* link = FindAttribute(VqHyperlinkColorAttribute::kId);
        VqAttribute* visited = FindAttribute(VqHyperLinkVisitedColorAttribute::kId);
        int32_t flags = 0;
        if (hasSet)
            flags |= kHasSetSize;
        else if (maxWidth_ != 0 || maxHeight_ != 0)
            flags |= kHasMaximumSize;
        if (!hasSet && (minWidth_ != 0 || minHeight_ != 0))
            flags |= kHasMinimumSize;
        if (oneMargin)
            flags |= kOneMargin;
        if (link)
            flags |= kHasLinkColor;
        if (visited)
            flags |= kHasVisitedColor;
        if (storedFlagA_)
            flags |= kStoredFlagA;
        if (storedFlagB_)
            flags |= kStoredFlagB;
        flags |= (storedTwoBits_ & 3) << kTwoBitShift;
        if (GrowsHorizontally())
            flags |= kGrowsHorizontally;
        if (GrowsVertically())
            flags |= kGrowsVertically;
        archive.WriteVarInt(flags, 0);
        auto pair = [&](int32_t width, int32_t height) {
            archive.WriteVarInt(PixelsToUnitsX(width), 0);
            archive.WriteVarInt(PixelsToUnitsY(height), 0);
        };
        if (flags & kHasSetSize)
            pair(documentWidth_, documentHeight_);
        if (flags & kHasMaximumSize)
            pair(maxWidth_, maxHeight_);
        if (flags & kHasMinimumSize)
            pair(minWidth_, minHeight_);
        archive.WriteVarInt(PixelsToUnitsX(marginLeft_), 0);
        if (!oneMargin) {
            archive.WriteVarInt(PixelsToUnitsY(marginTop_), 0);
            archive.WriteVarInt(PixelsToUnitsX(marginRight_), 0);
            archive.WriteVarInt(PixelsToUnitsY(marginBottom_), 0);
        }
        if (link)
            link->Serialize(archive);
        if (visited)
            visited->Serialize(archive);
        return;
    }

    const int32_t flags = archive.ReadVarInt(0);
    auto pair = [&](int32_t& width, int32_t& height) {
        width = UnitsToPixelsX(archive.ReadVarInt(0));
        height = UnitsToPixelsY(archive.ReadVarInt(0));
    };
    if (flags & kHasSetSize)
        pair(documentWidth_, documentHeight_);
    if (flags & kHasMaximumSize)
        pair(maxWidth_, maxHeight_);
    if (flags & kHasMinimumSize)
        pair(minWidth_, minHeight_);
    marginLeft_ = UnitsToPixelsX(archive.ReadVarInt(0));
    if (flags & kOneMargin) {
        marginTop_ = marginRight_ = marginBottom_ = marginLeft_;
    } else {
        marginTop_ = UnitsToPixelsY(archive.ReadVarInt(0));
        marginRight_ = UnitsToPixelsX(archive.ReadVarInt(0));
        marginBottom_ = UnitsToPixelsY(archive.ReadVarInt(0));
    }
    if (flags & kHasLinkColor) {
        auto color = std::make_unique<VqHyperlinkColorAttribute>();
        color->Serialize(archive);
        SetAttribute(color.release());
    }
    if (flags & kHasVisitedColor) {
        auto color = std::make_unique<VqHyperLinkVisitedColorAttribute>();
        color->Serialize(archive);
        SetAttribute(color.release());
    }
    storedFlagA_ = (flags & kStoredFlagA) ? 1 : 0;
    storedFlagB_ = (flags & kStoredFlagB) ? 1 : 0;
    storedTwoBits_ = static_cast<uint16_t>((flags >> kTwoBitShift) & 3);
    if (AlwaysGrows(GetStoredVersion()))
        SetAutoGrow(1, 1);
    else
        SetAutoGrow((flags & kGrowsHorizontally) ? 1 : 0, (flags & kGrowsVertically) ? 1 : 0);
}

void foDocument::ReadFailed(VqArchive& archive) {
    // A reference still waiting in the archive's container would outlive it: nothing was read
    // for it.
    if (!mainText_.GetObject())
        mainText_.Set(nullptr);
    if (!backgroundImage_.GetObject())
        backgroundImage_.SetObject(nullptr);
    // The destructor frees the image: it must be no object of the tree, which the sweep or the
    // children's deletion frees.
    CheckBackgroundImage();
    // The archive filled the main-text reference without the liveness block that tells it when
    // its text goes, and the sweep below frees the text unless the document holds it: take the
    // block while the text lives. Without memory for it the reference lets go instead.
    if (mainText_.GetObject()) {
        try {
            mainText_.Get();
        } catch (...) {
            mainText_.Set(nullptr);
        }
    }
    VqDocument::ReadFailed(archive);
    flags_ &= ~static_cast<uint32_t>(kArchivePass);
    // The hold goes without its recalculation: the document is half read, and one that stays
    // in its window is measured at its next layout notice.
    if (readHold_) {
        readHold_ = false;
        if (layoutHolds_ > 0)
            --layoutHolds_;
    }
}
