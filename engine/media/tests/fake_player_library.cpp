/*
 * Stands in for the player library with a table of functions over in-memory handles, which the
 * constructor installs and the destructor takes out again. Every table function passes through
 * Result, which logs the call and lets a test force one answer. Input gathers bytes in the handle,
 * HeartBeat advances a playing one, and GetReport parses the gathered bytes to say what the stream
 * holds and to make its single frame, which GetImage hands out once. The table functions receive
 * no object and find the test's settings through current, so they may run only while an instance
 * exists.
 */
#include "fake_player_library.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

FakePlayerLibrary* FakePlayerLibrary::current = nullptr;

namespace {
FakePlayerLibrary& F() {
    return *FakePlayerLibrary::current;
}

// A handle is the plain address of a FakeHandle owned by handles. Close does not erase it, so a
// test can still inspect its state afterwards.
FakeHandle* H(VqpHandle handle) {
    return reinterpret_cast<FakeHandle*>(handle);
}

// The forced result of name, or fallback.
int32_t Result(const char* name, int32_t fallback) {
    // Logged before the lookup, so forced failures count as calls too.
    F().log.push_back(name);
    auto it = F().next.find(name);
    if (it == F().next.end())
        return fallback;
    const int32_t forced = it->second;
    // Erasing makes the forcing one-shot: the call after this one gets its fallback again.
    F().next.erase(it);
    return forced;
}

struct Header {
    bool known = false;
    bool dib = false;
    uint8_t flags = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Bytes that fit neither form, or are still too few, give a Header with known false and zero flags
// and sizes.
Header Parse(const std::string& bytes) {
    Header h;
    if (bytes.size() >= 9 && bytes.compare(0, 4, "FAKE") == 0) {
        h.known = true;
        h.flags = static_cast<uint8_t>(bytes[4]);
        // Each byte goes through uint8_t first because char may be signed: 200 is stored as C8 00,
        // and C8 would otherwise turn negative.
        h.width = static_cast<uint8_t>(bytes[5]) | static_cast<uint8_t>(bytes[6]) << 8;
        h.height = static_cast<uint8_t>(bytes[7]) | static_cast<uint8_t>(bytes[8]) << 8;
    } else if (bytes.size() >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER bi;
        std::memcpy(&bi, bytes.data(), sizeof bi);
        if (bi.biSize == 40) {
            h.known = h.dib = true;
            h.flags = 1;
            h.width = static_cast<uint32_t>(bi.biWidth);
            // A top-down DIB has a negative height; its size is the absolute value.
            h.height = static_cast<uint32_t>(std::abs(bi.biHeight));
        }
    }
    return h;
}

int32_t Query(const void* data, int32_t length, void* record) {
    const Header h =
        Parse(std::string(static_cast<const char*>(data), static_cast<size_t>(length)));
    // The record is written only on status 0, so a refused query leaves the caller's fields as
    // they were.
    const int32_t status = Result("QueryStream", h.known ? 0 : 27000);
    if (status != 0)
        return status;
    auto* q = static_cast<StreamQuery*>(record);
    q->ready = 1;
    q->type = h.dib ? 0x424D5020 : 0x58525466;
    q->flags = h.flags;
    q->width = static_cast<int32_t>(h.width);
    q->height = static_cast<int32_t>(h.height);
    return 0;
}

int32_t Open(VqpHandle* handle, const PlayerSetup* setup) {
    const auto below = static_cast<int32_t>(F().refuseBelow);
    // Only a scaling setup can be refused, and one short side is enough: with refuseBelow 32, 64 x
    // 16 is refused.
    const bool small = setup->scaleToSize && (setup->width < below || setup->height < below);
    const int32_t status = Result("Open", small ? VQP_ERR_UNSUPPORTED : 0);
    if (status != 0)
        return status;
    // Made only after success, so a failed Open leaves *handle alone and Handle(n) counts
    // successful opens.
    auto h = std::make_unique<FakeHandle>();
    h->setup = *setup;
    h->index = F().reportIndex;
    *handle = reinterpret_cast<VqpHandle>(h.get());
    // Moving the unique_ptr keeps the FakeHandle at its address, so the value already in *handle
    // stays valid.
    F().handles.push_back(std::move(h));
    return 0;
}

int32_t Close(VqpHandle handle) {
    H(handle)->image = H(handle)->mask = nullptr; // the entry frees the blocks it took
    return Result("Close", 0);
}

int32_t Input(VqpHandle handle, const void* data, int32_t length) {
    FakeHandle* h = H(handle);
    // A piece is taken whole or not at all. Input never shrinks, so with takeAtMost 40 and 32
    // bytes held, 8 more fit and 9 answer full.
    const bool full = h->input.size() + static_cast<size_t>(length) > F().takeAtMost;
    const int32_t status = Result("InputStream", full ? VQP_ERR_FULL : 0);
    if (status == 0)
        h->input.append(static_cast<const char*>(data), static_cast<size_t>(length));
    return status;
}

int32_t SetEOF(VqpHandle handle) {
    H(handle)->eof = true;
    return Result("SetEOFMark", 0);
}

int32_t SetPosition(VqpHandle handle, int32_t) {
    H(handle)->position = 0;
    return Result("SetPosition", 0);
}

int32_t Start(VqpHandle handle) {
    // A forced failure leaves started and playing as they were, whereas StopPlay clears playing
    // whatever its result.
    const int32_t status = Result("StartPlay", 0);
    if (status == 0)
        H(handle)->started = H(handle)->playing = true;
    return status;
}

int32_t StopPlay(VqpHandle handle) {
    H(handle)->playing = false;
    return Result("StopPlay", 0);
}

// A 24-bit DIB of the size: a copy of source by nearest pixel, or a pattern.
void* MakeFrame(const std::string& source, uint32_t width, uint32_t height) {
    // DIB rows are padded to 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const uint32_t row = (width * 3 + 3) & ~3u;
    void* block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + row * height);
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER bi{};
    bi.biSize = 40;
    bi.biWidth = static_cast<LONG>(width);
    bi.biHeight = static_cast<LONG>(height);
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    std::memcpy(p, &bi, sizeof bi);
    const Header h = Parse(source);
    BITMAPINFOHEADER in{};
    if (h.dib)
        std::memcpy(&in, source.data(), sizeof in);
    // Only bottom-up 24-bit sources are copied; the rest get the pattern.
    const bool copy = h.dib && in.biBitCount == 24 && in.biHeight > 0;
    const uint32_t inRow = copy ? (static_cast<uint32_t>(in.biWidth) * 3 + 3) & ~3u : 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = p + 40 + y * row + x * 3;
            if (copy) {
                // Halving a 200-pixel source to 100 makes x = 30 read column 60.
                const uint32_t sx = x * h.width / width;
                const uint32_t sy = y * h.height / height;
                const size_t at = in.biSize + sy * inRow + sx * 3;
                // Pixels that a cut source lacks stay zero from GMEM_ZEROINIT.
                if (at + 3 <= source.size())
                    std::memcpy(px, source.data() + at, 3);
            } else {
                px[0] = static_cast<uint8_t>(x * 7);
                px[1] = static_cast<uint8_t>(y * 5);
                px[2] = 0x80;
            }
        }
    }
    GlobalUnlock(block);
    return block;
}

