/*
 * Plays the OLE side of a drop against the bridge that turns an IDataObject into a drag the
 * receiving exports can read. OleScene installs recording handlers on a window and picks up the
 * drop target that comes with them; the tests then call DragEnter, DragOver and Drop on it
 * directly, with a TestDataObject as the source. Inside the handlers ReadBridged collects what the
 * exports report, for comparison with the offered data. The data object's reference count shows
 * whether the bridge let go of it.
 */
#include "dnd_state.h"
#include "ole_drop_target.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dnd;
using namespace dndtest;

namespace {

// A data object offering formats with fixed contents; medium says how GetData answers.
class TestDataObject : public IDataObject {
public:
    // Global puts the bytes in a memory block, Stream answers with a medium of another kind,
    // EmptyBlock gives a block of size 0, and Failing refuses in GetData although QueryGetData
    // still says yes.
    enum Medium { Global, Stream, EmptyBlock, Failing };
    struct Offer {
        UINT format;
        std::string bytes;
        Medium medium = Global;
    };
    std::vector<Offer> offers;
    // Starts at 1 for the test that owns the object on its stack. Release never deletes, so a
    // count back at 1 proves that the bridge paired its AddRef calls.
    LONG references = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--references); }
    // Matches by clipboard format alone and ignores the requested medium and aspect; the first
    // match wins. The pointer leads into offers and is good until that vector changes.
    const Offer* Find(const FORMATETC* format) const {
        for (const Offer& offer : offers)
            if (offer.format == format->cfFormat)
                return &offer;
        return nullptr;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        const Offer* offer = Find(format);
        if (!offer || offer->medium == Failing)
            return DV_E_FORMATETC;
        *medium = STGMEDIUM{};
        if (offer->medium == Stream) {
            medium->tymed = TYMED_ISTREAM;
            // TRUE ties the memory to the stream, so the last Release of the stream frees both.
            CreateStreamOnHGlobal(nullptr, TRUE, &medium->pstm);
            return S_OK;
        }
        medium->tymed = TYMED_HGLOBAL;
        if (offer->medium == EmptyBlock) {
            // A movable block of size 0 has a valid handle but no memory to lock, so the reader
            // has to cope with a null pointer from GlobalLock.
            medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
            return S_OK;
        }
        medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, offer->bytes.size());
        std::memcpy(GlobalLock(medium->hGlobal), offer->bytes.data(), offer->bytes.size());
        GlobalUnlock(medium->hGlobal);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // Answers yes for Stream, EmptyBlock and Failing offers as well. That is why those cases
        // still list a flavor and fail only when its size is asked for.
        return Find(format) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // COM requires a null ptd here even when the call is not implemented.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
};

// sizeResult is what GetFlavorDataSize returned. On a result other than 0, data stays empty, so
// the expected value for a failing medium is {type, 1, ""}.
struct Flavor {
    uint32_t type;
    int32_t sizeResult;
    std::string data;
    bool operator==(const Flavor&) const = default;
};

// What the receiving exports say about the bridged drag.
struct Seen {
    uint16_t items = 0;
    std::vector<Flavor> flavors;
    uint32_t attributes = 0;
};

// Walks the exports as a receiver would: item 1 gives the reference number, and the flavors are
// then numbered from 1 up to and including the count. Without an item it returns early with no
// flavors.
Seen ReadBridged(uint32_t drag) {
    Seen seen;
    CountDragItems(drag, &seen.items);
    GetDragAttributes(drag, &seen.attributes);
    uint32_t item = 0;
    if (GetDragItemReferenceNumber(drag, 1, &item) != 0)
        return seen;
    uint16_t flavors = 0;
    CountDragItemFlavors(drag, item, &flavors);
    for (uint16_t i = 1; i <= flavors; ++i) {
        Flavor f{};
        GetFlavorType(drag, item, i, &f.type);
        uint32_t size = 0;
        f.sizeResult = GetFlavorDataSize(drag, item, f.type, &size);
        if (f.sizeResult == 0) {
            f.data.resize(size);
            // GetFlavorData takes the capacity in count and returns the number of bytes delivered,
            // so the string is cut to that afterwards.
            uint32_t count = size;
            GetFlavorData(drag, item, f.type, f.data.data(), &count, 0);
            f.data.resize(count);
        }
        seen.flavors.push_back(f);
    }
    return seen;
}

// Builds a packed DIB: header, colour table, then rows padded to 4 bytes. A row 4 pixels wide
// takes (96 + 31) / 32 * 4 = 12 bytes at 24 bits and 4 bytes at 8 bits.
std::string Dib(int width, int height, int bits, const std::string& palette) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = WORD(bits);
    // A colour table entry has 4 bytes, so a palette of 1024 bytes counts 256 colours. PixelsOfDib
    // relies on this field to find the pixels.
    header.biClrUsed = DWORD(palette.size() / 4);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes += palette;
    int stride = ((width * bits + 31) / 32) * 4;
    for (int i = 0; i < stride * height; ++i)
        bytes += char(i * 37 + 11);
    return bytes;
}

