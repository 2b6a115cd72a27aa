// The text item's life: construction, the kit object and the text entering and leaving parents
// and documents. The archive form is in vq_kit_text_archive.cpp, text access in
// vq_kit_text_access.cpp.
#include "vq_kit_text.h"

#include "fo_container.h"
#include "fo_document.h"
#include "pg_rtf_reader.h"
#include "pg_rtf_writer.h"
#include "vq_alloc.h"
#include "vq_class_info.h"
#include "vq_engine_services.h"
#include "vq_item_event.h"
#include "vq_memory_stream.h"
#include "vq_stream_surrogate.h"
#include "vq_typing_command.h"

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name
#undef DrawText

#include <memory>
#include <new>

namespace {

constexpr uint32_t kKitAttributes = 0x92A;
constexpr uint32_t kSharedAttributes = 0x10000000 | 0x80000;
constexpr uint32_t kDocInfoNoGrow = 0x04;
constexpr int32_t kNotifySelection = 1025;

VqKitText::CaptionTextCreator gCaptionCreator = nullptr;
int32_t gLiveTexts = 0;

VqObject* CreateKitText(uint16_t* version) {
    if (version)
        *version = 1;
    return new (std::nothrow) VqKitText();
}
const ClassInfo gKitTextClass(ClassKey(VqKitText::kClassId), CreateKitText);

VqKitText* NewRealCaption() {
    return new VqKitText();
}

KitRect ToKit(const VqRect& r) {
    return KitRect{r.top, r.left, r.bottom, r.right};
}

// The kit's failure as the engine's: memory as VqAllocationException, anything else null.
[[noreturn]] void RaiseKitFailure(KitMemGlobals* mem) {
    if (mem && mem->lastError == KIT_ERR_MEMORY)
        throw VqAllocationException();
    throw VqNullObject();
}

KitMemGlobals& KitMemory() {
    KitMemGlobals* mem = GetEngineServices().GetKitMemGlobals();
    if (!mem)
        throw VqNullObject();
    return *mem;
}

} // namespace

// ---- Construction ----

VqKitText::VqKitText() {
    GetDefaultColumnStyle(columnStyle);
    ++gLiveTexts;
}

VqKitText::VqKitText(KitRef sharedRecord, const VqWindow& window)
    : VqItem(window), sharedTextRecord(sharedRecord) {
    GetDefaultColumnStyle(columnStyle);
    ++gLiveTexts;
}

VqKitText::VqKitText(const VqKitText& other)
    : VqItem(other), columnCount(other.columnCount), columnGap(other.columnGap),
      columnStyle(other.columnStyle), growDirection(other.growDirection),
      isContainerText(other.isContainerText), ruleLength(other.ruleLength) {
    // Without a kit object the content is the source's RTF stream, which the item copy shares;
    // with one, the content goes as the kit object holds it now.
    if (KitRef object = other.GetKitObject()) {
        RemoveStream(0);
        // The copy keeps the source's columns as they are now, and its content as RTF.
        const_cast<VqKitText&>(other).GetColumns(columnCount, columnGap);
        auto stream = std::make_unique<VqMemoryStream>();
        (void)object;
        PgRtfWriter writer(new PgRtfKitText(other));
        writer.Write(*stream);
        stream->Seek(0);
        auto shared = std::make_unique<VqSharedStream>(stream.get(), 0);
        stream.release(); // the shared stream holds it now
        SetStream(shared.get(), 0);
        shared.release();
    }
    ++gLiveTexts;
}

VqKitText::~VqKitText() {
    --gLiveTexts;
    DeleteReader();
    DisposeTextObject();
    DeleteAllHyperlinks();
    delete hyperlinks;
    hyperlinks = nullptr;
    // The command stays on the document's stack; it must no longer name this text.
    if (typingCommand)
        typingCommand->DetachFromText();
    typingCommand = nullptr;
}

VqObject* VqKitText::Clone() const {
    return new VqKitText(*this);
}

const ClassInfo& VqKitText::GetClassInfo() const {
    return gKitTextClass;
}

VqKitText::CaptionTextCreator VqKitText::SetCaptionTextCreator(CaptionTextCreator creator) {
    CaptionTextCreator old = gCaptionCreator;
    gCaptionCreator = creator;
    return old;
}

VqKitText* VqKitText::NewCaptionText() {
    VqKitText* text = gCaptionCreator ? gCaptionCreator() : NewRealCaption();
    if (!text)
        throw VqNullObject();
    return text;
}

int32_t VqKitText::LiveCount() {
    return gLiveTexts;
}

// ---- Kit object ----

