// Item factories: files and streams of every kind the engine knows become items ready to be
// placed: archived items, media converted through the compressors after asking the host, and
// adopted texts and containers put into frames. Files are written from their header bytes and
// detected by the compressor library's real type probe; failures answer null with their code
// and leave nothing behind.
#include "kit_test_environment.h"
#include "fake_media_services.h"
#include "fake_xrt_item.h"
#include "fo_document.h"
#include "media_file_bytes.h"
#include "recording_item.h"
#include "test_object.h"
#include "vq_alloc.h"
#include "vq_archive.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"
#include "vq_file_spec.h"
#include "vq_fo_item_factory.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_kit_text.h"
#include "vq_media_conversion.h"
#include "vq_memory_stream.h"
#include "vq_screen_attributes.h"

#include <gtest/gtest.h>

#include <windows.h>
#undef GetClassInfo

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using media_file_bytes::Bytes;

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Answers a stream the caller owns. An empty vector skips the write, because its data pointer may
// be null.
VqMemoryStream* NewStream(const Bytes& bytes) {
    auto* stream = new VqMemoryStream();
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Rewound after writing so that the reader starts at the first header byte and not behind the
    // last one.
    stream->Seek(0);
    return stream;
}

// Reads the whole stream from its start and then puts the position back, so looking at a media
// item's stream doesn't disturb later readers.
Bytes BytesOf(VqStream& stream) {
    Bytes out(stream.Length());
    const uint32_t at = stream.Tell();
    stream.Seek(0);
    if (!out.empty())
        stream.Read(out.data(), static_cast<uint32_t>(out.size()));
    stream.Seek(at);
    return out;
}

// The order is left, top, right, bottom, and the tests index the result by it: 0 and 2 are the
// horizontal pair, 1 and 3 the vertical one.
std::vector<VqGeometryHint> HintsOf(const VqItem& item) {
    VqGeometryHint left, top, right, bottom;
    item.GetGeometryHints(left, top, right, bottom);
    return {left, top, right, bottom};
}

VqRect BoundsOf(const VqItem& item) {
    VqRect r;
    item.GetBounds(r);
    return r;
}

ContainerStyle StyleOf(VqFrameContainer& frame) {
    ContainerStyle style;
    frame.GetStyle(style);
    return style;
}

// Compares the records byte by byte, so a new field is covered without a change here, but padding
// between fields would be compared as well.
bool SameSettings(const MediaConversionSettings& a, const MediaConversionSettings& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Objects the factory may make and must not leave behind when it fails.
struct LiveCounts {
    // The member initialisers read the counters at construction. A test keeps one object as its
    // "before" and compares it with a fresh LiveCounts() made after the work.
    int media = FakeXrtItem::liveCount;
    int compressors = FakeCompressor::liveCount;
    int texts = VqKitText::LiveCount();
    int recording = RecordingItem::liveCount;
    int objects = TestObject::liveCount;
    // The defaulted comparison takes in each member, so an added counter is checked at once; only
    // PrintTo has to be extended by hand.
    bool operator==(const LiveCounts&) const = default;
};

// GoogleTest finds this overload through the type's namespace and prints the counts when a
// comparison fails, which shows what kind of object leaked.
void PrintTo(const LiveCounts& c, std::ostream* os) {
    *os << "{media " << c.media << ", compressors " << c.compressors << ", texts " << c.texts
        << ", recording " << c.recording << ", objects " << c.objects << "}";
}

// The engine's factory, remembering every frame it prepared so a test can see that a failure
// deleted them. The references are made with the allocation hook set aside, so a test that
// refuses memory still counts the factory's own requests only.
class WatchedFactory : public VqFoItemFactory {
public:
    using VqFoItemFactory::VqFoItemFactory;
    // The frame is recorded before the engine's own preparation runs, so a failure inside that
    // preparation still finds it on the list.
    void PrepareTextFrame(VqFrameContainer* frame, VqKitText* text) override {
        Watch(frame);
        VqFoItemFactory::PrepareTextFrame(frame, text);
    }
    void PrepareMediaFrame(VqFrameContainer* frame, VqXrtItem* item) override {
        Watch(frame);
        VqFoItemFactory::PrepareMediaFrame(frame, item);
    }
    // How many prepared frames still exist.
    int LiveFrames() const {
        // A reference that answers null stands for a deleted frame, so 0 means that no recorded
        // frame is left.
        int live = 0;
        for (const auto& ref : frames)
            live += ref->Get() ? 1 : 0;
        return live;
    }

    // Not owned. The memory test points it at a local hook for one run and must set it back to
    // null before that hook goes out of scope.
    VqAllocHook* hook = nullptr; // the hook installed while the factory runs, if any
    // Each reference sits in its own allocation, so it keeps its address when the vector grows.
    std::vector<std::unique_ptr<VqItem::VqItemRef>> frames;

private:
    // The same hook object is put back afterwards, so the refusal planned for the factory still
    // applies to its later requests.
    void Watch(VqItem* frame) {
        if (hook)
            VqAllocHook::Remove();
        frames.push_back(std::make_unique<VqItem::VqItemRef>(frame));
        // The answer is dropped on purpose: whatever the first lookup has to do happens here,
        // while the hook is out of the way.
        frames.back()->Get();
        if (hook)
            VqAllocHook::Install(hook);
    }
};

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the handle needs the document's address, the document is then given
        // the handle, and the factory is built on a handle that is already filled in.
        document = std::make_unique<foDocument>(96, 96);
        handle.document = document.get();
        document->SetDocumentDefaults(&handle);
        factory = std::make_unique<WatchedFactory>(&handle);
        // The two resolutions differ, so a test that reads them back from an item would notice if
        // they were swapped.
        factory->resolutionX = 96;
        factory->resolutionY = 120;
        char dir[MAX_PATH];
        // The path from GetTempPathA ends in a backslash, which is why the folder name is appended
        // without one.
        GetTempPathA(MAX_PATH, dir);
        // The process id keeps test runs that go on at the same time out of each other's folder.
        folder = std::string(dir) + "factory_tests_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override {
        // RemoveDirectoryA removes only an empty folder, so the written files have to go first.
        for (const std::string& path : written)
            DeleteFileA(path.c_str());
        RemoveDirectoryA(folder.c_str());
    }

    // Writes a file into the test's folder and answers its path.
    std::string WriteFile(const std::string& name, const Bytes& bytes) {
        const std::string path = folder + "\\" + name;
        // Binary mode matters on Windows: text mode would turn each 0x0A in the media bytes into
        // 0x0D 0x0A.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closed before the path is handed out, so the bytes are on their way to the file and this
        // stream no longer holds it open.
        out.close();
        written.push_back(path);
        return path;
    }
    std::unique_ptr<VqItem> FromFile(const std::string& path) {
        return std::unique_ptr<VqItem>(factory->CreateFromFile(VqFileSpec(path.c_str())));
    }
    // The source stream is deleted when this returns, while the item lives on. An item made here
    // must therefore not depend on the stream it was read from.
    std::unique_ptr<VqItem> FromBytes(const Bytes& bytes, uint16_t format) {
        std::unique_ptr<VqMemoryStream> stream(NewStream(bytes));
        return std::unique_ptr<VqItem>(factory->CreateFromStream(stream.get(), format));
    }
    // The host lets every conversion go on.
    void HostAgrees() { services.hostAnswers[ENGINE_EVENT_CONVERT_MEDIA] = 1; }

    // Members are destroyed from last to first, so the factory goes before the document, the
    // document before its handle, and the fake services outlast them all. Keep this order when
    // adding members.
    FakeMediaServices services;
    KitTestEnvironment kit;
    foDocumentDefaults handle;
    std::unique_ptr<foDocument> document;
    std::unique_ptr<WatchedFactory> factory;
    std::string folder;
    std::vector<std::string> written;
};

