// The engine clipboard in one process: copies announced for delayed rendering and rendered
// through the host window, pastes of the engine's own items, of its private format written by
// another engine, and of other programs' formats, and hostile data on the Windows clipboard.
#include "property_fixture.h"
#undef GetClassInfo

#include "engine_record.h"
#include "vq_alloc.h"
#include "vq_class_info.h"
#include "vq_clipboard.h"
#include "vq_clipboard_routines.h"
#include "vq_default_clipboard.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_rtf_clipboard_format.h"
#include "vq_text.h"
#include "xrtd_clipboard_format.h"
#include "xrtf_clipboard_format.h"
#undef GetClassInfo

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The stream is rewound before the read, so the result does not depend on where an earlier read
// left it. A null stream gives an empty string, and the comparison in the calling test then fails
// instead of the process.
std::string StreamBytes(VqStream* stream) {
    if (!stream)
        return {};
    std::string bytes(stream->Length(), '\0');
    stream->Seek(0);
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// A moveable global block of the bytes, which the Windows clipboard may take over.
HGLOBAL Block(const std::string& bytes) {
    // An empty string still asks for one byte: GlobalAlloc with GMEM_MOVEABLE and size zero
    // returns a discarded block with no memory behind it. An empty input therefore reaches the
    // clipboard as a one-byte block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.empty() ? 1 : bytes.size());
    if (block && !bytes.empty()) {
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return block;
}

// A packed 24-bit DIB of width x height whose bytes derive from seed.
std::string Dib(int width, int height, int seed) {
    // DIB rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    std::string dib(40 + static_cast<size_t>(rowBytes) * height, '\0');
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::memcpy(dib.data(), &h, sizeof h);
    for (size_t i = 40; i < dib.size(); ++i)
        dib[i] = static_cast<char>(i * 13 + seed);
    return dib;
}

// A WAV file of n 8-bit mono samples at 11,025 Hz.
std::string Wave(uint32_t n) {
    std::string file(44 + n, '\0');
    // Writes the low bytes of v in little-endian order, as RIFF wants them: 11025 is 0x2B11 and
    // goes out as 11 2B 00 00.
    auto put = [&file](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<char>(v >> (8 * i));
    };
    std::memcpy(file.data(), "RIFF", 4);
    // The RIFF size counts what follows its own eight bytes, so a file of 44 + n bytes holds 36 +
    // n here; 64 samples give 100.
    put(4, 36 + n, 4);
    std::memcpy(file.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 1, 2);
    put(24, 11025, 4);
    // Bytes per second equal samples per second because a sample is one byte on one channel; the
    // block size below is 1 for the same reason.
    put(28, 11025, 4);
    put(32, 1, 2);
    put(34, 8, 2);
    std::memcpy(file.data() + 36, "data", 4);
    put(40, n, 4);
    // A sawtooth that climbs from 128 to 188 in steps of 4 and starts again every 16 samples, so
    // each value fits one byte.
    for (uint32_t i = 0; i < n; ++i)
        file[44 + i] = static_cast<char>(128 + (i % 16) * 4);
    return file;
}

// Puts data on the Windows clipboard as another program does: no owner window, so the
// engine's own announcement is gone.
void Offer(const std::vector<std::pair<UINT, HANDLE>>& data) {
    // A failed assertion here leaves only this helper, and the calling test runs on. Each handle
    // that SetClipboardData accepts belongs to Windows from then on, so callers must neither free
    // nor change it.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying also frees the previous contents and takes ownership from the window that had it.
    // With an empty vector this is all that happens, which is how the fixture clears the
    // clipboard.
    EmptyClipboard();
    for (const auto& [format, handle] : data)
        EXPECT_NE(SetClipboardData(format, handle), nullptr) << "format " << format;
    CloseClipboard();
}

// Only lists the formats and asks for no data, so it triggers no delayed rendering. The set is
// also empty when the clipboard cannot be opened.
std::set<UINT> OfferedFormats() {
    std::set<UINT> formats;
    if (!OpenClipboard(nullptr))
        return formats;
    // Each call takes the format returned by the one before; zero starts the walk and zero ends
    // it. The clipboard has to stay open throughout.
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
        formats.insert(format);
    CloseClipboard();
    return formats;
}

// The host window's procedure keeps the Windows clipboard supplied, as a host does; each
// forwarding window keeps its previous procedure in a property.
constexpr char kPreviousProcedure[] = "ClipboardTestProcedure";
// Counts the render messages that found an engine clipboard. It goes up before the rendering
// starts, so a rendering that throws is counted too.
int gRenderRequests = 0;
LRESULT CALLBACK ForwardRender(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Both messages are answered here and never reach the previous procedure, even when there is
    // no engine clipboard to ask.
    if (message == WM_RENDERFORMAT || message == WM_RENDERALLFORMATS) {
        EngineRecord* record = FindEngineRecord();
        if (record && record->clipboard) {
            ++gRenderRequests;
            // The caller of this procedure is Windows, and no C++ exception may pass through it. A
            // rendering that throws leaves its format without data, which shows up as a null
            // handle for whoever asked.
            try {
                // WM_RENDERFORMAT names one format in wParam and arrives while the requester has
                // the clipboard open. WM_RENDERALLFORMATS arrives when the owner window is being
                // destroyed and names none.
                if (message == WM_RENDERFORMAT)
                    record->clipboard->RenderFormat(static_cast<uint32_t>(wParam));
                else
                    record->clipboard->RenderAllFormats();
            } catch (...) {
            }
        }
        return 0;
    }
    // Looked up before the property is removed below, so that WM_NCDESTROY itself still reaches
    // the previous procedure.
    const auto previous = reinterpret_cast<WNDPROC>(GetPropA(window, kPreviousProcedure));
    if (message == WM_NCDESTROY)
        RemovePropA(window, kPreviousProcedure);
    return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                    : DefWindowProcA(window, message, wParam, lParam);
}
void ForwardRendering(HWND window) {
    // Call this once per window. A second call would store ForwardRender as its own previous
    // procedure, and the next ordinary message would recurse without end.
    const auto previous = reinterpret_cast<HANDLE>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    // The property must be in place before the procedure is replaced, because ForwardRender looks
    // it up for each message it passes on.
    SetPropA(window, kPreviousProcedure, previous);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForwardRender));
}

class ClipboardTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        // The engine's clipboard on the host window, which answers the render messages.
        EngineRecord& record = GetEngineRecord();
        // The slot's old clipboard is deleted and replaced, so every test starts with a clipboard
        // that holds no items and is bound to this test's host window.
        delete record.clipboard;
        record.clipboard = NewEngineClipboard(VqWindow(host.Window()));
        ForwardRendering(host.Window());
        gRenderRequests = 0;
        Offer({});
    }
    void TearDown() override {
        PropertyTest::TearDown();
        // Nothing of this test's engine stays announced for the next one.
        Offer({});
    }

    // Read from the engine record at each call, so a test that swaps the record's clipboard gets
    // the new one here.
    VqClipboard& Clipboard() { return *GetEngineRecord().clipboard; }

    // The document's top-level items.
    std::vector<VqItem*> Items() {
        std::vector<VqItem*> items;
        // Kept in a local because the iterator works on its address, and the list must outlive the
        // walk.
        const VqItemList children = Document().GetChildren();
        VqItemListIterator it(&children);
        for (VqItem* item = it.First(); item; item = it.Next())
            items.push_back(item);
        return items;
    }

    // The contents of a paste, owned.
    struct Contents {
        // The declared destructor rules out an implicit move and the unique_ptr rules out a copy,
        // so one Contents owns a paste for its whole life. The items are deleted first, then the
        // list that names them.
        std::unique_ptr<VqItemList> list;
        ~Contents() {
            if (list)
                list->DeleteAllItems();
        }
        // The pointers stay owned by the list and die with this Contents. Tests check list for
        // null before they call this.
        std::vector<VqItem*> Items() const {
            std::vector<VqItem*> items;
            VqItemListIterator it(list.get());
            for (VqItem* item = it.First(); item; item = it.Next())
                items.push_back(item);
            return items;
        }
    };
    // Asks the clipboard directly and not through the document, so the document and its undo steps
    // stay out of it. The list is null when there is nothing to paste.
    Contents Paste() { return Contents{std::unique_ptr<VqItemList>(Clipboard().GetContents())}; }
};

// The characters of a frame's text: the kit's when it has made the text, else the RTF a copy
// carries until then.
std::string FrameText(VqItem* item) {
    // An item that is not a frame, such as the header at the start of a copy, gives an empty
    // string.
    auto* frame = dynamic_cast<VqFrameContainer*>(item);
    if (!frame)
        return {};
    const VqItemList children = frame->GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        // The first text child decides. The qualified call to VqItem::GetStream bypasses any
        // override in the text class and reads the stream the item carries.
        if (auto* text = dynamic_cast<VqKitText*>(child))
            return text->GetKitObject() ? text->GetAllText()
                                        : StreamBytes(text->VqItem::GetStream(0, 0));
    }
    return {};
}

// Which of the words the frame's text holds ("" for none).
std::string WordOf(VqItem* item, std::initializer_list<const char*> words) {
    // The words are tried in the order given and the first one contained in the text wins. This
    // works on plain text; in RTF, formatting codes may split a word.
    const std::string text = FrameText(item);
    for (const char* word : words) {
        if (text.find(word) != std::string::npos)
            return word;
    }
    return {};
}

// ---- Clipboard in one process ----

