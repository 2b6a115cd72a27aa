// The engine document's part in printing: its default page and cancelling a run.
#include "fo_document.h"

#include "print_job.h"
#include "print_spooler.h"
#include "vq_exception.h"

#include <windows.h>

#include <algorithm>

namespace {
// value × document resolution / device resolution, as unsigned numbers.
int32_t DeviceToDocument(int deviceValue, int32_t documentPpi, int devicePpi) {
    // The product is formed in 64 bits before dividing, so it can't overflow and only the final
    // fraction is lost: 4960 device pixels at 600 ppi become 4960 * 96 / 600 = 793 at 96 ppi.
    // devicePpi must not be zero.
    const uint64_t scaled = uint64_t(static_cast<uint32_t>(deviceValue)) *
                            static_cast<uint32_t>(documentPpi) / static_cast<uint32_t>(devicePpi);
    return static_cast<int32_t>(std::min<uint64_t>(scaled, INT32_MAX));
}
} // namespace

void foDocument::GetDefaultPage(HDC__* dc, PageRecord& out) {
    // Cleared first, so the early return without a main text or kit object, and both throws below,
    // leave an empty record.
    out = PageRecord{};
    // With no device context the page is the main text's own area, and footerHeight keeps its
    // cleared value.
    if (!dc) {
        VqKitText* main = GetMainText();
        if (!main || !main->GetKitObject())
            return;
        VqRect page;
        VqRect visible;
        main->GetAreaBounds(page, visible);
        out.left = page.left;
        out.top = page.top;
        out.right = page.right;
        out.bottom = page.bottom;
        return;
    }
    PrintSpooler& spooler = GetPrintSpooler();
    POINT origin{};
    if (!GetViewportOrgEx(dc, &origin))
        throw VqException();
    const int ppiX = spooler.GetDeviceCaps(dc, LOGPIXELSX);
    const int ppiY = spooler.GetDeviceCaps(dc, LOGPIXELSY);
    // Both resolutions become divisors in DeviceToDocument.
    if (ppiX <= 0 || ppiY <= 0)
        throw VqException();
    out.left = origin.x;
    out.top = origin.y;
    out.right = DeviceToDocument(spooler.GetDeviceCaps(dc, HORZRES), GetResolutionX(), ppiX);
    out.bottom = DeviceToDocument(spooler.GetDeviceCaps(dc, VERTRES), GetResolutionY(), ppiY);
    // Four percent of the converted bottom, fraction dropped: 1056 gives 42.
    out.footerHeight = static_cast<int16_t>(static_cast<int32_t>(out.bottom * 0.04));
}

void foDocument::CancelPrinting() {
    if (PrintJob* job = GetCurrentPrintJob())
        job->Cancel();
}
