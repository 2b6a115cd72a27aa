// Compressors, the type probe and the remix over a scripted compressor library.
#include "compressor.h"
#include "compressor_type_probe.h"
#include "fake_player_library.h"
#include "vq_compressor_library.h"
#include "vq_memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records the records it is given; every call answers the status set for it.
struct FakeCompressorLibrary {
    // Installs the table and remembers the one it replaces. The table's functions have no captures
    // and find this object through current, so one instance may live at a time.
    FakeCompressorLibrary() : previous(SetCompressorLibrary(&kTable)) { current = this; }
    ~FakeCompressorLibrary() {
        // Puts the earlier table back first, so no library call can reach the fake once current is
        // null.
        SetCompressorLibrary(previous);
        current = nullptr;
    }
    // The first four are statuses that the matching calls return, with 0 for success; a test sets
    // one to make that step fail.
    int32_t open = 0, compress = 0, getXrt = 0, mix = 0, type = 32, typeStatus = 0;
    std::vector<std::string> calls;
    VqmImageParams image{};
    // Starts at a value the tests don't expect, so a kind of 0 found later was really passed in by
    // OpenImage.
    uint8_t kind = 0xEE;
    VqmAudioParams audio{};
    VqmMidiParams midi{};
    VqmMixParams mixParams{};
    // The bytes handed out as the result; Compress and Mix report their length and GetXrt copies
    // them.
    std::string output = "XRT-OUT";
    int closes = 0;

    static FakeCompressorLibrary* current;
    static const VqCompressorLibrary kTable;
    const VqCompressorLibrary* previous;
};
FakeCompressorLibrary* FakeCompressorLibrary::current = nullptr;

// Needs a living FakeCompressorLibrary, since current is null outside one's lifetime.
FakeCompressorLibrary& C() {
    return *FakeCompressorLibrary::current;
}

// A non-null token. The table's functions ignore the handle they get and go through C() instead.
VqmHandle Handle() {
    return reinterpret_cast<VqmHandle>(&C());
}

// Filled by position, so the entries must stay in the order of VqCompressorLibrary's fields.
const VqCompressorLibrary FakeCompressorLibrary::kTable = {
    [](VqmHandle* h, const void*, int32_t, uint8_t kind, const VqmImageParams* p) {
        C().calls.push_back("OpenImage");
        // Copied by value, because the caller's record need not outlive the call.
        C().image = *p;
        C().kind = kind;
        *h = Handle();
        // The handle is set even when a failure status is returned, so callers must go by the
        // status.
        return C().open;
    },
    [](VqmHandle* h, const void*, int32_t, int32_t, const VqmAudioParams* p) {
        C().calls.push_back("OpenAudio");
        C().audio = *p;
        *h = Handle();
        return C().open;
    },
    [](VqmHandle* h, const void*, int32_t, const VqmMidiParams* p) {
        C().calls.push_back("OpenMIDI");
        C().midi = *p;
        *h = Handle();
        return C().open;
    },
    [](VqmHandle, int32_t* size) {
        C().calls.push_back("Compress");
        *size = static_cast<int32_t>(C().output.size());
        return C().compress;
    },
    [](VqmHandle, void* buffer, int32_t size, int32_t*) {
        C().calls.push_back("GetXrt");
        // Copies as many bytes as the caller asks for, so the caller must pass the size that
        // Compress or Mix reported; a larger one would read past the output.
        if (C().getXrt == 0)
            std::memcpy(buffer, C().output.data(), static_cast<size_t>(size));
        return C().getXrt;
    },
    [](VqmHandle* h, const VqmMixParams* p) {
        C().calls.push_back("OpenMix");
        C().mixParams = *p;
        *h = Handle();
        return C().open;
    },
    [](VqmHandle, int32_t* size) {
        C().calls.push_back("Mix");
        *size = static_cast<int32_t>(C().output.size());
        return C().mix;
    },
    [](VqmHandle*, const void*, int32_t, int32_t, const void*) { return 27382; },
    [](VqmHandle, void**, int32_t*) { return 27382; },
    [](VqmHandle) {
        ++C().closes;
        return 0;
    },
    [](const void*, int32_t, int32_t* type) {
        *type = C().type;
        // The type is filled in whatever the status, which lets a test check that a failed probe
        // ignores it.
        return C().typeStatus;
    },
    [](int32_t, uint32_t*, int32_t, void*, VqmPartitionParams*) { return 19201; },
};

