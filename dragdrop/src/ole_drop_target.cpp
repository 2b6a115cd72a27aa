/*
 * Receives OLE drags over one window and translates them into calls of the tracking and receive
 * handlers. DragEnter takes a reference on the data object, fetches up to two flavors into first_
 * and second_ and publishes pointers to them in State().ole, where they hold until ReleaseData.
 * DragOver and DragLeave pass movement and exit to the tracking handler, whose answers on entry
 * and movement decide the effect. Drop calls the receive handler, unless a file was offered, and
 * then lets the data go. The object is reference-counted and deletes itself in Release.
 */
#include "ole_drop_target.h"

#include "dnd_state.h"
#include "type_codes.h"

#include <cstring>
#include <new>

namespace dnd {
namespace {

constexpr uint32_t kFileHeaderSize = 14;

// Bytes of the DIB's header and colour table, or 0 when they overrun its block.
uint64_t DibHeaderBytes(const uint8_t* dib, uint64_t size) {
    // The first four bytes give the header's own size, which tells the core header from the later
    // ones, so they must be present before anything else is read.
    if (size < 4)
        return 0;
    uint32_t headerSize;
    std::memcpy(&headerSize, dib, 4);
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        if (size < headerSize)
            return 0;
        BITMAPCOREHEADER core;
        std::memcpy(&core, dib, sizeof core);
        // Core tables take three bytes a colour: 8 bits give 256 * 3 = 768 bytes, 780 with the
        // 12-byte header. Above 8 bits there is no table.
        uint64_t table = core.bcBitCount <= 8 ? (uint64_t(1) << core.bcBitCount) * 3 : 0;
        return headerSize + table <= size ? headerSize + table : 0;
    }
    if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > size)
        return 0;
    BITMAPINFOHEADER info;
    std::memcpy(&info, dib, sizeof info);
    // A count of 0 means the full palette at 8 bits or fewer: 4 bits give 16 colours, so 40 + 16 *
    // 4 = 104 bytes. The 64-bit sums keep a huge biClrUsed from wrapping past the size check.
    uint64_t colours = info.biClrUsed;
    if (colours == 0 && info.biBitCount <= 8)
        colours = uint64_t(1) << info.biBitCount;
    uint64_t table = colours * 4;
    // After a plain 40-byte header the three colour masks follow as 12 extra bytes; larger headers
    // contain them.
    if (info.biCompression == BI_BITFIELDS && headerSize == sizeof(BITMAPINFOHEADER))
        table += 12;
    uint64_t total = headerSize + table;
    return total <= size ? total : 0;
}

void PutU16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* at, uint32_t v) {
    PutU16(at, uint16_t(v));
    PutU16(at + 2, uint16_t(v >> 16));
}

LONG g_live;

} // namespace

OleDropTarget* OleDropTarget::Create(HWND window) {
    return new (std::nothrow) OleDropTarget(window);
}

LONG OleDropTarget::Live() {
    // Swapping 0 for 0 changes nothing, so this serves as an atomic read.
    return InterlockedCompareExchange(&g_live, 0, 0);
}

OleDropTarget::OleDropTarget(HWND window)
    : window_(window), fileNameFormat_(RegisterClipboardFormatA("FileName")),
      rtfFormat_(RegisterClipboardFormatA("Rich Text Format")) {
    ++State().counter;
    InterlockedIncrement(&g_live);
}

OleDropTarget::~OleDropTarget() {
    InterlockedDecrement(&g_live);
    if (data_) {
        ReleaseData();
        data_->Release();
        data_ = nullptr;
        State().ole.active = false;
    }
}

void OleDropTarget::SetHandlers(TrackingHandler tracking, UINT_PTR trackingRefcon,
                                ReceiveHandler receive, UINT_PTR receiveRefcon) {
    tracking_ = tracking;
    trackingRefcon_ = trackingRefcon;
    receive_ = receive;
    receiveRefcon_ = receiveRefcon;
}

