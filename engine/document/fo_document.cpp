// The engine document's life: construction with its main text and exclusion manager, the
// open-document list, destruction in order, the host link, and the item operations it
// replaces for its tree, requests and window.
#include "fo_document.h"

#include "fo_container.h"
#include "fo_exclusion_manager.h"
#include "fo_selection.h"
#include "vq_class_info.h"
#include "vq_command_stack.h"
#include "vq_document_defaults.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_fo_item_factory.h"
#include "vq_item_attributes.h"
#include "vq_item_iterator.h"
#include "vq_item_iterators.h"
#include "vq_item_list.h"
#include "vq_typing_command.h"
#include "vq_xrt_item.h"

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name

#include <memory>
#include <algorithm>
#include <new>

namespace {
VqObject* CreateFoDocument(uint16_t* version) {
    *version = 0;
    // The nothrow form answers null when the document's own memory can't be had; an exception from
    // the constructor, which Build passes on, still reaches the caller.
    return new (std::nothrow) foDocument(96, 96);
}
const ClassInfo gFoDocumentClass(ClassKey(foDocument::kClassId), CreateFoDocument);
} // namespace

// ---- Construction and destruction ----

foDocument::foDocument(int32_t resolutionX, int32_t resolutionY)
    : VqDocument(resolutionX, resolutionY) {
    Build(true);
}

foDocument::foDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : VqDocument(window, resolutionX, resolutionY) {
    Build(true);
}

foDocument::foDocument(const foDocument& other)
    : VqDocument(other), storedFlagA_(other.storedFlagA_), storedTwoBits_(other.storedTwoBits_),
      storedFlagB_(other.storedFlagB_) {
    // The copy gets an exclusion manager and a new main text of its own; the other document's main
    // text is not taken over by this class.
    Build(true);
}

foDocument::foDocument(BareDocument, int32_t resolutionX, int32_t resolutionY)
    : VqDocument(resolutionX, resolutionY) {
    Build(false);
}

foDocument::foDocument(BareDocument, const VqWindow& window, int32_t resolutionX,
                       int32_t resolutionY)
    : VqDocument(window, resolutionX, resolutionY) {
    Build(false);
}

foDocument::foDocument(BareDocument, const foDocument& other)
    : VqDocument(other), flags_(other.flags_) {
    // Unlike the full copy above, a bare copy takes the flags and not the three stored values. It
    // has no main text and is not entered in the open-document list.
    Build(false);
}

void foDocument::Build(bool withMainText) {
    // The destructor does not run for a constructor that raises: what was built goes here.
    std::unique_ptr<VqKitText> text;
    try {
        // Made for bare documents too, which stop right after it; the rest concerns only documents
        // with a main text.
        exclusionManager_ = new FoExclusionManager(this);
        if (!withMainText)
            return;
        VqWindow* window = GetWindow(0);
        // A document without a window still gets a main text, built on a default VqWindow.
        text.reset(new VqKitText(0, window ? *window : VqWindow()));
        mainText_.Set(text.get());
        mainText_.Resolve(1);
        // Absolute hints at 0: the layout places the text inside the margins.
        auto setHints = &foDocument::SetGeometryHintValues;
        (text.get()->*setHints)(1, 0, 0, 0, 0, 0, 0);
        text->SetParent(this);
        // Listing comes last because nothing after it can raise, so the handler below has no entry
        // to take back. Without engine services the document simply stays unlisted.
        if (VqEngineServices* services = FindEngineServices()) {
            services->AddOpenDocument(this);
            listed_ = true;
        }
        text.release();
    } catch (...) {
        // The reference is emptied before the text is deleted, so it doesn't point at a text being
        // destroyed.
        mainText_.Set(nullptr);
        text.reset();
        DeleteExclusionManager();
        throw;
    }
}