// A 32-bit DIB whose three colour masks follow its 40-byte header.
std::string BitfieldsDib(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_BITFIELDS;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    // BI_BITFIELDS expects the masks in the order red, green, blue. They add 12 bytes, so a 4 by 2
    // picture takes 40 + 12 + 32 = 84.
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu})
        bytes.append(reinterpret_cast<const char*>(&mask), 4);
    for (int i = 0; i < width * height * 4; ++i)
        bytes += char(i * 37 + 11);
    return bytes;
}

// The pixels of a bitmap as 32-bit values, read back through GDI.
std::vector<uint32_t> Pixels(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(size_t(width * height));
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return pixels;
}

// Gives the expected pixels straight from the offered DIB, without the bridge. The pixels begin at
// 40 for 24 bits, at 40 + 256 * 4 = 1064 for 8 bits and at 40 + 12 = 52 with colour masks.
std::vector<uint32_t> PixelsOfDib(const std::string& dib, int width, int height) {
    HDC dc = GetDC(nullptr);
    auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const char* bits = dib.data() + sizeof(BITMAPINFOHEADER) + info->bmiHeader.biClrUsed * 4 +
                       (info->bmiHeader.biCompression == BI_BITFIELDS ? 12 : 0);
    HBITMAP bitmap = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    auto pixels = Pixels(bitmap, width, height);
    DeleteObject(bitmap);
    return pixels;
}

struct OleScene {
    TestWindow window;
    Recorder recorder;
    OleDropTarget* target = nullptr;
    OleScene() {
        InstallTrackingHandler(RecordTracking, window.hwnd(), recorder.refcon());
        InstallReceiveHandler(RecordReceive, window.hwnd(), recorder.refcon());
        // Borrowed, not owned: once both handlers are removed the pointer is good only for someone
        // who holds a reference of their own.
        target = State().windows.Find(window.hwnd())->target;
    }
    // Two tests have already removed the handlers themselves when this runs, so the results are
    // ignored.
    ~OleScene() {
        RemoveTrackingHandler(RecordTracking, window.hwnd());
        RemoveReceiveHandler(RecordReceive, window.hwnd());
    }
};

