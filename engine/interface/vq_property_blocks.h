// The engine-built request blocks besides VqGeometryProp (vq_geometry_prop.h): each derives from
// basicCommand (asked, same and seen flags and a command list) and lives on the stack of one
// request. Asked bits are listed with each field.
#pragma once

#include "basic_command.h"
#include "vq_t_list.h"

#include <cstdint>
#include <cstring>

class VqFileSpec;
class VqStream;
struct HyperlinkInfo;
struct VqPoint;

// Class 2: media playback, play on download and stratum. All fields start 0.
class VqChoreoProp : public basicCommand {
public:
    enum Field : int32_t {
        kPlayOnDownload = 0x01,
        kCanPlayOnDownload = 0x02,
        kCanPlay = 0x04,
        kCanPause = 0x08,
        kCanResume = 0x10,
        kPlaying = 0x20,
        kStratum = 0x80,
    };
    uint16_t playOnDownload = 0;
    int32_t canPlayOnDownload = 0;
    int32_t canPlay = 0;
    int32_t playing = 0;
    int32_t canPause = 0;
    int32_t canResume = 0;
    int32_t soundTaken = 0; // a play set started an item with sound
    int32_t midiTaken = 0;  // ... with MIDI
    uint8_t stratum = 0;
};

// Class 3: miscellaneous properties.
class VqMiscProp : public basicCommand {
public:
    enum Field : int32_t {
        kFullSize = 0x01,
        kVisibility = 0x02,
        kSizeLocked = 0x04,
        kLocationLocked = 0x08,
        kBounds = 0x10,
        kExportFormats = 0x20,
        kStoredFormat = 0x40,
        kSelectionSize = 0x80,
        kHasTextSelection = 0x100,
        kRange = 0x200,
        kColumnBreak = 0x400,
        kCanFrame = 0x800,
        kClearContent = 0x1000,
        kCanArrange = 0x2000,
        kComponents = 0x4000,
        kCanMakeSeparator = 0x8000,
    };
    // Hide kinds: a set's 0 hide, 1 show the children, 2 show all descendants; a get's
    // 3 hidden, 4 shown.
    enum HideKind : int32_t {
        kHide = 0,
        kShowChildren = 1,
        kShowDescendants = 2,
        kIsHidden = 3,
        kIsShown = 4
    };

    VqMiscProp() = default;
    VqMiscProp(const VqMiscProp&) = delete;
    VqMiscProp& operator=(const VqMiscProp&) = delete;
    // The list of counted streams (the streams stay their items').
    ~VqMiscProp() override { countedStreams.RemoveAll(); }

    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    int32_t rangeSame = 0;
    int32_t rangeSeen = 0;
    int32_t hasTextSelection = 0;
    int32_t fullWidth = 0;
    int32_t fullHeight = 0;
    int32_t hideKind = 0;
    int32_t sizeLocked = 0;
    int32_t locationLocked = 0; // a 16-bit value
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t canFrame = 0;
    int32_t canMakeSeparator = 0;
    int32_t canArrange = 0;
    int32_t exportFormats = 0;
    int32_t storedFormat = 0;
    int32_t selectionSize = 0;
    VqTList<VqStream> countedStreams{10}; // streams already summed; a shared one counts once
    uint16_t componentsPresent = 0;
    uint16_t componentsInAll = 0;
};

// Class 4: import into the document or export of the selection.
class VqImportExportProp : public basicCommand {
public:
    enum Field : int32_t { kImport = 0x01, kExport = 0x02 };
    VqImportExportProp() = default;
    VqImportExportProp(const VqImportExportProp&) = delete;
    VqImportExportProp& operator=(const VqImportExportProp&) = delete;
    ~VqImportExportProp() override = default;

    const VqFileSpec* file = nullptr;   // the file to import, or null
    const VqPoint* dropPoint = nullptr; // window coordinates, or null
    VqStream* stream = nullptr;         // import from it, or export into it
    uint16_t exportFormat = 0;
    int32_t done = 0; // set by the item that imported or exported
};

// The Windows LOGFONTA layout (60 bytes), kept here so the block needs no windows.h.
struct VqLogFontA {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(VqLogFontA) == 60, "a LOGFONTA is 60 bytes");

// Class 5: the font; one asked bit per LOGFONT field in declaration order (0x3FFF all).
class VqWindowsLogFont : public basicCommand {
public:
    static constexpr int32_t kAllFields = 0x3FFF;
    VqWindowsLogFont() {
        asked = kAllFields;
        std::memset(&font, 0, sizeof font);
    }
    int32_t fontOption = 0; // a 16-bit value from the host, passed on to the text
    VqLogFontA font;
};

// Class 102: hyperlink colours, information and removal. The base's command list takes the
// removal commands (or null).
class foHyperlinkProp : public basicCommand {
public:
    enum Field : int32_t {
        kKind = 0x01,
        kData1 = 0x02,
        kData2 = 0x04,
        kFlags = 0x08,
        kNormalColor = 0x10,
        kVisitedColor = 0x20,
        kRemove = 0x80,
    };
    HyperlinkInfo* info = nullptr;
    uint32_t normalColor = 0;  // COLORREF
    uint32_t visitedColor = 0; // COLORREF
    int32_t removable = 0;
};

// Class 104: hyperlink creation. The base's command list takes the creation commands.
class foCreatorDestroyerProp : public basicCommand {
public:
    enum Field : int32_t { kCanCreate = 0x01 };
    int32_t canCreate = 0;
    HyperlinkInfo* info = nullptr; // the link to make
};
