/*
 * Runs a document's print, default-page and cancel requests behind catch-all handlers that turn
 * exceptions into a result code. PrintBody hands the run to a PrintJob and copies a failure's code
 * to the caller and to the engine's status record. GetDefaultPageBody works through the print
 * spooler: it reads the profile entry, splits it in place, makes a device context for the document
 * to describe, and deletes it again.
 */
#include "print_exports.h"

#include "fo_document.h"
#include "print_job.h"
#include "print_spooler.h"
#include "vq_engine_services.h"
#include "vq_exception.h"

#include <windows.h>

#include <cstring>

namespace {
constexpr uint32_t kDeviceEntrySize = 80;
constexpr uint16_t kPrintStatusKind = 4;

// The next token of text delimited by any of delimiters, in place; null when none is left.
char* NextToken(char*& cursor, const char* delimiters) {
    // Skipping leading delimiters means empty fields vanish, so ",,," yields no token.
    cursor += std::strspn(cursor, delimiters);
    if (*cursor == '\0')
        return nullptr;
    char* token = cursor;
    cursor += std::strcspn(cursor, delimiters);
    // At the end of the text the cursor stays on the terminator, so the next call returns null.
    if (*cursor != '\0')
        *cursor++ = '\0';
    return token;
}
} // namespace

// The printer name ends only at a comma because it may contain spaces: "My Printer,drv,LPT1:"
// gives "My Printer", "drv" and "LPT1:".
bool SplitPrinterDevice(char* entry, const char** printer, const char** driver, const char** port) {
    char* cursor = entry;
    *printer = NextToken(cursor, ",");
    *driver = *printer ? NextToken(cursor, ", ") : nullptr;
    *port = *driver ? NextToken(cursor, ", ") : nullptr;
    return *printer && *driver && *port;
}

uint16_t PrintBody(foDocument* document, HDC__* dc, const PageRecord* page, const char* name,
                   uint32_t first, uint32_t last, int32_t* errorValue) {
    try {
        if (!document)
            throw VqNullObject();
        PrintJob job(document);
        const PrintResult result = job.Run(dc, page, name, first, last);
        if (!result.failed)
            return kPrintResultOk;
        // Written only on failure; after a good run the caller's value is untouched.
        if (errorValue)
            *errorValue = result.code;
        if (VqEngineServices* services = FindEngineServices()) {
            StatusRecord status{};
            status.size = sizeof(status);
            status.kind = kPrintStatusKind;
            status.code = result.code;
            services->SetStatusInfo(status);
        }
        return kPrintResultFailed;
    } catch (...) {
        return kPrintResultException;
    }
}

uint16_t GetDefaultPageBody(foDocument* document, PageRecord* out) {
    try {
        if (!document || !out)
            throw VqNullObject();
        PrintSpooler& spooler = GetPrintSpooler();
        char entry[kDeviceEntrySize] = {};
        spooler.GetProfileStringA("windows", "device", ",,,", entry, kDeviceEntrySize);
        entry[kDeviceEntrySize - 1] = '\0';
        const char* printer = nullptr;
        const char* driver = nullptr;
        const char* port = nullptr;
        if (!SplitPrinterDevice(entry, &printer, &driver, &port))
            return kPrintResultNoPrinter;
        HDC__* dc = spooler.CreateDCA(driver, printer, port, nullptr);
        if (!dc)
            return kPrintResultNoPrinter;
        // The inner handler exists to delete the device context before the exception reaches the
        // outer one.
        try {
            document->GetDefaultPage(dc, *out);
        } catch (...) {
            spooler.DeleteDC(dc);
            throw;
        }
        spooler.DeleteDC(dc);
        return kPrintResultOk;
    } catch (...) {
        return kPrintResultException;
    }
}

uint16_t CancelPrintingBody(foDocument* document) {
    try {
        if (!document)
            throw VqNullObject();
        document->CancelPrinting();
        return kPrintResultOk;
    } catch (...) {
        return kPrintResultException;
    }
}