KitRef VqKitText::GetKitObject() const {
    if (!textRecord)
        return 0;
    RtfUser user(*this, 0);
    return user.KitObject();
}

intptr_t VqKitText::KitWindow() const {
    if (!textRecord)
        return 0;
    RtfUser user(*this, 0);
    return user.Get() ? user->window : 0;
}

foDocument* VqKitText::GetFoDocument() const {
    return dynamic_cast<foDocument*>(GetDocument(0));
}

VqRect VqKitText::AreaRectInWindow() {
    VqRect bounds;
    GetBounds(bounds);
    if (VqWindow* window = GetPaintWindow(0))
        return RectToWindow(bounds, *window);
    return RectToDocument(bounds);
}

void VqKitText::CreateTextObject(intptr_t window, intptr_t hostValue, int32_t a, int32_t b,
                                 int32_t c, KitRef sharedRecord) {
    VqEngineServices& services = GetEngineServices();
    KitGlobals* globals = services.GetKitGlobals();
    KitMemGlobals& mem = KitMemory();
    if (!globals)
        throw VqNullObject();
    // A second object would orphan the first one's record.
    DisposeTextObject();

    // 1. The document shown in the window, and the item's bounds in that window's pixels.
    foDocument* document = services.DocumentFromWindow(reinterpret_cast<HWND>(window), 0);
    VqRect area;
    VqWindow* documentWindow = document ? document->GetWindow(0) : nullptr;
    VqRect bounds;
    GetBounds(bounds);
    if (documentWindow)
        area = RectToWindow(bounds, *documentWindow);
    else
        area = AreaRectInWindow();

    // 2. The record.
    sharedTextRecord = sharedRecord;
    KitRef record = pgAllocateNewRef(&mem, sizeof(VqKitTextRecord), 1, 0, 1);
    if (!record)
        throw VqAllocationException(0, sizeof(VqKitTextRecord));
    textRecord = record;

    try {
        // 3. Its values; a text that shares references takes the other's host value.
        KitRect kitArea = ToKit(area);
        intptr_t documentWindowHandle = window;
        if (documentWindow && documentWindow->HasHandle())
            documentWindowHandle = reinterpret_cast<intptr_t>(documentWindow->GetHandle());
        {
            RtfUser user(*this);
            user->editDrawMode = 1;
            user->displayDrawMode = 1;
            user->columnCount = 1;
            user->columnGap = 4;
            user->window = documentWindowHandle;
            user->pageRect = kitArea;
            user->visibleRect = kitArea;
            if (!sharedRecord) {
                user->creationA = a;
                user->creationB = b;
                user->kitExtra = c;
                user->hostData = hostValue;
                user->scrollUnitX = 16;
                user->scrollUnitY = 24;
            } else {
                pgPtr<VqKitTextRecord> shared(sharedRecord, 1, 0);
                const VqKitTextRecord* other = shared.Use(-1);
                user->creationA = 1;
                user->creationB = b | other->creationB;
                user->kitExtra = c | other->kitExtra;
                user->hostData = other->hostData;
                user->scrollUnitX = 0;
                user->scrollUnitY = 0;
            }
        }

        // 4. The item shows in the window.
        if (window) {
            if (documentWindow && documentWindowHandle == window) {
                AttachToWindow(*documentWindow);
            } else {
                VqWindow attached;
                attached.SetWindow(reinterpret_cast<HWND>(window));
                AttachToWindow(attached);
            }
        }

        // 5. The kit object over the item's area.
        KitRef shape = pgRectToShape(&mem, &kitArea);
        if (!shape)
            RaiseKitFailure(&mem);
        const uint32_t attributes =
            sharedRecord ? kKitAttributes | kSharedAttributes : kKitAttributes;
        KitRef object = pgNew(globals, window, shape, shape, 0, attributes);
        pgDisposeShape(shape);
        if (!object)
            RaiseKitFailure(&mem);
        {
            RtfUser user(*this);
            user->kitObject = object;
        }
        if (sharedRecord) {
            pgPtr<VqKitTextRecord> shared(sharedRecord, 1, 0);
            KitRef sharedObject = shared.Use(-1)->kitObject;
            if (sharedObject && !pgShareRefs(object, sharedObject, 0))
                RaiseKitFailure(&mem);
        }

        // 6. What the hooks find in the object.
        int32_t resolutionX = ScreenResolutionX();
        int32_t resolutionY = ScreenResolutionY();
        if (document) {
            resolutionX = document->GetResolutionX();
            resolutionY = document->GetResolutionY();
        }
        int32_t marginRight = 0;
        int32_t marginBottom = 0;
        if (document && !sharedRecord) {
            int32_t left = 0;
            int32_t top = 0;
            document->GetMargins(left, top, marginRight, marginBottom);
        }
        {
            PgRecUser head(object, 1);
            head->userItem = reinterpret_cast<intptr_t>(this);
            head->userRecord = static_cast<intptr_t>(textRecord);
            head->userExtra = c;
            if (sharedRecord) {
                RtfUser user(*this);
                head->userExtra = user->kitExtra;
            }
            head->resolution = static_cast<int32_t>((static_cast<uint32_t>(resolutionY) << 16) |
                                                    (static_cast<uint32_t>(resolutionX) & 0xFFFF));
            head->extraScrollH = marginRight;
            head->extraScrollV = marginBottom;
        }
        if (sharedRecord) {
            KitHooks hooks{};
            KitObjectProcs procs{};
            pgGetHooks(object, &hooks, &procs);
            procs.scrollAdjust = pgScrollAdjustProc;
            pgSetHooks(object, &hooks, &procs);
        }
        ApplyVisibleArea();

        // 7. The page shows the document's background.
        if (GetWindow(0) && document) {
            color_value color;
            pgOSToPgColor(document->GetBackgroundColor(0), &color);
            pgSetPageColor(object, &color);
        }

        // 8. Texts of their own grow with their content; shared ones follow their frame.
        const int32_t grow = sharedRecord ? 0 : 1;
        if (grow != autoGrow) {
            autoGrow = grow;
            const uint32_t info = pgGetDocInfo(object);
            pgSetDocInfo(object, grow ? info & ~kDocInfoNoGrow : info | kDocInfoNoGrow);
        }

        // 9. Invisible characters as the engine shows them.
        SetInvisiblesVisibility(services.GetShowInvisibles());
    } catch (...) {
        DisposeTextObject();
        throw;
    }
}