// The media item of a frame the factory made, with the frame's shape checked on the way.
FakeXrtItem* MediaOf(VqItem* result) {
    auto* frame = dynamic_cast<VqFrameContainer*>(result);
    // Null comes back for a null result, an item that is no frame, and a frame with no child or
    // more than one. The answer is borrowed: the frame still owns it.
    if (!frame || frame->GetChildCount() != 1)
        return nullptr;
    return dynamic_cast<FakeXrtItem*>(frame->GetFirstChild());
}

// ---- The maps ----

TEST(MediaConversion, MethodAndStatusTables) {
    // Values outside the known methods fall back to a fixed one: pictures 0, 5 and 0xFFFF give 2,
    // as method 1 does, and sounds 0, 4 and 0xFFFF give 1, as method 2 does.
    const struct {
        uint16_t host, compressor;
    } pictures[] = {{1, 2}, {2, 0}, {3, 1}, {4, 3}, {0, 2}, {5, 2}, {0xFFFF, 2}},
      sounds[] = {{1, 0}, {2, 1}, {3, 2}, {0, 1}, {4, 1}, {0xFFFF, 1}};
    for (const auto& c : pictures)
        EXPECT_EQ(CompressorPictureMethod(c.host), c.compressor) << c.host;
    for (const auto& c : sounds)
        EXPECT_EQ(CompressorSoundMethod(c.host), c.compressor) << c.host;

    // One status can mean different things by kind: 31494 is 3 for a picture but 2 for a sound,
    // and 31495 is the reverse. The group from 27378 to 31482 has its own code 6 for pictures
    // only, and unlisted values such as -1 and 1 end as 3.
    const struct {
        int32_t status, picture, sound;
    } statuses[] = {
        {11001, 5, 5}, {27378, 6, 3}, {27381, 6, 3}, {27382, 6, 3}, {27403, 6, 3}, {31482, 6, 3},
        {31494, 3, 2}, {31495, 2, 3}, {31496, 3, 3}, {-1, 3, 3},    {1, 3, 3},
    };
    for (const auto& c : statuses) {
        EXPECT_EQ(PictureStatusError(c.status), c.picture) << c.status;
        EXPECT_EQ(SoundStatusError(c.status), c.sound) << c.status;
    }
}

TEST(MediaConversion, TheDefaultsTheHostIsOffered) {
    const MediaConversionSettings picture = DefaultPictureSettings();
    const MediaConversionSettings sound = DefaultSoundSettings();
    const MediaConversionSettings midi = DefaultMidiSettings();
    // With these defaults the picture compressor gets method 2 and quality 5, since host method 1
    // maps to 2. The base factory test sees this as {11, 2, 5} for format 11.
    EXPECT_TRUE(SameSettings(picture, MediaConversionSettings{1, 1, 5, 0, 0, 0}));
    // Host sound method 2 maps to compressor method 1, and 5 and 6 pass through unchanged, which
    // gives the arguments {1, 5, 6} expected in the WAV test.
    EXPECT_TRUE(SameSettings(sound, MediaConversionSettings{4, 0, 0, 2, 5, 6}));
    EXPECT_TRUE(SameSettings(midi, MediaConversionSettings{6, 0, 0, 0, 0, 0}));
}

// ---- Files ----

