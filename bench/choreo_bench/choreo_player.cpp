/*
 * Builds a table of the player functions linked into the program and makes it the current player
 * library while a LinkedPlayerLibrary lives. It also holds the picture pattern that the benchmarks
 * both paint from and check against, so the two uses cannot drift apart.
 */
#include "picture_files.h"
#include "choreo_bench.h"

#include "vq_player_library.h"
#include "vqplkez.h"

namespace choreo_bench {
namespace {
VqPlayerLibrary MakeTable() {
    // The braces zero the table, so an entry not assigned below is null.
    VqPlayerLibrary table{};
    table.Capabilities = &VqpQueryCapabilities;
    table.QueryStream = &VqpQueryStream;
    table.Open = &VqpOpen;
    table.Close = &VqpClose;
    table.InputStream = &VqpInputStream;
    table.SetEOFMark = &VqpSetEOFMark;
    table.SetPosition = &VqpSetPosition;
    table.StartPlay = &VqpStartPlay;
    table.StopPlay = &VqpStopPlay;
    table.HeartBeat = &VqpHeartBeat;
    table.GetReport = &VqpGetReport;
    table.GetImage = &VqpGetImage;
    table.GetMask = &VqpGetMask;
    table.ReleaseSound = &VqpReleaseSound;
    table.Attach = &VqpAttachOwner;
    table.Detach = &VqpDetachOwner;
    table.OpenDecoder = &VqpOpenDecoder;
    table.NextOutputBlock = &VqpNextBlock;
    table.Decode = &VqpDecode;
    table.CloseDecoder = &VqpCloseDecoder;
    return table;
}
// SetPlayerLibrary gets this table's address, so it has static storage and outlives any local
// installer.
const VqPlayerLibrary kTable = MakeTable();
} // namespace

LinkedPlayerLibrary::LinkedPlayerLibrary() : previous_(SetPlayerLibrary(&kTable)) {}

// Puts back the table found at construction, so nested objects must end in reverse order.
LinkedPlayerLibrary::~LinkedPlayerLibrary() {
    SetPlayerLibrary(static_cast<const VqPlayerLibrary*>(previous_));
}

uint32_t BmpPixel(int x, int y, int height) {
    const int row = height - 1 - y; // the pattern counts rows from the bottom
    // In a picture 16 high, pixel (0, 0) has row 15: red 15 * 5 = 75, green 15 * 7 = 105, blue 0,
    // which is 0x4B6900.
    return (static_cast<uint32_t>((x ^ row) * 5 & 0xFF) << 16) |
           (static_cast<uint32_t>(row * 7 & 0xFF) << 8) | static_cast<uint32_t>(x * 13 & 0xFF);
}

std::string MakeBmp(int width, int height) {
    return ::MakeBmp(width, height, [height](int x, int top) { return BmpPixel(x, top, height); });
}

} // namespace choreo_bench