// Takes the document apart in a fixed order: selection, exclusion manager, background picture,
// children, the main text's children, the list entry and last the main text itself. The flags
// change first, so code called back during these steps can see that the document is going away.
foDocument::~foDocument() {
    flags_ = (flags_ & ~static_cast<uint32_t>(kInteractive)) | kGoingAway;
    // The selection outlives this part of the document: it must not call back into it, and a
    // host is not told of the changes a dying document's selection goes through.
    if (auto* selection = dynamic_cast<foSelection*>(FindSelection()))
        selection->ForgetDocument();
    DeleteExclusionManager();
    delete backgroundImage_.Get();
    backgroundImage_.SetObject(nullptr);
    // A destructor that lets an exception out ends the program, so a failure here is dropped and
    // the remaining steps still run.
    try {
        DeleteChildren();
    } catch (...) {
    }
    // Fetched once and kept in a local, because mainText_ is emptied before the text is deleted at
    // the end.
    VqKitText* main = GetMainText();
    if (main) {
        try {
            main->DeleteChildren();
        } catch (...) {
        }
    }
    // Only a document that Build listed is removed; a bare one never was.
    if (listed_) {
        if (VqEngineServices* services = FindEngineServices())
            services->RemoveOpenDocument(this);
        listed_ = false;
    }
    mainText_.Set(nullptr);
    delete main;
}

VqObject* foDocument::Clone() const {
    return new foDocument(*this);
}

const ClassInfo& foDocument::GetClassInfo() const {
    return gFoDocumentClass;
}

// The member is cleared before the delete, so code reached from the manager's destructor finds no
// manager instead of a half-destroyed one.
void foDocument::DeleteExclusionManager() noexcept {
    FoExclusionManager* manager = exclusionManager_;
    exclusionManager_ = nullptr;
    delete manager;
}

// ---- Access ----

int32_t foDocument::NotifyHost(int16_t event, void* data) {
    // 0 has several sources: no host handle, no services, no callback, or the host's own answer.
    // Callers can't tell them apart.
    if (!handle_)
        return 0;
    VqEngineServices* services = FindEngineServices();
    if (!services || !services->GetCallback())
        return 0;
    return services->CallHost(handle_, static_cast<uint16_t>(event), data);
}

void foDocument::SetCursor(int16_t cursorId) {
    if (!GetWindow(0))
        return;
    // An id for which the services have no cursor leaves the current one in place.
    if (HCURSOR cursor = GetEngineServices().GetEngineCursor(cursorId))
        ::SetCursor(cursor);
}

VqKitText* foDocument::GetActiveText() {
    // Needs exactly one selected item that is a text and attached; in other cases the answer is
    // null, so callers must test it.
    auto* text = dynamic_cast<VqKitText*>(GetSelection().GetSingleItem());
    return text && text->IsAttached() ? text : nullptr;
}

void foDocument::GetTextObjectParameters(int32_t& first, int32_t& second) {
    first = 0;
    second = 0;
    VqKitText* main = GetMainText();
    // Both outputs are already 0 here, so a text without a kit object gives 0, 0. The first value
    // stays 0 in every case; only the second is read from the text's record.
    if (!main || !main->GetKitObject())
        return;
    VqKitText::RtfUser user(*main, 0);
    if (const VqKitTextRecord* record = user.Get())
        second = static_cast<int32_t>(record->hostData);
}

int foDocument::IsPrinting() {
    return HasFlag(kPrinting) ? 1 : 0;
}

VqKitText* foDocument::GetMainText() {
    // The reference is resolved on each call before it is read, which is why the rest of the class
    // goes through this method. The answer is null for a bare document.
    mainText_.Resolve(0);
    return mainText_.Get();
}

void foDocument::GetStoredValues(uint16_t& flagA, uint16_t& twoBits, uint16_t& flagB) const {
    flagA = storedFlagA_;
    twoBits = storedTwoBits_;
    flagB = storedFlagB_;
}

void foDocument::SetStoredValues(uint16_t flagA, uint16_t twoBits, uint16_t flagB) {
    storedFlagA_ = flagA;
    storedTwoBits_ = twoBits;
    storedFlagB_ = flagB;
}

int foDocument::GetDocumentSize(int32_t& width, int32_t& height) {
    width = documentWidth_;
    height = documentHeight_;
    // One nonzero side is enough: 0 x 500 answers 1, and only 0 x 0 counts as no set size.
    return width != 0 || height != 0 ? 1 : 0;
}

void foDocument::SyncContainerTexts() {
    // Walks the document's direct children only; a container nested in another item is not reached
    // from here.
    const VqItemList children = GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        if (auto* container = dynamic_cast<foContainer*>(child))
            container->SyncTextAreas();
    }
}