TEST(OleBridge, OfferedDataBecomesOneItemWithItsFlavors) {
    UINT fileName = RegisterClipboardFormatA("FileName");
    UINT rtf = RegisterClipboardFormatA("Rich Text Format");
    // The explicit length keeps the bytes after the zero: 10 characters, the zero and 7 more make
    // 18. The text flavor is expected to stop after the first 10.
    std::string text("plain text\0garbage", 18);
    std::string dib24 = Dib(4, 2, 24, "");
    std::string palette;
    // Entries are stored as blue, green, red and a zero byte, so index 200 becomes 200, 55, 100,
    // 0. Three different ramps make swapped channels visible.
    for (int i = 0; i < 256; ++i)
        palette += std::string{char(i), char(255 - i), char(i / 2), 0};
    std::string dib8 = Dib(4, 2, 8, palette);
    using M = TestDataObject::Medium;
    struct Case {
        const char* name;
        std::vector<TestDataObject::Offer> offers;
        std::vector<Flavor> flavors; // BMP data checked separately
        int32_t dropResult;
        DWORD effect;
        bool receiveCalled;
    };
    // A FileName offer hides the text beside it, keeps its closing zero and never reaches the
    // receive handler. RTF and text appear together, both cut at the zero. Data that cannot be
    // read still lists its flavor, but the size call gives 1 and the drop ends without effect. The
    // last DIB is cut to 140 bytes, so just 100 of its 1024 colour table bytes are there.
    const Case cases[] = {
        {"FileName and text",
         {{fileName, std::string("C:\\x.txt\0", 9)}, {CF_TEXT, "hello"}},
         {{FourCC("FILE"), 0, std::string("C:\\x.txt\0", 9)}},
         2,
         DROPEFFECT_NONE,
         false},
        {"RTF and text",
         {{rtf, std::string("{\\rtf1 hi}\0", 11)}, {CF_TEXT, text}},
         {{FourCC("RTF "), 0, "{\\rtf1 hi}"}, {FourCC("TEXT"), 0, "plain text"}},
         0,
         DROPEFFECT_COPY,
         true},
        {"unterminated text",
         {{CF_TEXT, "abc"}},
         {{FourCC("TEXT"), 0, "abc"}},
         0,
         DROPEFFECT_COPY,
         true},
        {"stream medium",
         {{CF_TEXT, "abc", M::Stream}},
         {{FourCC("TEXT"), 1, ""}},
         0,
         DROPEFFECT_NONE,
         false},
        {"empty block",
         {{CF_TEXT, "", M::EmptyBlock}},
         {{FourCC("TEXT"), 1, ""}},
         0,
         DROPEFFECT_NONE,
         false},
        {"failing GetData",
         {{CF_TEXT, "abc", M::Failing}},
         {{FourCC("TEXT"), 1, ""}},
         0,
         DROPEFFECT_NONE,
         false},
        {"24-bit DIB", {{CF_DIB, dib24}}, {}, 0, DROPEFFECT_COPY, true},
        {"8-bit DIB", {{CF_DIB, dib8}}, {}, 0, DROPEFFECT_COPY, true},
        {"32-bit DIB with colour masks",
         {{CF_DIB, BitfieldsDib(4, 2)}},
         {},
         0,
         DROPEFFECT_COPY,
         true},
        {"DIB with a short colour table",
         {{CF_DIB, dib8.substr(0, 40 + 100)}},
         {{FourCC("BMP "), 1, ""}},
         0,
         DROPEFFECT_NONE,
         false},
    };
    for (const Case& c : cases) {
        OleScene s;
        TestDataObject data;
        data.offers = c.offers;
        Seen atEnter, atDrop;
        // Reads the drag on message 2 and again on message 0, so the flavors are compared both on
        // entering and on receiving.
        s.recorder.onCall = [&](int32_t message, uint32_t drag) {
            if (message == 2)
                atEnter = ReadBridged(drag);
            if (message == 0)
                atDrop = ReadBridged(drag);
        };
        // The source offers copy and move; the bridge is expected to narrow this to copy.
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        ASSERT_EQ(s.target->DragEnter(&data, 0, POINTL{5, 5}, &effect), S_OK) << c.name;
        EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY)) << c.name;
        EXPECT_EQ(atEnter.items, 1) << c.name;
        EXPECT_EQ(atEnter.attributes, 1u) << c.name;
        // An empty flavor list marks the DIB cases to be checked as pictures. The short colour
        // table lists its failing flavor and is compared like the others.
        bool bitmap = c.offers[0].format == CF_DIB && c.flavors.empty();
        if (!bitmap) {
            EXPECT_EQ(atEnter.flavors, c.flavors) << c.name;
        } else {
            ASSERT_EQ(atEnter.flavors.size(), 1u) << c.name;
            const std::string& bmp = atEnter.flavors[0].data;
            // A BMP file is the packed DIB with a file header of 14 bytes in front.
            ASSERT_EQ(bmp.size(), c.offers[0].bytes.size() + 14) << c.name;
            EXPECT_EQ(bmp.substr(0, 2), "BM");
            // The pixels start where the header, colour table and masks end.
            const int bits = uint8_t(c.offers[0].bytes[14]);
            const size_t pixelBytes = size_t((4 * bits + 31) / 32 * 4 * 2);
            uint32_t offBits = 0;
            std::memcpy(&offBits, bmp.data() + 10, 4);
            // With colour masks the file has 14 + 84 = 98 bytes and 32 of them are pixels, so the
            // offset has to be 66.
            EXPECT_EQ(offBits, bmp.size() - pixelBytes) << c.name;
            TempDir dir;
            std::string path = dir.File("picture.bmp", bmp);
            // Windows reads the file back as an independent check that header, table and offset
            // agree.
            HBITMAP loaded = static_cast<HBITMAP>(LoadImageA(
                nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
            ASSERT_NE(loaded, nullptr) << c.name;
            EXPECT_EQ(Pixels(loaded, 4, 2), PixelsOfDib(c.offers[0].bytes, 4, 2)) << c.name;
            DeleteObject(loaded);
        }
        DWORD over = DROPEFFECT_COPY;
        EXPECT_EQ(s.target->DragOver(0, POINTL{6, 6}, &over), S_OK) << c.name;
        EXPECT_EQ(over, DWORD(DROPEFFECT_COPY)) << c.name;
        DWORD dropEffect = DROPEFFECT_COPY;
        EXPECT_EQ(s.target->Drop(&data, 0, POINTL{6, 6}, &dropEffect), HRESULT(c.dropResult))
            << c.name;
        EXPECT_EQ(dropEffect, c.effect) << c.name;
        bool received = false;
        for (const Call& call : s.recorder.calls)
            received |= call.message == 0;
        EXPECT_EQ(received, c.receiveCalled) << c.name;
        if (received && !bitmap) {
            EXPECT_EQ(atDrop.flavors, c.flavors) << c.name;
        }
        // Entering and moving give 1, 2, 3, and an accepted drop adds 0. 4 and 5 close the
        // sequence except after a FileName drop, which is expected to stop at 3.
        std::vector<int32_t> expected = {1, 2, 3};
        if (c.receiveCalled)
            expected.push_back(0);
        if (c.offers[0].format != fileName) {
            expected.push_back(4);
            expected.push_back(5);
        }
        EXPECT_EQ(s.recorder.Messages(s.window.hwnd()), expected) << c.name;
        EXPECT_FALSE(State().ole.active) << c.name;
        EXPECT_EQ(data.references, 1) << c.name;
    }
}

