// folioeng.dll: the rich-document engine's exported functions.
//
// The host drives the engine through these plain functions with undecorated names. Every one
// reports failure through its answer, never by an exception: a 16-bit result code (0 success;
// the codes are in engine_codes.h), or a value, flag or pointer that is 0 or null on failure.
// The host calls them from its user-interface thread only.
//
// The host-visible records keep their documented layouts: BrowserInfo (16 bytes) in
// browser_info.h, the status record (272 bytes) in vq_engine_services.h, CreationInfo (1048
// bytes) in vq_document_defaults.h, PageRecord (40 bytes) in page_record.h. Handles, pointers and
// the callback's arguments are pointer-sized.
#pragma once

#include "../document/choreography_settings.h"
#include "../document/page_record.h"
#include "../interface/browser_info.h"
#include "../interface/property_kinds.h"
#include "../interface/vq_geometry_record.h"
#include "../items/hyperlink_info.h"
#include "../items/vq_container_style.h"
#include "../text/text_defaults_record.h"

#include <cstddef>
#include <cstdint>

struct CreationInfo;
struct StatusRecord;
class foDocumentDefaults;
struct HDC__;
struct HICON__;
struct HPALETTE__;
struct HWND__;
struct HFONT__;
struct tagLOGFONTA;

// The host's callback: (the document's handle or null, the event code, the event's data or
// null) -> nonzero when the host handled the event.
using EngineCallback = int32_t (*)(foDocumentDefaults* handle, uint32_t event, void* data);

// The parameters of foInitDocument (16 bytes in a 32-bit process).
struct DocumentInitParams {
    HWND__* window;                   // required
    const CreationInfo* creationInfo; // may be null; kept, not copied
    int32_t pixelsPerInchX;           // 0 or less: the screen's
    int32_t pixelsPerInchY;
};
static_assert(sizeof(void*) != 4 || sizeof(DocumentInitParams) == 16);

// ---- The records of the property exports ----
// The host passes and receives the engine's own records: one definition each, shared.
// GeometryRecord (44 bytes): the layout hints of the geometry exports (vq_geometry_record.h).
// TextFormat (164 bytes): text, paragraph, column and character formatting.
using TextFormat = TextDefaultsRecord;
// ColumnStyle (40 bytes): the column rule settings, at offset 96 of a TextFormat.
using ColumnStyle = ColumnStyleRecord;
// ContainerStyle (124 bytes): frame, border and separator styles (vq_container_style.h);
// NO_COLOR in a colour field means no colour.
// ChoreographySettings (6 bytes, packed): the document's choreography values.
// The kind masks of the exports that take one are PropertyRequestKind bits (property_kinds.h):
// 1 main text, 2 container text, 4 other text, 8 text hyperlink, 16 hotspot, 32 frame,
// 64 separator, 128 media item; -1 every kind.

// Where an item sits, in item layout units.
struct BoundsRecord {
    int32_t width;
    int32_t height;
    int32_t left;
    int32_t top;
};

// One tab stop: kind is the text kit's tab kind + 1; flag is written by foGetTabList only.
struct TabRecord {
    uint16_t kind;
    uint16_t padding;
    int32_t valueA;
    int32_t valueB;
    int32_t flag;
};

