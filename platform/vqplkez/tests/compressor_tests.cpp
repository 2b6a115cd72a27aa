#include "media_file_bytes.h"
#include "medialib_fixtures.h"

#include "vqae400_exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

using namespace medialib;

bool ScansClean(const Bytes& stream, uint32_t summary[8]) {
    return VqAEScanXrtStream(stream.data(), uint32_t(stream.size()), summary, 32) == 0;
}

uint32_t Nearest332(uint32_t rgb) {
    uint32_t best = 0, bestD = UINT32_MAX;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
        int dr = int(r) - int(rgb >> 16), dg = int(g) - int(rgb >> 8 & 0xFF),
            db = int(b) - int(rgb & 0xFF);
        uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
        if (d < bestD)
            bestD = d, best = r << 16 | g << 8 | b;
    }
    return best;
}

// Every picture at every option, back through the player: true colour keeps the pixels the
// player decodes from the source, option 1 gives their nearest 3-3-2 colour, transparency stays.
TEST(Compressor, PicturesAtEveryOptionPlayBack) {
    const char* files[] = {"bmp1.bmp",        "bmp4.bmp",          "bmp8.bmp",     "bmp24.bmp",
                           "bmp32.bmp",       "bmp24_topdown.bmp", "bmp8_rle.bmp", "baseline.jpg",
                           "progressive.jpg", "transparent.gif",   "anim.gif"};
    for (const char* file : files) {
        Bytes source = ReadFile(Picture(file));
        PlayedPicture direct(source, PlayerSetupFor());
        ASSERT_NE(direct.image, nullptr) << file;
        DibView want(direct.image), wantMask(direct.mask);
        for (uint32_t option = 0; option <= 3; ++option) {
            SCOPED_TRACE(std::string(file) + " option " + std::to_string(option));
            int32_t status = -1;
            Bytes stream = CompressPicture(source, option, &status);
            ASSERT_EQ(status, 0);
            uint32_t summary[8];
            ASSERT_TRUE(ScansClean(stream, summary));
            EXPECT_EQ(summary[0], 1u);
            EXPECT_EQ(summary[1], 0u);
            PlayedPicture back(stream, PlayerSetupFor());
            ASSERT_EQ(back.beatResult, 0);
            ASSERT_NE(back.image, nullptr);
            DibView got(back.image), gotMask(back.mask);
            ASSERT_EQ(got.Width(), want.Width());
            ASSERT_EQ(got.Height(), want.Height());
            size_t wrong = 0;
            for (int32_t y = 0; y < want.Height(); ++y)
                for (int32_t x = 0; x < want.Width(); ++x) {
                    bool opaque = wantMask.MaskBit(x, y);
                    if (option != 3)
                        wrong += gotMask.MaskBit(x, y) != opaque;
                    if (!opaque)
                        continue;
                    uint32_t expected =
                        option == 1 ? Nearest332(want.Pixel(x, y)) : want.Pixel(x, y);
                    wrong += got.Pixel(x, y) != expected;
                }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST(Compressor, PictureFailures) {
    int32_t status = 0;
    Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    CompressPicture(text, 0, &status);
    EXPECT_EQ(status, VQM_ERR_PICTURE);
    Bytes gif = ReadFile(Picture("transparent.gif"));
    VqmImageParams p{};
    p.size = sizeof p;
    p.minusOne = -1;
    p.gifIndex = 0xFFFF;
    VqmHandle h = nullptr;
    EXPECT_EQ(VqmOpenImage(&h, gif.data(), int32_t(gif.size()), 7, &p), VQM_ERR_KIND);
    EXPECT_EQ(h, nullptr);
    // A GIF whose screen is wider than 8188 pixels.
    Bytes wide = gif;
    wide[6] = 0xFD, wide[7] = 0x1F; // 8189
    CompressPicture(wide, 0, &status);
    EXPECT_TRUE(status == VQM_ERR_TOO_LARGE || status == VQM_ERR_PICTURE) << status;
}

// A GIF of a width x height screen holding count frames of one pixel each at its top left.
Bytes TinyFramesGif(uint16_t width, uint16_t height, int count) {
    Bytes b = {'G',
               'I',
               'F',
               '8',
               '9',
               'a',
               uint8_t(width),
               uint8_t(width >> 8),
               uint8_t(height),
               uint8_t(height >> 8),
               0x80,
               0,
               0,
               0,
               0,
               0,
               0xFF,
               0xFF,
               0xFF};
    for (int i = 0; i < count; ++i) {
        // A delay of 1, then a 1 x 1 image: clear, index 0, end at 3 bits each.
        b.insert(b.end(), {0x21, 0xF9, 4, 0, 1, 0, 0, 0});
        b.insert(b.end(), {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
    }
    b.push_back(';');
    return b;
}

// Forty frames of one pixel on a screen of 8000 x 8000: whole true-colour frames would take
// 7.7 GB from a file of 1 KB, so true colour is refused as lack of memory at once; the frames
// as they are (the GIF's own indices) compress.
TEST(Compressor, TinyFramesOfAHugePictureAreNotBlownUp) {
    const Bytes gif = TinyFramesGif(8000, 8000, 40);
    ASSERT_LT(gif.size(), 1200u);
    int32_t status = 0;
    VqpTestMemory(nullptr, nullptr, 1);
    size_t before = 0, peak = 0;
    VqpTestMemory(&before, nullptr, 0);
    CompressPicture(gif, VQM_IMAGE_TRUE_COLOUR, &status);
    EXPECT_EQ(status, VQM_ERR_NO_MEMORY);
    VqpTestMemory(nullptr, &peak, 0);
    EXPECT_LT(peak - before, size_t(16) << 20);
    const Bytes indexed = CompressPicture(gif, VQM_IMAGE_SOURCE_KIND, &status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(indexed.empty());
    // A small picture of the same frames converts to true colour as before.
    CompressPicture(TinyFramesGif(64, 64, 40), VQM_IMAGE_TRUE_COLOUR, &status);
    EXPECT_EQ(status, 0);
}

struct SoundReading {
    uint32_t rate = 0, channels = 0, bits = 0, samples = 0;
};

std::map<std::string, SoundReading> SoundTable() {
    std::map<std::string, SoundReading> table;
    std::ifstream in(Sound("reference.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string name, container;
        int takes = 0;
        SoundReading r;
        if (f >> name >> container >> takes >> r.rate >> r.channels >> r.bits >> r.samples)
            table[name] = r;
    }
    return table;
}

TEST(Compressor, SpeechKeepsItsDuration) {
    std::map<std::string, SoundReading> table = SoundTable();
    ASSERT_FALSE(table.empty());
    for (const char* name : {"r8000.wav", "r11025.wav", "speech.wav", "r44100.wav", "u8.wav",
                             "stereo.wav", "s16.aiff"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(table.count(name));
        const SoundReading& r = table[name];
        int32_t status = -1;
        Bytes stream = CompressSound(ReadFile(Sound(name)), &status);
        ASSERT_EQ(status, 0);
        uint32_t summary[8];
        ASSERT_TRUE(ScansClean(stream, summary));
        EXPECT_EQ(summary[1], 1u);
        double ms = r.samples * 1000.0 / r.rate;
        double frameMs = r.rate >= 22050 ? 20 : r.rate >= 11025 ? 40 : 50;
        EXPECT_NEAR(double(summary[6]), ms, frameMs) << "within one frame";
    }
    int32_t status = 0;
    CompressSound(ReadFile(Sound("mulaw.wav")), &status);
    EXPECT_EQ(status, VQM_ERR_SOUND);
}

TEST(Compressor, ShortSoundsKeepTheirDuration) {
    for (uint32_t rate : {8000u, 11025u, 22050u})
        for (uint32_t samples : {100u, 1000u, 4000u, 8000u, 20000u, 31000u, 40000u}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, " << samples << " samples");
            int32_t status = -1;
            Bytes stream = CompressSound(media_file_bytes::ToneWav(rate, samples), &status);
            ASSERT_EQ(status, 0);
            uint32_t summary[8];
            ASSERT_TRUE(ScansClean(stream, summary));
            double frameMs = rate >= 22050 ? 20 : rate >= 11025 ? 40 : 50;
            EXPECT_NEAR(double(summary[6]), samples * 1000.0 / rate, frameMs);
        }
}

Bytes Export(const Bytes& stream, int32_t target, const void* params, int32_t* status) {
    VqmHandle h = nullptr;
    Bytes out;
    *status = VqmOpenExport(&h, stream.data(), int32_t(stream.size()), target, params);
    void* global = nullptr;
    int32_t size = 0;
    if (*status == 0 && (*status = VqmExport(h, &global, &size)) == 0) {
        const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(static_cast<HGLOBAL>(global)));
        out.assign(p, p + size);
        GlobalUnlock(static_cast<HGLOBAL>(global));
        GlobalFree(static_cast<HGLOBAL>(global));
    }
    VqmClose(h);
    return out;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(Compressor, WaveExportIsMonoAtTheAskedRate) {
    std::map<std::string, SoundReading> table = SoundTable();
    int32_t status = 0;
    Bytes stream = CompressSound(ReadFile(Sound("speech.wav")), &status);
    ASSERT_EQ(status, 0);
    VqmWaveExportParams p{};
    p.size = sizeof p;
    p.bitsPerSample = 8;
    p.samplesPerSecond = 11025;
    Bytes wav = Export(stream, VQM_TYPE_WAV, &p, &status);
    ASSERT_EQ(status, 0);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(wav[22], 1) << "mono";
    EXPECT_EQ(Le32(&wav[24]), 11025u);
    EXPECT_EQ(wav[34], 8);
    double ms = Le32(&wav[40]) * 1000.0 / 11025;
    const SoundReading& r = table["speech.wav"];
    EXPECT_NEAR(ms, r.samples * 1000.0 / r.rate, 50.0);
    // Left for soxi, which reads it after this program (medialib_export_check).
    CreateDirectoryA(EXPORT_CHECK_DIR, nullptr);
    std::ofstream(std::string(EXPORT_CHECK_DIR) + "/speech_export.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    // A picture stream has no sound to export.
    Bytes picture = CompressPicture(ReadFile(Picture("bmp8.bmp")), 0, &status);
    Export(picture, VQM_TYPE_WAV, &p, &status);
    EXPECT_EQ(status, VQM_ERR_EXPORT);
    p.bitsPerSample = 12;
    Export(stream, VQM_TYPE_WAV, &p, &status);
    EXPECT_EQ(status, VQM_ERR_ARGUMENT);
}

// Channel events of a Standard MIDI File: (tick, status, data bytes), running status and meta
// and system events followed, every track merged.
std::vector<std::vector<uint32_t>> ChannelEvents(const Bytes& smf) {
    std::vector<std::vector<uint32_t>> events;
    size_t at = 14;
    while (at + 8 <= smf.size()) {
        uint32_t len = uint32_t(smf[at + 4]) << 24 | uint32_t(smf[at + 5]) << 16 |
                       uint32_t(smf[at + 6]) << 8 | smf[at + 7];
        size_t p = at + 8, end = std::min(smf.size(), p + len);
        uint64_t tick = 0;
        uint8_t status = 0;
        while (p < end) {
            uint64_t delta = 0;
            do
                delta = delta << 7 | (smf[p] & 0x7F);
            while (smf[p++] & 0x80 && p < end);
            tick += delta;
            if (p >= end)
                break;
            uint8_t b = smf[p];
            if (b == 0xFF || b == 0xF0 || b == 0xF7) {
                p += b == 0xFF ? 2 : 1;
                uint32_t n = 0;
                do
                    n = n << 7 | (smf[p] & 0x7F);
                while (smf[p++] & 0x80 && p < end);
                p += n;
                continue;
            }
            if (b & 0x80)
                status = b, ++p;
            int count = (status & 0xE0) == 0xC0 ? 1 : 2;
            std::vector<uint32_t> e = {uint32_t(tick), status};
            for (int i = 0; i < count && p < end; ++i)
                e.push_back(smf[p++]);
            events.push_back(e);
        }
        at = end;
    }
    return events;
}

TEST(Compressor, MidiFilesExportTheirChannelEvents) {
    std::ifstream index(std::string(MEDIA_REFERENCE_DIR) + "/index.txt");
    std::string name;
    int files = 0;
    while (std::getline(index, name)) {
        if (name.empty())
            continue;
        SCOPED_TRACE(name);
        Bytes source = ReadFile(std::string(MEDIA_MUSIC_DIR) + "/" + name);
        int32_t status = 0;
        Bytes stream = CompressMidiFile(source, &status);
        if (status != 0)
            continue; // files the MIDI compressor refuses are its own tests' business
        Bytes smf = Export(stream, VQM_TYPE_MIDI, nullptr, &status);
        ASSERT_EQ(status, 0);
        ASSERT_GE(smf.size(), 22u);
        EXPECT_EQ(smf[9], 0) << "format 0";
        // Left for mido, which reads it after this program (medialib_export_check).
        CreateDirectoryA(EXPORT_CHECK_DIR, nullptr);
        std::ofstream(std::string(EXPORT_CHECK_DIR) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(smf.data()), std::streamsize(smf.size()));
        std::vector<std::vector<uint32_t>> got = ChannelEvents(smf), want;
        std::ifstream ref(std::string(MEDIA_REFERENCE_DIR) + "/" + name + ".txt");
        std::string line;
        std::getline(ref, line); // duration
        while (std::getline(ref, line)) {
            std::istringstream f(line);
            uint32_t tick, track, st, v;
            f >> tick >> track >> st;
            std::vector<uint32_t> e = {tick, st};
            while (f >> v)
                e.push_back(v);
            want.push_back(e);
        }
        std::stable_sort(got.begin(), got.end(), [](auto& a, auto& b) { return a[0] < b[0]; });
        std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a[0] < b[0]; });
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(Compressor, MixRebuildsAStream) {
    int32_t status = 0;
    Bytes sound = CompressSound(ReadFile(Sound("r8000.wav")), &status);
    ASSERT_EQ(status, 0);
    VqmMixParams p{};
    p.size = sizeof p;
    p.data = sound.data();
    p.length = uint32_t(sound.size());
    VqmHandle h = nullptr;
    ASSERT_EQ(VqmOpenMix(&h, &p), 0);
    int32_t size = 0;
    ASSERT_EQ(VqmMix(h, &size), 0);
    Bytes mixed(static_cast<size_t>(size));
    ASSERT_EQ(VqmGetXrt(h, mixed.data(), size, nullptr), 0);
    VqmClose(h);
    uint32_t a[8], b[8];
    ASSERT_TRUE(ScansClean(sound, a));
    ASSERT_TRUE(ScansClean(mixed, b));
    EXPECT_EQ(a[6], b[6]);
    Bytes junk(100, 7);
    p.data = junk.data();
    p.length = 100;
    ASSERT_EQ(VqmOpenMix(&h, &p), 0);
    EXPECT_EQ(VqmMix(h, &size), VQM_ERR_STREAM);
    VqmClose(h);
}

TEST(Compressor, TestHooksForceStatusAndType) {
    Bytes gif = ReadFile(Picture("transparent.gif"));
    int32_t type = 0;
    VqmTestForceType(42);
    EXPECT_EQ(VqmGetType(gif.data(), int32_t(gif.size()), &type), 0);
    EXPECT_EQ(type, 42);
    VqmTestForceType(0);
    VqmTestForceStatus(31496);
    EXPECT_EQ(VqmGetType(gif.data(), int32_t(gif.size()), &type), 31496);
    EXPECT_EQ(VqmGetType(gif.data(), int32_t(gif.size()), &type), 0);
    EXPECT_EQ(type, 35);
}

} // namespace