void VqKitText::NotifyTextLeaving() noexcept {
    try {
        if (foDocument* document = GetFoDocument())
            document->NotifyExclusionItemChanged(this, 6, 0, nullptr);
    } catch (...) {
        OutputDebugStringA("VqKitText: the document refused the notice of a text going\n");
    }
}

void VqKitText::DisposeTextObject() {
    DeleteAllHyperlinks();
    if (!textRecord)
        return;
    NotifyTextLeaving();
    KitRef object = 0;
    {
        RtfUser user(*this, 0);
        object = user.KitObject();
        if (user.Get())
            user->kitObject = 0;
    }
    if (object) {
        if (intptr_t printDevice = pgGetPrintDevice(object))
            DeleteDC(reinterpret_cast<HDC>(printDevice));
        pgDispose(object);
    }
    DisposeMemory(textRecord);
    textRecord = 0;
}

void VqKitText::RebuildTextObject(int32_t loadContent) {
    foContainer* owner = GetOwnerContainer(0);
    VqWindow* window = GetWindow(0);
    if (GetKitObject() && window &&
        KitWindow() != reinterpret_cast<intptr_t>(window->GetHandle())) {
        // A text kept its object while it was out of its document; it comes back to another
        // window, whose document the object does not know.
        TextStreamSaver(*this, nullptr);
        DisposeTextObject();
    }
    if (!GetKitObject()) {
        if (owner && !sharedTextRecord)
            sharedTextRecord = HostRecord(*owner);
        // An owned text flows with its host's styles: without them it waits for its host.
        if (window && (!owner || sharedTextRecord))
            CreateTextObject(reinterpret_cast<intptr_t>(window->GetHandle()), 0, 0, 0, 0,
                             sharedTextRecord);
    }
    if (GetKitObject()) {
        if (columnCount > 1)
            ApplyColumns(columnCount, columnGap);
        if (!RefreshLoadedLinks())
            return;
        if (loadContent && GetSharedStream(0, 0))
            LoadContentFromStream();
        ReapplyLoadedLinks();
    }
    if (owner) {
        if (foDocument* document = GetFoDocument())
            document->NotifyExclusionItemChanged(owner, 0, 0, nullptr);
    }
}

void VqKitText::LoadContentFromStream() {
    // Stream 0 itself: this item hands out the text it holds through GetStream.
    VqStream* stream = VqItem::GetStream(0, 0);
    KitRef object = GetKitObject();
    if (!stream || !object)
        return;
    (void)object;
    PgRtfReader reader(new PgRtfKitText(*this), 0, RtfLoadProgress, this);
    try {
        reader.Read(*stream);
    } catch (const PgRtfException&) {
        // Stored content that is no RTF costs the text its content, not its document.
        OutputDebugStringA("VqKitText: the stored content is no RTF\n");
    }
}

