#include "choreo_bench.h"

#include "vq_player_library.h"
#include "vqplkez.h"

namespace choreo_bench {
namespace {
VqPlayerLibrary MakeTable() {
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
const VqPlayerLibrary kTable = MakeTable();
} // namespace

LinkedPlayerLibrary::LinkedPlayerLibrary() : previous_(SetPlayerLibrary(&kTable)) {}

LinkedPlayerLibrary::~LinkedPlayerLibrary() {
    SetPlayerLibrary(static_cast<const VqPlayerLibrary*>(previous_));
}

std::string MakeBmp(int width, int height) {
    const int rowBytes = (width * 3 + 3) & ~3;
    std::string file(54 + static_cast<size_t>(rowBytes) * height, '\0');
    auto put = [&file](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = 54 + static_cast<size_t>(y) * rowBytes + x * 3;
            file[at] = static_cast<char>(x * 13);
            file[at + 1] = static_cast<char>(y * 7);
            file[at + 2] = static_cast<char>((x ^ y) * 5);
        }
    return file;
}

} // namespace choreo_bench