void foDocument::InsetByMargins(VqRect& rect) {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    GetMargins(left, top, right, bottom);
    // In 64 bits: margins and rectangles may come from a file or a host at any value.
    int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    // Strictly greater, so an axis never shrinks to nothing or turns over: with margins 10 and 10,
    // a width of 100 becomes 80, while a width of 20 or less keeps its edges. Each axis is decided
    // on its own.
    if (r - l > static_cast<int64_t>(left) + right) {
        l += left;
        r -= right;
    }
    if (b - t > static_cast<int64_t>(top) + bottom) {
        t += top;
        b -= bottom;
    }
    // Shifts the rectangle to 0 and keeps its width. Left -30 and right 100 with margins of 10
    // become -20 and 90 above, then 0 and 110 here.
    if (l < 0) {
        r -= l;
        l = 0;
    }
    if (t < 0) {
        b -= t;
        t = 0;
    }
    // The shift can push an edge past 32 bits, for example a right edge near INT32_MAX with a
    // negative left one; clamping stops it from wrapping to a negative number.
    auto saturate = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    rect = VqRect(saturate(l), saturate(t), saturate(r), saturate(b));
}

int foDocument::IsEditStateSet() const {
    // 1 means that the host has switched editing off, not on. Without a handle the answer is 0.
    return handle_ && handle_->editingOff ? 1 : 0;
}

VqItemFactory* foDocument::NewItemFactory() {
    // The factory asks the host through the handle; without one there is nobody to ask.
    return new VqFoItemFactory(GetDocumentDefaults(1));
}

foDocumentDefaults* foDocument::GetDocumentDefaults(int required) const {
    // A nonzero required turns a missing handle into an exception; with 0 the caller has to handle
    // null.
    if (!handle_ && required)
        throw VqNullObject();
    return handle_;
}

// ---- Tree, requests and window ----

void foDocument::AddChild(VqItem* child) {
    VqDocument::AddChild(child);
    // The base class adds the child first, so the selection gets an item that is already in the
    // tree. A null child is passed on to the base but not selected.
    if (child)
        GetSelection().Select(child, 0);
}

VqItemList* foDocument::CopyChildList() const {
    // The base's list is held here until the end, so an exception while the main text is added
    // doesn't leak it. The caller receives ownership.
    std::unique_ptr<VqItemList> list(VqDocument::CopyChildList());
    if (VqKitText* main = const_cast<foDocument*>(this)->GetMainText()) {
        // Guards against a double entry when the base's list already holds the main text.
        if (!list->Contains(main))
            list->AddTail(main);
    }
    return list.release();
}

void foDocument::ShowChildren(VqItemList* list) {
    VqDocument::ShowChildren(list);
    if (VqKitText* main = GetMainText())
        main->ShowChildren(list);
}

void foDocument::ShowDescendants(VqItemList* list) {
    VqDocument::ShowDescendants(list);
    if (VqKitText* main = GetMainText())
        main->ShowDescendants(list);
}

int foDocument::HasHiddenDescendants() const {
    if (VqDocument::HasHiddenDescendants())
        return 1;
    // GetMainText resolves the reference and so isn't const; the cast lets this const query use
    // it. The main text counts when it is hidden itself or has something hidden below it.
    VqKitText* main = const_cast<foDocument*>(this)->GetMainText();
    return main && (main->IsHidden() || main->HasHiddenDescendants()) ? 1 : 0;
}

int32_t foDocument::GetRequestMask(int32_t) {
    return 0x2000000;
}

void foDocument::EndRequest(PropertyRequest& request) {
    if (VqKitText* main = GetMainText())
        main->BroadcastPropertyRequest(request);
}

VqItem* foDocument::GetSelectionProxy() {
    VqKitText* main = GetMainText();
    // A document without a main text stands for itself, so the answer is never null.
    return main ? static_cast<VqItem*>(main) : this;
}

void foDocument::AttachToWindow(const VqWindow& window) {
    VqDocument::AttachToWindow(window);
    if (VqKitText* main = GetMainText())
        main->AttachToWindow(window);
}

// Checks from the cheapest to the widest: the document's own attribute, then the window's editing
// state, then the document the services give for that window. Without a window or services only
// the first check counts.
int foDocument::IsReadOnly() {
    if (FindAttribute(VqReadOnlyAttribute::kId))
        return 1;
    VqWindow* window = GetWindow(0);
    VqEngineServices* services = FindEngineServices();
    if (!window || !services)
        return 0;
    HWND__* shown = window->GetHandle();
    if (services->IsEditingDisabled(shown))
        return 1;
    // The window may belong to another document, whose read-only attribute then applies here too.
    // This document is left out, as its attribute was tested at the start.
    foDocument* document = services->DocumentFromWindow(shown, 0);
    return document && document != this && document->FindAttribute(VqReadOnlyAttribute::kId) ? 1
                                                                                             : 0;
}