// Returns a new stream that the caller owns.
VqMemoryStream* Source(const std::string& bytes) {
    auto* s = new VqMemoryStream();
    s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return s;
}

TEST(CompressorRecords, PictureRecordForEachOption) {
    FakeCompressorLibrary lib;
    std::unique_ptr<VqMemoryStream> source(Source("BMxxxxxx"));
    // Indexed by the option: 0 gives 2, 1 gives 1, 2 gives 0, 3 gives 3, and 4 gives 0 like option
    // 2.
    const uint32_t mapped[] = {2, 1, 0, 3, 0};
    for (int32_t option = 0; option <= 4; ++option) {
        imageCompressor c(source.get(), 10, option, 5);
        const VqmImageParams p = c.MakeParams();
        VqmImageParams expected{};
        expected.size = 36;
        expected.level = 5;
        expected.option = mapped[option];
        expected.minusOne = -1;
        expected.gifIndex = 0xFFFF;
        // Compares the whole record, so a field not set in expected must be zero in the result as
        // well.
        EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0) << option;
    }
}

TEST(CompressorRecords, GifIndexComesFromASilentPlayer) {
    FakeCompressorLibrary lib;
    FakePlayerLibrary player;
    std::unique_ptr<VqMemoryStream> source(Source(FakePlayerLibrary::Stream(0x1, 8, 8)));
    player.reportIndex = 7;
    imageCompressor gif(source.get(), 13, 2, 5);
    EXPECT_EQ(gif.MakeParams().gifIndex, 7u);
    // A probe the player refuses gives 0xFFFF.
    player.next["QueryStream"] = 9;
    player.next["Open"] = 9;
    // reportIndex is still 7 here, so 0xFFFF can come from nothing but the refused probe.
    EXPECT_EQ(gif.MakeParams().gifIndex, 0xFFFFu);
    player.reportIndex = 0xFFFF;
    EXPECT_EQ(gif.MakeParams().gifIndex, 0xFFFFu);
}

TEST(CompressorRecords, SoundMidiAndMixRecords) {
    std::unique_ptr<VqMemoryStream> source(Source("RIFF"));
    // Sound options have their own mapping: 0 gives 1, 1 gives 0, 2 gives 2 and 3 gives 0.
    const uint32_t mapped[] = {1, 0, 2, 0};
    for (int32_t option = 0; option <= 3; ++option) {
        audioCompressor c(source.get(), option, 5, 6);
        const VqmAudioParams p = c.MakeParams();
        VqmAudioParams expected{};
        expected.size = 28;
        expected.valueA = 5;
        expected.option = mapped[option];
        expected.valueB = 6;
        EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0) << option;
    }
    const VqmMidiParams midi = midiCompressor::MakeParams();
    EXPECT_EQ(midi.size, 16u);
    // The OR is zero just when all three reserved fields are zero.
    EXPECT_EQ(midi.reserved4[0] | midi.reserved4[1] | midi.reserved4[2], 0u);
    const char data[3] = {1, 2, 3};
    const VqmMixParams mix = MakeMixParams(data, 3);
    EXPECT_EQ(mix.size, sizeof(VqmMixParams));
    // The record points at the caller's bytes and holds no copy, so they must stay alive while it
    // is in use.
    EXPECT_EQ(mix.data, data);
    EXPECT_EQ(mix.length, 3u);
}

TEST(CompressorRecords, KindByte43OnlyForAFourByteFormat24) {
    struct {
        uint16_t format;
        const char* bytes;
        uint8_t kind;
    } cases[] = {{24, "abcd", 43}, {24, "abc", 0}, {24, "abcde", 0}, {10, "abcd", 0}};
    // Format 24 fails with three or five bytes, and four bytes fail with format 10, so both
    // conditions are needed for 43.
    for (const auto& c : cases) {
        std::unique_ptr<VqMemoryStream> source(Source(c.bytes));
        imageCompressor image(source.get(), c.format, 2, 5);
        EXPECT_EQ(image.KindByte(), c.kind) << c.format << " " << c.bytes;
    }
}