int32_t HeartBeat(VqpHandle handle) {
    FakeHandle* h = H(handle);
    const int32_t status = Result("HeartBeat", 0);
    // Time advances even when the status is forced to an error. With duration 5, the fifth beat
    // ends the playing.
    if (h->playing) {
        ++h->played;
        ++h->position;
        if (h->played >= F().duration)
            h->playing = false;
    }
    return status;
}

int32_t GetReport(VqpHandle handle, PlayerReport* report) {
    FakeHandle* h = H(handle);
    const int32_t status = Result("GetReport", 0);
    const Header head = Parse(h->input);
    *report = PlayerReport{};
    report->size = sizeof *report;
    report->pictureAvailable = head.flags & 1;
    report->soundActive = h->playing && (head.flags & 2) && h->played < F().soundFor;
    report->midiActive = h->playing && (head.flags & 4) && h->played < F().midiFor;
    report->waiting = h->noStart;
    report->index = h->index;
    report->mayYield = h->mayYield;
    report->playing = h->playing;
    // The frame is made here, at the first report after a header with the picture bit arrived, and
    // not by HeartBeat itself.
    if ((head.flags & 1) && !h->frameMade) {
        h->frameMade = true;
        report->newFrame = 1;
        const uint32_t w =
            h->setup.scaleToSize ? static_cast<uint32_t>(h->setup.width) : head.width;
        const uint32_t ht =
            h->setup.scaleToSize ? static_cast<uint32_t>(h->setup.height) : head.height;
        h->image = MakeFrame(h->input, w, ht);
        report->changedLeft = 1;
        report->changedTop = 2;
        report->changedRight = static_cast<int32_t>(w) - 1;
        report->changedBottom = static_cast<int32_t>(ht) - 2;
    }
    return status;
}

