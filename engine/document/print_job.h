// Printing of one document: the host's page description, the bands worked out from it, and the
// print run that lays the document out for the page, cuts it into pages and draws each one
// into a window on the printer's device context.
//
// A run lives inside one foPrint call, on the caller's stack. The host's callback runs inside
// it (events 400 and 401) and may cancel the run, change the document or delete it: the job
// holds the document through a liveness-checked reference and stops, touching nothing more,
// once the document is gone.
// Threads: the user-interface thread.
#pragma once

#include "page_record.h"
#include "vq_item.h"
#include "vq_point.h"
#include "vq_rect.h"

#include <cstddef>
#include <cstdint>

struct HDC__;
class foDocument;
class VqKitText;
class VqWindow;

// The rectangles of one page description.
struct PrintBands {
    VqRect printable; // the page less its margins
    VqRect header;    // the top headerHeight of the printable area
    VqRect footer;    // the bottom footerHeight of the printable area
    VqRect body;      // the printable area between the two bands
};
PrintBands ComputePrintBands(const PageRecord& page);

// The part of the body that prints: the set document size per direction when it is nonzero and
// fits the body, else the body's; centred in the body.
VqRect ComputePrintArea(const VqRect& body, int32_t setWidth, int32_t setHeight);

// How a run ended: code 1 printed (or nothing to print, or cancelled); a failure carries -10
// for a bad page range or the system error code of the spooler call that failed (0 included).
struct PrintResult {
    int32_t code = 1;
    bool failed = false;
};

// The highest page number a run reaches.
constexpr uint32_t kLastPrintablePage = 9999;

class PrintJob {
public:
    explicit PrintJob(foDocument* document);
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;
    // Clears the document's current print job (when the document is still there and it is
    // this job). Never throws.
    ~PrintJob();

    // Keeps the arguments and prints (Print). The page record and the name (may be null) must
    // stay valid during the call. Raises what drawing raises, after the document's layout,
    // flags and current job were put back.
    PrintResult Run(HDC__* dc, const PageRecord* page, const char* name, uint32_t first,
                    uint32_t last);

    // Stops the run after the page being drawn.
    void Cancel() { cancel_ = 1; }
    int IsCancelled() const { return cancel_ != 0; }
    uint32_t GetCurrentPage() const { return currentPage_; }
    int32_t GetPageCount() const { return pageCount_; }

private:
    PrintResult Print();
    // The page loop; the document is laid out for printing and the spooler's document begun.
    PrintResult PrintPages(const VqRect& area, bool capped);
    // The page number at the centre of the footer band, unless the host draws it (event 401).
    void DrawPageNumber(VqWindow& window);
    // The main text's carried height, reset to 0 in the kit when below 1.
    int32_t GetCarriedHeight();
    // Sends a band event; false when the document went away during the call.
    bool SendBandEvent(int16_t event, const VqRect& band, int32_t* answer);
    // The document while it lives, else null.
    foDocument* Document() const;
    VqKitText* MainText() const;

    VqItem::VqItemRef document_; // liveness-checked: the host may delete it during events
    uint16_t cancel_ = 0;        // set by foCancelPrinting
    uint32_t currentPage_ = 0;
    uint32_t lastPage_ = 0;
    int32_t pageCount_ = 0;
    VqPoint sizeBefore_; // the document's size before printing
    VqPoint layoutSize_; // its size laid out for the page
    VqRect headerBand_;
    VqRect footerBand_;
    const PageRecord* page_ = nullptr; // not owned
    const char* name_ = nullptr;       // not owned
    HDC__* dc_ = nullptr;              // not owned
    uint32_t firstPage_ = 0;
    foDocument* registeredWith_ = nullptr; // the document whose current job this is
    PrintJob* previousJob_ = nullptr;      // the job that was current before (a nested run)
};

// Lays a document out again for its view with the size it has now, and redraws it, when it
// ends (unless the document went away). Never throws from its destructor.
class TempDocSizeJanitor {
public:
    explicit TempDocSizeJanitor(foDocument* document);
    TempDocSizeJanitor(const TempDocSizeJanitor&) = delete;
    TempDocSizeJanitor& operator=(const TempDocSizeJanitor&) = delete;
    ~TempDocSizeJanitor();

private:
    VqItem::VqItemRef document_;
    VqPoint size_;
};