void VqKitText::MakeReader() {
    DeleteReader();
    if (!GetKitObject())
        return;
    // The storage first: once the reader is being built it owns the adaptor, failing or not.
    std::unique_ptr<PgRtfKitText> adaptor(new PgRtfKitText(*this));
    // A kept block of the foundation's heap: a document's texts are read one after another,
    // and each reader would otherwise ask the C runtime's heap for a block of over 8 KB, which
    // under Wine searches its free blocks of that size one by one.
    void* storage = VqAlloc(sizeof(PgRtfReader));
    if (!storage)
        throw std::bad_alloc();
    try {
        rtfReader = new (storage) PgRtfReader(adaptor.release(), 0, RtfLoadProgress, this);
    } catch (...) {
        VqFreeSized(storage, sizeof(PgRtfReader));
        throw;
    }
}

void VqKitText::DeleteReader() noexcept {
    if (rtfReader) {
        rtfReader->~PgRtfReader();
        VqFreeSized(rtfReader, sizeof(PgRtfReader));
    }
    rtfReader = nullptr;
}

KitRef VqKitText::HostRecord(foContainer& owner) {
    VqKitText* host = owner.FindHostText();
    if (!host || host == this)
        return 0;
    // A document read back rebuilds its texts in child order: a host met later is built first,
    // without content (its own pass reads that).
    if (!host->textRecord && !host->GetOwnerContainer(0) && host->GetWindow(0))
        host->RebuildTextObject(0);
    return host->textRecord;
}

foContainer* VqKitText::GetOwnerContainer(int required) const {
    foContainer* owner =
        isContainerText ? ownerContainer : dynamic_cast<foContainer*>(GetParent(0));
    if (!owner && required)
        throw VqNullObject();
    return owner;
}

int VqKitText::IsMainText() const {
    if (isContainerText)
        return 0;
    VqItem* parent = GetParent(0);
    VqDocument* document = GetDocument(0);
    if (!parent || parent != static_cast<VqItem*>(document))
        return 0;
    auto* fo = dynamic_cast<foDocument*>(document);
    if (fo && fo->HasFlag(foDocument::kArchivePass))
        return fo->GetMainText() == this;
    return sharedTextRecord == 0;
}

int VqKitText::IsAttached() {
    return GetParent(0) && GetKitObject() ? 1 : 0;
}

// ---- Parents and documents ----

void VqKitText::OnAttachedToParent() {
    VqItem::OnAttachedToParent();
    VqWindow* window = GetWindow(0);
    if (!GetKitObject() && window) {
        foContainer* owner = GetOwnerContainer(0);
        if (owner && !sharedTextRecord)
            sharedTextRecord = HostRecord(*owner);
        if (owner && !sharedTextRecord)
            return;
        CreateTextObject(reinterpret_cast<intptr_t>(window->GetHandle()), 0, 0, 0, 0,
                         sharedTextRecord);
        if (columnCount > 1)
            SetColumns(columnCount, columnGap, 0);
        if (GetSharedStream(0, 0))
            LoadContentFromStream();
        ReapplyLoadedLinks();
    }
    if (GetWindow(0)) {
        if (GetKitObject())
            RemoveAllStreams();
        AutoGrow(0, 0, 0);
    }
    foContainer::ResolveWaitingContainers(*this);
}

void VqKitText::OnDetachedFromParent() {
    VqItem::OnDetachedFromParent();
    if (!GetKitObject())
        return;
    TextStreamSaver(*this, nullptr);
    DisposeTextObject();
}

void VqKitText::OnAttachedToDocument() {
    RebuildTextObject(1);
    VqItem::OnAttachedToDocument();
    if (GetKitObject())
        RemoveAllStreams();
    foContainer::ResolveWaitingContainers(*this);
}

void VqKitText::OnDetachedFromDocument() {
    VqItem::OnDetachedFromDocument();
    // The kit object stays while the text keeps its parent: a text that leaves with its frame
    // comes back with it on undo, and the kit records of the history name this object. A text
    // that leaves its own parent disposes the object there.
    if (GetKitObject())
        NotifyTextLeaving();
}

void VqKitText::OnSelected() {
    VqItemEvent event(kNotifySelection, nullptr, 0, 0);
    NotifyParent(event, 1);
}

void VqKitText::OnDeselected() {
    VqItemEvent event(kNotifySelection, nullptr, 0, 0);
    NotifyParent(event, 1);
}

// ---- Own slots without a body of their own ----

void VqKitText::Hook(intptr_t) {}
