// VqItemFactory: makes items from files and streams for a document (imports, pastes, drops).
//
// A file or stream of a known format is either read as an archived item (format 1) or
// converted into media through the compressor library; every new item then passes through
// PrepareItem. The base reads archives and compresses with the defaults, but converts nothing
// into an item and prepares nothing; the engine's documents use VqFoItemFactory, which does.
// A document makes its factory on first use and gives it its resolution before each import.
//
// Entry operations (AdoptItem, CreateFromFile, CreateFromStream) never pass an exception on:
// they clear the error code first and answer null with the code set when they fail, and a
// failure leaves nothing behind that they made.
//
// Error codes (GetError): 0 none; 1 unknown format; 2 conversion refused by the host, or the
// compressor's own refusal of the kind; 3 any other compressor failure; 4 an exception; 5 the
// compressor ran out of memory; 6 the picture compressor rejected the picture.
// Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class VqFileSpec;
class compressor;
class VqItem;
class VqMemoryStream;
class VqStream;

class VqItemFactory : public VqExceptionAware {
public:
    enum Error : int32_t {
        kNoError = 0,
        kUnknownFormat = 1,
        kConversionRefused = 2,
        kCompressorFailed = 3,
        kFailed = 4,
        kCompressorNoMemory = 5,
        kPictureRejected = 6,
    };

    // Resolutions and error code 0.
    VqItemFactory() = default;
    VqItemFactory(const VqItemFactory&) = delete;
    VqItemFactory& operator=(const VqItemFactory&) = delete;
    ~VqItemFactory() override = default;

    // ---- Virtual operations, in slot order ----
    // Makes a new item ready to be placed in a document and answers what is to be placed (the
    // item itself here). It takes the item over: when it raises, the item (and anything made
    // around it) is deleted. Null answers null.
    virtual VqItem* PrepareItem(VqItem* item);
    // One object read from the stream with a loading document archive (kind 0), finished as a
    // load finishes it; the caller owns it. An object that is not an item is deleted and
    // VqNullObject raised; a damaged record raises what the archive raises.
    virtual VqItem* ReadArchivedItem(VqStream* stream);
    // A new item holding the stream's media, or null (with the error code telling why); null
    // here.
    virtual VqItem* Convert(VqStream* stream, uint16_t format);
    // A new memory stream (the caller owns it) holding the stream converted to media, or null.
    // Media (3) is copied; pictures (10 to 13, 24), sounds (17, 30) and MIDI (29) go through
    // the compressors with the default settings and give null with code 2 when the compressor
    // refuses the kind, 3 on any other failure; any other format gives null with the code
    // unchanged (text and RTF are imported as text by the document).
    virtual VqMemoryStream* CompressToXrt(VqStream* stream, uint16_t format);

    // ---- Entry operations ----
    // PrepareItem(item) as an entry operation: the factory takes the item over whatever
    // happens, so after a null the caller must not use it. An item that has a parent is not
    // the caller's to give: it is refused with code 4 and left where it is.
    VqItem* AdoptItem(VqItem* item);
    // Opens the file for reading, finds its format (SniffFileFormat of the engine services:
    // 0 gives null with code 1) and answers CreateFromStream over it. The file is closed on
    // every way out; a file that cannot be opened or read gives code 4.
    VqItem* CreateFromFile(const VqFileSpec& file);
    // Format 1: ReadArchivedItem; any other: Convert. The result passes through PrepareItem.
    // A null conversion gives null with the conversion's code.
    VqItem* CreateFromStream(VqStream* stream, uint16_t format);

    int32_t GetError() const { return error_; }
    void SetError(int32_t code) { error_ = code; }

    // Pixels per inch given to new items (0: the engine's default); set by the document.
    int32_t resolutionX = 0;
    int32_t resolutionY = 0;

protected:
    // Runs one compression and deletes the compressor: the media it made (the caller owns
    // it), or null with the compressor's status (-1 when no compressor was made or it failed
    // without saying why).
    static VqMemoryStream* RunCompressor(compressor* made, int32_t& status);

private:
    // The error code after an exception inside an entry operation: 4 unless one was set.
    void NoteFailure();

    int32_t error_ = kNoError;
};

// The format codes the factories tell apart.
enum VqFormatCode : uint16_t {
    kFormatUnknown = 0,
    kFormatArchivedItem = 1,
    kFormatXrt = 3,
    kFormatText = 8,
    kFormatBmp = 10,
    kFormatPicture11 = 11,
    kFormatJpeg = 12,
    kFormatGif = 13,
    kFormatWav = 17,
    kFormatPicture24 = 24,
    kFormatRtf = 28,
    kFormatMidi = 29,
    kFormatSound30 = 30,
};

// Whether the format is one the compressors treat as a picture, a sound or MIDI.
bool IsPictureFormat(uint16_t format);
bool IsSoundFormat(uint16_t format);
