#include "vq_document.h"

#include "vq_archive.h"
#include "vq_command_list.h"
#include "vq_command_stack.h"
#include "vq_doc_drag_drop.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_edit_commands.h"
#include "vq_item_factory.h"
#include "vq_item_change_log.h"
#include "vq_item_iterators.h"
#include "vq_selection.h"
#include "vq_stream.h"
#include "vq_units.h"
#include "vq_waiting_children.h"

#include <windows.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {
constexpr int16_t kReadOnlyAttributeId = 15;
constexpr int16_t kUndoPlaceImported = 2014;

VqDocument* gExclusiveDocument = nullptr;

int32_t ScreenResolution(int32_t dpi, bool horizontal) {
    if (dpi > 0)
        return dpi;
    int32_t x = 0;
    int32_t y = 0;
    GetDefaultScreenResolution(x, y);
    return horizontal ? x : y;
}

// Widens an extent (left, top, right, bottom) to hold a rectangle.
void Widen(int64_t (&extent)[4], const VqRect& b) {
    extent[0] = std::min<int64_t>(extent[0], b.left);
    extent[1] = std::min<int64_t>(extent[1], b.top);
    extent[2] = std::max<int64_t>(extent[2], b.right);
    extent[3] = std::max<int64_t>(extent[3], b.bottom);
}

// Widens an extent to hold every child of item.
void WidenByChildren(int64_t (&extent)[4], const VqItem& item) {
    if (VqItemList* children = item.GetChildList()) {
        VqItemListIterator it(children);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            VqRect b;
            child->GetBounds(b);
            Widen(extent, b);
        }
    }
}

VqPoint ExtentSize(const int64_t (&extent)[4]) {
    return VqPoint(static_cast<int32_t>(std::min<int64_t>(extent[2] - extent[0], INT32_MAX)),
                   static_cast<int32_t>(std::min<int64_t>(extent[3] - extent[1], INT32_MAX)));
}

} // namespace

VqDocument::VqDocument(int32_t resolutionX, int32_t resolutionY)
    : resolutionX_(ScreenResolution(resolutionX, true)),
      resolutionY_(ScreenResolution(resolutionY, false)) {}

VqDocument::VqDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : VqItem(window), resolutionX_(ScreenResolution(resolutionX, true)),
      resolutionY_(ScreenResolution(resolutionY, false)) {
    if (window.HasHandle())
        ResetDropTarget();
}

VqDocument::VqDocument(const VqDocument& other)
    : VqItem(other), VqArchivedDocument(other),
      growHorizontal_(const_cast<VqDocument&>(other).GrowsHorizontally()),
      growVertical_(const_cast<VqDocument&>(other).GrowsVertically()),
      resolutionX_(other.resolutionX_), resolutionY_(other.resolutionY_),
      storedVersion_(other.storedVersion_) {}

VqDocument::~VqDocument() {
    if (gExclusiveDocument == this)
        gExclusiveDocument = nullptr;
    try {
        // The items leave while the selection and the history still exist.
        DeleteChildren();
    } catch (...) {
    }
    delete currentList_;
    currentList_ = nullptr;
    groupLevel_ = 0;
    container_.DeleteAll();
    delete dropTarget_;
    dropTarget_ = nullptr;
    delete selection_;
    selection_ = nullptr;
    delete factory_;
    factory_ = nullptr;
    if (stack_) {
        stack_->Clear(3);
        GetCommandStackPool().Remove(stack_);
        delete stack_;
        stack_ = nullptr;
    }
}

VqDocument* VqDocument::GetDocument(int) const {
    return const_cast<VqDocument*>(this);
}

int VqDocument::IsReadOnly() {
    return FindAttribute(kReadOnlyAttributeId) ? 1 : 0;
}

int VqDocument::IsPrinting() {
    return 0;
}

bool VqDocument::IsEmpty() {
    return GetChildCount() == 0;
}

void VqDocument::PlaceNewItem(VqItem* item, VqCommandList* list, const VqPoint* point) {
    if (!point || !list)
        return;
    list->AddCommand(new VqSetItemLocationCommand(item, *point, kUndoPlaceImported));
}

void VqDocument::OnItemsDragged() {}

void VqDocument::GetMargins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    left = top = right = bottom = 0;
}

