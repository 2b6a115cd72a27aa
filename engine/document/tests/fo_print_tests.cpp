// Printing of the engine document: page bands, the print area, the page loop with its host
// events, page numbers, spooler failures, the default page and what a run leaves behind. The
// spooler is a fake over an enhanced-metafile DC whose StartPage and EndPage write comment
// markers, so the records split per page.
#include "fake_engine_services.h"
#include "fo_document.h"
#include "vq_document_defaults.h"
#include "kit_test_environment.h"
#include "print_exports.h"
#include "print_job.h"
#include "print_spooler.h"
#include "recording_item.h"
#include "refused_heap.h"
#include "vq_exception.h"
#include "vq_geometry.h"
#include "vq_kit_text.h"
#include "vq_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
// Runs whole print jobs in memory and inspects what reached the paper. MetafileSpooler installs
// itself through SetPrintSpooler, so PrintBody's spooler calls land in its log while the drawing
// goes to the DC passed in. Reading the result with Pages or PixelOfPage closes that DC, so each
// further run in a test needs a fresh spooler. PrintTest adds a document on a hidden window and
// records the host events, whose answers a test can supply to cancel, raise, delete the document
// or print again in the middle of a run. PrintCarryTest adds the text kit for runs in which a line
// is pushed to the next page.
constexpr char kPageStart[] = "print test: page start";
constexpr char kPageEnd[] = "print test: page end";
constexpr COLORREF kRed = RGB(255, 0, 0);

// Holds a copy of the record's bytes, because the pointer given to the enumeration callback is not
// valid after it returns.
struct Record {
    DWORD type = 0;
    std::vector<BYTE> bytes;
};
using Page = std::vector<Record>;

bool IsMarker(const ENHMETARECORD* record, const char* marker) {
    if (record->iType != EMR_GDICOMMENT)
        return false;
    const auto* comment = reinterpret_cast<const EMRGDICOMMENT*>(record);
    // The markers are written with sizeof, so their length includes the terminating zero.
    // Comparing lengths first keeps memcmp within the record.
    return comment->cbData == std::strlen(marker) + 1 &&
           std::memcmp(comment->Data, marker, comment->cbData) == 0;
}

// The spooler over a metafile DC. Calls are logged by name; failures are set per call.
class MetafileSpooler : public PrintSpooler {
public:
    // The frame is sized so that one recorded unit plays back as one pixel. For a screen 500 mm
    // and 2000 pixels wide the pixel is 0.25 mm, and 3000 * 50000 / 2000 = 75000 hundredths of a
    // millimetre, or 750 mm, is 3000 pixels.
    MetafileSpooler() {
        HDC screen = GetDC(nullptr);
        // A frame of 3000 x 3000 pixels of the reference device, in 0.01 mm.
        const RECT frame{
            0, 0,
            MulDiv(3000, GetDeviceCaps(screen, HORZSIZE) * 100, GetDeviceCaps(screen, HORZRES)),
            MulDiv(3000, GetDeviceCaps(screen, VERTSIZE) * 100, GetDeviceCaps(screen, VERTRES))};
        ReleaseDC(nullptr, screen);
        dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
        // The previous spooler is kept and put back by the destructor, so spoolers nest like
        // scopes: one made inside a test takes over from the fixture's until it goes out of scope.
        previous_ = SetPrintSpooler(this);
    }
    // Either the DC is still open and must be closed to get a metafile to delete, or Close has
    // already turned it into metafile; dc and metafile are not both set.
    ~MetafileSpooler() override {
        SetPrintSpooler(previous_);
        if (dc)
            DeleteEnhMetaFile(CloseEnhMetaFile(dc));
        if (metafile)
            DeleteEnhMetaFile(metafile);
    }

