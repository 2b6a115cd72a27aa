// The started engine's own services make the real compressors: pictures, sounds and MIDI files
// become media streams through the compressor library, and what they make plays.
// The fixture first: it brings in the Windows headers, whose macros the engine's headers undo.
#include "engine_fixture.h"

#include "compressor.h"
#include "media_file_bytes.h"
#include "picture_files.h"
#include "stream_info.h"
#include "vq_engine_services.h"
#include "vq_memory_stream.h"

#include <memory>
#include <string>

namespace {

class MediaServicesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(foStartUp(nullptr), 0);
    }

    // Runs a compressor over `bytes`; its stream, or null with the status reported.
    static std::unique_ptr<VqMemoryStream> Run(::compressor* made, int32_t* status) {
        std::unique_ptr<::compressor> c(made);
        if (!c) {
            *status = -1;
            return nullptr;
        }
        c->Compress();
        *status = c->GetStatus();
        return std::unique_ptr<VqMemoryStream>(*status == 0 ? c->GetXrtStream() : nullptr);
    }

    template <class Container> static void Fill(VqMemoryStream& s, const Container& bytes) {
        s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
};

TEST_F(MediaServicesTest, PicturesBecomeMediaStreamsOfTheirSize) {
    VqEngineServices& services = GetEngineServices();
    const struct {
        const char* name;
        std::string file;
        uint16_t format;
        int32_t width, height;
    } cases[] = {
        {"BMP", MakeBmp(21, 13, [](int x, int y) { return uint32_t(x * 12 + y * 0x1000); }), 10, 21,
         13},
        {"GIF", MakeGif(12, 10, 3), 13, 12, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VqMemoryStream source;
        Fill(source, c.file);
        int32_t status = 0;
        std::unique_ptr<VqMemoryStream> xrt =
            Run(services.NewImageCompressor(&source, c.format, 3, 5), &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(xrt, nullptr);
        streamInfo info(xrt.get());
        EXPECT_TRUE(info.HasImage());
        int32_t w = 0, h = 0;
        info.GetSize(w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST_F(MediaServicesTest, SoundsAndMidiBecomeMediaStreams) {
    VqEngineServices& services = GetEngineServices();
    int32_t status = 0;
    {
        VqMemoryStream source;
        Fill(source, media_file_bytes::ToneWav(11025, 11025));
        std::unique_ptr<VqMemoryStream> xrt =
            Run(services.NewAudioCompressor(&source, 0, 5, 6), &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(xrt, nullptr);
        EXPECT_TRUE(streamInfo(xrt.get()).HasSound());
    }
    {
        VqMemoryStream source;
        Fill(source, media_file_bytes::OneNoteMidi());
        std::unique_ptr<VqMemoryStream> xrt = Run(services.NewMidiCompressor(&source), &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(xrt, nullptr);
        EXPECT_TRUE(streamInfo(xrt.get()).HasMidi());
    }
}

TEST_F(MediaServicesTest, AFileOfTheWrongKindIsAStatusNotAStream) {
    VqMemoryStream source;
    Fill(source, media_file_bytes::Wav()); // a header without a format chunk
    int32_t status = 0;
    EXPECT_EQ(Run(GetEngineServices().NewAudioCompressor(&source, 0, 5, 6), &status), nullptr);
    EXPECT_EQ(status, 31494);
}

} // namespace