bool VqDocument::TakeInMovedChildren() {
    // The log names, for every change, the child of a root whose subtree changed and that
    // root. With no child list changed anywhere since the extent was taken, a listed child
    // named with this document as its root is still its child, so alive; other names are
    // keys only.
    if (GetParent(0))
        return false; // this document's children are not the tops the log names
    const uint64_t stamp = VqItemChangeLog::Stamp();
    if (stamp - extent_.logStamp > VqItemChangeLog::kSize)
        return false;
    std::vector<const VqItem*>& moved = extent_.moved;
    moved.clear();
    for (uint64_t s = extent_.logStamp + 1; s <= stamp; ++s) {
        const VqItem* top = nullptr;
        const VqItem* root = nullptr;
        if (!VqItemChangeLog::Get(s, top, root) || top == this)
            return false;
        if (root == this)
            moved.push_back(top);
    }
    if (!moved.empty() && !extent_.KnowsChildren()) {
        std::unordered_set<const VqItem*> children;
        if (VqItemList* list = GetChildList()) {
            VqItemListIterator it(list);
            for (VqItem* child = it.First(); child; child = it.Next())
                children.insert(child);
        }
        extent_.KnowChildren(std::move(children));
    }
    // Only listed children count: the main text has the document as its parent, unlisted.
    moved.erase(std::remove_if(moved.begin(), moved.end(),
                               [&](const VqItem* top) { return !extent_.IsChild(top); }),
                moved.end());
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    std::vector<VqRect>& bounds = extent_.movedBounds;
    bounds.resize(moved.size());
    for (size_t i = 0; i < moved.size(); ++i) {
        moved[i]->GetBounds(bounds[i]);
        if (!extent_.Leave(moved[i], bounds[i]))
            return false;
    }
    for (size_t i = 0; i < moved.size(); ++i)
        extent_.Take(moved[i], bounds[i]);
    return true;
}

void VqDocument::UpdateContentExtent() {
    // The children's extent, also for documents whose own size is something else.
    VqItem* const joined = joining_;
    joining_ = nullptr;
    const uint64_t listChanges = ChildListChanges();
    const bool moves = GeometryChanges() != extent_.geometryChanges;
    // Unknown until this pass ends, so that a pass that raises leaves the next one a whole one.
    const bool known = extent_.known;
    extent_.known = false;
    if (joined && known && listChanges == extent_.childListChanges + 1 && !moves &&
        joined->GetParent(0) == this) {
        VqRect b;
        joined->GetBounds(b);
        extent_.Take(joined, b);
        extent_.Joined(joined);
    } else if (!known || listChanges != extent_.childListChanges ||
               (moves && !TakeInMovedChildren())) {
        extent_.Restart(!known || listChanges != extent_.childListChanges);
        if (VqItemList* children = GetChildList()) {
            VqItemListIterator it(children);
            for (VqItem* child = it.First(); child; child = it.Next()) {
                VqRect b;
                child->GetBounds(b);
                extent_.Take(child, b);
            }
        }
    }
    extent_.Finish();
    extent_.childListChanges = listChanges;
    extent_.geometryChanges = GeometryChanges();
    extent_.logStamp = VqItemChangeLog::Stamp();
    extent_.known = true;
    lastWidth_ = static_cast<int32_t>(std::min<int64_t>(extent_.Width(), INT32_MAX));
    lastHeight_ = static_cast<int32_t>(std::min<int64_t>(extent_.Height(), INT32_MAX));
}

void VqDocument::ApplyRequestToFirstMediaItem(VqItem*, PropertyRequest&) {}

void VqDocument::MarkSaved() {
    savedState_ = GetCommandStack().GetStateNumber();
}

int32_t VqDocument::ReservedQuery() {
    return 0;
}

void VqDocument::ReservedHook1(intptr_t) {}

void VqDocument::ReservedHook2(intptr_t) {}

// ---- Mouse capture ----

VqItem* VqDocument::CaptureMouse(VqItem* item) {
    VqItem* previous = captureOwner_.Get();
    captureOwner_.Set(item);
    if (VqWindow* window = GetWindow(0))
        SetCapture(window->GetHandle());
    return previous;
}

void VqDocument::ReleaseMouse() {
    captureOwner_.Set(nullptr);
    ReleaseCapture();
}

VqItem* VqDocument::GetMouseCapture() {
    VqItem* owner = captureOwner_.Get();
    if (!owner && captureOwner_.IsSet()) {
        // The owner died holding the mouse: the capture ends with it.
        ReleaseMouse();
    }
    return owner;
}

// ---- The exclusive document ----

void VqDocument::InvalidateSelectionChain() {
    if (!selection_)
        return;
    std::unordered_set<VqItem*> done;
    VqItemList items = selection_->GetItems();
    VqItemListIterator it(&items);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        for (VqItem* up = item; up && up != this; up = up->GetParent(0)) {
            if (!done.insert(up).second)
                break;
            up->Invalidate(1, nullptr);
        }
    }
}