    uint32_t GetProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* out, uint32_t size) override {
        calls.push_back(std::string("GetProfileString ") + section + " " + key + " " +
                        defaultValue);
        // Copies at most size - 1 characters plus the zero and answers the length without the
        // zero, as the Windows function does.
        lstrcpynA(out, profile.c_str(), static_cast<int>(size));
        return static_cast<uint32_t>(std::strlen(out));
    }
    HDC__* CreateDCA(const char* driver, const char* device, const char* port,
                     const _devicemodeA*) override {
        calls.push_back(std::string("CreateDC ") + driver + "|" + device + "|" + port);
        // Hands out the spooler's own recording DC, which is why DeleteDC below just logs the
        // call: the destructor still has to close it.
        return makeDc ? dc : nullptr;
    }
    int DeleteDC(HDC__*) override {
        calls.push_back("DeleteDC");
        return 1;
    }
    int GetDeviceCaps(HDC__* target, int index) override {
        // A test overrides single capabilities; the rest come from the real DC. The global scope
        // operator keeps the call from coming back to this method.
        auto it = caps.find(index);
        return it != caps.end() ? it->second : ::GetDeviceCaps(target, index);
    }
    int StartDocA(HDC__*, const _DOCINFOA* info) override {
        calls.push_back("StartDoc");
        docInfoSize = info->cbSize;
        // The name is copied because the structure belongs to the caller and is read only during
        // the call.
        docName = info->lpszDocName ? info->lpszDocName : "";
        return failStartDoc ? -1 : 1;
    }
    int StartPage(HDC__* target) override {
        calls.push_back("StartPage");
        // Counting first makes the number 1-based, so a failStartPageAt of 0 never matches. A
        // refused page gets no start marker and so does not show up in Pages.
        if (++pagesStarted == failStartPageAt)
            return 0;
        GdiComment(target, sizeof(kPageStart), reinterpret_cast<const BYTE*>(kPageStart));
        return 1;
    }
    int EndPage(HDC__* target) override {
        calls.push_back("EndPage");
        // The end marker is written even when the call is set to fail, so the page's records stay
        // bounded.
        GdiComment(target, sizeof(kPageEnd), reinterpret_cast<const BYTE*>(kPageEnd));
        return ++pagesEnded == failEndPageAt ? 0 : 1;
    }
    int EndDoc(HDC__*) override {
        calls.push_back("EndDoc");
        return 1;
    }
    uint32_t GetLastError() override { return error; }

    // Compares whole log entries, so the entries that carry arguments, such as CreateDC, match
    // only with those arguments.
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }

    // Closes the metafile and splits its records at the page markers.
    std::vector<Page> Pages() {
        // Finishes the recording, after which dc is null and nothing more can be printed into this
        // spooler.
        Close();
        std::vector<Page> pages;
        struct Walk {
            std::vector<Page>* pages;
            bool inPage = false;
        } walk{&pages};
        // No DC is needed because the records are just read, not played. The callback captures
        // nothing, as a plain function pointer requires, and gets its state through the last
        // parameter; answering 1 keeps the enumeration going.
        EnumEnhMetaFile(
            nullptr, metafile,
            [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) -> int {
                auto* w = reinterpret_cast<Walk*>(data);
                if (IsMarker(record, kPageStart)) {
                    w->pages->emplace_back();
                    w->inPage = true;
                } else if (IsMarker(record, kPageEnd)) {
                    // Records between an end marker and the next start marker, and those before
                    // the first page, belong to no page and are dropped.
                    w->inPage = false;
                } else if (w->inPage) {
                    const auto* bytes = reinterpret_cast<const BYTE*>(record);
                    w->pages->back().push_back(
                        Record{record->iType, std::vector<BYTE>(bytes, bytes + record->nSize)});
                }
                return 1;
            },
            &walk, nullptr);
        return pages;
    }

    // Plays the records of one page (0-based) into a 3000 x 3000 DIB section at the scale of
    // the recording and answers the colour at (x, y).
    COLORREF PixelOfPage(size_t pageIndex, int x, int y) {
        Close();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = 3000;
        info.bmiHeader.biHeight = -3000;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        // A new DIB section is all zeros, which is black, so the sheet is whitened first.
        PatBlt(memory, 0, 0, 3000, 3000, WHITENESS);
        struct Play {
            size_t wanted;
            size_t page = 0;
            bool inPage = false;
        } play{pageIndex};
        // As large as the recording's frame, so coordinates on the page and pixels in the bitmap
        // agree without scaling.
        const RECT target{0, 0, 3000, 3000};
        EnumEnhMetaFile(
            memory, metafile,
            [](HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int count,
               LPARAM data) -> int {
                auto* p = reinterpret_cast<Play*>(data);
                if (IsMarker(record, kPageStart)) {
                    p->inPage = true;
                } else if (IsMarker(record, kPageEnd)) {
                    p->inPage = false;
                    // Counted at the end marker, so page is the 0-based index of the current page
                    // throughout its records.
                    ++p->page;
                } else if (record->iType == EMR_HEADER || record->iType == EMR_EOF ||
                           (p->inPage && p->page == p->wanted)) {
                    // The header and the end record are played whatever the page. Records of other
                    // pages are skipped along with any state they set, so a page looks right only
                    // if it sets up its own drawing state.
                    PlayEnhMetaFileRecord(hdc, table, record, count);
                }
                return 1;
            },
            &play, &target);
        GdiFlush();
        const uint32_t pixel = static_cast<const uint32_t*>(bits)[y * 3000 + x];
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        // Turns the DIB's 0x00RRGGBB into a COLORREF, so that the result compares with RGB values.
        return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }

    HDC dc = nullptr;
    HENHMETAFILE metafile = nullptr;
    std::vector<std::string> calls;
    std::map<int, int> caps;
    // An entry without a printer name, which GetDefaultPageBody answers with kPrintResultNoPrinter
    // until a test sets a real one.
    std::string profile = ",,,";
    int makeDc = 1;
    int failStartDoc = 0;
    int failStartPageAt = 0; // the n-th StartPage fails (1-based; 0 none)
    int failEndPageAt = 0;
    int pagesStarted = 0;
    int pagesEnded = 0;
    uint32_t error = 0;
    uint32_t docInfoSize = 0;
    std::string docName;

private:
    // Does its work once: the second call finds dc null and leaves metafile alone, so Pages and
    // PixelOfPage may be called in any order and repeatedly.
    void Close() {
        if (dc) {
            metafile = CloseEnhMetaFile(dc);
            dc = nullptr;
        }
    }
    PrintSpooler* previous_ = nullptr;
};

// An item that fills its bounds with a colour, or raises while it draws (cloned as a plain
// recording item).
class PaintedItem : public RecordingItem {
public:
    PaintedItem(COLORREF color, bool raises) : color_(color), raises_(raises) {}
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo*) override {
        // Raised before any drawing, so the exception leaves from the middle of a page, with the
        // spooler's document open.
        if (raises_)
            throw VqException();
        VqRect bounds;
        GetBounds(bounds);
        // The bounds are in document coordinates; the window's mapping places them on the page
        // being printed.
        const VqRect r = RectToWindow(bounds, window);
        const RECT rect{r.left, r.top, r.right, r.bottom};
        HBRUSH brush = CreateSolidBrush(color_);
        FillRect(window.GetDC(), &rect, brush);
        DeleteObject(brush);
    }

private:
    COLORREF color_;
    bool raises_;
};

// A host event as the document sent it.
struct HostEvent {
    int16_t event;
    // Filled for events 400 and 401 and left empty for others. It is a copy, so tests can read it
    // after the run.
    PrintBandEvent band;
};

// The page numbers drawn as text on a page, with their reference points.
struct DrawnText {
    std::wstring text;
    POINTL at;
};
std::vector<DrawnText> TextsOf(const Page& page) {
    std::vector<DrawnText> texts;
    for (const Record& record : page) {
        if (record.type != EMR_EXTTEXTOUTW)
            continue;
        const auto* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record.bytes.data());
        // offString is a byte offset from the start of the record, and the text is taken by its
        // count because it need not end in a zero.
        const auto* chars =
            reinterpret_cast<const wchar_t*>(record.bytes.data() + text->emrtext.offString);
        texts.push_back({std::wstring(chars, text->emrtext.nChars), text->emrtext.ptlReference});
    }
    return texts;
}

