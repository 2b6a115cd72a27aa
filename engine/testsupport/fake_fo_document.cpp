/*
 * Builds a test document on foDocument through its BareDocument constructors. The archive
 * overrides call VqDocument directly, stepping over foDocument, and add the main text reference
 * themselves. Exclusion notices, text scrolls, style reports and resize trackers are appended to
 * logs, which a test can filter with NoticesOf or empty with ClearLogs. Destruction has a fixed
 * order: exclusion areas, then children, then the link to the main text.
 */
#include "fake_fo_document.h"

#include "fake_item_commands.h"
#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_item_attributes.h"

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name

#include <new>

namespace {
VqObject* CreateFakeFoDocument(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) FakeFoDocument();
}
const ClassInfo gFakeFoDocumentClass(ClassKey(FakeFoDocument::kClassId), CreateFakeFoDocument);
} // namespace

FakeFoDocument::FakeFoDocument(int32_t resolutionX, int32_t resolutionY)
    : foDocument(BareDocument{}, resolutionX, resolutionY) {
    SetAutoGrow(0, 0);
    ++liveCount;
}

FakeFoDocument::FakeFoDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : foDocument(BareDocument{}, window, resolutionX, resolutionY) {
    SetAutoGrow(0, 0);
    ++liveCount;
}

// Only the colour, the view size and the pageSize switch are taken from the other fake. The logs
// and the switches failBackground and forwardExclusionNotices are not copied.
FakeFoDocument::FakeFoDocument(const FakeFoDocument& other)
    : foDocument(BareDocument{}, other), backgroundColor(other.backgroundColor),
      viewSize(other.viewSize), pageSize(other.pageSize) {
    ++liveCount;
}

FakeFoDocument::~FakeFoDocument() {
    --liveCount;
    // As the engine's document: the exclusion areas go before the children.
    DeleteExclusionManager();
    // The children leave while the selection still exists.
    DeleteChildren();
    // The main text a test named stays the test's.
    SetMainText(nullptr);
}

const ClassInfo& FakeFoDocument::GetClassInfo() const {
    return gFakeFoDocumentClass;
}

void FakeFoDocument::EndArchive(VqArchive& archive) {
    VqDocument::EndArchive(archive);
    // foDocument's EndArchive is not called, so the kArchivePass bit is cleared here. The mask
    // leaves the other flag bits as they were.
    SetFlags(GetFlags() & ~static_cast<uint32_t>(kArchivePass));
}

void FakeFoDocument::Serialize(VqArchive& archive, uint32_t version) {
    VqDocument::Serialize(archive, version);
}

void FakeFoDocument::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqDocument::SerializeMembers(archive, version);
    // In both directions the reference comes directly after the base's members. The two branches
    // have to stay in step, or a read would take other data for the reference.
    if (archive.IsLoading())
        ArchiveReadReference(archive, GetMainTextRef());
    else
        ArchiveWriteReference(archive, GetMainTextRef());
}

void FakeFoDocument::GetSize(VqPoint& out) const {
    if (pageSize)
        VqItem::GetSize(out);
    else
        foDocument::GetSize(out);
}

VqTracker* FakeFoDocument::NewResizeTracker(VqWindow*, const VqPoint&) {
    trackerLog.push_back("document");
    return new FakeTracker("document", this, &trackerLog);
}

void FakeFoDocument::NotifyExclusionItemChanged(VqItem* item, int32_t kind, int32_t argument,
                                                const VqRect* rect) {
    // The rectangle is copied, so the notice stays readable after the caller's one is gone. The
    // boolean tells a null rect from a real one that equals a default VqRect.
    notices.push_back({item, kind, argument, rect != nullptr, rect ? *rect : VqRect()});
    // The notice is logged whether or not it is passed on to foDocument.
    if (forwardExclusionNotices)
        foDocument::NotifyExclusionItemChanged(item, kind, argument, rect);
}

uint32_t FakeFoDocument::GetBackgroundColor(int32_t) {
    return backgroundColor;
}

void FakeFoDocument::DrawBackground(KitDrawRecord& record) {
    // Counted ahead of both exits below, so a call that throws or has no window counts too.
    ++backgroundCount;
    if (failBackground)
        throw VqException();
    if (!record.window)
        return;
    HDC dc = record.window->GetDC();
    // The record's rectangle is shifted by its point before it is used as device coordinates.
    const VqRect r = record.rect + record.point;
    const RECT rect{r.left, r.top, r.right, r.bottom};
    HBRUSH brush = CreateSolidBrush(backgroundColor);
    if (!brush)
        throw VqException();
    // FillRect leaves out the right and bottom edges: a rectangle from 10 to 110 paints columns 10
    // to 109.
    FillRect(dc, &rect, brush);
    // A brush is made for each call, so it must be deleted here or every repaint would leak a GDI
    // object.
    DeleteObject(brush);
}

void FakeFoDocument::ScrollTextIntoView(int32_t offset, int32_t h, int32_t v) {
    // Logged first, so the request is kept even when there is no main text or it has no kit object
    // to scroll.
    textScrolls.push_back({offset, h, v});
    if (VqKitText* main = GetMainText())
        if (const KitRef object = main->GetKitObject())
            pgScrollToView(object, offset, h, v, 0, 0);
}

int32_t FakeFoDocument::SendStyleInfo(VqItem* item, int32_t) {
    // Only the item is kept; the second argument is ignored and the answer is 0.
    styleReports.push_back(item);
    return 0;
}

void FakeFoDocument::SetReadOnly(int readOnly) {
    // The state is held as an attribute of the document, not in a field of this class.
    if (readOnly)
        SetAttribute(new VqReadOnlyAttribute());
    else
        DeleteAttribute(VqReadOnlyAttribute::kId);
}

std::vector<FakeFoDocument::Notice> FakeFoDocument::NoticesOf(int32_t kind) const {
    std::vector<Notice> out;
    // Matches are copied in the order they arrived, so the result stays valid after ClearLogs.
    for (const Notice& n : notices)
        if (n.kind == kind)
            out.push_back(n);
    return out;
}

void FakeFoDocument::ClearLogs() {
    // Only the logs and the two counters below are reset. The switches, the colour and
    // backgroundCount keep their values, so a test comparing background draws has to note the
    // count beforehand.
    notices.clear();
    viewInvalidations.clear();
    cursors.clear();
    scrolls.clear();
    textScrolls.clear();
    clipboardCopies.clear();
    recalculateCount = 0;
    pasteCount = 0;
    styleReports.clear();
    trackerLog.clear();
}
