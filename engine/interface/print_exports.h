// The bodies of the engine's print exports (foPrint, foGetDefaultPage, foCancelPrinting). The
// exported functions look the handle up and call them with its document (null when none);
// each answers the export's 16-bit code and never throws.
#pragma once

#include <cstdint>

struct HDC__;
struct PageRecord;
class foDocument;

constexpr uint16_t kPrintResultOk = 0;
constexpr uint16_t kPrintResultFailed = 0x3482;    // details in the status record, kind 4
constexpr uint16_t kPrintResultNoPrinter = 0x8480; // no default printer DC could be made
constexpr uint16_t kPrintResultException = 0x747E;

// Prints pages first to last (0: from 1, to the last page) of the document onto the printer DC
// with the page description and the document name (may be null). 0 after a run that ended
// normally, cancelled included. 0x3482 when it failed, with *errorValue the status record's
// error value: -10 for a last page below the first (nothing touched), else the system error of
// the spooler call that failed (0 too); the engine's status record (kind 4, no text) then
// carries the same value when engine services are installed. 0x747E on an exception, after the
// document's layout and flags were put back.
uint16_t PrintBody(foDocument* document, HDC__* dc, const PageRecord* page, const char* name,
                   uint32_t first, uint32_t last, int32_t* errorValue);

// The default page of the default printer (profile "windows", "device"): 0 with *out filled,
// 0x8480 when the entry names no printer or its DC cannot be made.
uint16_t GetDefaultPageBody(foDocument* document, PageRecord* out);

// Stops the document's running print after the page it draws; 0 also when none runs.
uint16_t CancelPrintingBody(foDocument* document);

// Splits a profile device entry "printer,driver,port" within its 80-byte buffer; each piece
// points into the buffer. False unless all three are there. Spaces and commas after the first
// comma separate the driver and the port.
bool SplitPrinterDevice(char* entry, const char** printer, const char** driver, const char** port);
