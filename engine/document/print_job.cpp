// The print run: bands, print area, layout for the page and the page loop.
#include "print_job.h"

#include "fo_document.h"
#include "print_spooler.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_kit_text.h"
#include "vq_window.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace {
// Page arithmetic runs in 64 bits and comes back through here, so a sum out of range stops at the
// limit instead of wrapping: 2147483647 + 10 gives 2147483647.
int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The kit head of the main text's kit object, locked while the user lives; null without one.
class KitHeadUser {
public:
    // Each successful UseMemory is matched by one UnuseMemory in the destructor. Copying is
    // deleted because a copy would release the same lock twice.
    explicit KitHeadUser(VqKitText* text) : object_(text ? text->GetKitObject() : 0) {
        if (object_)
            head_ = static_cast<KitObjectHead*>(UseMemory(object_));
    }
    KitHeadUser(const KitHeadUser&) = delete;
    KitHeadUser& operator=(const KitHeadUser&) = delete;
    ~KitHeadUser() {
        if (head_)
            UnuseMemory(object_);
    }
    KitObjectHead* operator->() const { return head_; }
    explicit operator bool() const { return head_ != nullptr; }

private:
    KitRef object_;
    KitObjectHead* head_ = nullptr;
};

// Document flag 0x08 for the run, put back unless the document went away.
class PrintingFlagJanitor {
public:
    explicit PrintingFlagJanitor(foDocument* document) : document_(document) {
        // Just the printing bit is remembered, so other flags changed during the run keep their
        // new values. If the bit was already set, it stays set afterwards.
        saved_ = document->GetFlags() & foDocument::kPrinting;
        document->SetFlags(document->GetFlags() | foDocument::kPrinting);
    }
    PrintingFlagJanitor(const PrintingFlagJanitor&) = delete;
    PrintingFlagJanitor& operator=(const PrintingFlagJanitor&) = delete;
    ~PrintingFlagJanitor() {
        if (auto* document = static_cast<foDocument*>(document_.Get()))
            document->SetFlags((document->GetFlags() & ~foDocument::kPrinting) | saved_);
    }

private:
    VqItem::VqItemRef document_;
    uint32_t saved_ = 0;
};

// Takes the clip region off the printer DC when the page's drawing ends, however it ends.
class PageClip {
public:
    PageClip(HDC dc, const VqRect& area) : dc_(dc) {
        // Clip regions are in device units, so the corners go through the DC's current mapping.
        // The map mode and extents must therefore be set before a PageClip is made.
        POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
        if (!LPtoDP(dc, corners, 2))
            throw VqException();
        HRGN region = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
        if (!region)
            throw VqException();
        const int selected = SelectClipRgn(dc, region);
        // SelectClipRgn uses a copy of the region, so the handle can go at once, and before the
        // check below so that a throw does not leak it.
        DeleteObject(region);
        if (selected == ERROR)
            throw VqException();
    }
    PageClip(const PageClip&) = delete;
    PageClip& operator=(const PageClip&) = delete;
    ~PageClip() { SelectClipRgn(dc_, nullptr); }

private:
    HDC dc_;
};

// SetTextAlign for its lifetime.
class TextAlignJanitor {
public:
    TextAlignJanitor(HDC dc, UINT align) : dc_(dc), previous_(SetTextAlign(dc, align)) {
        if (previous_ == GDI_ERROR)
            throw VqException();
    }
    TextAlignJanitor(const TextAlignJanitor&) = delete;
    TextAlignJanitor& operator=(const TextAlignJanitor&) = delete;
    ~TextAlignJanitor() { SetTextAlign(dc_, previous_); }

private:
    HDC dc_;
    UINT previous_;
};

// The main text's height raised by the carried amount while a page past the computed count
// draws, then set back.
class RaisedHeight {
public:
    // A null text or an amount of 0 or less leaves text_ empty, and the destructor then does
    // nothing.
    RaisedHeight(VqKitText* text, int64_t amount) {
        if (!text || amount <= 0)
            return;
        text->GetSize(size_);
        VqPoint raised = size_;
        raised.y = Clamp32(int64_t(size_.y) + amount);
        text->SetSize(raised, 0, 0);
        text_.Set(text);
    }
    RaisedHeight(const RaisedHeight&) = delete;
    RaisedHeight& operator=(const RaisedHeight&) = delete;
    ~RaisedHeight() {
        // The destructor may run while another exception unwinds, and one escaping from here would
        // end the program.
        try {
            if (VqItem* text = text_.Get())
                text->SetSize(size_, 0, 0);
        } catch (...) {
        }
    }

private:
    VqItem::VqItemRef text_;
    VqPoint size_;
};