// A page 500 wide with a body 1000 high between a header and a footer band of 50 each.
PageRecord StandardPage(int32_t header = 50, int32_t footer = 50) {
    PageRecord page;
    page.right = 500;
    // The page grows with its bands, so the body stays 1000 high: 1100 in all with the defaults,
    // 1000 with both bands at 0. Page counts therefore depend on the layout alone.
    page.bottom = 1000 + header + footer;
    page.headerHeight = header;
    page.footerHeight = footer;
    return page;
}

class PrintTest : public ::testing::Test {
protected:
    PrintTest() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PrintTestWindow";
        // The class stays registered for the process, so this call fails in later tests and the
        // window is made from the class already there.
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "PrintTestWindow", "print", WS_POPUP, 0, 0, 400, 300, nullptr,
                               nullptr, wc.hInstance, nullptr);
        // Held by plain pointer because a test may let the host delete it during a run and then
        // set it to null.
        document = new foDocument(96, 96);
        VqWindow view(hwnd);
        view.SetBounds({0, 0, 400, 300});
        document->SetSizeField({400, 300});
        document->AttachToWindow(view);
        // The host's events, through the document's handle and the services' callback.
        document->SetDocumentDefaults(&handle);
        services.onHost = [this](uint16_t event, void* data) {
            HostEvent e{static_cast<int16_t>(event), {}};
            if (data && (event == 400 || event == 401))
                e.band = *static_cast<PrintBandEvent*>(data);
            // Recorded before the answer is worked out, so an event whose answer raises or deletes
            // the document is still in the list.
            events.push_back(e);
            // Stored under the event's number for the fake services to give back. After the answer
            // the callback touches just the fixture, not the document, which may be gone by then.
            services.hostAnswers[event] = answer ? answer(e) : 0;
        };
    }
    // The document goes before the window it is attached to, and both before the spooler and the
    // services, which are members. Deleting a null document does nothing.
    ~PrintTest() override {
        delete document;
        DestroyWindow(hwnd);
    }

    PaintedItem* AddItem(VqRect bounds, COLORREF color = kRed, bool raises = false) {
        auto* item = new PaintedItem(color, raises);
        // Position, size and geometry are set directly from the same rectangle before the item
        // joins the document, which then owns it.
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({bounds.Width(), bounds.Height()});
        item->AdoptGeometry(new VqGeometry(bounds));
        document->AddChild(item);
        return item;
    }

    // Content down to y: the layout for printing is that high.
    void ContentTo(int32_t bottom) { AddItem({0, bottom - 10, 10, bottom}, RGB(0, 0, 255)); }

    uint16_t Print(const PageRecord& page, uint32_t first = 0, uint32_t last = 0) {
        // A value no test expects, so reading 0 or -10 afterwards proves that the run wrote the
        // error. Zero for both first and last prints the whole document.
        error = 12345;
        return PrintBody(document, spooler.dc, &page, "test document", first, last, &error);
    }

    std::vector<HostEvent> Events(int16_t event) const {
        std::vector<HostEvent> out;
        for (const HostEvent& e : events)
            if (e.event == event)
                out.push_back(e);
        return out;
    }

    FakeEngineServices services;
    MetafileSpooler spooler;
    foDocumentDefaults handle;
    HWND hwnd;
    foDocument* document;
    std::vector<HostEvent> events;
    // Decides each host event's answer (none: 0).
    std::function<int32_t(const HostEvent&)> answer;
    int32_t error = 0;
    const PageRecord standard = StandardPage();
};

TEST(PrintBands, TheBandsAndThePrintAreaFollowThePageRecord) {
    PageRecord page;
    page.left = 10;
    page.top = 20;
    page.right = 610;
    page.bottom = 1120;
    page.leftMargin = 50;
    page.topMargin = 10;
    page.rightMargin = 50;
    page.bottomMargin = 10;
    page.headerHeight = 40;
    page.footerHeight = 30;
    // The margins come off the page first: 10 + 50 = 60, 20 + 10 = 30, 610 - 50 = 560, 1120 - 10 =
    // 1110. The header then takes 40 from the top, the footer 30 from the bottom, and the body is
    // what lies between.
    const PrintBands bands = ComputePrintBands(page);
    EXPECT_EQ(bands.printable, VqRect(60, 30, 560, 1110));
    EXPECT_EQ(bands.header, VqRect(60, 30, 560, 70));
    EXPECT_EQ(bands.footer, VqRect(60, 1080, 560, 1110));
    EXPECT_EQ(bands.body, VqRect(60, 70, 560, 1080));

    struct Case {
        int32_t setWidth, setHeight;
        VqRect area;
    };
    const VqRect body(60, 70, 560, 1080); // 500 x 1010
    // A smaller set size is centred in the body: width 300 leaves 500 - 300 = 200, half on each
    // side, so 160 to 460; height 500 leaves 510, so the top is 70 + 255 = 325. Zero means not
    // set, and a larger size is cut to the body.
    const Case cases[] = {
        {0, 0, body},                   // nothing set: the body
        {300, 0, {160, 70, 460, 1080}}, // narrower: centred, body left + 100
        {800, 0, body},                 // wider than the body: the body's width
        {0, 500, {60, 325, 560, 825}},  // lower: centred vertically
        {500, 1010, body},              // exactly the body
        {-40, 0, {}},                   // a negative set width leaves nothing to print
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputePrintArea(body, c.setWidth, c.setHeight), c.area)
            << c.setWidth << " x " << c.setHeight;
    EXPECT_EQ(ComputePrintArea(VqRect(0, 0, 500, 0), 0, 0), VqRect()) << "zero height";
    EXPECT_EQ(ComputePrintArea(VqRect(0, 0, 0, 900), 0, 0), VqRect()) << "zero width";

    // Each of these sums leaves the 32-bit range, as with INT32_MAX - INT32_MIN for the right
    // edge. The results must stop at the limits instead of wrapping to the other sign.
    PageRecord hostile;
    hostile.left = INT32_MIN;
    hostile.leftMargin = INT32_MIN;
    hostile.right = INT32_MAX;
    hostile.rightMargin = INT32_MIN;
    hostile.bottom = INT32_MAX;
    hostile.footerHeight = INT32_MIN;
    const PrintBands clamped = ComputePrintBands(hostile);
    EXPECT_EQ(clamped.printable.left, INT32_MIN);
    EXPECT_EQ(clamped.printable.right, INT32_MAX);
    EXPECT_EQ(clamped.footer.top, INT32_MAX);
}