int32_t GetImage(VqpHandle handle, void** block) {
    FakeHandle* h = H(handle);
    // The block is handed out once; later calls answer 20000 and leave *block untouched.
    const bool have = h->image && !h->imageGiven;
    const int32_t status = Result("GetImage", have ? 0 : 20000);
    if (status == 0) {
        h->imageGiven = true;
        *block = h->image;
    }
    return status;
}

int32_t GetMask(VqpHandle, void**) {
    return Result("GetMask", 20000);
}

int32_t ReleaseSound(VqpHandle handle) {
    ++H(handle)->released;
    return Result("ReleaseSound", 0);
}

int32_t Attach(VqpHandle) {
    return Result("Attach", 0);
}

int32_t Detach(VqpHandle) {
    return Result("Detach", 0);
}

int32_t Unused(VqpDecoderHandle) {
    return Result("Unused", -1);
}

int32_t OpenDecoder(VqpDecoderHandle*) {
    return Result("OpenDecoder", 11193);
}

int32_t Decode(VqpDecoderHandle, const void*, int32_t, void*, int32_t, VqpDecoderState*) {
    return Result("Decode", 11193);
}

int32_t Capabilities(VqpCapabilities*) {
    return Result("Capabilities", 0);
}

// The initializer is positional, so the order must follow the fields of VqPlayerLibrary. Unused
// fills two slots, and both log the same name.
const VqPlayerLibrary kTable = {
    Capabilities, Query,    Open,        Close,     Input,    SetEOF,  SetPosition,
    Start,        StopPlay, HeartBeat,   GetReport, GetImage, GetMask, ReleaseSound,
    Attach,       Detach,   OpenDecoder, Unused,    Decode,   Unused,
};
} // namespace

FakePlayerLibrary::FakePlayerLibrary() : previous_(SetPlayerLibrary(&kTable)) {
    current = this;
}

FakePlayerLibrary::~FakePlayerLibrary() {
    // The old table returns before current is cleared, so no call can reach these functions with a
    // null current.
    SetPlayerLibrary(previous_);
    current = nullptr;
}

// Names are those passed to Result, such as "InputStream" for Input.
int FakePlayerLibrary::Count(const std::string& name) const {
    return static_cast<int>(std::count(log.begin(), log.end(), name));
}

// Writes the header that Parse reads: 200 x 100 becomes C8 00 64 00 after the flags, and the
// length is 9 + extra.
std::string FakePlayerLibrary::Stream(uint8_t flags, uint16_t width, uint16_t height,
                                      size_t extra) {
    std::string s = "FAKE";
    s += static_cast<char>(flags);
    s += static_cast<char>(width & 0xFF);
    s += static_cast<char>(width >> 8);
    s += static_cast<char>(height & 0xFF);
    s += static_cast<char>(height >> 8);
    s.append(extra, 'x');
    return s;
}