void VqDocument::AcquireExclusive() {
    if (gExclusiveDocument == this)
        return;
    if (gExclusiveDocument)
        throw VqException();
    gExclusiveDocument = this;
    InvalidateSelectionChain();
}

void VqDocument::ReleaseExclusive() {
    if (gExclusiveDocument != this)
        return;
    InvalidateSelectionChain();
    gExclusiveDocument = nullptr;
}

int VqDocument::IsExclusive() const {
    return gExclusiveDocument == this ? 1 : 0;
}

VqDocument* VqDocument::GetExclusiveDocument() {
    return gExclusiveDocument;
}

// ---- Object directory ----

void VqDocument::RegisterObject(VqObject* object) {
    if (!object)
        return;
    VqSemaphoreWriteLock lock(directory_.semaphore, -1);
    const ObjectKey key = object->GetKey();
    VqObject* present = nullptr;
    if (directory_.map.Get(key, &present)) {
        if (present == object)
            return;
        throw VqIDCollision(static_cast<uint32_t>(key.address));
    }
    directory_.map.Put(key, object);
}

VqObject* VqDocument::FindObject(ObjectKey key, bool mustExist) {
    VqSemaphoreWriteLock lock(directory_.semaphore, -1);
    VqObject* object = nullptr;
    if (!directory_.map.Get(key, &object)) {
        if (mustExist)
            throw VqNullObject(static_cast<int32_t>(key.address));
        return nullptr;
    }
    return object;
}

void VqDocument::UnregisterObject(VqObject* object) {
    if (!object)
        return;
    VqSemaphoreWriteLock lock(directory_.semaphore, -1);
    directory_.map.Remove(object->GetKey());
}

// ---- Settings, window and owned parts ----

int VqDocument::AllowsAutoPlay() {
    return playOnDownloadAllowed_;
}

void VqDocument::ResetDropTarget() {
    delete dropTarget_;
    dropTarget_ = nullptr;
    VqWindow* window = GetWindow(0);
    if (window && window->HasHandle()) {
        if (VqEngineServices* services = FindEngineServices())
            dropTarget_ = services->NewDropTarget(this);
    }
}

void VqDocument::EnableDrop(bool enable) {
    if (dropTarget_)
        dropTarget_->EnableDrop(enable);
}

void VqDocument::AttachToWindow(const VqWindow& window) {
    delete dropTarget_;
    dropTarget_ = nullptr;
    VqItem::AttachToWindow(window);
    ResetDropTarget();
}

void VqDocument::DetachFromWindow() {
    delete dropTarget_;
    dropTarget_ = nullptr;
    VqItem::DetachFromWindow();
}

bool VqDocument::PaintOffscreen(VqWindow&) {
    return false;
}

VqItemIterator* VqDocument::NewVisOrderIterator(VqItem* item) {
    return new VqItem::ChildIterator(item);
}

VqSelection* VqDocument::NewSelection() {
    return new VqSelection(this);
}

VqItemFactory* VqDocument::NewItemFactory() {
    return new VqItemFactory();
}

bool VqDocument::CanAcceptNewItem(VqItem*, VqCommandList*) {
    return true;
}

VqSelection& VqDocument::GetSelection() {
    if (!selection_)
        selection_ = NewSelection();
    return *selection_;
}

VqItemFactory& VqDocument::GetItemFactory() {
    if (!factory_)
        factory_ = NewItemFactory();
    return *factory_;
}

void VqDocument::SetResolutionX(int32_t dpi) {
    resolutionX_ = ScreenResolution(dpi, true);
}

void VqDocument::SetResolutionY(int32_t dpi) {
    resolutionY_ = ScreenResolution(dpi, false);
}

void VqDocument::ResolveObjectReferences(int forget) {
    container_.ResolveAll(forget);
}

int VqDocument::ResizeForChild(VqItem*, const VqPoint&, VqPoint&, int, const VqRect*) {
    return 0;
}

void VqDocument::GetSize(VqPoint& out) const {
    // The smallest rectangle holding (0, 0) and every child's bounds.
    int64_t extent[4] = {0, 0, 0, 0};
    WidenByChildren(extent, *this);
    out = ExtentSize(extent);
}

void VqDocument::AddChild(VqItem* child) {
    // Only a join onto an extent that nothing has changed since may be taken in alone;
    // a nested AddChild or any other change leaves the next pass a whole one.
    VqItem* const outer = joining_;
    const bool current = extent_.known && extent_.childListChanges == ChildListChanges() &&
                         extent_.geometryChanges == GeometryChanges();
    joining_ = current && !outer ? child : nullptr;
    try {
        VqItem::AddChild(child);
    } catch (...) {
        joining_ = outer;
        throw;
    }
    joining_ = outer;
}