HRESULT STDMETHODCALLTYPE OleDropTarget::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
        *out = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE OleDropTarget::AddRef() {
    return ULONG(InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE OleDropTarget::Release() {
    // Kept in a local, because no member may be touched after the object deletes itself.
    LONG left = InterlockedDecrement(&references_);
    if (left == 0)
        delete this;
    return ULONG(left);
}

// 0 and 7000 accept the drag, 7001 leaves the earlier decision as it is, and any other answer
// refuses.
void OleDropTarget::TakeAnswer(int32_t answer) {
    if (answer == 0 || answer == 7000)
        accepted_ = true;
    else if (answer != 7001)
        accepted_ = false;
}

DWORD OleDropTarget::Effect(DWORD allowed) const {
    return (accepted_ && (allowed & DROPEFFECT_COPY)) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// Asks the data object for one flavor as a global block and keeps that block in flavor until
// ReleaseFlavor. Each failure leaves size 0 and data null. A type other than the three mapped
// below is requested as CF_TEXT.
void OleDropTarget::Fetch(uint32_t type, Flavor* flavor, uint32_t* size, const uint8_t** data) {
    *size = 0;
    *data = nullptr;
    CLIPFORMAT format = CF_TEXT;
    if (type == kTypeBmp)
        format = CF_DIB;
    else if (type == kTypeRtf)
        format = CLIPFORMAT(rtfFormat_);
    else if (type == kTypeFile)
        format = CLIPFORMAT(fileNameFormat_);
    FORMATETC request{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM& medium = flavor->medium;
    if (FAILED(data_->GetData(&request, &medium))) {
        medium = STGMEDIUM{};
        return;
    }
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        ReleaseStgMedium(&medium);
        medium = STGMEDIUM{};
        return;
    }
    SIZE_T bytes = GlobalSize(medium.hGlobal);
    auto* memory = bytes ? static_cast<const uint8_t*>(GlobalLock(medium.hGlobal)) : nullptr;
    if (!memory) {
        ReleaseStgMedium(&medium);
        medium = STGMEDIUM{};
        return;
    }
    // From here on an early return leaves the medium to ReleaseFlavor, which unlocks and releases
    // it.
    flavor->locked = true;
    // Leaves room for the 14 header bytes a bitmap gains, so that total below cannot wrap around
    // 32 bits.
    if (bytes > 0xFFFFFFFFu - kFileHeaderSize)
        return; // larger than a flavor can say
    if (type == kTypeText || type == kTypeRtf) {
        // Text ends at its terminator or at the end of its block, whichever comes first.
        *size = uint32_t(strnlen(reinterpret_cast<const char*>(memory), bytes));
        *data = memory;
        return;
    }
    if (type == kTypeBmp) {
        uint64_t header = DibHeaderBytes(memory, bytes);
        if (header == 0)
            return;
        // Builds a bitmap file by putting a file header before the DIB. Its last field is the
        // offset of the pixels: a 40-byte header without a table gives 14 + 40 = 54.
        uint32_t total = uint32_t(bytes) + kFileHeaderSize;
        auto* block = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, total));
        if (!block)
            return;
        block[0] = 'B';
        block[1] = 'M';
        PutU32(block + 2, total);
        PutU32(block + 6, 0);
        PutU32(block + 10, uint32_t(kFileHeaderSize + header));
        std::memcpy(block + kFileHeaderSize, memory, bytes);
        flavor->copy = block;
        *size = total;
        *data = block;
        return;
    }
    *size = uint32_t(bytes);
    *data = memory;
}

// Unlocks before releasing the medium, since the block may be freed with it, and resets each field
// so that a second call does nothing.
void OleDropTarget::ReleaseFlavor(Flavor* flavor) {
    if (flavor->locked && flavor->medium.hGlobal)
        GlobalUnlock(flavor->medium.hGlobal);
    flavor->locked = false;
    if (flavor->medium.tymed != TYMED_NULL)
        ReleaseStgMedium(&flavor->medium);
    flavor->medium = STGMEDIUM{};
    if (flavor->copy)
        GlobalFree(flavor->copy);
    flavor->copy = nullptr;
}

void OleDropTarget::ReleaseData() {
    ReleaseFlavor(&first_);
    ReleaseFlavor(&second_);
    OleDropState& ole = State().ole;
    // The shared pointers lead into the blocks just released, so they are cleared with them.
    ole.firstData = ole.secondData = nullptr;
    ole.firstSize = ole.secondSize = 0;
}

HRESULT STDMETHODCALLTYPE OleDropTarget::DragEnter(IDataObject* data, DWORD, POINTL point,
                                                   DWORD* effect) {
    DndState& st = State();
    OleDropState& ole = st.ole;
    allowed_ = effect ? *effect : DROPEFFECT_COPY;
    // An enter that follows no leave still finds the earlier object, which must be let go first.
    if (data_) {
        ReleaseData();
        data_->Release();
    }
    data_ = data;
    if (data_)
        data_->AddRef();
    ole = OleDropState{};
    ole.active = true;
    last_ = point;
    // Starts out accepted, so a window without a tracking handler shows the copy effect whenever
    // the source allows copying.
    accepted_ = true;
    if (data_) {
        auto offered = [&](UINT format) {
            FORMATETC request{CLIPFORMAT(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            return data_->QueryGetData(&request) == S_OK;
        };
        // The order is a preference: file name, bitmap, rich text, plain text. Only rich text
        // brings a second flavor, the plain text beside it.
        if (offered(fileNameFormat_))
            ole.firstType = kTypeFile;
        else if (offered(CF_DIB))
            ole.firstType = kTypeBmp;
        else if (offered(rtfFormat_)) {
            ole.firstType = kTypeRtf;
            if (offered(CF_TEXT))
                ole.secondType = kTypeText;
        } else if (offered(CF_TEXT))
            ole.firstType = kTypeText;
        if (ole.firstType)
            Fetch(ole.firstType, &first_, &ole.firstSize, &ole.firstData);
        if (ole.secondType)
            Fetch(ole.secondType, &second_, &ole.secondSize, &ole.secondData);
    }
    if (tracking_) {
        int32_t r = tracking_(1, window_, trackingRefcon_, st.counter);
        // Entry sends 1 and then 2; a nonzero answer to the first skips the second and is itself
        // the verdict.
        if (r == 0)
            r = tracking_(2, window_, trackingRefcon_, st.counter);
        TakeAnswer(r);
    }
    lastEffect_ = Effect(allowed_);
    if (effect)
        *effect = lastEffect_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
    if (effect)
        allowed_ = *effect;
    // OLE calls this repeatedly even while the pointer rests; an unmoved point gets the last
    // effect without a call to the handler.
    if (point.x == last_.x && point.y == last_.y) {
        if (effect)
            *effect = lastEffect_;
        return S_OK;
    }
    int32_t r = 0;
    if (tracking_) {
        r = tracking_(3, window_, trackingRefcon_, State().counter);
        TakeAnswer(r);
    }
    last_ = point;
    lastEffect_ = Effect(allowed_);
    if (effect)
        *effect = lastEffect_;
    return HRESULT(r);
}

HRESULT STDMETHODCALLTYPE OleDropTarget::DragLeave() {
    if (tracking_) {
        int32_t r = tracking_(4, window_, trackingRefcon_, State().counter);
        // Mirrors entry: 5 follows only when 4 was answered with 0.
        if (r == 0)
            tracking_(5, window_, trackingRefcon_, State().counter);
    }
    State().ole.active = false;
    if (data_) {
        ReleaseData();
        data_->Release();
        data_ = nullptr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OleDropTarget::Drop(IDataObject*, DWORD, POINTL, DWORD* effect) {
    // Keep ourselves alive before any handler runs: the receive handler may remove itself and
    // with it our window record's reference.
    AddRef();
    OleDropState& ole = State().ole;
    if (effect)
        allowed_ = *effect;
    int32_t r = 0;
    DWORD result = DROPEFFECT_NONE;
    bool isFile = ole.firstType == kTypeFile;
    if (isFile) {
        r = 2;
    } else if (ole.firstSize != 0 && receive_) {
        r = receive_(window_, receiveRefcon_, State().counter);
        if (r == 0 && (allowed_ & DROPEFFECT_COPY))
            result = DROPEFFECT_COPY;
    }
    if (effect)
        *effect = result;
    if (!isFile) {
        // Runs after the receive handler, which may still read the published data; the tracking
        // handler then gets its 4 and 5 as on any exit.
        DragLeave();
    } else if (data_) {
        ReleaseData();
        data_->Release();
        data_ = nullptr;
    }
    State().ole.active = false;
    // This may drop the last reference, so nothing after it uses a member; r is a local.
    Release();
    return HRESULT(r);
}

} // namespace dnd