TEST_F(ClipboardTest, CopyThenPasteTwiceGivesTwoIndependentCloneSets) {
    VqFrameContainer* first = AddTextFrame({10, 10, 110, 60}, "First");
    VqFrameContainer* second = AddTextFrame({150, 10, 250, 60}, "Second");
    Select({first, second});
    ASSERT_EQ(Document().CopyToClipboard(1), 1);
    EXPECT_EQ(Clipboard().GetCount(), 3); // the header and the two frames
    ASSERT_EQ(Document().Paste(), 1);
    ASSERT_EQ(Document().Paste(), 1);
    const std::vector<VqItem*> items = Items();
    // The two originals and two frames from each paste. The header counted on the clipboard is not
    // placed in the document.
    ASSERT_EQ(items.size(), 6u);
    std::set<VqItem*> distinct(items.begin(), items.end());
    EXPECT_EQ(distinct.size(), 6u);
    std::multiset<std::string> texts;
    for (VqItem* item : items)
        texts.insert(WordOf(item, {"First", "Second"}));
    // Each word occurs three times, once in the original and once per paste. A paste that doubled
    // one frame and lost the other would keep the total of six but fail here.
    EXPECT_EQ(texts, (std::multiset<std::string>{"First", "First", "First", "Second", "Second",
                                                 "Second"}));
    // The clipboard keeps its own copies for further pastes.
    EXPECT_EQ(Clipboard().GetCount(), 3);
    // The sets share nothing: a change to one pasted frame leaves every other one alone.
    VqRect before;
    items[0]->GetBounds(before);
    std::vector<VqRect> others;
    for (size_t i = 1; i < items.size(); ++i) {
        VqRect r;
        items[i]->GetBounds(r);
        others.push_back(r);
    }
    items[0]->MoveBy({7, 9}, 0, 0);
    for (size_t i = 1; i < items.size(); ++i) {
        VqRect r;
        items[i]->GetBounds(r);
        // others starts with the second item, hence the index shifted by one.
        EXPECT_EQ(r, others[i - 1]);
    }
}

TEST_F(ClipboardTest, EachItemsFormatsAreAnnouncedAndTheOwnListStands) {
    VqFrameContainer* text = AddTextFrame({10, 10, 110, 60}, "Text");
    FoXrtItem* picture = AddPicture({150, 10, 182, 34});
    VqItem* pictureFrame = picture->GetParent(0);
    VqItemList list;
    list.AddTail(text);
    list.AddTail(pictureFrame);
    Clipboard().PutItems(list);
    // The list only borrowed the items, which still belong to the document, so it is emptied
    // without deleting them.
    list.RemoveAll();
    // Two and not three: PutItems stores just what it is given, while the document's own copy puts
    // a header in front.
    EXPECT_EQ(Clipboard().GetCount(), 2);
    EXPECT_EQ(Clipboard().GetOpenCount(), 0);
    // The union of what the items say they offer; a format that both name is kept once.
    std::set<UINT> expected;
    for (VqItem* item : {static_cast<VqItem*>(text), pictureFrame}) {
        VqDWordArray formats;
        item->GetClipboardFormats(formats);
        for (size_t i = 0; i < formats.GetSize(); ++i)
            expected.insert(formats.GetAt(i));
    }
    // The picture frame offers what its picture offers.
    EXPECT_TRUE(expected.count(CF_DIB));
    EXPECT_TRUE(expected.count(GetXrtdClipboardFormat()));
    for (UINT format : expected)
        EXPECT_TRUE(IsClipboardFormatAvailable(format)) << "format " << format;
    // Ownership by the host window is what makes Windows send the render messages to
    // ForwardRender.
    EXPECT_EQ(GetClipboardOwner(), host.Window());
    EXPECT_EQ(gRenderRequests, 0); // nothing rendered before it is asked for
}

