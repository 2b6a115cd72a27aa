/*
 * Turns a received drag into lines of text, builds the drag the sending side offers, and carries
 * text between processes. ReadWholeDrag fetches each flavor whole and again in pieces, with a
 * checksum for both, so a fault in offset handling shows as a difference. SuppliedBytes and
 * LargeBytes define the content once: MakeTestDrag and its send procedure send it, and a checker
 * can compute the same checksums from it.
 */
#include "peer_messages.h"

#include "dndkit.h"
#include "type_codes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace dndpeer {

// The value is inverted on entry and on exit, so passing one result as crc for the next piece
// gives the checksum of the joined data. Size 0 returns crc unchanged. The text "123456789" gives
// CBF43926.
uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Entry 0x80 is shifted right seven times to 1, and the eighth step turns that into
            // 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    crc = ~crc;
    auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {

// Text beyond 511 characters is cut off.
std::string Format(const char* pattern, ...) {
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

} // namespace

// A failing call does not end the reading; its result code is printed in its place.
std::string ReadWholeDrag(uint32_t drag, uint32_t pieceSize) {
    std::string report;
    uint32_t attributes = 0;
    int32_t r = GetDragAttributes(drag, &attributes);
    report += Format("attributes %d %u\n", r, attributes);
    uint16_t mods = 0, down = 0, up = 0;
    r = GetDragModifiers(drag, &mods, &down, &up);
    report += Format("modifiers %d %u %u %u\n", r, mods, down, up);
    uint16_t items = 0;
    r = CountDragItems(drag, &items);
    report += Format("items %d %u\n", r, items);
    for (uint16_t i = 1; i <= items; ++i) {
        uint32_t item = 0;
        r = GetDragItemReferenceNumber(drag, i, &item);
        RECT bounds{};
        int32_t rb = GetDragItemBounds(drag, item, &bounds);
        uint16_t flavors = 0;
        int32_t rf = CountDragItemFlavors(drag, item, &flavors);
        report += Format("item %u %d %08x bounds %d %ld %ld %ld %ld flavors %d %u\n", i, r, item,
                         rb, bounds.left, bounds.top, bounds.right, bounds.bottom, rf, flavors);
        for (uint16_t f = 1; f <= flavors; ++f) {
            uint32_t type = 0, flags = 0, size = 0;
            int32_t rt = GetFlavorType(drag, item, f, &type);
            int32_t rl = GetFlavorFlags(drag, item, type, &flags);
            int32_t rs = GetFlavorDataSize(drag, item, type, &size);
            // At least one byte, so that data() is a real pointer for an empty flavor too.
            std::vector<uint8_t> whole(size ? size : 1);
            uint32_t count = size;
            // count goes in as the room available and comes back as the bytes delivered. If the
            // size is unknown, its error stands in for the data result.
            int32_t rd = rs == 0 ? GetFlavorData(drag, item, type, whole.data(), &count, 0) : rs;
            uint32_t crc = rd == 0 ? Crc32(whole.data(), count) : 0;
            // Again in pieces, each at its own offset.
            uint32_t pieceCrc = 0, done = 0;
            int32_t rp = rs;
            if (rs == 0) {
                std::vector<uint8_t> piece(pieceSize);
                // A size of 2500 with pieces of 1024 reads 1024, 1024 and 452 bytes at offsets 0,
                // 1024 and 2048. Stopping on n == 0 prevents an endless loop when nothing more is
                // delivered.
                while (done < size) {
                    uint32_t n = std::min(pieceSize, size - done);
                    rp = GetFlavorData(drag, item, type, piece.data(), &n, done);
                    if (rp != 0 || n == 0)
                        break;
                    pieceCrc = Crc32(piece.data(), n, pieceCrc);
                    done += n;
                }
            }
            report +=
                Format("flavor %u %u %d %08x flags %d %u size %d %u data %d %u %08x "
                       "pieces %d %u %08x\n",
                       i, f, rt, type, rl, flags, rs, size, rd, count, crc, rp, done, pieceCrc);
        }
    }
    return report;
}

// Returns only after the receiving window has handled the text. The length excludes a terminator.
LRESULT SendText(HWND window, ULONG_PTR kind, HWND from, const std::string& text) {
    COPYDATASTRUCT cds{kind, DWORD(text.size()), const_cast<char*>(text.data())};
    return SendMessageA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                        reinterpret_cast<LPARAM>(&cds));
}

bool TextOf(LPARAM lParam, ULONG_PTR kind, std::string* text) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || cds->dwData != kind)
        return false;
    // Copied, because lpData is valid only while the message is being handled. A null pointer
    // gives an empty text and still counts as a match.
    text->assign(static_cast<const char*>(cds->lpData), cds->lpData ? cds->cbData : 0);
    return true;
}

std::string SuppliedBytes() {
    return "supplied by the send procedure";
}

std::string LargeBytes() {
    std::string bytes(kLargeSize, '\0');
    // The fixed seed gives the same bytes in every process. Bits 16 to 23 are used because the low
    // bits of such a generator repeat quickly; the first byte is 0xDC.
    uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 16);
    }
    return bytes;
}

namespace {

// Decides by item alone. Items other than the two tested get 1 and no data.
int32_t __cdecl TestSendProc(uint32_t type, UINT_PTR, uint32_t item, uint32_t drag) {
    if (item == kSuppliedItem) {
        std::string bytes = SuppliedBytes();
        return SetDragItemFlavorData(drag, item, type, bytes.data(), uint32_t(bytes.size()));
    }
    if (item == kFailingItem)
        return -108;
    return 1;
}

} // namespace

void MakeTestDrag(uint32_t drag) {
    SetDragSendProc(drag, TestSendProc, 0);
    AddDragItemFlavor(drag, kSuppliedItem, dnd::FourCC("TEXT"), nullptr, 0, 0);
    // Static, so the pointer stays valid after this function returns and later drags reuse the
    // bytes.
    static const std::string large = LargeBytes();
    AddDragItemFlavor(drag, kLargeItem, dnd::FourCC("XRTf"), large.data(), kLargeSize, 0x20);
    AddDragItemFlavor(drag, kFailingItem, dnd::FourCC("WAV "), nullptr, 0, 0);
    AddDragItemFlavor(drag, kEmptyItem, dnd::FourCC("JPEG"), nullptr, 0, 0);
    RECT bounds{10, 20, 110, 220};
    SetDragItemBounds(drag, kLargeItem, &bounds);
    // Negative edges show whether the sign survives the transfer. The failing and empty items get
    // no bounds.
    RECT negative{-5, -6, 7, 8};
    SetDragItemBounds(drag, kSuppliedItem, &negative);
}

} // namespace dndpeer