VqRect Edges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return VqRect(Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom));
}
} // namespace

// Splits the area inside the margins into header, body and footer. A page of 800 by 1000 with
// margins of 50, a header of 40 and a footer of 30 gives a printable area from 50,50 to 750,950, a
// header from 50 to 90, a body from 90 to 920 and a footer from 920 to 950. Bands too tall for the
// page turn the body's height negative, which ComputePrintArea answers with an empty rectangle.
PrintBands ComputePrintBands(const PageRecord& page) {
    PrintBands bands;
    const int64_t left = int64_t(page.left) + page.leftMargin;
    const int64_t top = int64_t(page.top) + page.topMargin;
    const int64_t right = int64_t(page.right) - page.rightMargin;
    const int64_t bottom = int64_t(page.bottom) - page.bottomMargin;
    bands.printable = Edges(left, top, right, bottom);
    const int64_t headerBottom = int64_t(bands.printable.top) + page.headerHeight;
    const int64_t footerTop = int64_t(bands.printable.bottom) - page.footerHeight;
    bands.header =
        Edges(bands.printable.left, bands.printable.top, bands.printable.right, headerBottom);
    bands.footer =
        Edges(bands.printable.left, footerTop, bands.printable.right, bands.printable.bottom);
    bands.body = Edges(bands.printable.left, headerBottom, bands.printable.right, footerTop);
    return bands;
}

// A set size of 0, or one larger than the body, gives way to the body's own size; a smaller one is
// centred. In a body from 50,90 to 750,920, a set width of 500 and height of 0 give 150,90 to
// 650,920.
VqRect ComputePrintArea(const VqRect& body, int32_t setWidth, int32_t setHeight) {
    const int64_t bodyWidth = int64_t(body.right) - body.left;
    const int64_t bodyHeight = int64_t(body.bottom) - body.top;
    const int64_t width = setWidth != 0 && setWidth <= bodyWidth ? setWidth : bodyWidth;
    const int64_t height = setHeight != 0 && setHeight <= bodyHeight ? setHeight : bodyHeight;
    if (width <= 0 || height <= 0)
        return VqRect();
    const int64_t left = body.left + (bodyWidth - width) / 2;
    const int64_t top = body.top + (bodyHeight - height) / 2;
    return Edges(left, top, left + width, top + height);
}

PrintJob::PrintJob(foDocument* document) : document_(document) {}

PrintJob::~PrintJob() {
    foDocument* document = Document();
    // Puts the earlier job back only while this one is still current, so a job registered later is
    // not displaced.
    if (document && document == registeredWith_ && document->GetCurrentPrintJob() == this)
        document->SetCurrentPrintJob(previousJob_);
}

foDocument* PrintJob::Document() const {
    return static_cast<foDocument*>(document_.Get());
}

VqKitText* PrintJob::MainText() const {
    foDocument* document = Document();
    return document ? document->GetMainText() : nullptr;
}

PrintResult PrintJob::Run(HDC__* dc, const PageRecord* page, const char* name, uint32_t first,
                          uint32_t last) {
    if (!page)
        throw VqNullObject();
    // The page record and the name are kept as pointers, so both must stay valid until Print
    // returns.
    dc_ = dc;
    page_ = page;
    name_ = name;
    firstPage_ = first;
    lastPage_ = last;
    return Print();
}