TEST_F(ClipboardTest, ThePrivateFormatIsRenderedThroughTheHostAndReadsBackEqual) {
    VqFrameContainer* first = AddTextFrame({10, 10, 110, 60}, "Alpha");
    VqFrameContainer* second = AddTextFrame({150, 80, 270, 140}, "Beta");
    Select({first, second});
    ASSERT_EQ(Document().CopyToClipboard(1), 1);

    std::string archive;
    // The test opens the clipboard without a window, as a foreign reader would, so the data has to
    // come through Windows and not from the engine's own list.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The format was only announced, so this call makes Windows send WM_RENDERFORMAT to the host
    // window and returns once the block is there. The handle stays the clipboard's: it is copied
    // and unlocked, not freed.
    if (HANDLE data = GetClipboardData(GetXrtdClipboardFormat())) {
        // GlobalSize may report more than was asked for at allocation, so the archive can end in
        // spare bytes that the reader has to tolerate.
        archive.assign(static_cast<const char*>(GlobalLock(data)), GlobalSize(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    // One format was asked for and one was rendered; the others remain announcements.
    EXPECT_EQ(gRenderRequests, 1);
    ASSERT_FALSE(archive.empty());

    VqMemoryStream stream(archive.data(), static_cast<uint32_t>(archive.size()), 0,
                          VqStream::kRead);
    std::unique_ptr<VqItemList> read(DeserializeItemList(stream));
    ASSERT_NE(read, nullptr);
    // This paste supplies the engine's own items, against which the archive is compared index by
    // index, so the order must match as well.
    Contents own = Paste();
    ASSERT_NE(own.list, nullptr);
    const std::vector<VqItem*> expected = own.Items();
    Contents back{std::move(read)};
    const std::vector<VqItem*> items = back.Items();
    ASSERT_EQ(items.size(), expected.size());
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->GetClassInfo().Id(), expected[i]->GetClassInfo().Id()) << i;
        VqRect a;
        VqRect b;
        items[i]->GetBounds(a);
        expected[i]->GetBounds(b);
        EXPECT_EQ(a, b) << i;
        EXPECT_EQ(FrameText(items[i]), FrameText(expected[i])) << i;
    }
    // Unplaced texts carry RTF, where the bold first half splits each word.
    EXPECT_NE(FrameText(items[1]).find("pha}"), std::string::npos);
    EXPECT_NE(FrameText(items[2]).find("ta}"), std::string::npos);
}

TEST_F(ClipboardTest, ForeignDibWaveAndTextGiveAPictureASoundAndATextInOrder) {
    const std::string dib = Dib(4, 3, 1);
    const std::string wave = Wave(64);
    // Offered as text, wave, picture but expected as picture, sound, text: the paste has an order
    // of its own. The length 6 takes in the terminating zero of "Hello", which must not appear in
    // the item.
    Offer(
        {{CF_TEXT, Block(std::string("Hello", 6))}, {CF_WAVE, Block(wave)}, {CF_DIB, Block(dib)}});
    Contents contents = Paste();
    ASSERT_NE(contents.list, nullptr);
    const std::vector<VqItem*> items = contents.Items();
    ASSERT_EQ(items.size(), 3u);
    auto* picture = dynamic_cast<FoXrtItem*>(items[0]);
    auto* sound = dynamic_cast<FoXrtItem*>(items[1]);
    auto* text = dynamic_cast<VqText*>(items[2]);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(text, nullptr);
    // Equal to the last byte, 76 for this DIB and 108 for the wave below, although the global
    // blocks may be larger than that.
    EXPECT_EQ(StreamBytes(picture->GetStream(0, 0)), dib);
    EXPECT_EQ(StreamBytes(sound->GetStream(0, 0)), wave);
    EXPECT_EQ(StreamBytes(text->GetStream(0, 0)), "Hello");
    EXPECT_EQ(text->GetContentKind(), VqText::kPlain);
    EXPECT_EQ(Clipboard().GetCount(), 0); // the items went to the caller
}

TEST_F(ClipboardTest, OneItemPerKindWithTheDibAndTheRtfPreferred) {
    HDC screen = GetDC(nullptr);
    const std::string dib = Dib(5, 2, 7);
    const std::string rtf = "{\\rtf1 Rich}";
    const std::string xrtf = "XRTf stream bytes";
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, std::string>> memory;
        bool bitmap;
        uint32_t itemClass;
        std::string bytes;
        int32_t kind; // text kind, -1 for a media item
    };
    const Case cases[] = {
        {"DIB and BITMAP: one picture from the DIB",
         {{CF_DIB, dib}},
         true,
         FoXrtItem::kClassId,
         dib,
         -1},
        {"RTF and TEXT: one RTF text",
         {{GetRtfClipboardFormat(), rtf}, {CF_TEXT, "Plain"}},
         false,
         VqText::kClassId,
         rtf,
         VqText::kRtf},
        {"XRTf alone: one media item",
         {{GetXrtfClipboardFormat(), xrtf}},
         false,
         FoXrtItem::kClassId,
         xrtf,
         -1},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<UINT, HANDLE>> data;
        for (const auto& [format, bytes] : c.memory)
            data.emplace_back(format, Block(bytes));
        // The 8 x 8 bitmap differs in size from the 5 x 2 DIB, so the byte comparison below tells
        // which of the two the picture was made from.
        if (c.bitmap)
            data.emplace_back(CF_BITMAP, CreateCompatibleBitmap(screen, 8, 8));
        Offer(data);
        Contents contents = Paste();
        ASSERT_NE(contents.list, nullptr) << c.what;
        const std::vector<VqItem*> items = contents.Items();
        ASSERT_EQ(items.size(), 1u) << c.what;
        EXPECT_EQ(static_cast<uint32_t>(items[0]->GetClassInfo().Id()), c.itemClass) << c.what;
        EXPECT_EQ(StreamBytes(items[0]->GetStream(0, 0)), c.bytes) << c.what;
        // Only the text case has a content kind to compare; media items carry -1.
        if (c.kind >= 0) {
            EXPECT_EQ(static_cast<VqText*>(items[0])->GetContentKind(), c.kind) << c.what;
        }
    }
    ReleaseDC(nullptr, screen);
}

TEST_F(ClipboardTest, ABitmapWithItsPaletteGivesOnePictureAndBothHandlesStayTheClipboards) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 6, 4);
    ReleaseDC(nullptr, screen);
    // LOGPALETTE ends in an array of one entry, so the three entries that follow it in memory make
    // a palette of four.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[3];
    } colours{};
    colours.head.palVersion = 0x300;
    colours.head.palNumEntries = 4;
    PALETTEENTRY* entries = colours.head.palPalEntry;
    entries[0] = {255, 0, 0, 0};
    colours.more[0] = {0, 255, 0, 0};
    colours.more[1] = {0, 0, 255, 0};
    colours.more[2] = {9, 9, 9, 0};
    HPALETTE palette = CreatePalette(&colours.head);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(palette, nullptr);
    Offer({{CF_BITMAP, bitmap}, {CF_PALETTE, palette}});
    {
        Contents contents = Paste();
        ASSERT_NE(contents.list, nullptr);
        const std::vector<VqItem*> items = contents.Items();
        ASSERT_EQ(items.size(), 1u);
        auto* picture = dynamic_cast<FoXrtItem*>(items[0]);
        ASSERT_NE(picture, nullptr);
        // The pixels depend on the screen's format, so the test asks only for room for a 40-byte
        // bitmap header.
        EXPECT_GE(StreamBytes(picture->GetStream(0, 0)).size(), 40u);
    }
    // The pasted items are already deleted here, so these checks also show that neither the paste
    // nor its items freed a handle that belongs to Windows.
    EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
    EXPECT_EQ(GetObjectType(palette), static_cast<DWORD>(OBJ_PAL));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_BITMAP), bitmap);
    EXPECT_EQ(GetClipboardData(CF_PALETTE), palette);
    CloseClipboard();
    // A second paste reads them again.
    Contents again = Paste();
    ASSERT_NE(again.list, nullptr);
    EXPECT_EQ(again.list->GetCount(), 1u);
}