TEST_F(FactoryTest, FilesThatGiveNoItem) {
    const LiveCounts before;
    const std::string unknown = WriteFile("unknown.bin", Bytes{0, 1, 2, 3, 0xFE, 0xFF});
    const std::string text = WriteFile("note.txt", Text("plain words\r\nand a second line\r\n"));
    // The item is null in every row, so only the code tells the reasons apart. Plain text has
    // kNoError, which means that a caller can't take null alone for a failure.
    const struct {
        const char* what;
        std::string path;
        int32_t error;
    } cases[] = {
        {"an undetectable file", unknown, VqItemFactory::kUnknownFormat},
        {"plain text, left to the document's text import", text, VqItemFactory::kNoError},
        {"a missing file", folder + "\\absent.bmp", VqItemFactory::kFailed},
        {"a missing folder", folder + "\\no\\such\\place.wav", VqItemFactory::kFailed},
        {"a path at the system's limit", folder + "\\" + std::string(MAX_PATH, 'x'),
         VqItemFactory::kFailed},
        {"an empty path", "", VqItemFactory::kFailed},
        {"a folder", folder, VqItemFactory::kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An odd value is planted first, so each case has to write its own code; a stale 77 would
        // fail even the row that expects no error.
        factory->SetError(77);
        EXPECT_EQ(FromFile(c.path), nullptr);
        EXPECT_EQ(factory->GetError(), c.error);
        EXPECT_EQ(LiveCounts(), before);
    }
    // All these files are turned away before any conversion starts, so the host hears nothing of
    // them.
    EXPECT_TRUE(services.hostEvents.empty());
}

// A file another program holds without sharing cannot be read: code 4, nothing made.
TEST_F(FactoryTest, AFileLockedByAnotherHandle) {
    const std::string path = WriteFile("locked.wav", media_file_bytes::Wav());
    // Share mode 0 makes Windows refuse each further open of the file while this handle lives,
    // even one from the same process.
    HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const LiveCounts before;
    EXPECT_EQ(FromFile(path), nullptr);
    EXPECT_EQ(factory->GetError(), VqItemFactory::kFailed);
    // The handle has to be closed before TearDown, as Windows would not delete the file while it
    // is open without sharing.
    CloseHandle(lock);
    EXPECT_EQ(LiveCounts(), before);
    EXPECT_TRUE(services.hostEvents.empty());
}

// The engine's document makes the engine's factory, bound to the document's handle.
TEST_F(FactoryTest, TheDocumentsFactoryIsBoundToItsHandle) {
    auto* made = dynamic_cast<VqFoItemFactory*>(&document->GetItemFactory());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDocumentHandle(), &handle);
    // A second call answers the same object, so the document keeps its factory and settings made
    // on it last.
    EXPECT_EQ(&document->GetItemFactory(), made);
}