PrintResult PrintJob::Print() {
    foDocument* document = Document();
    if (!document)
        throw VqNullObject();
    previousJob_ = document->GetCurrentPrintJob();
    document->SetCurrentPrintJob(this);
    registeredWith_ = document;
    // A 0 leaves that end of the range open: 0 and 0 ask for every page, 5 and 0 for page 5
    // onward.
    if (firstPage_ == 0)
        firstPage_ = 1;
    if (lastPage_ == 0)
        lastPage_ = kLastPrintablePage;
    if (lastPage_ < firstPage_)
        return PrintResult{-10, true};

    PrintingFlagJanitor printing(document);
    const PrintBands bands = ComputePrintBands(*page_);
    headerBand_ = bands.header;
    footerBand_ = bands.footer;
    int32_t setWidth = 0;
    int32_t setHeight = 0;
    document->GetDocumentSize(setWidth, setHeight);
    const VqRect area = ComputePrintArea(bands.body, setWidth, setHeight);
    if (area.Width() <= 0 || area.Height() <= 0)
        return PrintResult{};

    document->GetSize(sizeBefore_);
    // Must be constructed before UpdateLayout, because it notes at construction the size that it
    // lays the document out to afterwards.
    TempDocSizeJanitor restoreLayout(document);
    const VqPoint view(area.Width(), area.Height());
    document->UpdateLayout(&view, 0, 1);
    document->SyncContainerTexts();
    document->GetSize(layoutSize_);

    // Rounds up to whole pages: a layout 2480 high on an area 830 high gives (2480 + 829) / 830 =
    // 3.
    const int64_t pages = (std::max<int64_t>(layoutSize_.y, 0) + area.Height() - 1) / area.Height();
    pageCount_ = Clamp32(pages);
    bool capped = false;
    // The count is made before drawing has pushed any line to a following page. When the request
    // reaches past it, capped tells PrintPages to stop by the height covered and not by lastPage_,
    // since carried lines can need further pages.
    if (pages < lastPage_) {
        lastPage_ = static_cast<uint32_t>(pages);
        capped = true;
    }
    // A carry left in the head by an earlier run would otherwise shift the first page.
    if (KitHeadUser head{MainText()})
        head->printCarry = 0;

    PrintSpooler& spooler = GetPrintSpooler();
    DOCINFOA info{};
    info.cbSize = sizeof(info);
    info.lpszDocName = name_;
    if (spooler.StartDocA(dc_, &info) <= 0)
        return PrintResult{static_cast<int32_t>(spooler.GetLastError()), true};
    PrintResult result;
    try {
        result = PrintPages(area, capped);
    } catch (...) {
        // Closes the spooler's document before the exception travels on, so the job is not left
        // open.
        spooler.EndDoc(dc_);
        throw;
    }
    // A failure in the pages takes precedence; an error from EndDoc is reported only when they
    // succeeded.
    if (spooler.EndDoc(dc_) <= 0 && !result.failed)
        result = PrintResult{static_cast<int32_t>(spooler.GetLastError()), true};
    return result;
}

PrintResult PrintJob::PrintPages(const VqRect& area, bool capped) {
    PrintSpooler& spooler = GetPrintSpooler();
    HDC dc = reinterpret_cast<HDC>(dc_);
    VqWindow window(dc_, 0);
    window.SetBounds(area);
    const int64_t height = area.Height();
    int64_t carried = 0;
    currentPage_ = firstPage_;
    for (;;) {
        if (spooler.StartPage(dc_) <= 0)
            return PrintResult{static_cast<int32_t>(spooler.GetLastError()), true};
        // Looked up afresh for every page, because the host can delete the document during a
        // page's events.
        foDocument* document = Document();
        if (!document)
            return PrintResult{};
        // Document pixels onto printer pixels.
        if (!SetMapMode(dc, MM_ISOTROPIC) ||
            !SetWindowExtEx(dc, document->GetResolutionX(), document->GetResolutionY(), nullptr) ||
            !SetViewportExtEx(dc, spooler.GetDeviceCaps(dc_, LOGPIXELSX),
                              spooler.GetDeviceCaps(dc_, LOGPIXELSY), nullptr))
            throw VqException();
        const int32_t carry = GetCarriedHeight();
        // Carries add up over the run, each with one extra unit: a carry of 20 moves this page and
        // all later ones by 21.
        if (carry)
            carried += int64_t(carry) + 1;
        const int64_t offset = height * (int64_t(currentPage_) - 1);
        // Drawing starts earlier in the document by the carried height, so pushed lines show at
        // the top of the page. Page 3 at height 830 has offset 1660; with 21 carried its origin is
        // 1639.
        window.SetOrigin(VqPoint(0, Clamp32(offset - carried)));
        {
            // The block ends the clip before the bands are drawn: header and footer lie outside
            // area and would be cut away.
            PageClip clip(dc, area);
            RaisedHeight raised(pageCount_ < int64_t(currentPage_) ? MainText() : nullptr, carried);
            document->Draw(window);
        }
        if (headerBand_.Height() > 0 && !SendBandEvent(400, headerBand_, nullptr))
            return PrintResult{};
        DrawPageNumber(window);
        // currentPage_ moves on only after both band events, which report it to the host.
        const uint32_t printed = currentPage_++;
        if (spooler.EndPage(dc_) <= 0)
            return PrintResult{static_cast<int32_t>(spooler.GetLastError()), true};
        if (!Document() || cancel_)
            return PrintResult{};
        // Ends the run once the printed pages, less the carried height, cover the layout. With a
        // layout of 2480, a height of 830 and 21 carried, page 3 covers 2490 - 21 = 2469, so a
        // fourth page follows although three were computed.
        if (int64_t(printed) * height - carried >= layoutSize_.y)
            return PrintResult{};
        if (!capped && currentPage_ > lastPage_)
            return PrintResult{};
        if (currentPage_ > kLastPrintablePage)
            return PrintResult{};
        // A line taller than the page is pushed on every page: the run would print the same
        // part again and again.
        if (KitHeadUser head{MainText()};
            head && head->printCarry > 0 && int64_t(head->printCarry) + 1 >= height)
            return PrintResult{};
    }
}

