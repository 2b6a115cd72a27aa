// The run's first steps: the engine's process-wide exports, then a document on the host window
// with its handle, creation information, view and input.
#include "exports_script.h"

#include <mmsystem.h>

#include <cstring>

namespace {

// BrowserInfo: link style, link colour, visited colour, background colour.
using BrowserWords = uint32_t[4];

// Sets up the two windows that the later steps share through s. The frame has to exist first
// because foStartUp is given its window, and the host comes after start-up because its constructor
// is handed the engine's own export for installing a callback. ADocument and ViewAndInput then
// work on s.host's window.
void StartUp(ExportsScript& s) {
    // The frame owns the engine's clipboard.
    s.frame = std::make_unique<TestHost>(100, 100, nullptr);
    ASSERT_EQ(FO(s, foStartUp)(s.frame->Window()), 0);
    // The host window and its callback, installed through the engine's export.
    s.host = std::make_unique<TestHost>(400, 300, FO(s, foSetCallbackFunction));
    auto get = FO(s, foGetCallbackFunction);
    // Building the host must already have left a callback in the engine. The pointer is kept so
    // that it can be put back below.
    const EngineCallback installed = get();
    EXPECT_NE(installed, nullptr);
    // Null is accepted and leaves no callback installed. The callback is process-wide, so the
    // host's own has to be reinstalled before the step ends, or the host would hear nothing from
    // the engine in later steps.
    ASSERT_EQ(FO(s, foSetCallbackFunction)(nullptr), 0);
    EXPECT_EQ(get(), nullptr);
    ASSERT_EQ(FO(s, foSetCallbackFunction)(installed), 0);
    EXPECT_EQ(get(), installed);
}

// Needs no document: each export here works on the process alone. The browser information is put
// back at the end of its block, since a changed value would outlive the step.
void ProcessSettings(ExportsScript& s) {
    auto enable = FO(s, foEnableSound);
    EXPECT_EQ(enable(0, 0), 0);
    EXPECT_EQ(enable(2, 0), 0x8480); // only 1 switches a device on
    // Wave output back on where the machine has a device; MIDI stays off.
    EXPECT_EQ(enable(1, 0), waveOutGetNumDevs() > 0 ? 0 : 0x8480);
    EXPECT_EQ(FO(s, foGetSupportedImportFormats)(), 0x15000Fu);
    // The answers fit a mask that keeps only bit 0x80 of what was asked: 0x81 holds it and gives
    // 0x80, while 0x7F has the seven bits below it and gives 0.
    EXPECT_EQ(FO(s, foCanCompress)(0x81), 0x80);
    EXPECT_EQ(FO(s, foCanCompress)(0x7F), 0);

    // The record is passed as four plain 32-bit words, so the checks go by position. Colours are
    // in COLORREF order, blue in the high byte: 0xFF0000 is blue, not red.
    BrowserWords canned = {};
    ASSERT_EQ(FO(s, foGetCannedBrowserInfo)(reinterpret_cast<BrowserInfo*>(canned)), 0);
    EXPECT_EQ(canned[0], 4u);
    EXPECT_EQ(canned[1], 0xFF0000u);
    EXPECT_EQ(canned[2], 0x800080u);
    // The background follows the machine's window colour, so the expected value is read at run
    // time instead of being a constant.
    EXPECT_EQ(canned[3], static_cast<uint32_t>(GetSysColor(COLOR_WINDOW)));
    // The first three words differ from the canned ones, so a set that did nothing could not pass
    // the comparison below.
    const BrowserWords mine = {1, 0x00FF00, 0x0000FF, 0x202020};
    ASSERT_EQ(FO(s, foSetBrowserInfo)(reinterpret_cast<const BrowserInfo*>(mine)), 0);
    BrowserWords read = {};
    ASSERT_EQ(FO(s, foGetBrowserInfo)(reinterpret_cast<BrowserInfo*>(read)), 0);
    EXPECT_EQ(std::memcmp(read, mine, sizeof read), 0);
    // Restores the canned values for whatever runs next in this process. The null that follows is
    // refused, so they stay in force.
    ASSERT_EQ(FO(s, foSetBrowserInfo)(reinterpret_cast<const BrowserInfo*>(canned)), 0);
    EXPECT_EQ(FO(s, foSetBrowserInfo)(nullptr), 0x4481);

    EXPECT_EQ(FO(s, foSetUndoCapacity)(0x100000, 64), 0);

    // 7 is none of the expected results, so a first call that left the output alone would show.
    int32_t percent = 7;
    auto toPercent = FO(s, foGeometryValueToPercent);
    // The results are those of adding 50 and dividing by 100 with truncation towards zero: 149
    // gives 199 / 100 = 1, 150 gives 200 / 100 = 2, -149 gives -99 / 100 = 0 and -151 gives -101 /
    // 100 = -1. Negative values therefore do not mirror positive ones.
    const int32_t values[][2] = {{149, 1}, {150, 2}, {-149, 0}, {-151, -1}};
    for (const auto& v : values) {
        ASSERT_EQ(toPercent(v[0], &percent), 0);
        EXPECT_EQ(percent, v[1]) << v[0];
    }
    // The way back is a plain multiplication by 100, with no rounding to undo.
    ASSERT_EQ(FO(s, foGeometryPercentToValue)(-1, &percent), 0);
    EXPECT_EQ(percent, -100);
}

void CursorsAndPalette(ExportsScript& s) {
    // A system cursor is shared, so the step has nothing to destroy afterwards.
    HICON mine = LoadCursor(nullptr, IDC_CROSS);
    auto setCursor = FO(s, foSetCursor);
    auto getCursor = FO(s, foGetCursor);
    ASSERT_EQ(setCursor(4, mine), 0);
    EXPECT_EQ(getCursor(4), mine);
    // Index 4 is accepted and 12 is not. Reading a refused index gives null and not some default
    // cursor.
    EXPECT_EQ(setCursor(12, mine), 0x4481);
    EXPECT_EQ(getCursor(12), nullptr);
    ASSERT_EQ(setCursor(4, nullptr), 0); // the engine's own again
    EXPECT_NE(getCursor(4), mine);
    EXPECT_EQ(FO(s, foQueryType)(), 0);

    // LOGPALETTE declares a single entry, so this struct repeats its layout with room for two. The
    // two 16-bit words fill four bytes, which leaves the entries directly behind them without
    // padding. 0x300 is the version Windows expects.
    struct {
        WORD version = 0x300;
        WORD count = 2;
        PALETTEENTRY entries[2] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
    } log;
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&log));
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(FO(s, foSetPalette)(palette), 0);
    DeleteObject(palette); // the engine took a copy
    HPALETTE copy = FO(s, foGetPalette)();
    ASSERT_NE(copy, nullptr);
    // Three entries are asked for and two come back, which shows that the engine's palette has
    // exactly the two it was given.
    PALETTEENTRY read[3] = {};
    EXPECT_EQ(GetPaletteEntries(copy, 0, 3, read), 2u);
    EXPECT_EQ(read[1].peRed, 200);
    EXPECT_EQ(read[1].peBlue, 50);
    // The handle from foGetPalette is the caller's to delete.
    DeleteObject(copy);
}