TEST_F(ClipboardTest, AnEmptyPutEmptiesTheWindowsClipboardAndKeepsTheCount) {
    VqFrameContainer* frame = AddTextFrame({10, 10, 110, 60}, "Kept");
    Clipboard().PutItem(frame);
    EXPECT_EQ(Clipboard().GetCount(), 1);
    ASSERT_FALSE(OfferedFormats().empty());
    // An empty list clears what Windows offers but leaves the engine's own list, so the count
    // stays 1. The paste below must still find nothing, which shows that a leftover list is not
    // pasted once its announcement is gone.
    Clipboard().PutItems(VqItemList());
    EXPECT_TRUE(OfferedFormats().empty());
    EXPECT_EQ(Clipboard().GetCount(), 1);
    EXPECT_EQ(Paste().list, nullptr); // nothing offered: nothing to paste
}

TEST_F(ClipboardTest, RenderingAFormatNoItemOffersDoesNothing) {
    VqFrameContainer* frame = AddTextFrame({10, 10, 110, 60}, "Only text");
    Clipboard().PutItem(frame);
    // Opened by the test because WM_RENDERFORMAT, too, reaches the engine while somebody else has
    // the clipboard open.
    ASSERT_TRUE(OpenClipboard(nullptr));
    for (UINT format : {static_cast<UINT>(CF_WAVE), static_cast<UINT>(CF_DIB), 0u, 0xC123u})
        EXPECT_NO_THROW(Clipboard().RenderFormat(format)) << format;
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_WAVE));
    CloseClipboard();
    EXPECT_EQ(Clipboard().GetCount(), 1);
}