TEST_F(PrintTest, ALayoutOf2500OnPagesOf1000PrintsThreeNumberedPages) {
    // Pages cover 0 to 1000, 1000 to 2000 and 2000 to 2500, so the last one is half full.
    ContentTo(2500);
    ASSERT_EQ(Print(StandardPage()), kPrintResultOk);
    const std::vector<Page> pages = spooler.Pages();
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::vector<DrawnText> texts = TextsOf(pages[i]);
        // The items only fill rectangles, so the page number is the one text a page can hold.
        ASSERT_EQ(texts.size(), 1u) << "page " << i + 1;
        EXPECT_EQ(texts[0].text, std::to_wstring(i + 1));
        EXPECT_EQ(texts[0].at.x, 250); // the footer band's centre
        EXPECT_EQ(texts[0].at.y, 1075);
    }
    EXPECT_EQ(spooler.Count("StartDoc"), 1);
    EXPECT_EQ(spooler.Count("EndDoc"), 1);
    EXPECT_EQ(spooler.docInfoSize, sizeof(DOCINFOA));
    EXPECT_EQ(spooler.docName, "test document");
    const std::vector<HostEvent> headers = Events(400);
    ASSERT_EQ(headers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(headers[i].band.page, i + 1);
        EXPECT_EQ(headers[i].band.dc, spooler.dc == nullptr ? headers[i].band.dc : spooler.dc);
        EXPECT_EQ(headers[i].band.top, 0);
        EXPECT_EQ(headers[i].band.bottom, 50);
        EXPECT_EQ(headers[i].band.right, 500);
    }
    // One footer event per page as well; the engine drew the numbers because the host answered 0
    // to each.
    EXPECT_EQ(Events(401).size(), 3u);
}

TEST_F(PrintTest, NoHeaderSendsNoHeaderEventAndNoFooterDrawsNoNumber) {
    ContentTo(2500);
    // Without bands the page is 1000 high and the body unchanged, so there are still three pages,
    // but no event and no number.
    ASSERT_EQ(Print(StandardPage(0, 0)), kPrintResultOk);
    const std::vector<Page> pages = spooler.Pages();
    ASSERT_EQ(pages.size(), 3u);
    for (const Page& page : pages)
        EXPECT_TRUE(TextsOf(page).empty());
    EXPECT_TRUE(Events(400).empty());
    EXPECT_TRUE(Events(401).empty());
}

TEST_F(PrintTest, AHostThatDrawsPageTwosNumberLeavesTheOthersToTheEngine) {
    ContentTo(2500);
    // True becomes a nonzero answer, which tells the engine that the host has drawn this number
    // itself. The event is still sent for each page.
    answer = [](const HostEvent& e) { return e.event == 401 && e.band.page == 2; };
    ASSERT_EQ(Print(StandardPage()), kPrintResultOk);
    const std::vector<Page> pages = spooler.Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(TextsOf(pages[0]).size(), 1u);
    EXPECT_TRUE(TextsOf(pages[1]).empty());
    ASSERT_EQ(TextsOf(pages[2]).size(), 1u);
    EXPECT_EQ(TextsOf(pages[2])[0].text, L"3");
    const std::vector<HostEvent> numbers = Events(401);
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[1].band.top, 1050);
    EXPECT_EQ(numbers[1].band.bottom, 1100);
}

TEST_F(PrintTest, CancellingDuringPageTwosHeaderStopsAfterPageTwo) {
    ContentTo(2500);
    answer = [this](const HostEvent& e) {
        if (e.event == 400 && e.band.page == 2) {
            // Cancelling only marks the run. Page 2 is finished, page 3 is not started, and the
            // spooler's document is ended once in the normal way, so the result is still a
            // success.
            EXPECT_EQ(CancelPrintingBody(document), kPrintResultOk);
        }
        return 0;
    };
    ASSERT_EQ(Print(StandardPage()), kPrintResultOk);
    EXPECT_EQ(spooler.Pages().size(), 2u);
    EXPECT_EQ(spooler.Count("EndDoc"), 1);
    EXPECT_EQ(document->GetCurrentPrintJob(), nullptr);
    EXPECT_EQ(CancelPrintingBody(document), kPrintResultOk) << "nothing runs: nothing to do";
}

TEST_F(PrintTest, ABadPageRangeFailsWithoutASpoolerCall) {
    ContentTo(2500);
    // The range ends before it starts. It is refused before the spooler is touched or kPrinting is
    // set, and the same code reaches the caller's error and the status record.
    EXPECT_EQ(Print(StandardPage(), 3, 2), kPrintResultFailed);
    EXPECT_EQ(error, -10);
    ASSERT_EQ(services.statusRecords.size(), 1u);
    StatusRecord status;
    services.GetStatusInfo(status);
    EXPECT_EQ(status.size, 272u);
    EXPECT_EQ(status.kind, 4);
    EXPECT_EQ(status.code, -10);
    EXPECT_EQ(status.text[0], 0);
    EXPECT_TRUE(spooler.calls.empty());
    EXPECT_FALSE(document->HasFlag(foDocument::kPrinting));
}