// No answer is set for the conversion event, which the host services count as a refusal. The
// picture then goes into its frame with the bytes it came with.
TEST_F(FactoryTest, ARefusedJpegStaysAnUnchangedPictureInAFrame) {
    const Bytes jpeg = media_file_bytes::Jpeg(true);
    std::unique_ptr<VqItem> result = FromFile(WriteFile("photo.jpg", jpeg));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(factory->GetError(), 0);

    // The host was asked just once and was shown the picture defaults, and since it refused, no
    // compressor ran.
    ASSERT_EQ(services.conversionSettings.size(), 1u);
    EXPECT_TRUE(SameSettings(services.conversionSettings[0], DefaultPictureSettings()));
    EXPECT_TRUE(services.compressorLog.empty());

    FakeXrtItem* media = MediaOf(result.get());
    ASSERT_NE(media, nullptr);
    VqStream* stream = media->GetStream(0, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(BytesOf(*stream), jpeg);
    EXPECT_TRUE(media->HasImage());
    // A picture keeps its aspect, and its frame has the document's frame border.
    auto* frame = static_cast<VqFrameContainer*>(result.get());
    // The plain cast above is sound only because MediaOf has already proved with a dynamic cast
    // that the result is a frame.
    EXPECT_EQ(frame->GetAspectRatio(nullptr), 1);
    EXPECT_EQ(StyleOf(*frame).borderSides, 0x1111);
    EXPECT_EQ(StyleOf(*frame).captionPosition, 3);
    for (const VqGeometryHint& hint : HintsOf(*media))
        EXPECT_EQ(hint, VqGeometryHint(1, 0));
    // The frame is sized around the item, which lies inside its border.
    const VqRect outer = BoundsOf(*frame);
    const VqRect inner = BoundsOf(*media);
    EXPECT_GE(outer.Width(), FakeXrtItem::defaultSize.x);
    EXPECT_GE(outer.Height(), FakeXrtItem::defaultSize.y);
    EXPECT_GT(inner.left, 0);
    EXPECT_GT(inner.top, 0);
    // The item's bounds are relative to its frame, so they are held against the frame's width and
    // height and not against its right and bottom edges.
    EXPECT_LT(inner.right, outer.Width());
    EXPECT_LT(inner.bottom, outer.Height());
    // Both carry the factory's resolutions.
    for (VqItem* item : {static_cast<VqItem*>(frame), static_cast<VqItem*>(media)}) {
        auto* resolution = dynamic_cast<VqScreenResolutionAttribute*>(
            item->GetAttribute(VqScreenResolutionAttribute::kId));
        ASSERT_NE(resolution, nullptr);
        // 96 and 120 are the values SetUp gave the factory, in that order.
        EXPECT_EQ(resolution->GetFirst(), 96);
        EXPECT_EQ(resolution->GetSecond(), 120);
        EXPECT_EQ(resolution->GetThird(), 8);
    }
}

TEST_F(FactoryTest, RefusedPicturesBmpAndGifStayOtherPicturesFail) {
    const LiveCounts before;
    // The format number decides, not the bytes: the same BMP bytes are kept under 10 and refused
    // under 11. Format 12, the JPEG, is kept as well, as the test before this one shows.
    const struct {
        const char* what;
        Bytes bytes;
        uint16_t format;
        bool kept;
    } cases[] = {
        {"BMP", media_file_bytes::Bmp(), 10, true},
        {"GIF", media_file_bytes::Gif(), 13, true},
        {"format 11", media_file_bytes::Bmp(), 11, false},
        {"format 24", Bytes{1, 2, 3, 4}, 24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<VqItem> result = FromBytes(c.bytes, c.format);
        EXPECT_EQ(result != nullptr, c.kept);
        EXPECT_EQ(factory->GetError(), c.kept ? 0 : VqItemFactory::kConversionRefused);
        if (result) {
            ASSERT_NE(MediaOf(result.get()), nullptr);
            EXPECT_EQ(BytesOf(*MediaOf(result.get())->GetStream(0, 0)), c.bytes);
        }
        // The kept item has to go before the counts are compared, or a successful row would look
        // like a leak.
        result.reset();
        EXPECT_EQ(LiveCounts(), before);
    }
    EXPECT_TRUE(services.compressorLog.empty());
    EXPECT_EQ(factory->LiveFrames(), 0);
}

TEST_F(FactoryTest, AWavIsCompressedWithTheDefaultsIntoABorderlessCentredButton) {
    HostAgrees();
    const Bytes wav = media_file_bytes::Wav();
    std::unique_ptr<VqItem> result = FromFile(WriteFile("voice.wav", wav));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(factory->GetError(), 0);

    ASSERT_EQ(services.conversionSettings.size(), 1u);
    EXPECT_TRUE(SameSettings(services.conversionSettings[0], DefaultSoundSettings()));
    ASSERT_EQ(services.compressorLog.size(), 1u);
    EXPECT_EQ(services.compressorLog[0].className, "audioCompressor");
    // The first value is the mapped method, host 2 to compressor 1; 5 and 6 come straight from the
    // default settings.
    EXPECT_EQ(services.compressorLog[0].arguments, (std::vector<int32_t>{1, 5, 6}));
    // The compressor receives the whole file, its header included, and not just the samples.
    EXPECT_EQ(services.compressorLog[0].sourceLength, wav.size());

    FakeXrtItem* media = MediaOf(result.get());
    ASSERT_NE(media, nullptr);
    EXPECT_FALSE(media->HasImage());
    auto* frame = static_cast<VqFrameContainer*>(result.get());
    EXPECT_EQ(StyleOf(*frame).borderSides, 0);
    EXPECT_EQ(frame->GetAspectRatio(nullptr), 0);
    const std::vector<VqGeometryHint> hints = HintsOf(*media);
    // Left and top carry the position at 50, while right and bottom carry the item's own width and
    // height. The button therefore keeps its default size instead of stretching with the frame,
    // unlike a picture, whose four hints are all (1, 0).
    EXPECT_EQ(hints[0], VqGeometryHint(2, 50));
    EXPECT_EQ(hints[1], VqGeometryHint(2, 50));
    EXPECT_EQ(hints[2], VqGeometryHint(3, FakeXrtItem::defaultSize.x));
    EXPECT_EQ(hints[3], VqGeometryHint(3, FakeXrtItem::defaultSize.y));
    EXPECT_EQ(BoundsOf(*media).Width(), FakeXrtItem::defaultSize.x);
}

TEST_F(FactoryTest, MidiAndMediaStreams) {
    HostAgrees();
    std::unique_ptr<VqItem> midi = FromFile(WriteFile("tune.mid", media_file_bytes::Midi()));
    ASSERT_NE(midi, nullptr);
    ASSERT_EQ(services.compressorLog.size(), 1u);
    EXPECT_EQ(services.compressorLog[0].className, "midiCompressor");
    EXPECT_TRUE(services.compressorLog[0].arguments.empty());
    EXPECT_TRUE(SameSettings(services.conversionSettings.at(0), DefaultMidiSettings()));

    // A media stream is taken as it is, without asking the host.
    const Bytes xrt = media_file_bytes::Xrt();
    std::unique_ptr<VqItem> media = FromFile(WriteFile("movie.xrt", xrt));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(BytesOf(*MediaOf(media.get())->GetStream(0, 0)), xrt);
    // Both counts still stand at 1 from the MIDI import, which proves that the media stream
    // reached neither the host nor a compressor.
    EXPECT_EQ(services.conversionSettings.size(), 1u);
    EXPECT_EQ(services.compressorLog.size(), 1u);

    // Refused sound and MIDI give nothing.
    services.hostAnswers.clear();
    // Taken while the two items above are still alive, so they are part of the count and only what
    // the refused imports leave behind would show.
    const LiveCounts before;
    for (const Bytes& bytes : {media_file_bytes::Wav(), media_file_bytes::Midi()}) {
        // A WAV file begins with "RIFF", so its first byte picks format 17, and the MIDI bytes get
        // 29.
        EXPECT_EQ(FromBytes(bytes, bytes[0] == 'R' ? 17 : 29), nullptr);
        EXPECT_EQ(factory->GetError(), VqItemFactory::kConversionRefused);
    }
    EXPECT_EQ(LiveCounts(), before);
}

TEST_F(FactoryTest, CompressorFailuresGiveTheirCodesAndLeaveNothing) {
    HostAgrees();
    const LiveCounts before;
    // Each kind has its own status for a refusal with code 2: 31495 for pictures, 31494 for sounds
    // and 31496 for MIDI. Code 5 for status 11001 holds for pictures and sounds, while MIDI
    // reports 3 for it, and 27403 is 6 for a picture but 3 for a sound.
    const struct {
        Bytes bytes;
        uint16_t format;
        int32_t status, error;
    } cases[] = {
        {media_file_bytes::Bmp(), 10, 27403, 6},  {media_file_bytes::Bmp(), 10, 27378, 6},
        {media_file_bytes::Bmp(), 10, 11001, 5},  {media_file_bytes::Gif(), 13, 31495, 2},
        {media_file_bytes::Jpeg(true), 12, 5, 3}, {media_file_bytes::Wav(), 17, 31494, 2},
        {media_file_bytes::Wav(), 30, 11001, 5},  {media_file_bytes::Wav(), 17, 27403, 3},
        {media_file_bytes::Midi(), 29, 31496, 2}, {media_file_bytes::Midi(), 29, 11001, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format << " status " << c.status);
        services.compressorStatus = c.status;
        EXPECT_EQ(FromBytes(c.bytes, c.format), nullptr);
        EXPECT_EQ(factory->GetError(), c.error);
        // The kept compressor status is checked for pictures only; the sound and MIDI rows promise
        // nothing about it.
        if (IsPictureFormat(c.format)) {
            EXPECT_EQ(factory->GetLastCompressorStatus(), c.status);
        }
        EXPECT_EQ(LiveCounts(), before);
    }
    EXPECT_EQ(services.itemCount, 0);
    EXPECT_EQ(factory->LiveFrames(), 0);

    // A later success clears the kept status.
    services.compressorStatus = 0;
    EXPECT_NE(FromBytes(media_file_bytes::Bmp(), 10), nullptr);
    EXPECT_EQ(factory->GetLastCompressorStatus(), 0);
}

// Whatever the host writes into the record, the compressors get values they know.
TEST_F(FactoryTest, TheHostMayChangeTheSettings) {
    HostAgrees();
    // For a picture the arguments are the format, the mapped method and the quality: host method 4
    // with quality 9 on format 10 gives {10, 3, 9}. Method 60000 is unknown and falls back to 2,
    // while quality 65535 passes unclamped. The kind in the record is ignored, so a host that
    // changes it can't send a picture to the sound compressor or the other way round.
    const struct {
        const char* what;
        MediaConversionSettings edit;
        Bytes bytes;
        uint16_t format;
        std::vector<int32_t> arguments;
    } cases[] = {
        {"picture method 4, quality 9",
         {1, 4, 9, 0, 0, 0},
         media_file_bytes::Bmp(),
         10,
         {10, 3, 9}},
        {"picture method 2", {1, 2, 5, 0, 0, 0}, media_file_bytes::Gif(), 13, {13, 0, 5}},
        {"picture method 0", {1, 0, 5, 0, 0, 0}, media_file_bytes::Bmp(), 10, {10, 2, 5}},
        {"picture method 60000, kind changed",
         {4, 60000, 65535, 9, 9, 9},
         media_file_bytes::Bmp(),
         12,
         {12, 2, 65535}},
        {"sound method 3", {4, 0, 0, 3, 7, 8}, media_file_bytes::Wav(), 17, {2, 7, 8}},
        {"sound method 1", {4, 0, 0, 1, 5, 6}, media_file_bytes::Wav(), 30, {0, 5, 6}},
        {"sound method 0, kind changed",
         {1, 4, 4, 0, 0xFFFF, 0},
         media_file_bytes::Wav(),
         17,
         {1, 0xFFFF, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each row, so entry 0 belongs to the current import.
        services.compressorLog.clear();
        // The callback holds the row by reference and is replaced on each pass, so it may be
        // called only while its row is current.
        services.editSettings = [&](MediaConversionSettings& s) { s = c.edit; };
        std::unique_ptr<VqItem> result = FromBytes(c.bytes, c.format);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(services.compressorLog.size(), 1u);
        EXPECT_EQ(services.compressorLog[0].arguments, c.arguments);
    }
}

// A host that imports again from inside its answer cannot leave that import's code behind.
TEST_F(FactoryTest, AHostThatImportsFromItsCallback) {
    HostAgrees();
    const std::string unknown = WriteFile("unknown.bin", Bytes{0, 0, 0, 1});
    std::unique_ptr<VqItem> inner;
    // Keeps the callback from importing again if the host is asked once more during the nested
    // import.
    bool once = false;
    services.editSettings = [&](MediaConversionSettings&) {
        if (once)
            return;
        once = true;
        // This enters the same factory while its outer conversion is still waiting for the host's
        // answer, so the error field is written in the middle of that conversion.
        inner = FromFile(unknown);
        EXPECT_EQ(factory->GetError(), VqItemFactory::kUnknownFormat);
    };
    std::unique_ptr<VqItem> outer = FromBytes(media_file_bytes::Wav(), 17);
    EXPECT_NE(outer, nullptr);
    EXPECT_EQ(inner, nullptr);
    // The nested import left kUnknownFormat in the shared error field; the outer one must end with
    // its own result, 0.
    EXPECT_EQ(factory->GetError(), 0);
}

TEST_F(FactoryTest, WithoutADocumentEveryConversionCountsAsRefused) {
    // With no handle there is no document to ask the host through. The outcome matches a refusal:
    // the JPEG is kept as it is and the WAV gives nothing.
    VqFoItemFactory alone(nullptr);
    std::unique_ptr<VqMemoryStream> jpeg(NewStream(media_file_bytes::Jpeg(false)));
    std::unique_ptr<VqItem> kept(alone.CreateFromStream(jpeg.get(), 12));
    EXPECT_NE(kept, nullptr);
    std::unique_ptr<VqMemoryStream> wav(NewStream(media_file_bytes::Wav()));
    EXPECT_EQ(alone.CreateFromStream(wav.get(), 17), nullptr);
    EXPECT_EQ(alone.GetError(), VqItemFactory::kConversionRefused);
    EXPECT_TRUE(services.compressorLog.empty());
}

// ---- Archived items ----

class ArchiveTest : public FactoryTest {
protected:
    // One object record as a kind-0 archive writes it.
    static Bytes Archived(VqObject* object) {
        VqMemoryStream stream;
        {
            // The inner block ends the archive's life before the stream is read, so nothing it
            // might still hold back is missing from the bytes.
            VqArchive archive(&stream, 0, VqArchive::kDocument);
            archive.WriteObject(object);
        }
        return BytesOf(stream);
    }
    VqDocInstance instance;
};

TEST_F(ArchiveTest, AnArchivedFrameComesBackWithAbsoluteEdgesAndSizes) {
    VqFrameContainer frame;
    // Translation, size and geometry describe one rectangle: 30 + 200 = 230 and 40 + 100 = 140.
    frame.SetTranslation({30, 40});
    frame.SetSizeField({200, 100});
    frame.AdoptGeometry(new VqGeometry(VqRect(30, 40, 230, 140)));
    // None of these pairs has a hint of kind 3, so both have to be rewritten, and a frame that
    // came back with its hints untouched would fail.
    frame.SetGeometryHints(VqGeometryHint(2, 1000), VqGeometryHint(4, 0), VqGeometryHint(2, 2000),
                           VqGeometryHint(1, 7), 0, 0);
    const Bytes bytes = Archived(&frame);

    std::unique_ptr<VqItem> result = FromBytes(bytes, 1);
    ASSERT_NE(result, nullptr) << factory->GetError();
    auto* read = dynamic_cast<VqFrameContainer*>(result.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetChildCount(), 0);
    EXPECT_EQ(read->GetDrawLevel(), foContainer::kDefaultDrawLevel);
    const VqRect bounds = BoundsOf(*read);
    const std::vector<VqGeometryHint> hints = HintsOf(*read);
    // The expected values come from the bounds of the frame that was read, so the hints must agree
    // with where the frame really lies: kind 1 with an edge, kind 3 with a size.
    EXPECT_EQ(hints[0], VqGeometryHint(1, bounds.left));
    EXPECT_EQ(hints[1], VqGeometryHint(1, bounds.top));
    EXPECT_EQ(hints[2], VqGeometryHint(3, bounds.Width()));
    EXPECT_EQ(hints[3], VqGeometryHint(3, bounds.Height()));
    EXPECT_TRUE(services.hostEvents.empty());
}

TEST_F(ArchiveTest, AContainerKeepsTheEdgesThatAreSizedAlready) {
    // In these rows a pair is left alone when one of its hints is of kind 3, on either side: {2,
    // 500} with {3, 50} stays, and so does {3, 50} with {1, 3}. The exception is a top of kind 4,
    // which is rewritten although the bottom is {3, 60}. A pair without kind 3, such as {1, 6}
    // with {1, 9}, becomes the edge and the size.
    const struct {
        const char* what;
        VqGeometryHint hints[4];
        bool horizontal, vertical; // which pair becomes absolute and sized
    } cases[] = {
        {"sized both ways", {{1, 5}, {1, 6}, {3, 50}, {3, 60}}, false, false},
        {"sized from the right", {{2, 500}, {1, 6}, {3, 50}, {1, 9}}, false, true},
        {"anchored top with a height", {{3, 50}, {4, 0}, {1, 3}, {3, 60}}, false, true},
        {"absolute edges", {{1, 5}, {3, 60}, {1, 9}, {1, 9}}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* frame = new VqFrameContainer();
        frame->SetTranslation({10, 20});
        frame->SetSizeField({50, 60});
        frame->SetGeometryHints(c.hints[0], c.hints[1], c.hints[2], c.hints[3], 0, 0);
        // Read back from the frame before adoption, so the comparison is with what the frame
        // really held and not with the table.
        const std::vector<VqGeometryHint> was = HintsOf(*frame);
        std::unique_ptr<VqItem> result(factory->AdoptItem(frame));
        // A container comes back as itself and is not wrapped in a second frame. From here on the
        // result owns it.
        ASSERT_EQ(result.get(), frame);
        const std::vector<VqGeometryHint> now = HintsOf(*frame);
        const VqRect b = BoundsOf(*frame);
        if (c.horizontal) {
            EXPECT_EQ(now[0], VqGeometryHint(1, b.left));
            EXPECT_EQ(now[2], VqGeometryHint(3, b.Width()));
        } else {
            EXPECT_EQ(now[0], was[0]);
            EXPECT_EQ(now[2], was[2]);
        }
        if (c.vertical) {
            EXPECT_EQ(now[1], VqGeometryHint(1, b.top));
            EXPECT_EQ(now[3], VqGeometryHint(3, b.Height()));
        } else {
            EXPECT_EQ(now[1], was[1]);
            EXPECT_EQ(now[3], was[3]);
        }
        EXPECT_NE(frame->GetAttribute(VqScreenResolutionAttribute::kId), nullptr);
    }
}

TEST_F(ArchiveTest, AnArchivedObjectThatIsNoItemIsDeleted) {
    TestObject object;
    const Bytes bytes = Archived(&object);
    // Taken while the original object is alive, so the check is about the second one, which the
    // factory reads from the record and has to delete when it proves to be no item.
    const LiveCounts before;
    EXPECT_EQ(FromBytes(bytes, 1), nullptr);
    EXPECT_EQ(factory->GetError(), VqItemFactory::kFailed);
    EXPECT_EQ(LiveCounts(), before);
}

// A damaged record at every length and every byte fails cleanly and leaks nothing.
TEST_F(ArchiveTest, TruncatedAndDamagedRecords) {
    RecordingItem item;
    item.tag = 1234;
    // The attribute puts a nested object into the record, so the cuts and damage below also strike
    // inside an object that belongs to another.
    item.SetAttribute(new VqScreenResolutionAttribute(1, 2, 3));
    const Bytes bytes = Archived(&item);
    // The intact record has to load first; otherwise the failures below would prove nothing about
    // the damage.
    ASSERT_NE(FromBytes(bytes, 1), nullptr);

    const LiveCounts before;
    // Runs from an empty stream up to one byte short of the full record, and no such prefix may
    // yield an item.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(FromBytes(Bytes(bytes.begin(), bytes.begin() + length), 1), nullptr);
        EXPECT_EQ(factory->GetError(), VqItemFactory::kFailed);
        EXPECT_EQ(LiveCounts(), before);
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
            Bytes damaged = bytes;
            damaged[at] = value;
            std::unique_ptr<VqItem> result = FromBytes(damaged, 1);
            // Either outcome is right here: a changed byte may be mere data, or may have held that
            // value already, and then the record still loads. What is ruled out is null with any
            // code but kFailed.
            EXPECT_TRUE(result || factory->GetError() == VqItemFactory::kFailed) << at;
        }
    }
    EXPECT_EQ(LiveCounts(), before);
}

// ---- Adoption ----

TEST_F(FactoryTest, AnAdoptedTextGetsAFrameWithFixedEdges) {
    auto* text = new VqKitText();
    text->SetTranslation({15, 25});
    text->SetSizeField({120, 40});
    // The hints start with mixed kinds, so finding all four at (1, 0) afterwards shows that
    // adoption replaced them.
    text->SetGeometryHints(VqGeometryHint(2, 100), VqGeometryHint(1, 3), VqGeometryHint(3, 120),
                           VqGeometryHint(3, 40), 0, 0);
    std::unique_ptr<VqItem> result(factory->AdoptItem(text));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(factory->GetError(), 0);
    auto* frame = dynamic_cast<VqFrameContainer*>(result.get());
    ASSERT_NE(frame, nullptr);
    // The frame holds the very object that was passed in, not a copy, and it now owns the text.
    EXPECT_EQ(frame->GetFirstChild(), text);
    for (const VqGeometryHint& hint : HintsOf(*text))
        EXPECT_EQ(hint, VqGeometryHint(1, 0));
    EXPECT_EQ(StyleOf(*frame).captionPosition, 3);
    EXPECT_EQ(frame->GetAspectRatio(nullptr), 0);
    EXPECT_NE(text->GetAttribute(VqScreenResolutionAttribute::kId), nullptr);
    EXPECT_NE(frame->GetAttribute(VqScreenResolutionAttribute::kId), nullptr);
}

TEST_F(FactoryTest, AdoptingOtherItemsNothingAndItemsOfOthers) {
    // A plain item is only put into a frame.
    auto* plain = new RecordingItem();
    std::unique_ptr<VqItem> framed(factory->AdoptItem(plain));
    ASSERT_NE(dynamic_cast<VqFrameContainer*>(framed.get()), nullptr);
    EXPECT_EQ(static_cast<VqFrameContainer*>(framed.get())->GetFirstChild(), plain);

    // Null in gives null out with code 0, so adopting nothing is not an error.
    EXPECT_EQ(factory->AdoptItem(nullptr), nullptr);
    EXPECT_EQ(factory->GetError(), 0);

    // An item that belongs to a tree is refused and stays where it is.
    RecordingItem parent;
    auto* child = new RecordingItem();
    parent.AddChild(child);
    // The parent still owns the child, so the refusal must neither delete it nor detach it. This
    // differs from a free item, which the factory takes over even when it fails.
    EXPECT_EQ(factory->AdoptItem(child), nullptr);
    EXPECT_EQ(factory->GetError(), VqItemFactory::kFailed);
    EXPECT_EQ(child->GetParent(0), &parent);
}

// ---- The base factory ----

TEST_F(FactoryTest, TheBaseFactoryCompressesWithTheDefaultsAndMakesNoItems) {
    VqItemFactory base;
    const struct {
        Bytes bytes;
        uint16_t format;
        const char* className;
        std::vector<int32_t> arguments;
    } cases[] = {
        {media_file_bytes::Bmp(), 11, "imageCompressor", {11, 2, 5}},
        {media_file_bytes::Wav(), 30, "audioCompressor", {1, 5, 6}},
        {media_file_bytes::Midi(), 29, "midiCompressor", {}},
    };
    for (const auto& c : cases) {
        services.compressorLog.clear();
        std::unique_ptr<VqMemoryStream> source(NewStream(c.bytes));
        std::unique_ptr<VqMemoryStream> media(base.CompressToXrt(source.get(), c.format));
        ASSERT_NE(media, nullptr) << c.className;
        // The fake compressor hands its input back, so equal bytes show that the stream went
        // through whole.
        EXPECT_EQ(BytesOf(*media), c.bytes);
        ASSERT_EQ(services.compressorLog.size(), 1u);
        EXPECT_EQ(services.compressorLog[0].className, c.className);
        EXPECT_EQ(services.compressorLog[0].arguments, c.arguments);
    }
    std::unique_ptr<VqMemoryStream> source(NewStream(media_file_bytes::Xrt()));
    // Format 3 is media already and comes back as a separate stream, which the caller owns
    // alongside the source.
    std::unique_ptr<VqMemoryStream> copy(base.CompressToXrt(source.get(), 3));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(BytesOf(*copy), media_file_bytes::Xrt());
    // Formats 8 and 28 have nothing to compress: the answer is null, yet the code stays 0.
    EXPECT_EQ(base.CompressToXrt(source.get(), 8), nullptr);
    EXPECT_EQ(base.CompressToXrt(source.get(), 28), nullptr);
    EXPECT_EQ(base.GetError(), 0);

    // Failures: the kind's refusal is 2, anything else 3, never success.
    services.compressorStatus = 31495;
    // The source still holds media bytes; the format number alone picks the compressor, and the
    // planted status makes it fail.
    EXPECT_EQ(base.CompressToXrt(source.get(), 10), nullptr);
    EXPECT_EQ(base.GetError(), 2);
    services.compressorStatus = 27403;
    EXPECT_EQ(base.CompressToXrt(source.get(), 17), nullptr);
    EXPECT_EQ(base.GetError(), 3);

    // Converting and preparing make nothing in the base.
    const LiveCounts before;
    // With the status back at 0, the null below can't come from a failed compression: the base
    // just has no item to make from the media.
    services.compressorStatus = 0;
    EXPECT_EQ(base.CreateFromStream(source.get(), 3), nullptr);
    EXPECT_EQ(base.GetError(), 0);
    auto* item = new RecordingItem();
    std::unique_ptr<VqItem> same(base.AdoptItem(item));
    // Without the engine's overrides adoption hands back the same item, with no frame around it.
    EXPECT_EQ(same.get(), item);
    same.reset();
    EXPECT_EQ(LiveCounts(), before);
}

TEST_F(FactoryTest, ServicesWithoutMediaGiveCodeFour) {
    FakeEngineServices plain; // installed over the media services for this test
    const std::string wav = WriteFile("voice.wav", media_file_bytes::Wav());
    EXPECT_EQ(FromFile(wav), nullptr);
    EXPECT_EQ(factory->GetError(), VqItemFactory::kFailed);
    // Once the host agrees, a refusal is ruled out as the cause, so the kFailed below comes from
    // the lack of media services.
    plain.hostAnswers[ENGINE_EVENT_CONVERT_MEDIA] = 1; // the host agrees
    EXPECT_EQ(FromBytes(media_file_bytes::Wav(), 17), nullptr);
    EXPECT_EQ(factory->GetError(), VqItemFactory::kFailed);
}

// ---- Memory refused at every step ----

TEST_F(FactoryTest, EveryAllocationFailureLeavesNothingBehind) {
    // Both files are written before any hook is installed, so only the factory's work meets
    // refused memory.
    const std::string wav = WriteFile("voice.wav", media_file_bytes::Wav());
    const std::string jpeg = WriteFile("photo.jpg", media_file_bytes::Jpeg(true));
    const struct {
        const char* what;
        // 1 sends the WAV through its compressor, and 0 takes the JPEG down the path that keeps
        // its bytes, so the two rows fail at different steps.
        int32_t hostAnswer;
        // Builds the input ahead of the hook so that its own allocations can't be refused. The
        // file rows need no input and answer null.
        std::function<VqItem*()> make; // run before memory is refused
        std::function<VqItem*(VqItem*)> run;
    } cases[] = {
        {"a WAV file", 1, [] { return nullptr; },
         [&](VqItem*) { return factory->CreateFromFile(VqFileSpec(wav.c_str())); }},
        {"a refused JPEG", 0, [] { return nullptr; },
         [&](VqItem*) { return factory->CreateFromFile(VqFileSpec(jpeg.c_str())); }},
        {"an adopted text", 0, [] { return new VqKitText(); },
         [&](VqItem* text) { return factory->AdoptItem(text); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        services.hostAnswers[ENGINE_EVENT_CONVERT_MEDIA] = c.hostAnswer;
        bool done = false;
        size_t refusals = 0;
        // Each pass refuses one request later than the last, so the failure walks through every
        // step of the import. The upper limit only stops a run that would not end.
        for (size_t failAt = 1; !done && failAt < 5000; ++failAt) {
            // The references of the last pass are dropped before the counts are taken, so
            // LiveFrames speaks for this pass alone.
            factory->frames.clear();
            // Taken before the input is made, so an adopted text that survives a failure shows up
            // as a leak.
            const LiveCounts before;
            VqItem* made = c.make();
            VqAllocHook hook;
            hook.failAt = failAt;
            // The factory has to know the hook so that Watch can set it aside while it records a
            // frame.
            factory->hook = &hook;
            VqAllocHook::Install(&hook);
            VqItem* result = nullptr;
            bool escaped = false;
            try {
                result = c.run(made);
            } catch (...) {
                escaped = true;
            }
            // The hook comes off before any check runs, because GoogleTest allocates memory for
            // its own messages.
            VqAllocHook::Remove();
            factory->hook = nullptr;
            ASSERT_FALSE(escaped) << "an exception left the factory at request " << failAt;
            if (result) {
                // If the import makes 40 requests, failAt 41 is never reached, 40 < 41 ends the
                // loop, and every request has had its turn. An item made despite a refusal leaves
                // done false, and the loop goes on with the next request.
                done = hook.requests < failAt; // nothing was refused: every step was tried
                delete result;
                continue;
            }
            SCOPED_TRACE(failAt);
            ++refusals;
            // A refused allocation has to be reported: null with code 0 would look like plain text
            // or an empty adoption.
            EXPECT_NE(factory->GetError(), 0);
            // What the factory was given or made is gone, the adopted text included.
            EXPECT_EQ(LiveCounts(), before);
            EXPECT_EQ(factory->LiveFrames(), 0);
        }
        EXPECT_TRUE(done);
        // Guards against a hook that never reached the factory, in which case the first pass would
        // succeed and the loop would have tested nothing.
        EXPECT_GT(refusals, 10u);
    }
}

} // namespace