// Creates s.handle, the document that the later steps pass to nearly every export. The assertions
// on it stop this step before anything uses a null handle.
void ADocument(ExportsScript& s) {
    // The resolution is given explicitly and must come back unchanged, so the result does not hang
    // on the display of the machine.
    const DocumentInitParams params{s.host->Window(), nullptr, 96, 96};
    ASSERT_EQ(FO(s, foInitDocument)(&s.handle, &params), 0);
    ASSERT_NE(s.handle, nullptr);
    EXPECT_EQ(FO(s, foGetWindow)(s.handle), s.host->Window());
    uint32_t ppi[2] = {};
    ASSERT_EQ(FO(s, foGetDocumentPixelsPerInch)(s.handle, ppi), 0);
    EXPECT_EQ(ppi[0], 96u);
    EXPECT_EQ(ppi[1], 96u);

    ASSERT_EQ(FO(s, foSetUserLong)(s.handle, 0x5EED), 0);
    int32_t user = 0;
    ASSERT_EQ(FO(s, foGetUserLong)(s.handle, &user), 0);
    EXPECT_EQ(user, 0x5EED);

    // The creation information is kept by reference, not copied.
    static uint8_t info[1048];
    // The filler makes untouched bytes visible: info[0] can only read 0 below if the export wrote
    // it. The background colour is the record's last word, at 1044 to 1047 of the 1048 bytes.
    std::memset(info, 0xCD, sizeof info);
    auto* creation = reinterpret_cast<CreationInfo*>(info);
    ASSERT_EQ(FO(s, foGetCannedCreationInfo)(creation), 0);
    uint32_t background = 0;
    std::memcpy(&background, info + 1044, 4);
    EXPECT_EQ(background, 0x010101u);
    EXPECT_EQ(info[0], 0);
    ASSERT_EQ(FO(s, foSetCreationInfo)(s.handle, creation), 0);
    EXPECT_EQ(FO(s, foGetCreationInfo)(s.handle), creation);
    // Takes the document's pointer to the buffer away again, so nothing later reads the creation
    // information through it.
    ASSERT_EQ(FO(s, foSetCreationInfo)(s.handle, nullptr), 0);
    EXPECT_EQ(FO(s, foGetCreationInfo)(s.handle), nullptr);
}