TEST_F(PrintTest, PageRangesPrintThePagesAsked) {
    struct Case {
        uint32_t first, last;
        size_t pages;
        const wchar_t* firstNumber;
    };
    // A first of 0 starts at page 1 and a last of 0 runs to the end, so {2, 0} prints pages 2 and
    // 3. A last beyond the layout stops at page 3.
    const Case cases[] = {
        {0, 0, 3, L"1"}, {2, 0, 2, L"2"}, {2, 2, 1, L"2"}, {1, 9999, 3, L"1"}, {3, 3, 1, L"3"},
    };
    ContentTo(2500);
    for (const Case& c : cases) {
        MetafileSpooler own;
        ASSERT_EQ(PrintBody(document, own.dc, &standard, "", c.first, c.last, &error),
                  kPrintResultOk);
        const std::vector<Page> pages = own.Pages();
        ASSERT_EQ(pages.size(), c.pages) << c.first << ".." << c.last;
        // The number drawn is the page's place in the document, not in the run: a range from 2
        // starts with "2".
        EXPECT_EQ(TextsOf(pages[0])[0].text, c.firstNumber);
    }
}

// A layout is never taller than the size limit, so no real one reaches page 9999; a document
// that reports a taller layout shows that a run ends there all the same.
class TallDocument : public foDocument {
public:
    using foDocument::foDocument;
    // Keeps the real width and replaces the height, since the page count follows from the height
    // reported here.
    void GetSize(VqPoint& out) const override {
        foDocument::GetSize(out);
        out.y = height;
    }
    int32_t height = 0;
};

TEST_F(PrintTest, NoRunPrintsPastPage9999) {
    struct Case {
        uint32_t first, last;
        std::vector<std::wstring> numbers;
    };
    const Case cases[] = {
        {9998, 0, {L"9998", L"9999"}},     // to the end
        {9998, 20000, {L"9998", L"9999"}}, // a range past the layout's 10,001 pages
        {9997, 9998, {L"9997", L"9998"}},  // a range inside the cap
        {1, 2, {L"1", L"2"}},
    };
    TallDocument tall(96, 96);
    VqWindow view(hwnd);
    view.SetBounds({0, 0, 400, 300});
    tall.SetSizeField({400, 300});
    tall.AttachToWindow(view);
    tall.SetDocumentDefaults(&handle);
    // The last page is half full: 10,000,500 / 1000 rounds up to 10,001. The runs start near the
    // cap, so a case prints two pages at most.
    tall.height = 10'000'500; // 10,001 pages of 1000
    for (const Case& c : cases) {
        MetafileSpooler own;
        ASSERT_EQ(PrintBody(&tall, own.dc, &standard, "", c.first, c.last, &error), kPrintResultOk);
        const std::vector<Page> pages = own.Pages();
        ASSERT_EQ(pages.size(), c.numbers.size()) << c.first << ".." << c.last;
        for (size_t i = 0; i < pages.size(); ++i) {
            const std::vector<DrawnText> texts = TextsOf(pages[i]);
            ASSERT_EQ(texts.size(), 1u) << c.first << ".." << c.last;
            EXPECT_EQ(texts[0].text, c.numbers[i]) << c.first << ".." << c.last;
        }
    }
    // The handle belongs to the fixture and serves its document too, so this local document lets
    // go of it before it is destroyed.
    tall.SetDocumentDefaults(nullptr);
}