TEST(OleBridge, EffectsFollowTheTrackingAnswers) {
    OleScene s;
    TestDataObject data;
    data.offers = {{CF_TEXT, "abc"}};
    struct Step {
        int32_t answer; // of message 3 (and 2 at enter)
        LONG x;
        DWORD allowed;
        DWORD effect;
    };
    // The table is one continuous drag, so a row depends on those before it. x has to change for
    // the handler to be asked again: the second row at 3 would refuse, yet the earlier copy effect
    // comes back.
    const Step steps[] = {
        {7002, 1, DROPEFFECT_COPY, DROPEFFECT_NONE}, // enter refused
        {7000, 2, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {7001, 3, DROPEFFECT_COPY, DROPEFFECT_COPY}, // keeps the previous effect
        {7002, 3, DROPEFFECT_COPY, DROPEFFECT_COPY}, // same point: repeats, no call
        {7002, 4, DROPEFFECT_COPY, DROPEFFECT_NONE},
        {0, 5, DROPEFFECT_MOVE, DROPEFFECT_NONE}, // the source allows no copy
        {0, 6, DROPEFFECT_COPY, DROPEFFECT_COPY},
    };
    bool first = true;
    for (const Step& step : steps) {
        s.recorder.answers[2] = step.answer;
        s.recorder.answers[3] = step.answer;
        DWORD effect = step.allowed;
        if (first) {
            s.target->DragEnter(&data, 0, POINTL{step.x, 0}, &effect);
            uint32_t item = 99;
            // Item numbers start at 1 and the bridge has one item, so 0 and 2 are both out of
            // range. The preset 99 shows that a refused call leaves its output alone.
            EXPECT_EQ(GetDragItemReferenceNumber(0, 0, &item), 6);
            EXPECT_EQ(GetDragItemReferenceNumber(0, 2, &item), 6);
            EXPECT_EQ(item, 99u);
        } else
            s.target->DragOver(0, POINTL{step.x, 0}, &effect);
        first = false;
        EXPECT_EQ(effect, step.effect) << step.x << " " << step.answer;
    }
    // The handler's result comes back from Drop unchanged as an HRESULT, and a failure turns the
    // effect to none although the last move allowed a copy.
    s.recorder.receiveAnswer = -1857;
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(s.target->Drop(&data, 0, POINTL{6, 0}, &effect), HRESULT(-1857));
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(data.references, 1);
}

TEST(OleBridge, TheTargetLivesWhileOleHoldsIt) {
    OleScene s;
    OleDropTarget* target = s.target;
    // Stands for the reference OLE keeps. It has to be taken before the handlers go, because
    // removing them drops the window's own reference.
    target->AddRef();
    RemoveReceiveHandler(RecordReceive, s.window.hwnd());
    RemoveTrackingHandler(RecordTracking, s.window.hwnd());
    TestDataObject data;
    data.offers = {{CF_TEXT, "abc"}};
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->DragEnter(&data, 0, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(target->Release(), 0u); // freed, and it let go of the data object
    EXPECT_EQ(data.references, 1);
    // Neither a drop nor a leave ended this drag, so the shared flag is reset by hand for the
    // tests that follow.
    State().ole.active = false;
}

TEST(OleBridge, ADropOutlivesAReceiveHandlerThatRemovesItself) {
    OleScene s;
    TestDataObject data;
    data.offers = {{CF_TEXT, "abc"}};
    // Taken after the scene is built, so the count includes its target.
    const LONG before = OleDropTarget::Live();
    // The start value can't equal a live count, so the comparison below also proves that the
    // handler ran.
    LONG during = -1;
    s.recorder.onCall = [&](int32_t message, uint32_t) {
        if (message != 0)
            return;
        // Removing both handlers in the middle of Drop gives up the window's reference. Drop must
        // hold one of its own until it returns, or it would go on in a freed object.
        RemoveReceiveHandler(RecordReceive, s.window.hwnd());
        RemoveTrackingHandler(RecordTracking, s.window.hwnd());
        during = OleDropTarget::Live();
    };
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(s.target->DragEnter(&data, 0, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(s.target->Drop(&data, 0, POINTL{1, 1}, &effect), S_OK);
    EXPECT_EQ(during, before); // the drop still held the target
    // The target was freed as Drop returned, so s.target must not be used from here on.
    EXPECT_EQ(OleDropTarget::Live(), before - 1);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(data.references, 1);
    EXPECT_FALSE(State().ole.active);
}

} // namespace