// The view starts at the host's 400 by 300, is made smaller and is then put back, so that the
// input below meets the whole window. Input runs between activating and deactivating the window.
void ViewAndInput(ExportsScript& s) {
    const HWND window = s.host->Window();
    int32_t size[2] = {};
    ASSERT_EQ(FO(s, foGetViewSize)(s.handle, size), 0);
    EXPECT_EQ(size[0], 400);
    EXPECT_EQ(size[1], 300);
    const int32_t smaller[2] = {300, 200};
    ASSERT_EQ(FO(s, foSetViewSize)(s.handle, smaller), 0);
    ASSERT_EQ(FO(s, foGetViewSize)(s.handle, size), 0);
    EXPECT_EQ(size[0], 300);
    EXPECT_EQ(size[1], 200);
    const int32_t whole[2] = {400, 300};
    ASSERT_EQ(FO(s, foSetViewSize)(s.handle, whole), 0);
    EXPECT_EQ(FO(s, foScrollTo)(s.handle, 0, 0), 0);
    EXPECT_EQ(FO(s, foScrollBy)(s.handle, 3, 0, 0), 0);

    EXPECT_EQ(FO(s, foActivateWindow)(s.handle), 0);
    // Typing reaches the main text, the document's active text.
    auto length = FO(s, foGetMainTextLength);
    // The length is compared with this reading and not with a fixed number. The End key must add
    // nothing and the character exactly one. Both key exports answer 1 here, whereas the mouse
    // exports answer 0.
    const int32_t before = length(s.handle);
    EXPECT_EQ(FO(s, foKeyDown)(s.handle, VK_END), 1);
    EXPECT_EQ(FO(s, foChar)(s.handle, 'x'), 1);
    EXPECT_EQ(length(s.handle), before + 1);
    // A click into the text, in screen coordinates.
    POINT at{20, 20};
    ClientToScreen(window, &at);
    EXPECT_EQ(FO(s, foMouseDown)(s.handle, at.x, at.y), 0);
    EXPECT_EQ(FO(s, foMouseMove)(s.handle, at.x + 1, at.y), 0);
    EXPECT_EQ(FO(s, foMouseUp)(s.handle, at.x + 1, at.y), 0);
    EXPECT_EQ(FO(s, foRightMouseDown)(s.handle, at.x, at.y), 0);
    EXPECT_EQ(FO(s, foRightMouseUp)(s.handle, at.x, at.y), 0);
    EXPECT_EQ(FO(s, foIdle)(), 0);
    EXPECT_EQ(FO(s, foDeactivateWindow)(s.handle), 0);

    // Marks the whole client area as needing paint. foDisplay has to validate it as well as draw,
    // or GetUpdateRect would still report an area to update.
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_EQ(FO(s, foDisplay)(s.handle), 0);
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
}

} // namespace

// The order is part of the run: StartUp makes the host window, ADocument creates the document on
// it, and ViewAndInput needs both. Each entry pairs a title and the names of the exports it
// exercises with the function that calls them.
std::vector<ExportStep> EngineSteps() {
    return {
        {"start-up and the host's callback",
         {"foStartUp", "foSetCallbackFunction", "foGetCallbackFunction"},
         StartUp},
        {"process-wide settings and constants",
         {"foEnableSound", "foGetSupportedImportFormats", "foCanCompress", "foGetCannedBrowserInfo",
          "foSetBrowserInfo", "foGetBrowserInfo", "foSetUndoCapacity", "foGeometryValueToPercent",
          "foGeometryPercentToValue"},
         ProcessSettings},
        {"cursors and the palette",
         {"foSetCursor", "foGetCursor", "foQueryType", "foSetPalette", "foGetPalette"},
         CursorsAndPalette},
        {"a document on the host's window",
         {"foInitDocument", "foGetWindow", "foGetDocumentPixelsPerInch", "foSetUserLong",
          "foGetUserLong", "foGetCannedCreationInfo", "foSetCreationInfo", "foGetCreationInfo"},
         ADocument},
        {"view, input and display",
         {"foGetViewSize", "foSetViewSize", "foScrollTo", "foScrollBy", "foActivateWindow",
          "foKeyDown", "foChar", "foMouseDown", "foMouseMove", "foMouseUp", "foRightMouseDown",
          "foRightMouseUp", "foIdle", "foDeactivateWindow", "foDisplay", "foGetMainTextLength"},
         ViewAndInput},
    };
}