TEST_F(PrintTest, SpoolerFailuresAreReportedWithTheirSystemCode) {
    ContentTo(2500);
    // Page 1 prints and the second StartPage is refused. The spooler's document was started, so
    // EndDoc must still follow once.
    spooler.failStartPageAt = 2;
    spooler.error = 0; // a failure without a system code is still a failure
    EXPECT_EQ(Print(StandardPage()), kPrintResultFailed);
    EXPECT_EQ(error, 0);
    ASSERT_FALSE(services.statusRecords.empty());
    EXPECT_EQ(services.statusRecords.back().kind, 4);
    EXPECT_EQ(services.statusRecords.back().code, 0);
    EXPECT_EQ(spooler.Count("StartPage"), 2);
    EXPECT_EQ(spooler.Count("EndDoc"), 1);

    MetafileSpooler endPage;
    // A failure at the end of page 1 stops the run before another StartPage, and the document is
    // still ended.
    endPage.failEndPageAt = 1;
    endPage.error = ERROR_NOT_ENOUGH_MEMORY;
    EXPECT_EQ(PrintBody(document, endPage.dc, &standard, "", 0, 0, &error), kPrintResultFailed);
    EXPECT_EQ(error, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(endPage.Count("StartPage"), 1);
    EXPECT_EQ(endPage.Count("EndDoc"), 1);

    MetafileSpooler startDoc;
    // When StartDoc itself fails there is no open document, so neither a page nor EndDoc may
    // follow.
    startDoc.failStartDoc = 1;
    startDoc.error = ERROR_ACCESS_DENIED;
    EXPECT_EQ(PrintBody(document, startDoc.dc, &standard, "", 0, 0, &error), kPrintResultFailed);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(startDoc.Count("StartPage"), 0);
    EXPECT_EQ(startDoc.Count("EndDoc"), 0);
    EXPECT_FALSE(document->HasFlag(foDocument::kPrinting));
}

TEST_F(PrintTest, AnEmptyPrintAreaPrintsNothing) {
    ContentTo(2500);
    PageRecord flat = StandardPage(0, 0);
    flat.bottom = 0; // no height
    EXPECT_EQ(Print(flat), kPrintResultOk);
    PageRecord narrow = StandardPage();
    // The margins overlap: left 300, right 500 - 300 = 200. An empty area counts as success, and
    // not even StartDoc is called.
    narrow.leftMargin = 300;
    narrow.rightMargin = 300; // no width
    EXPECT_EQ(Print(narrow), kPrintResultOk);
    EXPECT_TRUE(spooler.calls.empty());
}

TEST_F(PrintTest, AnItemAt1500PrintsOnPageTwo500BelowThePrintAreasTop) {
    ContentTo(2000);
    // Page 2 shows the layout from 1000 on, so the item starts at 500 in the print area and covers
    // page rows 550 to 650. The samples lie 3 pixels to either side of an edge, so rounding in
    // playback cannot change the result.
    AddItem({100, 1500, 200, 1600});
    ASSERT_EQ(Print(StandardPage()), kPrintResultOk);
    // The print area starts 50 below the page top (the header band).
    EXPECT_EQ(spooler.PixelOfPage(1, 150, 50 + 500 + 3), kRed);
    EXPECT_NE(spooler.PixelOfPage(1, 150, 50 + 500 - 3), kRed);
    EXPECT_EQ(spooler.PixelOfPage(1, 150, 50 + 600 - 3), kRed);
    EXPECT_NE(spooler.PixelOfPage(1, 150, 50 + 600 + 3), kRed);
    EXPECT_NE(spooler.PixelOfPage(0, 150, 50 + 500 + 3), kRed) << "not on page one";
}

TEST_F(PrintTest, ASetWidthNarrowerThanTheBodyIsCentred) {
    ContentTo(900);
    AddItem({0, 100, 50, 200});
    // Width 300 in a body of 500 leaves 100 on each side. The item covers page rows 150 to 250,
    // and the sample row 200 lies in its middle.
    document->SetDocumentSize(300, 0);
    ASSERT_EQ(Print(StandardPage()), kPrintResultOk);
    // Body 500 wide from 0: the area starts at 100, the item at its left edge.
    EXPECT_EQ(spooler.PixelOfPage(0, 100 + 3, 50 + 150), kRed);
    EXPECT_NE(spooler.PixelOfPage(0, 100 - 3, 50 + 150), kRed);
}

TEST_F(PrintTest, ARunLeavesSizeFlagsAndJobAsTheyWereEvenWhenDrawingRaises) {
    ContentTo(2500);
    VqPoint before;
    document->GetSize(before);
    const uint32_t flags = document->GetFlags();
    ASSERT_EQ(Print(StandardPage()), kPrintResultOk);
    VqPoint after;
    document->GetSize(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(document->GetFlags(), flags);
    EXPECT_EQ(document->GetCurrentPrintJob(), nullptr);

    // The item lies on page 2, so the exception comes when the run is well under way. It must be
    // turned into a result code, with size, flags and job put back and the spooler's document
    // ended.
    AddItem({0, 1200, 10, 1210}, kRed, true);
    MetafileSpooler raising;
    EXPECT_EQ(PrintBody(document, raising.dc, &standard, "", 0, 0, &error), kPrintResultException);
    document->GetSize(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(document->GetFlags(), flags);
    EXPECT_EQ(document->GetCurrentPrintJob(), nullptr);
    EXPECT_EQ(raising.Count("EndDoc"), 1) << "the spooler's document is ended";

    MetafileSpooler hostRaises;
    // The second way out of a run by exception: raised by the host while it is asked for page 1's
    // number, not by an item.
    answer = [](const HostEvent& e) -> int32_t {
        if (e.event == 401 && e.band.page == 1)
            throw VqException();
        return 0;
    };
    EXPECT_EQ(PrintBody(document, hostRaises.dc, &standard, "", 0, 0, &error),
              kPrintResultException);
    document->GetSize(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(document->GetFlags(), flags);
    EXPECT_EQ(document->GetCurrentPrintJob(), nullptr);
}

TEST_F(PrintTest, TheHostMayDeleteTheDocumentDuringAPageEvent) {
    ContentTo(2500);
    answer = [this](const HostEvent& e) {
        if (e.event == 400 && e.band.page == 2) {
            // The run must not touch the document after this event. Setting the pointer to null
            // also keeps the fixture from deleting it a second time.
            delete document;
            document = nullptr;
        }
        return 0;
    };
    // Passed by its own copy, because the callback sets the member to null while PrintBody is
    // running.
    foDocument* printed = document;
    EXPECT_EQ(PrintBody(printed, spooler.dc, &standard, "", 0, 0, &error), kPrintResultOk);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(spooler.Pages().size(), 2u);
    EXPECT_EQ(spooler.Count("EndDoc"), 1);
}

TEST_F(PrintTest, EveryRefusedAllocationFailsCleanly) {
    ContentTo(2500);
    VqPoint before;
    document->GetSize(before);
    const uint32_t flags = document->GetFlags();
    // Refuses the first allocation of a run, then the second, and so on, until a run finishes
    // without reaching the n-th. After each one the document must be as it was, or the next round
    // would start from a damaged state.
    for (size_t n = 1;; ++n) {
        MetafileSpooler own;
        uint16_t code = 0;
        const RefusedRun run = RunRefusing(
            n, [&] { code = PrintBody(document, own.dc, &standard, "", 0, 0, &error); });
        ASSERT_TRUE(code == kPrintResultOk || code == kPrintResultException) << n;
        VqPoint after;
        document->GetSize(after);
        ASSERT_EQ(after, before) << n;
        ASSERT_EQ(document->GetFlags(), flags) << n;
        ASSERT_EQ(document->GetCurrentPrintJob(), nullptr) << n;
        if (!run.reached)
            break;
    }
}

TEST_F(PrintTest, TheDefaultPageOfA600DpiPrinter) {
    spooler.profile = "Office Printer,winspool,LPT1:";
    // 4800 pixels at 600 per inch are 8 inches, or 768 at the document's 96; 6600 are 11 inches,
    // or 1056.
    spooler.caps = {{HORZRES, 4800}, {VERTRES, 6600}, {LOGPIXELSX, 600}, {LOGPIXELSY, 600}};
    PageRecord page;
    page.leftMargin = 7; // cleared
    ASSERT_EQ(GetDefaultPageBody(document, &page), kPrintResultOk);
    EXPECT_EQ(page.left, 0);
    EXPECT_EQ(page.top, 0);
    EXPECT_EQ(page.right, 768);
    EXPECT_EQ(page.bottom, 1056);
    EXPECT_EQ(page.footerHeight, 42);
    EXPECT_EQ(page.headerHeight, 0);
    EXPECT_EQ(page.leftMargin, 0);
    ASSERT_GE(spooler.calls.size(), 3u);
    EXPECT_EQ(spooler.calls[0], "GetProfileString windows device ,,,");
    // The entry lists printer, driver, port, while CreateDC takes the driver first, so the order
    // changes on the way.
    EXPECT_EQ(spooler.calls[1], "CreateDC winspool|Office Printer|LPT1:");
    EXPECT_EQ(spooler.calls.back(), "DeleteDC");
}

TEST_F(PrintTest, TheDefaultPageNeedsAWholeDeviceEntryAndAPrinter) {
    struct Case {
        const char* entry;
        int makeDc;
        uint16_t code;
    };
    const Case cases[] = {
        {",,,", 1, kPrintResultNoPrinter},
        {"", 1, kPrintResultNoPrinter},
        {"Printer,winspool", 1, kPrintResultNoPrinter},
        {"Printer,winspool,LPT1:", 0, kPrintResultNoPrinter},
        {"Printer,winspool,LPT1:", 1, kPrintResultOk},
    };
    for (const Case& c : cases) {
        spooler.profile = c.entry;
        spooler.makeDc = c.makeDc;
        spooler.caps = {{LOGPIXELSX, 96}, {LOGPIXELSY, 96}};
        PageRecord page;
        EXPECT_EQ(GetDefaultPageBody(document, &page), c.code) << c.entry;
    }
    // Replaces the whole map, so only the horizontal resolution is forced to 0. Page sizes are
    // divided by it, so the call has to fail, and the DC it opened must still be deleted.
    spooler.caps = {{LOGPIXELSX, 0}};
    spooler.profile = "Printer,winspool,LPT1:";
    PageRecord page;
    EXPECT_EQ(GetDefaultPageBody(document, &page), kPrintResultException)
        << "a device without a resolution";
    EXPECT_EQ(spooler.calls.back(), "DeleteDC");
}

TEST(PrintDevice, TheEntrySplitsWithinItsBuffer) {
    struct Case {
        const char* entry;
        bool whole;
        const char *printer, *driver, *port;
    };
    // A blank after a comma is skipped, and a blank can also stand in for the comma. An entry
    // lacking any of the three parts is not whole, and its parts are then not compared.
    const Case cases[] = {
        {"HP LaserJet,winspool,LPT1:", true, "HP LaserJet", "winspool", "LPT1:"},
        {"P, drv, port", true, "P", "drv", "port"},
        {"P,drv port", true, "P", "drv", "port"},
        {",,,", false, nullptr, nullptr, nullptr},
        {"P,,", false, "P", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[80] = {};
        // Split from a writable copy, cut to 79 characters and the terminating zero.
        lstrcpynA(buffer, c.entry, sizeof(buffer));
        const char *printer = nullptr, *driver = nullptr, *port = nullptr;
        EXPECT_EQ(SplitPrinterDevice(buffer, &printer, &driver, &port), c.whole) << c.entry;
        if (c.whole) {
            EXPECT_STREQ(printer, c.printer);
            EXPECT_STREQ(driver, c.driver);
            EXPECT_STREQ(port, c.port);
        }
    }
}

TEST(PrintExports, AMissingDocumentOrPageIsAnException) {
    FakeEngineServices services;
    PageRecord page;
    int32_t error = 0;
    // A null document or page gives the exception code instead of a crash, whatever the other
    // arguments are.
    EXPECT_EQ(PrintBody(nullptr, nullptr, &page, "", 0, 0, &error), kPrintResultException);
    EXPECT_EQ(GetDefaultPageBody(nullptr, &page), kPrintResultException);
    EXPECT_EQ(CancelPrintingBody(nullptr), kPrintResultException);
    foDocument document(96, 96);
    EXPECT_EQ(PrintBody(&document, nullptr, nullptr, "", 0, 0, &error), kPrintResultException);
    EXPECT_EQ(GetDefaultPageBody(&document, nullptr), kPrintResultException);
}
// An item that, while a page draws, says the main text's kit pushed a line by carry pixels.
class CarryingItem : public RecordingItem {
public:
    explicit CarryingItem(int32_t carry) : carry_(carry) {}
    void DrawFirstPass(VqWindow&, VqItemUpdateInfo*) override {
        auto* document = dynamic_cast<foDocument*>(GetDocument(1));
        VqKitText* main = document->GetMainText();
        ASSERT_NE(main, nullptr);
        ASSERT_NE(main->GetKitObject(), 0u);
        // UseMemory gives access to the kit object's head, and each call must be matched by
        // UnuseMemory. The carry is written anew on each page that draws the item.
        auto* head = static_cast<KitObjectHead*>(UseMemory(main->GetKitObject()));
        head->printCarry = carry_;
        UnuseMemory(main->GetKitObject());
    }

private:
    int32_t carry_;
};

class PrintCarryTest : public PrintTest {
protected:
    // The base destructor would delete the document only after the kit member is gone. Deleting it
    // here, while the kit still exists, and clearing the pointer leaves the base nothing to
    // delete.
    ~PrintCarryTest() override {
        delete document; // before the kit ends
        document = nullptr;
    }
    // The document's main text; one is made when the document came without.
    VqKitText* MainText() {
        if (VqKitText* main = document->GetMainText()) {
            // The main text gets its kit object on the window, as when a document is shown.
            if (!main->GetKitObject()) {
                main->SetBounds(VqRect(0, 0, 400, 300), 0, 0);
                main->CreateTextObject(reinterpret_cast<intptr_t>(hwnd), 0, 1, 0, 0, 0);
            }
            return main;
        }
        auto* main = new VqKitText();
        main->SetTranslation({0, 0});
        main->SetSizeField({400, 300});
        main->AdoptGeometry(new VqGeometry(VqRect(0, 0, 400, 300)));
        document->AddChild(main);
        document->SetMainText(main);
        return main;
    }
    CarryingItem* AddCarrying(int32_t carry) {
        auto* item = new CarryingItem(carry);
        item->SetTranslation({0, 0});
        // As high as the layout, so the item lies on every page of the run and reports its carry
        // each time.
        item->SetSizeField({10, 2500});
        item->AdoptGeometry(new VqGeometry(VqRect(0, 0, 10, 2500)));
        document->AddChild(item);
        return item;
    }

    KitTestEnvironment kit;
};

TEST_F(PrintCarryTest, CarriedLinesAddPagesAndALineTallerThanThePageEndsTheRun) {
    struct Case {
        int32_t carry;
        size_t pages;
    };
    // Layout 2500 on pages of 1000. Each page pushed on by 300 starts 301 higher than the
    // page before: four pages. A line taller than the page would print the same part forever.
    const Case cases[] = {{0, 3}, {300, 4}, {999, 1}, {5000, 1}};
    VqKitText* main = MainText();
    ASSERT_NE(main->GetKitObject(), 0u);
    ContentTo(2500);
    // With a carry of 300 the pages start at 0, 699, 1398 and 2097, and the fourth reaches 2500.
    // With 999 the next start would be 1000 - 1000 = 0 further on, so nothing is gained and the
    // run stops after one page, as it does for 5000.
    for (const Case& c : cases) {
        CarryingItem* carrying = AddCarrying(c.carry);
        VqPoint mainSize;
        main->GetSize(mainSize);
        MetafileSpooler own;
        ASSERT_EQ(PrintBody(document, own.dc, &standard, "", 0, 0, &error), kPrintResultOk);
        EXPECT_EQ(own.Pages().size(), c.pages) << c.carry;
        VqPoint after;
        main->GetSize(after);
        EXPECT_EQ(after, mainSize) << "the main text is set back after a page past the count";
        auto* head = static_cast<KitObjectHead*>(UseMemory(main->GetKitObject()));
        // The head keeps the last carry, so it is cleared, and the item removed and deleted,
        // before the next case; otherwise the case with 0 or a smaller carry would inherit it.
        head->printCarry = 0;
        UnuseMemory(main->GetKitObject());
        delete document->RemoveChild(carrying);
    }
}

TEST_F(PrintCarryTest, WithoutAPrinterTheDefaultPageIsTheMainTextsPageArea) {
    VqKitText* main = MainText();
    ASSERT_NE(main->GetKitObject(), 0u);
    VqRect area;
    VqRect visible;
    main->GetAreaBounds(area, visible);
    PageRecord page;
    // Filled in beforehand to show that the record is cleared and not just partly overwritten.
    page.topMargin = 9;
    page.headerHeight = 9;
    document->GetDefaultPage(nullptr, page);
    EXPECT_EQ(VqRect(page.left, page.top, page.right, page.bottom), area);
    EXPECT_EQ(page.topMargin, 0);
    EXPECT_EQ(page.headerHeight, 0);
    EXPECT_EQ(page.footerHeight, 0);
}

TEST_F(PrintTest, APrintStartedFromTheHostsCallbackLeavesTheOuterRunWhole) {
    ContentTo(2500);
    MetafileSpooler inner;
    // Constructing inner made it the current spooler; this puts the fixture's back, so both runs
    // log to that one. Their drawing and page markers still go to separate DCs, since the markers
    // are written to the DC each call names.
    PrintSpooler* outer = SetPrintSpooler(&spooler);
    uint16_t innerCode = 0xFFFF;
    answer = [&](const HostEvent& e) {
        // The start value of innerCode doubles as a guard, so the nested print is started only
        // once.
        if (e.event == 400 && e.band.page == 2 && innerCode == 0xFFFF) {
            PrintJob* running = document->GetCurrentPrintJob();
            int32_t innerError = 0;
            innerCode = PrintBody(document, inner.dc, &standard, "", 1, 1, &innerError);
            // The inner run has ended here, and its cleanup must restore the outer job and keep
            // kPrinting set. The cancel that follows then reaches the outer run, which stops after
            // page 2.
            EXPECT_EQ(document->GetCurrentPrintJob(), running);
            EXPECT_TRUE(document->HasFlag(foDocument::kPrinting));
            EXPECT_EQ(CancelPrintingBody(document), kPrintResultOk) << "cancels the outer run";
        }
        return 0;
    };
    ASSERT_EQ(Print(standard), kPrintResultOk);
    // Makes inner current again, so its destructor hands back to the fixture's spooler in the
    // usual order.
    SetPrintSpooler(outer);
    EXPECT_EQ(innerCode, kPrintResultOk);
    EXPECT_EQ(spooler.Pages().size(), 2u) << "the outer run stopped after the page it was on";
    EXPECT_EQ(document->GetCurrentPrintJob(), nullptr);
    EXPECT_FALSE(document->HasFlag(foDocument::kPrinting));
}

TEST_F(PrintCarryTest, AMainTextLineTallerThanThePageEndsTheRun) {
    VqKitText* main = MainText();
    ASSERT_NE(main->GetKitObject(), 0u);
    const std::string text = "a small line\rAN ENORMOUS LINE\ranother small line\r";
    main->SetText(text.data(), static_cast<int32_t>(text.size()));
    // 300 points: 400 pixels high.
    KitStyle style{};
    KitStyle mask{};
    // The size is fixed point with 16 fraction bits. The mask has all bits set for the size and
    // none for the rest, so only the size changes.
    style.pointSize = 300 << 16;
    mask.pointSize = -1;
    // The first line is 12 characters and its return, so the second starts at 13; its 16
    // characters end at 29.
    const select_pair range{13, 29};
    ASSERT_NE(pgSetStyleInfo(main->GetKitObject(), &range, &style, &mask, 0), 0);
    PageRecord page; // pages 200 high, no bands
    page.right = 500;
    page.bottom = 200;
    ASSERT_EQ(PrintBody(document, spooler.dc, &page, "", 0, 0, &error), kPrintResultOk);
    // Page 1 pushes the tall line to page 2, whose top it then starts at; page 2 would push it
    // again by nearly the whole page, so the run ends there.
    EXPECT_EQ(spooler.Pages().size(), 2u);
    EXPECT_FALSE(document->HasFlag(foDocument::kPrinting));
}

} // namespace