bool foDocument::IsEmpty() {
    // One child is enough to make the document not empty, whatever its text holds. With no
    // children, a missing main text, one without a kit object and one of size 0 all count as
    // empty.
    if (GetChildCount() != 0)
        return false;
    VqKitText* main = GetMainText();
    return !main || !main->GetKitObject() || main->GetTextSize() == 0;
}

void foDocument::OnItemsDragged() {
    NotifyHost(604, nullptr);
}

void foDocument::GetMargins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    left = marginLeft_;
    top = marginTop_;
    right = marginRight_;
    bottom = marginBottom_;
}

void foDocument::ApplyRequestToFirstMediaItem(VqItem* item, PropertyRequest& request) {
    if (!item)
        return;
    const VqItemList children = item->GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        // Only the first match in list order among the direct children gets the request; the
        // return keeps it from any later one.
        if (dynamic_cast<VqXrtItem*>(child)) {
            child->ApplyPropertyRequest(request, 0);
            return;
        }
    }
}

void foDocument::MarkSaved() {
    VqDocument::MarkSaved();
    // Ends the run only when a typing command is on top of the stack; another top command, or no
    // stack, is left alone.
    if (VqCommandStack* stack = FindCommandStack()) {
        if (auto* typing = dynamic_cast<VqTypingCommand*>(stack->GetTopCommand(1)))
            typing->EndTypingRun();
    }
}

int foDocument::AllowsAutoPlay() {
    // Three conditions must hold together: the base class allows it, there is a host handle, and
    // its streamFlags are not 0.
    return VqDocument::AllowsAutoPlay() && handle_ && handle_->streamFlags != 0 ? 1 : 0;
}

void foDocument::ResetDropTarget() {
    VqDocument::ResetDropTarget();
    // Comes after the base class's reset, so that dropping ends up disabled while the host has
    // editing off.
    if (IsEditStateSet())
        EnableDrop(false);
}

VqItemIterator* foDocument::NewVisOrderIterator(VqItem* item) {
    return new VqItem::NoHiddenVisOrderIterator(item);
}

VqSelection* foDocument::NewSelection() {
    return new foSelection(this);
}

bool foDocument::KeepsLooseObject(VqObject* object) {
    // Without this test a null object would equal an empty reference below and be reported as
    // kept.
    if (!object)
        return false;
    return object == backgroundImage_.Get() || object == static_cast<VqObject*>(mainText_.Get());
}

// ---- Guards ----

DocumentFlagJanitor::DocumentFlagJanitor(foDocument* document, uint32_t mask, int set)
    : document_(document), mask_(mask) {
    if (!document_)
        return;
    // Taken before the change, and only the bits under the mask. With flags 5 and mask 3, set
    // makes the flags 7 and saves 1.
    saved_ = document_->GetFlags() & mask_;
    const uint32_t flags = document_->GetFlags();
    document_->SetFlags(set ? flags | mask_ : flags & ~mask_);
}

DocumentFlagJanitor::~DocumentFlagJanitor() {
    // Puts back only the masked bits, so other flags changed meanwhile survive: 7 with mask 3 and
    // saved 1 becomes 4 | 1 = 5.
    if (document_)
        document_->SetFlags((document_->GetFlags() & ~mask_) | saved_);
}

HideCaretJanitor::HideCaretJanitor(foDocument* document)
    : document_(document), documentRef_(document) {
    if (!document_)
        return;
    // The kit answers 5 for a hidden caret, 0 without a kit object.
    VqKitText* text = document_->GetActiveText();
    const int16_t state = text ? text->GetCaretState() : 0;
    // A caret that is already hidden is not hidden again, and hidden_ stays false, so the
    // destructor won't show a caret that this object did not hide.
    if (state != 0 && state != 5) {
        text->ShowCaret(0);
        hidden_ = true;
    }
}

HideCaretJanitor::~HideCaretJanitor() {
    // The host may have closed the document meanwhile.
    if (!hidden_ || !documentRef_.Get())
        return;
    // The active text is asked for again rather than remembered, since the selection may have
    // changed and may hold no text now. Exceptions stop here because this is a destructor.
    try {
        if (VqKitText* text = document_->GetActiveText())
            text->ShowCaret(1);
    } catch (...) {
    }
}