// Document margins, {left, top, right, bottom} in document pixels.
struct MarginsRecord {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

static_assert(sizeof(GeometryRecord) == 44, "a geometry record is 44 bytes");
static_assert(sizeof(TextFormat) == 164, "a text format record is 164 bytes");
static_assert(sizeof(ColumnStyle) == 40, "a column style record is 40 bytes");
static_assert(sizeof(ContainerStyle) == 124, "a container style is 124 bytes");
static_assert(sizeof(ChoreographySettings) == 6, "the choreography settings are 6 bytes");
static_assert(sizeof(BoundsRecord) == 16, "a bounds record is 16 bytes");
static_assert(sizeof(TabRecord) == 16 && offsetof(TabRecord, valueA) == 4 &&
                  offsetof(TabRecord, flag) == 12,
              "a tab record is 16 bytes");
static_assert(sizeof(MarginsRecord) == 16, "a margins record is 16 bytes");

extern "C" {

// ---- Start, stop, callback, sound and browser settings ----
uint16_t foStartUp(HWND__* frame);
uint16_t foShutDown();
uint16_t foSetCallbackFunction(EngineCallback callback);
EngineCallback foGetCallbackFunction();
uint16_t foEnableSound(uint16_t wave, uint16_t midi);
uint16_t foSetBrowserInfo(const BrowserInfo* info);
uint16_t foGetBrowserInfo(BrowserInfo* out);
uint16_t foGetCannedBrowserInfo(BrowserInfo* out);
uint32_t foGetSupportedImportFormats();
uint16_t foCanCompress(uint16_t formatFlags);

// ---- Document handles and creation information ----
uint16_t foInitDocument(foDocumentDefaults** out, const DocumentInitParams* params);
uint16_t foDisposeDocument(foDocumentDefaults** handle);
HWND__* foGetWindow(foDocumentDefaults* handle);
uint16_t foGetDocumentPixelsPerInch(foDocumentDefaults* handle, uint32_t out[2]);
uint16_t foGetCannedCreationInfo(CreationInfo* out);
uint16_t foSetCreationInfo(foDocumentDefaults* handle, const CreationInfo* info);
const CreationInfo* foGetCreationInfo(foDocumentDefaults* handle);
uint16_t foSetUserLong(foDocumentDefaults* handle, int32_t value);
uint16_t foGetUserLong(foDocumentDefaults* handle, int32_t* out);

// ---- Input, idle and view ----
// 0, or 0x8480 from inside a running idle pass.
uint16_t foIdle();
// 1 when the document handled the key or character (the low byte), else 0.
uint16_t foKeyDown(foDocumentDefaults* handle, uint32_t key);
uint16_t foChar(foDocumentDefaults* handle, uint32_t character);
// Points in screen coordinates.
uint16_t foMouseDown(foDocumentDefaults* handle, int32_t x, int32_t y);
uint16_t foMouseMove(foDocumentDefaults* handle, int32_t x, int32_t y);
uint16_t foMouseUp(foDocumentDefaults* handle, int32_t x, int32_t y);
uint16_t foRightMouseDown(foDocumentDefaults* handle, int32_t x, int32_t y);
uint16_t foRightMouseUp(foDocumentDefaults* handle, int32_t x, int32_t y);
uint16_t foDisplay(foDocumentDefaults* handle);
uint16_t foActivateWindow(foDocumentDefaults* handle);
uint16_t foDeactivateWindow(foDocumentDefaults* handle);
// size: {width, height}.
uint16_t foSetViewSize(foDocumentDefaults* handle, const int32_t* size);
uint16_t foGetViewSize(foDocumentDefaults* handle, int32_t* size);
// unit: 1 pages, 2 lines, 3 pixels.
uint16_t foScrollBy(foDocumentDefaults* handle, int32_t unit, int32_t dx, int32_t dy);
uint16_t foScrollTo(foDocumentDefaults* handle, int32_t x, int32_t y);

// ---- Display ----
// A copy of the palette becomes the engine palette (the caller keeps its own).
uint16_t foSetPalette(HPALETTE__* palette);
// A new copy of the engine palette, which the caller owns.
HPALETTE__* foGetPalette();

// ---- Streaming, loading, saving and file checks ----
// done: 1 once the chunk completed the document. flags: nonzero lets media play while they
// arrive.
uint16_t foStreamBegin(foDocumentDefaults* handle, const void* data, uint32_t length,
                       uint16_t* done, const uint16_t* flags);
uint16_t foStreamAdd(foDocumentDefaults* handle, const void* data, uint32_t length, uint16_t* done);
uint16_t foStreamCancel(foDocumentDefaults* handle);
uint16_t foLoadDocument(foDocumentDefaults* handle, const char* path);
uint16_t foSaveDocument(foDocumentDefaults* handle, const char* path);
// The length of the document as a file holds it; 0 on any failure.
uint32_t foDocumentLength(foDocumentDefaults* handle);
// Copies up to *length bytes from offset; *length becomes the count copied, *last 1 when they
// reach the end.
uint16_t foGetDocument(foDocumentDefaults* handle, uint32_t offset, void* buffer, uint32_t* length,
                       uint16_t* last);
// out: {u16 loadable, u16 importable, i32 version} (8 bytes).
uint16_t foGetFileInfo(const char* path, void* out);
uint16_t foIsLoadable(const char* path);
uint16_t foIsImportable(const char* path);

// ---- Cursors and status ----
uint16_t foSetCursor(uint32_t index, HICON__* cursor);
HICON__* foGetCursor(uint32_t index);
uint16_t foQueryType();
uint16_t foGetStatusInfo(void* buffer);

// ---- Undo ----
uint16_t foSetUndoCapacity(uint32_t sizeLimit, uint32_t countLimit);
uint16_t foEmptyUndoBuffer(foDocumentDefaults* handle);
uint16_t foGetUndoCommand(foDocumentDefaults* handle);
uint16_t foGetRedoCommand(foDocumentDefaults* handle);
uint16_t foUndo(foDocumentDefaults* handle);
uint16_t foRedo(foDocumentDefaults* handle);
uint16_t foBeginUndoBlock(foDocumentDefaults* handle, int32_t undoNameId);
uint16_t foEndUndoBlock(foDocumentDefaults* handle, int32_t abandon);

// ---- Printing ----
uint16_t foPrint(foDocumentDefaults* handle, HDC__* dc, const PageRecord* page, const char* name,
                 uint32_t first, uint32_t last);
uint16_t foGetDefaultPage(foDocumentDefaults* handle, PageRecord* out);
uint16_t foCancelPrinting(foDocumentDefaults* handle);

// ---- Document settings, states and import ----
// Sizes are {width, height} in document pixels. Each set is one undo step; the background
// colour, the background image and the import need editing rights (0x8480 without).
uint16_t foSetMargins(foDocumentDefaults* handle, const MarginsRecord* margins);
// Zero margins on any failure.
MarginsRecord foGetMargins(foDocumentDefaults* handle);
uint16_t foSetDocumentBGColor(foDocumentDefaults* handle, uint32_t color);
// NO_COLOR when the document has no background colour of its own; 0 on failure.
uint32_t foGetDocumentBGColor(foDocumentDefaults* handle);
// factor: 16.16 fixed point, 0x100 to 0xFFFFFF (0x4481 outside); applied at once, not undone.
uint16_t foSetScalingFactor(foDocumentDefaults* handle, int32_t factor);
uint16_t foGetScalingFactor(foDocumentDefaults* handle, int32_t* factor);
// path: a picture file, or null to remove the picture. 0x6483 when the picture is refused.
uint16_t foSetBackgroundImage(foDocumentDefaults* handle, const char* path);
uint16_t foHasBackgroundImage(foDocumentDefaults* handle);
// The background picture's format bit: 1 media stream, 2 BMP, 4 JPEG, 8 GIF; 0 for none.
int32_t foFindBackgroundFormats(foDocumentDefaults* handle);
// Writes the picture's stream to path when formats includes its format (else 0x8480, nothing
// written); the old file is replaced only once the copy is complete.
uint16_t foSaveBackgroundImage(foDocumentDefaults* handle, const char* path, int32_t formats);
uint16_t foClearModified(foDocumentDefaults* handle);
uint16_t foIsModified(foDocumentDefaults* handle);
uint16_t foSetReadOnlyState(foDocumentDefaults* handle, uint16_t state);
// 1 when the document carries the read-only attribute (also on failure), 0 for a null handle.
uint16_t foIsReadOnly(foDocumentDefaults* handle);
// 0 switches editing off (browse mode) at any time; 1 switches it on once the document is
// loaded (0x8480 while it streams).
uint16_t foSetEditState(foDocumentDefaults* handle, uint16_t state);
uint16_t foGetEditState(foDocumentDefaults* handle);
uint16_t foSetDocumentFormSize(foDocumentDefaults* handle, const int32_t* size);
uint16_t foGetDocumentFormSize(foDocumentDefaults* handle, int32_t* size);
uint16_t foSetDocumentSize(foDocumentDefaults* handle, const int32_t* size);
uint16_t foGetSetDocumentSize(foDocumentDefaults* handle, int32_t* size);
uint16_t foSetMaxDocumentSize(foDocumentDefaults* handle, const int32_t* size);
uint16_t foGetMaxDocumentSize(foDocumentDefaults* handle, int32_t* size);
uint16_t foSetMinDocumentSize(foDocumentDefaults* handle, const int32_t* size);
uint16_t foGetMinDocumentSize(foDocumentDefaults* handle, int32_t* size);
uint16_t foSetDocumentAutoGrow(foDocumentDefaults* handle, uint16_t horizontal, uint16_t vertical);
uint16_t foGetDocumentAutoGrow(foDocumentDefaults* handle, uint16_t* horizontal,
                               uint16_t* vertical);
uint16_t foGetActualDocumentSize(foDocumentDefaults* handle, int32_t* size);
uint16_t foGetMinCalcedDocumentSize(foDocumentDefaults* handle, int32_t* size);
// Imports a picture, sound, MIDI, text or RTF file; point: {x, y} in the window, or null.
// Failures: 0x6484 unknown format, 0x6483 declined, 0x6485 and 0x6486 compressor failures,
// 0x2487 memory, 0x8480 nothing took the file.
uint16_t foImportFile(foDocumentDefaults* handle, const char* path, const int32_t* point);

// ---- Geometry, bounds, framing and separators ----
// kindMask: the item kinds that answer (-1 every kind). A get answers 0x8480 when no item
// reported anything; the same flags say which values every reporting item shared.
uint16_t foSetGeometry(foDocumentDefaults* handle, const GeometryRecord* record, int32_t kindMask);
uint16_t foGetGeometry(foDocumentDefaults* handle, GeometryRecord* record, int32_t kindMask);
// The asked kinds and values resolved against the items' current bounds.
uint16_t foCalculateGeometryValues(foDocumentDefaults* handle, GeometryRecord* record,
                                   int32_t kindMask);
uint16_t foSetBounds(foDocumentDefaults* handle, int32_t kindMask, const BoundsRecord* bounds);
uint16_t foGetBounds(foDocumentDefaults* handle, int32_t kindMask, BoundsRecord* bounds,
                     int16_t* same);
uint16_t foCanCreateSeparator(foDocumentDefaults* handle, int16_t* can, int16_t* same);
uint16_t foCreateSeparator(foDocumentDefaults* handle);
uint16_t foCanFrame(foDocumentDefaults* handle, int16_t* can, int16_t* same);
uint16_t foMakeFramed(foDocumentDefaults* handle);
uint16_t foClearContent(foDocumentDefaults* handle);
// Hundredths of a percent to whole percent, (value + 50) / 100 truncated toward zero; and back,
// value * 100.
uint16_t foGeometryValueToPercent(int32_t value, int32_t* out);
uint16_t foGeometryPercentToValue(int32_t value, int32_t* out);

// ---- Main text ----
// Line numbers count from 0. foGetLine's buffer holds its size in bytes (the terminator
// included) in its first 16-bit word on entry and the line as a zero-terminated string after.
uint16_t foSetMainText(foDocumentDefaults* handle, const char* text);
uint16_t foGetMainText(foDocumentDefaults* handle, char* buffer, int32_t size);
// length 0: the text up to its terminating zero.
uint16_t foInsertMainText(foDocumentDefaults* handle, const char* text, int32_t length);
// end -1: the end of the text.
uint16_t foSetMainTextSelectionRange(foDocumentDefaults* handle, int32_t start, int32_t end);
uint16_t foGetMainTextSelectionRange(foDocumentDefaults* handle, int32_t* start, int32_t* end);
int32_t foGetMainTextLength(foDocumentDefaults* handle);
int32_t foCanAnchorToMainText(foDocumentDefaults* handle);
// At least 1.
int32_t foGetMainTextLineCount(foDocumentDefaults* handle);
// offset -1: the current position.
int32_t foGetLineFromChar(foDocumentDefaults* handle, int32_t offset);
// line -1: the current line; -1 for a line outside the text.
int32_t foGetLineIndex(foDocumentDefaults* handle, int32_t line);
int32_t foGetLineLength(foDocumentDefaults* handle, int32_t offset);
uint16_t foGetLine(foDocumentDefaults* handle, uint32_t line, char* buffer);

// ---- Selection ----
uint16_t foSelectMainText(foDocumentDefaults* handle);
uint16_t foSelectAllCharsInCurrentText(foDocumentDefaults* handle);
// kind 32 frames or 64 separators; answers how many were selected.
int32_t foSelectByType(foDocumentDefaults* handle, int32_t kind);
// A screen point.
uint16_t foSelectByPoint(foDocumentDefaults* handle, int32_t x, int32_t y);
// The number of items of the whole document with those kind bits.
int32_t foCountComponentsByType(foDocumentDefaults* handle, int32_t kindMask);
// The number of selected items (of those kind bits).
int32_t foCountSelections(foDocumentDefaults* handle);
int32_t foCountSelectionsByType(foDocumentDefaults* handle, int32_t kindMask);
// 1 when items or characters are selected (a caret's text is a selected item).
int32_t foHasSelection(foDocumentDefaults* handle);
int32_t foSelectionHasType(foDocumentDefaults* handle, int32_t kindMask);
// The number of selected items and their OR-ed kind bits in *kinds (may be null); fromList
// nonzero asks only the selected items themselves, 0 also what they hold.
int32_t foQuerySelectionType(foDocumentDefaults* handle, int32_t* kinds, int16_t fromList);
uint16_t foSetSelectionRange(foDocumentDefaults* handle, int32_t start, int32_t end);
uint16_t foGetSelectionRange(foDocumentDefaults* handle, int32_t* start, int32_t* end,
                             int16_t* startSame, int16_t* endSame);
// Bits: 1 image, 2 sound, 4 MIDI, 8 the stream's fourth flag; present over any selected media
// item, inAll over every one.
uint16_t foGetXrtComponents(foDocumentDefaults* handle, int32_t* present, int32_t* inAll);

// ---- Text and data of the selection ----
// The active text is the text item that is the only selected item. The exports that change
// the document need editing rights (0x8480 without).
// Inserts at the active text's selection (length 0: up to the terminating zero); nothing
// without an active text.
uint16_t foInsertText(foDocumentDefaults* handle, const char* text, int32_t length);
// Up to size - 1 characters of the active text from offset (negative: the selection start),
// then a zero byte; *got = 1. Without an active text nothing (*got untouched); size 0 or less:
// 0x4481.
uint16_t foGetSelectedText(foDocumentDefaults* handle, char* buffer, int32_t size, int32_t offset,
                           int16_t* got);
// The export format bits of the only selected item; 0 unless exactly one item is selected.
int32_t foFindExportFormats(foDocumentDefaults* handle);
// One export format bit at a time (0x8480 for any other value or when no item exported). The
// file at path is replaced only by a complete export.
uint16_t foExportSelection(foDocumentDefaults* handle, const char* path, uint32_t formatBit);
// The creation information as the selection has it; the asked words of the three style
// blocks are -1, *flag 0.
uint16_t foPickupSettings(foDocumentDefaults* handle, CreationInfo* info, int16_t* flag);
// Applies the blocks that flags names to the selection, one undo step.
uint16_t foApplySettings(foDocumentDefaults* handle, const CreationInfo* info, int32_t flags);
// Pictures back to their full size, one undo step; 0x8480 when no item answered.
uint16_t foSetImageFullSize(foDocumentDefaults* handle);
// size: {full width, full height}; both pointers may be null.
uint16_t foGetImageFullSize(foDocumentDefaults* handle, int32_t* size, int16_t* same);
// 1 archived media stream, 2 BMP, 4 JPEG, 8 GIF; 0 when no item reported one.
int32_t foGetStoredFormat(foDocumentDefaults* handle, int16_t* same);
// The bytes of the selected items' streams, a stream shared by several counted once.
uint16_t foGetSelectionSize(foDocumentDefaults* handle, int32_t* size);
// Hides the selected items; 0x8480 when a text is selected.
uint16_t foHideSelection(foDocumentDefaults* handle);
uint16_t foShowSelectionChildren(foDocumentDefaults* handle);
uint16_t foShowSelectionDescendants(foDocumentDefaults* handle);
uint16_t foShowDocumentChildren(foDocumentDefaults* handle);
uint16_t foShowDocumentDescendants(foDocumentDefaults* handle);
// 1 when the document or any item in it is hidden.
int32_t foAnyHiddenObjects(foDocumentDefaults* handle);

// ---- Clipboard ----
// Copy works on a read-only document; cut, paste and clear need editing rights. Each answers
// 0x8480 when nothing was copied or pasted.
uint16_t foCopy(foDocumentDefaults* handle);
uint16_t foCut(foDocumentDefaults* handle);
uint16_t foPaste(foDocumentDefaults* handle);
uint16_t foClear(foDocumentDefaults* handle);
// Nonzero when the selection can go onto the clipboard now.
int32_t foCanCopy(foDocumentDefaults* handle);
int32_t foCanCut(foDocumentDefaults* handle);
// 1 when the Windows clipboard offers a format a paste takes, or the engine's own list holds
// items; 0 without editing rights.
int32_t foCanPaste(foDocumentDefaults* handle);
// While the engine owns the Windows clipboard the host's window answers WM_RENDERFORMAT and
// WM_RENDERALLFORMATS with these; a format the engine did not announce is not written.
uint16_t foWriteTypeToPublicClipboard(uint32_t format);
uint16_t foWriteAllToPublicClipboard();
// 1 when the engine's own list is empty (also when there is no engine clipboard).
int32_t foPrivateClipboardIsEmpty();
// Empties the engine's own list and drops its copied text.
uint16_t foClearPrivateClipboard();

// ---- Media playback ----
// The Can exports answer the first selected media item's answer (0 when none; same then 1).
int32_t foCanPlaySelection(foDocumentDefaults* handle, int16_t* same);
uint16_t foPlaySelection(foDocumentDefaults* handle);
int32_t foCanPauseSelection(foDocumentDefaults* handle, int16_t* same);
uint16_t foPauseSelection(foDocumentDefaults* handle);
int32_t foCanResumeSelection(foDocumentDefaults* handle, int16_t* same);
uint16_t foResumeSelection(foDocumentDefaults* handle);
int32_t foCanStopSelection(foDocumentDefaults* handle, int16_t* same);
uint16_t foStopPlayingSelection(foDocumentDefaults* handle);
uint16_t foStopAllSound();
uint16_t foGetMediaInUse(int16_t* sound, int16_t* midi);

// ---- Choreography settings, play on download and strata ----
uint16_t foSetChoreography(foDocumentDefaults* handle, const ChoreographySettings* settings);
uint16_t foGetChoreography(foDocumentDefaults* handle, ChoreographySettings* out);
// Over the selected media items: the first one's answer (0 when none; same then 1).
int32_t foCanPlayOnDownload(foDocumentDefaults* handle, int16_t* same);
uint16_t foSetPlayOnDownload(foDocumentDefaults* handle, uint16_t on);
int32_t foGetPlayOnDownload(foDocumentDefaults* handle, int16_t* same);
// The low byte of the stratum, for the selected media items and texts.
uint16_t foSetStratum(foDocumentDefaults* handle, int32_t stratum);
int32_t foGetStratum(foDocumentDefaults* handle, int16_t* same);
// Nothing without a background image.
uint16_t foSetBkImageStratum(foDocumentDefaults* handle, int32_t stratum);
int32_t foGetBkImageStratum(foDocumentDefaults* handle);

// ---- Hyperlinks ----
// Link targets: both lengths are capped at 512 on the way in and out; foGetHyperlinkInfo reads
// them first as the sizes of the caller's two buffers.
// A set flag with a null colour removes the document's default.
uint16_t foSetDefaultHyperlinkColors(foDocumentDefaults* handle, int16_t setNormal,
                                     const uint32_t* normal, int16_t setVisited,
                                     const uint32_t* visited);
uint16_t foGetDefaultHyperlinkColors(foDocumentDefaults* handle, int16_t* hasNormal,
                                     uint32_t* normal, int16_t* hasVisited, uint32_t* visited);
// A set flag with a null colour drops the selected links' own colour.
uint16_t foSetHyperlinkColors(foDocumentDefaults* handle, int16_t setNormal, const uint32_t* normal,
                              int16_t setVisited, const uint32_t* visited);
uint16_t foGetHyperlinkColors(foDocumentDefaults* handle, int16_t* normalSeen, uint32_t* normal,
                              int16_t* normalSame, int16_t* visitedSeen, uint32_t* visited,
                              int16_t* visitedSame);
// A null style removes the document's default.
uint16_t foSetDefaultHyperlinkStyle(foDocumentDefaults* handle, const int32_t* style);
// 0x80000000 on failure.
int32_t foGetDefaultHyperlinkStyle(foDocumentDefaults* handle);
int32_t foCanCreateHyperlink(foDocumentDefaults* handle);
uint16_t foCreateHyperlink(foDocumentDefaults* handle, const HyperlinkInfo* info);
uint16_t foRemoveHyperlink(foDocumentDefaults* handle);
uint16_t foSetHyperlinkInfo(foDocumentDefaults* handle, const HyperlinkInfo* info);
uint16_t foGetHyperlinkInfo(foDocumentDefaults* handle, HyperlinkInfo* info, int16_t* allSame);
// Process-wide; every open document is redrawn.
uint16_t foSetHyperlinkVisibility(uint16_t visible);
int32_t foGetHyperlinkVisibility();
uint16_t foSetAnchorVisibility(uint16_t visible);
int32_t foGetAnchorVisibility();

// ---- Paragraphs, columns and tabs ----
// The paragraph fields answer for the active text (the text that is the only selected item);
// the column fields for every text the request reaches. A get answers 0x8480 and writes nothing
// when no text reported the field.
// count 1 to 7; the gap must be wider than the column rule.
uint16_t foSetColumns(foDocumentDefaults* handle, uint32_t count, uint32_t gap);
uint16_t foGetColumns(foDocumentDefaults* handle, int32_t* count, uint32_t* gap, int16_t* countSame,
                      int16_t* gapSame);
// 0x8480 when no text reported a gap; 0x4481 when the rule is not narrower than the gap.
uint16_t foSetColumnStyle(foDocumentDefaults* handle, const ColumnStyle* style);
// The style is copied out even when no text reported one (0x8480).
uint16_t foGetColumnStyle(foDocumentDefaults* handle, ColumnStyle* out);
// A black rule with shadow, highlight and face colours derived from the document's background.
uint16_t foGuessAndSetColumnColors(foDocumentDefaults* handle);
// which: 1 left, 2 right, 3 first line.
uint16_t foSetIndent(foDocumentDefaults* handle, int16_t which, int32_t value);
uint16_t foGetIndent(foDocumentDefaults* handle, int16_t which, int32_t* value, int16_t* sameA,
                     int16_t* sameB);
uint16_t foSetJustification(foDocumentDefaults* handle, int16_t justification);
uint16_t foGetJustification(foDocumentDefaults* handle, int16_t* out, int16_t* same);
uint16_t foSetLineSpacing(foDocumentDefaults* handle, int32_t spacing);
uint16_t foGetLineSpacing(foDocumentDefaults* handle, int32_t* out, int16_t* same);
uint16_t foSetLeading(foDocumentDefaults* handle, int16_t leading);
uint16_t foGetLeading(foDocumentDefaults* handle, int16_t* out, int16_t* same);
uint16_t foTabCount(foDocumentDefaults* handle, uint32_t* count, int16_t* same);
uint16_t foSetTab(foDocumentDefaults* handle, int32_t valueA, int16_t kind, int32_t valueB);
uint16_t foInsertColumnBreak(foDocumentDefaults* handle);
// Replaces the active text's stops by count records; nothing without an active text.
uint16_t foSetTabList(foDocumentDefaults* handle, const TabRecord* records, uint32_t count);
// out must hold as many records as foTabCount reports; nothing without an active text.
uint16_t foGetTabList(foDocumentDefaults* handle, TabRecord* out);

// ---- Character formatting ----
// Over the active text's selected characters. Sets answer 0; a get answers 0x8480 and writes
// nothing when no text reported the field.
// The face up to its zero, at most 31 characters.
uint16_t foSetTextFace(foDocumentDefaults* handle, const char* face);
// out: 32 bytes.
uint16_t foGetTextFace(foDocumentDefaults* handle, char* out, int16_t* same);
uint16_t foSetTextStyles(foDocumentDefaults* handle, int32_t styles, int32_t toChange,
                         uint16_t option);
uint16_t foGetTextStyles(foDocumentDefaults* handle, int32_t* styles, int32_t* uniform);
uint16_t foSetTypeSize(foDocumentDefaults* handle, int16_t size);
uint16_t foGetTypeSize(foDocumentDefaults* handle, int16_t* size, int16_t* same);
uint16_t foSetTextColor(foDocumentDefaults* handle, const uint32_t* color);
uint16_t foGetTextColor(foDocumentDefaults* handle, uint32_t* out, int16_t* same);
uint16_t foSetTextBGColor(foDocumentDefaults* handle, const uint32_t* color);
uint16_t foGetTextBGColor(foDocumentDefaults* handle, uint32_t* out, int16_t* same);
// 0x8480 without a document. foGetFont writes an all-zero font when no text answered.
uint16_t foSetFont(foDocumentDefaults* handle, const tagLOGFONTA* font, uint16_t option);
uint16_t foGetFont(foDocumentDefaults* handle, tagLOGFONTA* out, int16_t* allSame);
uint16_t foSetHFONT(foDocumentDefaults* handle, HFONT__* font);
// The active text's font; null without one.
HFONT__* foGetHFONT(foDocumentDefaults* handle);
// Process-wide; every open document shows or hides them and is redrawn.
uint16_t foSetInvisiblesVisibility(uint16_t visible);
int32_t foGetInvisiblesVisibility();

// ---- Frame, border and separator styles and colours ----
// A style get fills the whole record (asked flags -1) and answers 0x8480 when no item reported;
// a set applies the fields its asked flags name. The frame and separator sets refuse negative
// margins with 0x4481. Colour kinds: 1 line, 2 back, 3 highlight, 4 shadow, 5 face.
uint16_t foSetBorderStyle(foDocumentDefaults* handle, const ContainerStyle* style);
uint16_t foGetBorderStyle(foDocumentDefaults* handle, ContainerStyle* out);
uint16_t foSetFrameStyle(foDocumentDefaults* handle, const ContainerStyle* style);
uint16_t foGetFrameStyle(foDocumentDefaults* handle, ContainerStyle* out);
uint16_t foSetSeparatorStyle(foDocumentDefaults* handle, const ContainerStyle* style);
uint16_t foGetSeparatorStyle(foDocumentDefaults* handle, ContainerStyle* out);
uint16_t foSetFrameColor(foDocumentDefaults* handle, int16_t kind, const uint32_t* color);
uint16_t foSetSeparatorColor(foDocumentDefaults* handle, int16_t kind, const uint32_t* color);
uint16_t foGetFrameColor(foDocumentDefaults* handle, int16_t kind, uint32_t* out, int16_t* same);
uint16_t foGetSeparatorColor(foDocumentDefaults* handle, int16_t kind, uint32_t* out,
                             int16_t* same);
// Colours guessed from the document's background, set on the selected frames or separators.
uint16_t foGuessAndSetFrameColors(foDocumentDefaults* handle);
uint16_t foGuessAndSetSeparatorColors(foDocumentDefaults* handle);

// ---- Arrange, align, same size and locks ----
// All need editing rights (0x8480 without; the Can tests answer 0 then).
// kind: 1-4 re-stacking among the siblings.
uint16_t foArrange(foDocumentDefaults* handle, int16_t kind);
uint16_t foCanArrange(foDocumentDefaults* handle);
// type: 1-10 against the first selected item, 11-13 centred in the view.
uint16_t foAlign(foDocumentDefaults* handle, int16_t type);
uint16_t foCanAlign(foDocumentDefaults* handle, int16_t type);
// type: 1 width, 2 height, 3 both.
uint16_t foMakeSameSize(foDocumentDefaults* handle, int16_t type);
uint16_t foLockPosition(foDocumentDefaults* handle, uint16_t locked);
uint16_t foLockSize(foDocumentDefaults* handle, uint16_t locked);
uint16_t foCanLockPosition(foDocumentDefaults* handle, int16_t* can, int16_t* same);
uint16_t foCanUnlockPosition(foDocumentDefaults* handle, int16_t* can, int16_t* same);
uint16_t foCanLockSize(foDocumentDefaults* handle, int16_t* can, int16_t* same);
uint16_t foCanUnlockSize(foDocumentDefaults* handle, int16_t* can, int16_t* same);

} // extern "C"