void VqDocument::DrawReversed(VqWindow& window, VqItemUpdateInfo* record) {
    VqRegion kept;
    const int hadClip = window.GetClipRegion(kept);
    if (record)
        record->second.SetEmpty();
    DrawThirdPass(window, record);
    DrawSecondPass(window, record);
    DrawFirstPass(window, record);
    if (!record || record->first.IsEmpty())
        return;
    VqRegion rest = record->first - record->second;
    if (hadClip)
        rest = rest & kept;
    if (rest.IsEmpty())
        return;
    VqWindow::TemporaryClip clip(window, rest);
    if (!PaintOffscreen(window))
        Draw(window);
}

// ---- Archiving ----

void VqDocument::BeginArchive(VqArchive& archive) {
    VqItem::BeginArchive(archive);
    archive.SetObjectContainer(&container_);
    if (!archive.IsLoading())
        container_.DeleteAll();
}

void VqDocument::Serialize(VqArchive& archive, uint32_t version) {
    archive.SetObjectContainer(&container_);
    container_.DeleteAll();
    VqItem::Serialize(archive, version);
}

void VqDocument::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqItem::SerializeMembers(archive, version);
    if (!archive.IsLoading())
        return;
    // A damaged parent id would hand the document to one of its own items, which the read then
    // frees with it. Still waiting, it fails the read before any later record can link it.
    const VqWaitingChildren* waiting = VqWaitingChildren::Find(archive);
    if (GetParent(0) || (waiting && waiting->Holds(this)))
        throw VqCorruptArchive();
}

void VqDocument::EndArchive(VqArchive& archive) {
    if (!archive.IsLoading()) {
        VqItem::EndArchive(archive);
        return;
    }
    try {
        VqItem::EndArchive(archive);
        // A child whose parent never came belongs to no tree: the document is damaged.
        if (VqWaitingChildren* waiting = VqWaitingChildren::Find(archive)) {
            if (waiting->GetCount() != 0)
                throw VqCorruptArchive();
        }
        container_.ResolveAll(1);
    } catch (...) {
        SweepUnowned(archive, false);
        throw;
    }
    SweepUnowned(archive, true);
}

void VqDocument::ReadFailed(VqArchive& archive) {
    SweepUnowned(archive, false);
}

bool VqDocument::KeepsLooseObject(VqObject*) {
    return false;
}

void VqDocument::SweepUnowned(VqArchive& archive, bool keepLoose) noexcept {
    try {
        const VqWaitingChildren* waiting = VqWaitingChildren::Find(archive);
        std::unordered_set<VqObject*> items;
        std::vector<VqItem*> roots;
        std::vector<VqStream*> streams;
        // First find them all: deleting a root frees entries met later.
        for (size_t id = 0; id < container_.GetCount(); ++id) {
            VqObject* object = container_.Lookup(static_cast<ArchiveId>(id));
            if (!object || object == this)
                continue;
            if (auto* item = dynamic_cast<VqItem*>(object)) {
                // Up the child links; a damaged chain never takes more steps than there are
                // objects.
                VqItem* top = item;
                // A child still waiting for its parent heads a tree of its own; an item held
                // outside a child list (a frame's caption) goes with its holder.
                for (size_t steps = 0; steps <= container_.GetCount(); ++steps) {
                    VqItem* up = nullptr;
                    if (top->GetIsChildFlag()) {
                        if (waiting && waiting->Holds(top))
                            break;
                        up = top->GetParent(0);
                    } else {
                        up = top->GetHolder();
                    }
                    if (!up)
                        break;
                    top = up;
                }
                if (top == this || !items.insert(top).second)
                    continue;
                if (keepLoose && KeepsLooseObject(top))
                    continue;
                roots.push_back(top);
            } else if (auto* stream = dynamic_cast<VqStream*>(object)) {
                if (keepLoose && KeepsLooseObject(stream))
                    continue;
                if (stream->GetAttachCount() == 0 && items.insert(stream).second)
                    streams.push_back(stream);
            }
        }
        container_.DeleteAll();
        // A root may own another (a holder deletes what it holds): each is deleted only while
        // it still lives.
        std::vector<VqItemLiveness*> alive;
        alive.reserve(roots.size());
        for (VqItem* root : roots)
            alive.push_back(root->AcquireLiveness());
        for (VqItemLiveness* block : alive) {
            delete block->item;
            block->Release();
        }
        for (VqStream* stream : streams)
            delete stream;
    } catch (...) {
        // Freeing what nothing owns is best effort; the read's own outcome stands.
    }
}