TEST(Compressors, AFailedOpenKeepsItsStatusAndGivesNoStream) {
    FakeCompressorLibrary lib;
    std::unique_ptr<VqMemoryStream> source(Source("BM..."));
    imageCompressor c(source.get(), 10, 2, 5);
    // Before Compress has run, the status is already a nonzero code, so an unused compressor can't
    // pass for a successful one.
    EXPECT_EQ(c.GetStatus(), 27377);
    EXPECT_EQ(c.GetXrtStream(), nullptr);
    lib.open = 31495;
    std::vector<int32_t> progress;
    c.Compress([](int32_t p, void* v) { static_cast<std::vector<int32_t>*>(v)->push_back(p); },
               &progress);
    EXPECT_EQ(c.GetStatus(), 31495);
    // Progress reaches 100 even though the open failed, so 100 means finished, not successful; the
    // status tells which.
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 100}));
    EXPECT_EQ(std::count(lib.calls.begin(), lib.calls.end(), "Compress"), 0);
    EXPECT_EQ(c.GetXrtStream(), nullptr);
}

TEST(Compressors, ASuccessfulRunGivesTheLibrarysStream) {
    FakeCompressorLibrary lib;
    std::unique_ptr<VqMemoryStream> source(Source("RIFF...."));
    {
        audioCompressor c(source.get(), 1, 5, 6);
        c.Compress();
        EXPECT_EQ(c.GetStatus(), 0);
        // The caller owns the stream it gets, which is why it goes into a unique_ptr.
        std::unique_ptr<VqMemoryStream> out(c.GetXrtStream());
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out->Data()), out->Length()),
                  "XRT-OUT");
        // The constructor was given option 1, which maps to 0 in the record the library receives.
        EXPECT_EQ(lib.audio.option, 0u);
    }
    EXPECT_EQ(lib.closes, 1); // the destructor closes the handle
    midiCompressor m(source.get());
    // Compression itself still answers 0 here; the failure comes when the output is fetched, and
    // its code must end up as the status.
    lib.getXrt = 11001;
    m.Compress();
    EXPECT_EQ(m.GetXrtStream(), nullptr);
    EXPECT_EQ(m.GetStatus(), 11001);
}

TEST(Compressors, AGifWhoseProbeFailsIsCompressedWithNoIndex) {
    FakeCompressorLibrary lib;
    FakePlayerLibrary player;
    // Not a stream the fake player accepts, so the index probe fails, yet compression must go
    // ahead with 0xFFFF.
    std::unique_ptr<VqMemoryStream> source(Source("GIF89a-not-a-fake"));
    imageCompressor c(source.get(), 13, 2, 5);
    c.Compress();
    EXPECT_EQ(lib.image.gifIndex, 0xFFFFu);
    EXPECT_EQ(lib.kind, 0);
}

TEST(TypeProbe, LibraryTypesMapToFormatCodes) {
    FakeCompressorLibrary lib;
    std::unique_ptr<VqMemoryStream> source(Source("some bytes"));
    const struct {
        int32_t type;
        uint16_t format;
    } cases[] = {{32, 3},  {33, 10}, {35, 13}, {36, 12}, {37, 29},
                 {38, 17}, {39, 30}, {42, 24}, {40, 0},  {34, 0}};
    // Types 40 and 34 give 0, the answer for a type without a format code.
    for (const auto& c : cases) {
        lib.type = c.type;
        EXPECT_EQ(CompressorTypeProbe(*source).GetFormat(), c.format) << c.type;
    }
    lib.type = 32;
    // Type 32 gave format 3 above, so 0 now shows that the status is checked before the type.
    lib.typeStatus = 1;
    EXPECT_EQ(CompressorTypeProbe(*source).GetFormat(), 0);
}

TEST(Remix, ARefusedRemixLeavesTheStreamUnchanged) {
    FakeCompressorLibrary lib;
    std::unique_ptr<VqMemoryStream> stream(Source("old stream bytes"));
    lib.mix = 27403;
    EXPECT_FALSE(RemixXrtStream(*stream));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Data()), stream->Length()),
              "old stream bytes");
    // The handle is closed after a failed mix too, otherwise each refusal would leak one.
    EXPECT_EQ(lib.closes, 1);
    // "old stream bytes" is 16 characters long, so the library was given the whole stream.
    EXPECT_EQ(lib.mixParams.length, 16u);
    lib.mix = 0;
    EXPECT_TRUE(RemixXrtStream(*stream));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Data()), stream->Length()),
              "XRT-OUT");
    EXPECT_EQ(lib.closes, 2);
}

} // namespace