bool PrintJob::SendBandEvent(int16_t event, const VqRect& band, int32_t* answer) {
    foDocument* document = Document();
    if (!document)
        return false;
    PrintBandEvent data;
    data.dc = dc_;
    data.left = band.left;
    data.top = band.top;
    data.right = band.right;
    data.bottom = band.bottom;
    data.page = static_cast<int32_t>(currentPage_);
    const int32_t result = document->NotifyHost(event, &data);
    if (answer)
        *answer = result;
    // Answers whether the document outlived the event, not what the host replied; the reply goes
    // to answer.
    return Document() != nullptr;
}

void PrintJob::DrawPageNumber(VqWindow& window) {
    if (footerBand_.Height() <= 0)
        return;
    int32_t drawnByHost = 0;
    // A nonzero reply means the host drew the number itself.
    if (!SendBandEvent(401, footerBand_, &drawnByHost) || drawnByHost)
        return;
    char text[16];
    // 16 bytes are enough: an int32_t prints as at most 11 characters and the terminator.
    const int length = std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(currentPage_));
    HDC dc = window.GetDC();
    // With these alignments x is the centre of the text and y its baseline, so the digits stand on
    // the band's middle line.
    TextAlignJanitor align(dc, TA_CENTER | TA_BASELINE);
    VqBackgroundMode transparent(dc, TRANSPARENT);
    const RECT clip{footerBand_.left, footerBand_.top, footerBand_.right, footerBand_.bottom};
    const int x = Clamp32(footerBand_.left + (int64_t(footerBand_.right) - footerBand_.left) / 2);
    const int y = Clamp32(footerBand_.top + (int64_t(footerBand_.bottom) - footerBand_.top) / 2);
    if (!ExtTextOutA(dc, x, y, ETO_CLIPPED, &clip, text, static_cast<UINT>(length), nullptr))
        throw VqException();
}

int32_t PrintJob::GetCarriedHeight() {
    KitHeadUser head(MainText());
    if (!head)
        return 0;
    // A negative carry is also reset in the kit head, so it neither shifts this page nor stays
    // there for later reads.
    if (head->printCarry < 1) {
        head->printCarry = 0;
        return 0;
    }
    return head->printCarry;
}

TempDocSizeJanitor::TempDocSizeJanitor(foDocument* document) : document_(document) {
    if (document)
        document->GetSize(size_);
}

TempDocSizeJanitor::~TempDocSizeJanitor() {
    auto* document = static_cast<foDocument*>(document_.Get());
    if (!document)
        return;
    try {
        // Replaces the print layout with one for the size noted at construction.
        document->UpdateLayout(&size_, 0, 1);
        document->InvalidateView(1);
    } catch (...) {
        // The screen keeps the printing layout until the next change; nothing else is lost.
    }
}