TEST_F(ClipboardTest, ARefusedOpenRaisesCodeZeroAndLeavesTheCountZero) {
    // 0 while the holder thread has not tried yet, 1 while it holds the clipboard, -1 if it could
    // not open it, and 2 when the test tells it to let go.
    std::atomic<int> state{0};
    std::thread holder([&state] {
        if (!OpenClipboard(nullptr)) {
            state = -1;
            return;
        }
        state = 1;
        while (state == 1)
            Sleep(1);
        // The thread that opened the clipboard has to close it, so the test signals through state
        // and does not close it itself.
        CloseClipboard();
    });
    // Each turn sleeps about a millisecond or more, and the wait ends as soon as the holder
    // reports either outcome.
    for (int i = 0; i < 100000 && state == 0; ++i)
        Sleep(1);
    ASSERT_EQ(state, 1);
    VqFrameContainer* frame = AddTextFrame({10, 10, 110, 60}, "Refused");
    try {
        Clipboard().PutItem(frame);
        ADD_FAILURE() << "the open was not refused";
    } catch (const VqClipboardException& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(Clipboard().GetOpenCount(), 0);
    // The refused put stored nothing, so the engine does not claim items it never announced.
    EXPECT_EQ(Clipboard().GetCount(), 0);
    EXPECT_THROW(Clipboard().GetContents(), VqClipboardException);
    EXPECT_EQ(Clipboard().GetOpenCount(), 0);
    // Must come before the join, since the holder loops for as long as state is 1.
    state = 2;
    holder.join();
    // The same call now succeeds, so the refusal left no open count or other state behind that
    // would block it.
    Clipboard().PutItem(frame);
    EXPECT_EQ(Clipboard().GetCount(), 1);
    EXPECT_EQ(Clipboard().GetOpenCount(), 0);
}

TEST_F(ClipboardTest, NestedOpensOpenAndCloseTheWindowsClipboardOnce) {
    VqFrameContainer* frame = AddTextFrame({10, 10, 110, 60}, "Nested");
    {
        const VqClipboardOpen outer(Clipboard());
        EXPECT_EQ(GetOpenClipboardWindow(), host.Window());
        Clipboard().PutItem(frame);
        // The put opened and closed within the outer open, so the count is back at the guard's 1
        // and Windows' clipboard has stayed open.
        EXPECT_EQ(Clipboard().GetOpenCount(), 1);
        EXPECT_EQ(GetOpenClipboardWindow(), host.Window());
        Contents contents = Paste();
        EXPECT_NE(contents.list, nullptr);
        EXPECT_EQ(GetOpenClipboardWindow(), host.Window());
    }
    // The guard's destructor has run at the end of the block, and only that last close released
    // the clipboard.
    EXPECT_EQ(Clipboard().GetOpenCount(), 0);
    EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
}

TEST_F(ClipboardTest, EveryFormatIsRenderedBeforeTheOwnerWindowGoesAway) {
    // A second engine clipboard on a window of its own, which forwards as the host does.
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    ForwardRendering(owner);
    // The engine's clipboard for the copy; the host's comes back on every way out.
    struct Swap {
        // A reference to the record's own pointer, so an assignment here changes which clipboard
        // the engine and ForwardRender use.
        VqClipboard*& slot;
        std::unique_ptr<VqClipboard> other;
        ~Swap() { Back(); }
        // Does its work once: release empties other, so the destructor finds nothing left to do
        // after the explicit call below.
        void Back() {
            if (!other)
                return;
            // The slot is pointed at the host's clipboard before the temporary one is deleted, so
            // the record never holds a dangling pointer.
            VqClipboard* taken = slot;
            slot = other.release();
            delete taken;
        }
    } swap{GetEngineRecord().clipboard, nullptr};
    swap.other.reset(swap.slot);
    // ForwardRender finds the clipboard through the engine record and not through the window, so
    // this one must sit in the slot until the owner window is destroyed.
    swap.slot = NewEngineClipboard(VqWindow(owner));
    VqFrameContainer* frame = AddTextFrame({10, 10, 110, 60}, "Gone");
    FoXrtItem* picture = AddPicture({150, 10, 166, 22});
    VqItemList list;
    list.AddTail(frame);
    list.AddTail(picture->GetParent(0));
    Clipboard().PutItems(list);
    list.RemoveAll();
    ASSERT_EQ(GetClipboardOwner(), owner);
    EXPECT_EQ(gRenderRequests, 0);
    // Windows sends WM_RENDERALLFORMATS from within this call, one message for all announced
    // formats; hence exactly one request.
    DestroyWindow(owner);
    EXPECT_EQ(gRenderRequests, 1);
    swap.Back();

    // The data stays on the Windows clipboard without its owner.
    std::string archive;
    std::string dib;
    ASSERT_TRUE(OpenClipboard(nullptr));
    if (HANDLE data = GetClipboardData(GetXrtdClipboardFormat())) {
        archive.assign(static_cast<const char*>(GlobalLock(data)), GlobalSize(data));
        GlobalUnlock(data);
    }
    if (HANDLE data = GetClipboardData(CF_DIB)) {
        dib.assign(static_cast<const char*>(GlobalLock(data)), GlobalSize(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    // Still 1: the data was real by now, and reading it asked nobody.
    EXPECT_EQ(gRenderRequests, 1);
    // The picture is 16 x 12 pixels. At 24 bits a row takes 48 bytes and needs no padding, so 40 +
    // 576 = 616 bytes is the least it can be.
    EXPECT_GE(dib.size(), 40u + 16u * 12u * 3u);
    ASSERT_FALSE(archive.empty());
    VqMemoryStream stream(archive.data(), static_cast<uint32_t>(archive.size()), 0,
                          VqStream::kRead);
    Contents read{std::unique_ptr<VqItemList>(DeserializeItemList(stream))};
    ASSERT_NE(read.list, nullptr);
    // The two items given to PutItems, with no header among them.
    EXPECT_EQ(read.list->GetCount(), 2u);
    // The engine's own clipboard pastes that data as another engine's.
    Contents pasted = Paste();
    ASSERT_NE(pasted.list, nullptr);
    EXPECT_EQ(pasted.list->GetCount(), 2u);
}

// ---- Hostile clipboard data ----

// What a paste of hostile data may cost: no block above 8 times the data and a megabyte.
class AllocationBound {
public:
    // Install gets the address of hook_, so the object must stay where it is until the destructor
    // removes it; that is why copying is ruled out.
    AllocationBound() { VqAllocHook::Install(&hook_); }
    AllocationBound(const AllocationBound&) = delete;
    AllocationBound& operator=(const AllocationBound&) = delete;
    ~AllocationBound() { VqAllocHook::Remove(); }
    size_t Largest() const { return hook_.largest; }

private:
    VqAllocHook hook_;
};
// The megabyte covers fixed costs on small inputs: a DIB of 104 bytes may cost 832 + 1,048,576 =
// 1,049,408 bytes in one block.
size_t Bound(size_t bytes) {
    return 8 * bytes + (size_t{1} << 20);
}

TEST_F(ClipboardTest, AnUnterminatedTextEndsAtItsBlock) {
    // Through Windows, which may end the text itself within the block.
    const std::string bytes(100, 'x');
    HGLOBAL block = Block(bytes);
    // Measured before Offer, after which the block belongs to Windows.
    const size_t size = GlobalSize(block);
    Offer({{CF_TEXT, block}});
    {
        Contents contents = Paste();
        ASSERT_NE(contents.list, nullptr);
        ASSERT_EQ(contents.list->GetCount(), 1u);
        auto* text = dynamic_cast<VqText*>(contents.list->GetHead());
        ASSERT_NE(text, nullptr);
        const std::string read = StreamBytes(text->GetStream(0, 0));
        EXPECT_LE(read.size(), size);
        // One byte less is accepted because Windows may overwrite the last character with a
        // terminating zero.
        EXPECT_GE(read.size(), bytes.size() - 1);
        EXPECT_EQ(read.find_first_not_of('x'), std::string::npos);
    }
    // Straight from the block's last byte to a page nobody may read: a read past it faults.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    auto* pages = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    for (UINT format : {static_cast<UINT>(CF_TEXT), static_cast<UINT>(CF_OEMTEXT)}) {
        // The text ends exactly where the forbidden page begins. With pages of 4,096 bytes it
        // starts at offset 3,996, and byte 4,096 can no longer be read.
        char* data = pages + page - bytes.size();
        // Copied afresh for each format, because the round before left a zero at index 10.
        std::memcpy(data, bytes.data(), bytes.size());
        std::unique_ptr<VqItem> item(
            Clipboard().CreateItemFromData(format, data, static_cast<uint32_t>(bytes.size()), 0));
        auto* text = dynamic_cast<VqText*>(item.get());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(StreamBytes(text->GetStream(0, 0)), bytes);
        EXPECT_EQ(text->GetContentKind(), VqText::kPlain);
        // A zero byte ends the text before the block does.
        data[10] = 0;
        item.reset(
            Clipboard().CreateItemFromData(format, data, static_cast<uint32_t>(bytes.size()), 0));
        EXPECT_EQ(StreamBytes(item->GetStream(0, 0)), std::string(10, 'x'));
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST_F(ClipboardTest, DibsThatDoNotFitTheirBlockPasteNothingAndLeaveTheDocumentAlone) {
    VqFrameContainer* frame = AddTextFrame({10, 10, 110, 60}, "Stays");
    (void)frame;
    auto header = [](int32_t width, int32_t height, uint16_t bits, uint32_t size, uint32_t used) {
        BITMAPINFOHEADER h{};
        h.biSize = size;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = bits;
        h.biClrUsed = used;
        std::string bytes(sizeof h, '\0');
        std::memcpy(bytes.data(), &h, sizeof h);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string dib;
    };
    // Each size claims more than its block holds. An 8-bit DIB without biClrUsed implies 256
    // colours, or 1,024 bytes, against 40; 100 x 100 at 24 bits needs 30,000 bytes against 400; a
    // million colours need 4,000,000 against 4,096. The largest header describes about 2^67 bits,
    // so a product in 64-bit arithmetic would wrap.
    const Case cases[] = {
        {"biSize 0x7FFFFFFF", header(4, 4, 24, 0x7FFFFFFF, 0) + std::string(64, '\x11')},
        {"a colour table past the block", header(4, 4, 8, 40, 0) + std::string(40, '\x22')},
        {"pixels past the block", header(100, 100, 24, 40, 0) + std::string(400, '\x33')},
        {"biClrUsed 1,000,000", header(2, 2, 24, 40, 1000000) + std::string(4096, '\x44')},
        {"wide and tall beyond 64 bits",
         header(0x7FFFFFFF, 0x7FFFFFFF, 32, 40, 0) + std::string(64, '\x55')},
        {"a short header", std::string(20, '\x28')},
        {"an unknown bit count", header(4, 4, 7, 40, 0) + std::string(256, '\x66')},
    };
    // The frame added above gives the document something to lose; neither the item count nor the
    // undo steps may change in any case.
    const size_t before = Items().size();
    const uint32_t steps = UndoSteps();
    for (const Case& c : cases) {
        Offer({{CF_DIB, Block(c.dib)}});
        {
            AllocationBound bound;
            try {
                Contents contents = Paste();
                ADD_FAILURE() << c.what << ": pasted " << (contents.list ? 1 : 0);
            } catch (const VqClipboardException& e) {
                EXPECT_EQ(e.code, 9) << c.what;
            }
            // Measured after the failed paste has unwound, and still checked while the hook is
            // installed.
            EXPECT_LE(bound.Largest(), Bound(c.dib.size())) << c.what;
        }
        EXPECT_EQ(Clipboard().GetCount(), 0) << c.what;
        EXPECT_THROW(Document().Paste(), VqClipboardException) << c.what;
        EXPECT_EQ(Items().size(), before) << c.what;
        EXPECT_EQ(UndoSteps(), steps) << c.what;
    }
}

// The engine's private format from another engine, damaged: every cut and seeded mutants of
// a 20 KB archive paste whole items or nothing, within the allocation bound, and a paste that
// takes nothing leaves the document as it was.
class HostileArchiveTest : public ClipboardTest {
protected:
    // A copy of frames with long texts, as another engine renders it: about 20 KB.
    std::string Archive() {
        std::vector<VqItem*> frames;
        for (int i = 0; i < 5; ++i) {
            std::string characters;
            // A phrase has 21 characters, so the loop stops after 181 of them at 3,801. Five
            // frames give 19,005 characters, just above the 19,000 bytes the tests ask for.
            while (characters.size() < 3800)
                characters += "Frame " + std::to_string(i) + " holds words. ";
            frames.push_back(AddTextFrame({10 + 60 * i, 10, 60 + 60 * i, 60}, characters));
        }
        // As the clipboard holds them: copies without a parent, the header first.
        VqItemList list;
        // The header belongs to this pointer and the list merely refers to it; CloneItems makes
        // the copies that get serialized.
        std::unique_ptr<VqItem> header(GetEngineServices().NewClipboardHeaderItem(0));
        list.AddTail(header.get());
        for (VqItem* frame : frames)
            list.AddTail(frame);
        Contents copies{std::unique_ptr<VqItemList>(CloneItems(list))};
        // The list must let go before the originals are deleted below.
        list.RemoveAll();
        // RemoveChild hands the frame back and it is deleted here, so the document is left without
        // these frames and holds none of their text when the damaged archives are pasted.
        for (VqItem* frame : frames)
            delete Document().RemoveChild(frame);
        std::unique_ptr<VqMemoryStream> stream(SerializeSelectedItems(*copies.list));
        return StreamBytes(stream.get());
    }

    // One damaged archive through the Windows clipboard: the clipboard reads it within the
    // bound, and the document's paste of what cannot be read changes nothing. One archive in
    // 25 of each kind, readable or not, goes through the document as well (pasted and undone):
    // laying out the texts is what costs.
    void PasteOne(const std::string& bytes, const std::string& what) {
        Offer({{GetXrtdClipboardFormat(), Block(bytes)}});
        // The host's record of events is the test's, not the paste's, memory.
        host.events.clear();
        host.events.shrink_to_fit();
        bool read = false;
        {
            AllocationBound bound;
            // Engine exceptions are an accepted outcome of damage; any other exception would fail
            // the test.
            try {
                Contents contents = Paste();
                read = contents.list != nullptr;
                // Items fresh from the clipboard belong to no parent, whatever the damage did to
                // the archive.
                for (VqItem* item : read ? contents.Items() : std::vector<VqItem*>())
                    EXPECT_EQ(item->GetParent(0), nullptr) << what;
            } catch (const VqException&) {
            }
            EXPECT_LE(bound.Largest(), Bound(bytes.size())) << what;
        }
        EXPECT_EQ(Clipboard().GetCount(), 0) << what;
        // The counters go up after the comparison, so the first of each kind passes through the
        // document, then the 26th, the 51st and so on.
        if ((read ? reads++ : failures++) % 25 != 0)
            return;

        const size_t before = Items().size();
        const uint32_t steps = UndoSteps();
        int pasted = 0;
        bool raised = false;
        {
            AllocationBound bound;
            try {
                pasted = Document().Paste();
            } catch (const VqException&) {
                raised = true;
            }
            EXPECT_LE(bound.Largest(), Bound(bytes.size())) << what;
        }
        if (pasted == 1 && !raised) {
            ++pastes;
            // However many frames arrived, the paste is a single undo step, so the one Undo below
            // takes them all out again.
            EXPECT_EQ(UndoSteps(), steps + 1) << what;
            // Back to the document as it was for the next case.
            Document().GetCommandStack().Undo();
        } else {
            // A paste that raised or took nothing must not leave an empty step on the stack
            // either.
            EXPECT_EQ(UndoSteps(), steps) << what;
        }
        // Holds on both paths: after a success because of the Undo, after a failure because
        // nothing was added.
        EXPECT_EQ(Items().size(), before) << what;
        EXPECT_EQ(Clipboard().GetCount(), 0) << what;
    }

    size_t reads = 0; // readable archives
    // Counts pastes that raised and those that gave no list.
    size_t failures = 0;
    // Only pastes that succeeded through the document, not the clipboard reads counted above.
    size_t pastes = 0;
};

TEST_F(HostileArchiveTest, EveryCutPastesWholeItemsOrNothing) {
    const std::string archive = Archive();
    ASSERT_GE(archive.size(), 19000u);
    PasteOne(archive, "the whole archive");
    // The undamaged archive is the first readable one and so goes through the document. Without
    // this check the cuts could all fail for a reason that has nothing to do with cutting.
    ASSERT_EQ(pastes, 1u);
    // Starts at a cut of 0, which arrives as a one-byte block, and stops at the first failure so
    // that one defect is not reported thousands of times.
    for (size_t cut = 0; cut < archive.size() && !HasFailure(); ++cut)
        PasteOne(archive.substr(0, cut), "cut at " + std::to_string(cut));
}

TEST_F(HostileArchiveTest, TenThousandSeededMutants) {
    const std::string archive = Archive();
    // A fixed seed gives the same mutants on every run, so a failing round number can be
    // reproduced.
    uint64_t state = 0xC11B0A2Du;
    auto next = [&state](size_t bound) {
        // A linear congruential generator modulo 2^64. The low bits of such a generator repeat
        // after short periods, so the result is taken from the high ones.
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<size_t>((state >> 33) % bound);
    };
    for (int round = 0; round < 10000 && !HasFailure(); ++round) {
        std::string mutant = archive;
        // One to four bytes are overwritten. A position may come up twice and a new byte may equal
        // the old one, so a mutant can have fewer real changes than that.
        const size_t changes = 1 + next(4);
        for (size_t c = 0; c < changes; ++c)
            mutant[next(mutant.size())] = static_cast<char>(next(256));
        PasteOne(mutant, "mutant " + std::to_string(round));
    }
    // Keeps the test from passing merely because every mutant was refused.
    EXPECT_GT(pastes, 0u); // some damage still reads as items
}

} // namespace
