/*
 * Drives the player through its calls and checks the pictures, sound and MIDI messages that come
 * out. Most tests open a handle, feed a stream, mark its end and send a heartbeat, since decoding
 * and playing advance in heartbeats. Timed tests set a manual clock before each heartbeat and read
 * either the picture block or the events logged by the recording sink. The clock, the sink and
 * forced results are set through calls that take no handle, so tests that switch on the clock or
 * the sink switch them off at the end.
 */
#include "medialib_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using namespace medialib;

// The lossy flag chooses between an exact comparison and a bounded mean difference.
struct PictureCase {
    const char* file;
    bool lossy;
};

// Each name has a reading beside it with ".rgba" added, so a new entry needs both files. The
// truncation test below runs over the same table.
const PictureCase kPictures[] = {
    {"bmp1.bmp", false},       {"bmp4.bmp", false},        {"bmp8.bmp", false},
    {"bmp24.bmp", false},      {"bmp32.bmp", false},       {"bmp24_topdown.bmp", false},
    {"bmp8_rle.bmp", false},   {"packed.dib", false},      {"baseline.jpg", true},
    {"progressive.jpg", true}, {"transparent.gif", false},
};

// The frame in the player's block against Pillow's reading: exact for lossless files, a mean
// difference of at most 1 per channel for JPEG; the mask clear exactly where alpha is 0.
void ExpectLikeReference(const PlayedPicture& p, const Reference& ref, bool lossy) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next picture.
    ASSERT_NE(p.image, nullptr);
    ASSERT_NE(p.mask, nullptr);
    // These views are unlocked when the helper returns, before the caller's PlayedPicture frees
    // the blocks.
    DibView image(p.image), mask(p.mask);
    ASSERT_EQ(image.Width(), int32_t(ref.width));
    ASSERT_EQ(image.Height(), int32_t(ref.height));
    double difference = 0;
    size_t wrong = 0;
    for (uint32_t y = 0; y < ref.height; ++y)
        for (uint32_t x = 0; x < ref.width; ++x) {
            const uint8_t* want = ref.At(x, y);
            uint32_t got = image.Pixel(int32_t(x), int32_t(y));
            // Any alpha other than 0 counts as opaque, so a half transparent pixel must be set in
            // the mask and match in colour.
            bool opaque = want[3] != 0;
            EXPECT_EQ(mask.MaskBit(int32_t(x), int32_t(y)), opaque) << x << "," << y;
            if (!opaque) {
                EXPECT_EQ(got, 0u) << "transparent pixels are 0";
                continue;
            }
            int d[3] = {int(got >> 16 & 0xFF) - want[0], int(got >> 8 & 0xFF) - want[1],
                        int(got & 0xFF) - want[2]};
            for (int c : d)
                difference += std::abs(c);
            // Counts pixels, not channels: a pixel wrong in all three colours adds one.
            wrong += d[0] || d[1] || d[2];
        }
    // A 10 by 10 picture has 300 channel values, so its differences may add up to 300 at most. One
    // strongly wrong pixel can pass in a lossy file but not in a lossless one.
    if (lossy)
        EXPECT_LE(difference / (3.0 * ref.width * ref.height), 1.0);
    else
        EXPECT_EQ(wrong, 0u);
}

TEST(Pictures, DecodeAsPillowReadsThem) {
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.file);
        Bytes data = ReadFile(Picture(c.file));
        ASSERT_FALSE(data.empty());
        PlayedPicture p(data, PlayerSetupFor());
        ASSERT_EQ(p.openResult, 0);
        EXPECT_EQ(p.beatResult, 0);
        ExpectLikeReference(p, ReadReference(Picture(std::string(c.file) + ".rgba")), c.lossy);
    }
}

TEST(Pictures, TransparentGifReportsItsIndex) {
    PlayedPicture gif(ReadFile(Picture("transparent.gif")), PlayerSetupFor());
    EXPECT_EQ(Report(gif.handle).index, 31u);
    // A picture without a transparent colour reports 0xFFFF, the value PlayerSetupFor puts into
    // noIndex.
    PlayedPicture bmp(ReadFile(Picture("bmp24.bmp")), PlayerSetupFor());
    EXPECT_EQ(Report(bmp.handle).index, 0xFFFFu);
}

// Frames of delays 10, 20 and 30 hundredths change at 100, 300 and 600 ms, each reported once,
// all in the one block handed out first.
TEST(Pictures, AnimatedGifFollowsTheClock) {
    // The clock starts at 1000, so the changes fall at 1100, 1300 and 1600. Starting away from
    // zero shows that delays count from the start of the animation.
    VqpTestSetClock(1, 1000);
    Bytes data = ReadFile(Picture("anim.gif"));
    VqpPlayerSetup setup = PlayerSetupFor();
    VqpHandle h = nullptr;
    ASSERT_EQ(VqpOpen(&h, &setup), 0);
    ASSERT_EQ(VqpInputStream(h, data.data(), int32_t(data.size())), 0);
    VqpSetEOFMark(h);
    ASSERT_EQ(VqpHeartBeat(h), 0);
    VqpPlayerReport r = Report(h);
    EXPECT_EQ(r.newFrame, 1u);
    EXPECT_EQ(r.pictureAvailable, 1u);
    EXPECT_EQ(Report(h).newFrame, 0u) << "cleared once reported";
    void* block = nullptr;
    // The test now owns this block, yet the player keeps drawing later frames into it, which is
    // how expectFrame can go on reading the same pointer.
    ASSERT_EQ(VqpGetImage(h, &block), 0);
    void* again = nullptr;
    EXPECT_NE(VqpGetImage(h, &again), 0) << "handed out once";
    Reference frames[3];
    for (int i = 0; i < 3; ++i)
        frames[i] = ReadReference(Picture("anim.gif." + std::to_string(i) + ".rgba"));
    // One pixel is enough to tell the frames apart. The view is made anew for each check, so the
    // block is not left locked while the player draws.
    auto expectFrame = [&](int i) {
        DibView view(block);
        const uint8_t* want = frames[i].At(5, 5);
        EXPECT_EQ(view.Pixel(5, 5), uint32_t(want[0]) << 16 | uint32_t(want[1]) << 8 | want[2])
            << "frame " << i;
    };
    expectFrame(0);
    struct Step {
        uint32_t at;
        bool changes;
        int frame;
    };
    // Each change is tested one millisecond before it is due and at the moment itself. At 1600 the
    // animation wraps to frame 0, and its delay of 100 ms brings frame 1 at 1700.
    const Step steps[] = {{1099, false, 0}, {1100, true, 1}, {1299, false, 1}, {1300, true, 2},
                          {1599, false, 2}, {1600, true, 0}, {1700, true, 1}};
    for (const Step& s : steps) {
        VqpTestSetClock(1, s.at);
        VqpHeartBeat(h);
        EXPECT_EQ(Report(h).newFrame, s.changes ? 1u : 0u) << s.at;
        expectFrame(s.frame);
    }
    // The player goes first, because it draws into the block that is freed next.
    VqpClose(h);
    GlobalFree(static_cast<HGLOBAL>(block));
    VqpTestSetClock(0, 0);
}

// A one-shot grab decodes the first frame only: the clock moves no frame on.
TEST(Pictures, OneShotGrabTakesTheFirstFrameOnly) {
    VqpTestSetClock(1, 0);
    VqpPlayerSetup setup = PlayerSetupFor();
    // The grab colour is the only difference from the usual setup, so it alone turns the animation
    // into a single picture.
    setup.grab[0] = setup.grab[1] = setup.grab[2] = 255;
    PlayedPicture p(ReadFile(Picture("anim.gif")), setup);
    ASSERT_NE(p.image, nullptr);
    EXPECT_EQ(Report(p.handle).newFrame, 1u);
    // These are the moments at which the same file changes frame when it is played normally.
    for (uint32_t t : {100u, 300u, 600u}) {
        VqpTestSetClock(1, t);
        VqpHeartBeat(p.handle);
        EXPECT_EQ(Report(p.handle).newFrame, 0u) << t;
    }
    VqpTestSetClock(0, 0);
}

TEST(Pictures, ScaledAndIndexedOutputs) {
    Bytes data = ReadFile(Picture("bmp24.bmp"));
    struct Case {
        uint32_t colorClass;
        uint32_t bits;
    };
    // Each colour class must give a block of the same bit depth, and scaling must reach exactly 74
    // by 46 in all of them.
    for (Case c : {Case{4, 4}, Case{8, 8}, Case{24, 24}, Case{1, 1}, Case{32, 32}}) {
        PlayedPicture p(data, PlayerSetupFor(c.colorClass, 74, 46));
        ASSERT_EQ(p.openResult, 0);
        ASSERT_NE(p.image, nullptr);
        DibView view(p.image);
        EXPECT_EQ(view.Bits(), c.bits);
        EXPECT_EQ(view.Width(), 74);
        EXPECT_EQ(view.Height(), 46);
    }
    // Colour class 8 without a palette: every pixel is a 3-3-2 colour.
    PlayedPicture p(data, PlayerSetupFor(8));
    DibView view(p.image);
    std::set<uint32_t> palette;
    // Builds the 256 colours from three bits of red, three of green and two of blue. Index 37 is
    // 001 001 01, which gives 36, 36 and 85, or 0x242455.
    for (uint32_t i = 0; i < 256; ++i)
        palette.insert(((i >> 5) * 255 / 7) << 16 | (((i >> 2) & 7) * 255 / 7) << 8 |
                       (i & 3) * 255 / 3);
    // One row is sampled; each of its pixels has to be a member of the set.
    for (int x = 0; x < view.Width(); ++x)
        EXPECT_TRUE(palette.count(view.Pixel(x, 3))) << x;
}

TEST(Player, PicturesWiderThan8188AreNotDecoded) {
    Bytes gif = ReadFile(Picture("transparent.gif"));
    // Bytes 6 and 7 of a GIF hold its width, low byte first, so FD 1F reads as 0x1FFD = 8189, one
    // past the limit.
    gif[6] = 0xFD, gif[7] = 0x1F; // 8189 pixels wide
    PlayedPicture p(gif, PlayerSetupFor());
    // The width becomes known only when the data is read, so the refusal comes from the heartbeat
    // and not from the open.
    EXPECT_EQ(p.beatResult, VQP_ERR_CORRUPT);
    EXPECT_EQ(p.image, nullptr);
    EXPECT_EQ(Report(p.handle).pictureAvailable, 0u);
}

TEST(Player, OpenRefusesScaledSidesOutside16To8188) {
    struct Case {
        int32_t w, h;
        int32_t result;
    };
    // Both limits are inclusive: 16 and 8188 pass, 8189 fails, and one bad side is enough to
    // refuse the pair.
    for (Case c : {Case{10, 40, VQP_ERR_UNSUPPORTED}, Case{16, 64, 0},
                   Case{40, 10, VQP_ERR_UNSUPPORTED}, Case{8188, 16, 0},
                   Case{8189, 100, VQP_ERR_UNSUPPORTED}, Case{100, 8189, VQP_ERR_UNSUPPORTED}}) {
        VqpPlayerSetup s = PlayerSetupFor(24, c.w, c.h);
        // Starts as a non-null value so that a refused open is seen to clear the handle. Left at
        // null, the check below would prove nothing.
        VqpHandle h = reinterpret_cast<VqpHandle>(1);
        EXPECT_EQ(VqpOpen(&h, &s), c.result) << c.w << "x" << c.h;
        EXPECT_EQ(h == nullptr, c.result != 0);
        VqpClose(h);
    }
    VqpPlayerSetup bad = PlayerSetupFor();
    bad.size = 84 + 1;
    VqpHandle h = nullptr;
    EXPECT_EQ(VqpOpen(&h, &bad), VQP_ERR_UNSUPPORTED);
}

TEST(Player, CapabilitiesFollowTheTestControl) {
    VqpCapabilities c{};
    c.size = sizeof c;
    VqpTestSetDevices(1, 1);
    ASSERT_EQ(VqpQueryCapabilities(&c), 0);
    EXPECT_NE(c.hasWave, 0u);
    EXPECT_NE(c.hasMidi, 0u);
    VqpTestSetDevices(0, 0);
    VqpQueryCapabilities(&c);
    EXPECT_EQ(c.hasWave, 0u);
    VqpTestSetDevices(-1, -1);
    // The size field is checked here too: the same record is refused once it claims 12 bytes.
    c.size = 12;
    EXPECT_NE(VqpQueryCapabilities(&c), 0);
}

TEST(Player, ForcedResultsAndReportWords) {
    VqpPlayerSetup s = PlayerSetupFor();
    VqpHandle h = nullptr;
    // A forced result answers one call only: the next open on the same setup succeeds.
    VqpTestForceResult(VQP_ORD_OPEN, 4242);
    EXPECT_EQ(VqpOpen(&h, &s), 4242);
    ASSERT_EQ(VqpOpen(&h, &s), 0);
    VqpTestForceResult(VQP_ORD_START_PLAY, VQP_ERR_RESOURCE);
    EXPECT_EQ(VqpStartPlay(h), VQP_ERR_RESOURCE);
    // The word written at 60 is read back through the report as mayYield, which ties the two
    // together.
    EXPECT_EQ(VqpTestSetReportWord(h, 60, 1), 0);
    EXPECT_EQ(Report(h).mayYield, 1u);
    VqpAttachOwner(h);
    EXPECT_EQ(Report(h).owned, 1u);
    VqpDetachOwner(h);
    EXPECT_EQ(Report(h).owned, 0u);
    VqpClose(h);
    EXPECT_EQ(VqpHeartBeat(h), VQP_ERR_BAD_HANDLE) << "a closed handle is refused";
}

// Every prefix of every fixture: the query fails until the head is known, then answers for good.
TEST(Player, QueryOfEveryTruncationIsNonzeroThenZero) {
    int32_t status = 0;
    std::vector<Bytes> fixtures;
    for (const PictureCase& c : kPictures)
        fixtures.push_back(ReadFile(Picture(c.file)));
    // Compressed streams join the plain files, so the query is tried on the library's own format
    // as well.
    fixtures.push_back(CompressPicture(ReadFile(Picture("bmp24.bmp")), 3, &status));
    ASSERT_EQ(status, 0);
    fixtures.push_back(CompressSound(ReadFile(Sound("r8000.wav")), &status));
    ASSERT_EQ(status, 0);
    for (const Bytes& fixture : fixtures) {
        bool known = false;
        // Each length up to 400 is tried, where the heads are expected to complete, and then one
        // in 97 to keep long files quick.
        for (size_t n = 1; n <= fixture.size(); n += (n < 400 ? 1 : 97)) {
            VqpStreamQuery q{};
            q.size = sizeof q;
            bool ok = VqpQueryStream(fixture.data(), int32_t(n), &q) == 0;
            // Once a prefix has been recognised, a longer one may not fail again.
            EXPECT_TRUE(ok || !known) << n;
            known |= ok;
        }
        EXPECT_TRUE(known);
    }
}

// Colour class 8 maps every pixel to the nearest entry of the palette handed in.
TEST(Pictures, ColourClass8UsesThePaletteHandedIn) {
    // Room for two entries of 4 bytes. The zero fill already makes entry 0 black, so only entry 1
    // has to be written.
    HGLOBAL entries = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
    uint8_t* e = static_cast<uint8_t*>(GlobalLock(entries));
    e[4] = e[5] = e[6] = 255; // entry 0 black, entry 1 white (PALETTEENTRY: red, green, blue)
    GlobalUnlock(entries);
    VqpPlayerSetup setup = PlayerSetupFor(8);
    setup.palette = entries;
    setup.paletteCount = 2;
    Bytes data = ReadFile(Picture("bmp24.bmp"));
    Reference ref = ReadReference(Picture("bmp24.bmp.rgba"));
    PlayedPicture p(data, setup);
    ASSERT_NE(p.image, nullptr);
    DibView view(p.image);
    EXPECT_EQ(view.Bits(), 8u);
    for (uint32_t y = 0; y < ref.height; ++y)
        for (uint32_t x = 0; x < ref.width; ++x) {
            const uint8_t* c = ref.At(x, y);
            // Squared distances to black and to white. The colour (200, 100, 100) gives 60000 and
            // 51075, so white is expected; a tie goes to black, the first entry.
            uint32_t dark = uint32_t(c[0]) * c[0] + uint32_t(c[1]) * c[1] + uint32_t(c[2]) * c[2];
            uint32_t light = uint32_t(255 - c[0]) * (255 - c[0]) +
                             uint32_t(255 - c[1]) * (255 - c[1]) +
                             uint32_t(255 - c[2]) * (255 - c[2]);
            EXPECT_EQ(view.Pixel(int32_t(x), int32_t(y)), light < dark ? 0xFFFFFFu : 0u);
        }
    GlobalFree(entries);
}

Bytes FillerStream(size_t bytes) {
    // An 8-byte head followed by small 5-byte blocks and no end block. The result may pass the
    // requested size by up to 4 bytes.
    Bytes b = {'V', 'Q', 3, 14, 0, 0, 0, 0};
    while (b.size() < bytes)
        b.insert(b.end(), {0x83, 0x07, 1, 2, 3});
    return b;
}

TEST(Player, InputPastOneMegabyteWaitsForAHeartbeat) {
    VqpPlayerSetup s = PlayerSetupFor();
    VqpHandle h = nullptr;
    ASSERT_EQ(VqpOpen(&h, &s), 0);
    // Long enough that the loop below ends by a refusal and does not run past the end of the data.
    Bytes stream = FillerStream(3 << 20);
    size_t fed = 0;
    const size_t piece = 64 * 1024;
    int32_t r = 0;
    while ((r = VqpInputStream(h, stream.data() + fed, int32_t(piece))) == 0)
        fed += piece;
    EXPECT_EQ(r, VQP_ERR_FULL);
    // A piece is accepted as long as the queue has not passed the limit, so the last one accepted
    // may overshoot by at most its own length.
    EXPECT_GT(fed, size_t(VQP_MAX_QUEUED));
    EXPECT_LE(fed, size_t(VQP_MAX_QUEUED) + piece);
    // Asking again changes nothing: only a heartbeat, which consumes queued input, makes room.
    EXPECT_EQ(VqpInputStream(h, stream.data() + fed, int32_t(piece)), VQP_ERR_FULL);
    EXPECT_EQ(VqpHeartBeat(h), 0);
    EXPECT_EQ(VqpInputStream(h, stream.data() + fed, int32_t(piece)), 0);
    VqpClose(h);
}

struct Recorded {
    std::vector<VqpSinkEvent> events;
    // The first call, without a buffer, gives the count and the second copies the events. Each
    // read fetches the log from its beginning, so an index remembered from an earlier read still
    // points at the same event.
    void Read() {
        uint32_t n = VqpTestSinkEvents(0, nullptr, 0);
        events.resize(n);
        VqpTestSinkEvents(0, events.data(), n);
    }
};

// Despite the name, playback is not started: the stream is fed, ended and given one heartbeat, and
// the caller still calls VqpStartPlay. A refused open gives null; otherwise the caller closes the
// handle.
VqpHandle PlayingHandle(const Bytes& stream) {
    VqpPlayerSetup s = PlayerSetupFor();
    VqpHandle h = nullptr;
    if (VqpOpen(&h, &s))
        return nullptr;
    VqpInputStream(h, stream.data(), int32_t(stream.size()));
    VqpSetEOFMark(h);
    VqpHeartBeat(h);
    return h;
}

TEST(Player, ASecondSoundHandleWaitsForTheDevice) {
    int32_t status = 0;
    Bytes sound = CompressSound(ReadFile(Sound("r8000.wav")), &status);
    ASSERT_EQ(status, 0);
    VqpHandle a = PlayingHandle(sound), b = PlayingHandle(sound);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Report(a).waiting, 0u);
    EXPECT_EQ(Report(a).soundActive, 1u);
    // The first handle to start takes the sound device. It passes on when the holder releases it,
    // as here, or stops, as b does further down.
    EXPECT_EQ(VqpStartPlay(a), 0);
    EXPECT_EQ(VqpStartPlay(b), VQP_ERR_RESOURCE);
    EXPECT_EQ(VqpReleaseSound(a), 0);
    EXPECT_EQ(VqpStartPlay(b), 0);
    // Having given the device away, the first handle has to wait like any other.
    EXPECT_EQ(VqpStartPlay(a), VQP_ERR_RESOURCE);
    VqpStopPlay(b);
    EXPECT_EQ(VqpStartPlay(a), 0);
    VqpClose(a);
    VqpClose(b);
}

// Samples reach the recording sink when the clock says, stop keeps the position and
// VqpSetPosition rewinds; the sound plays out and the handle stops playing.
TEST(Player, SoundFollowsTheManualClock) {
    int32_t status = 0;
    Bytes sound = CompressSound(ReadFile(Sound("r8000.wav")), &status);
    ASSERT_EQ(status, 0);
    // Starting at 5000 keeps clock time and stream position apart, so mixing them up would show in
    // the checks below.
    VqpTestSetClock(1, 5000);
    VqpTestRecordSink(1);
    VqpHandle h = PlayingHandle(sound);
    ASSERT_EQ(VqpStartPlay(h), 0);
    for (uint32_t t = 5000; t <= 5300; ++t) {
        VqpTestSetClock(1, t);
        VqpHeartBeat(h);
    }
    Recorded rec;
    rec.Read();
    ASSERT_FALSE(rec.events.empty());
    uint64_t samples = 0;
    for (const VqpSinkEvent& e : rec.events) {
        EXPECT_EQ(e.kind, 1u);
        EXPECT_EQ(e.rate, 8000u);
        // Position is in milliseconds of the stream: an event logged at 5120 must be at 120, give
        // or take one.
        EXPECT_NEAR(double(e.time - 5000), double(e.position), 1.0);
        samples += e.value;
    }
    // 300 ms at 8 samples per millisecond are 2400 samples, with one millisecond of tolerance.
    EXPECT_NEAR(double(samples), 300 * 8.0, 8.0);
    VqpStopPlay(h);
    uint32_t last = rec.events.back().position;
    // A jump of 700 ms while stopped must neither log an event nor move the position.
    VqpTestSetClock(1, 6000);
    VqpHeartBeat(h);
    rec.Read();
    size_t before = rec.events.size();
    EXPECT_EQ(rec.events.back().position, last) << "nothing plays while stopped";
    ASSERT_EQ(VqpStartPlay(h), 0);
    VqpTestSetClock(1, 6010);
    VqpHeartBeat(h);
    rec.Read();
    ASSERT_GT(rec.events.size(), before);
    // The index taken before the restart is that of the first new event, which must continue from
    // the last position and not from where the clock has got to.
    EXPECT_NEAR(double(rec.events[before].position), double(last), 2.0) << "stop kept the place";
    VqpSetPosition(h, 0);
    VqpTestSetClock(1, 6020);
    VqpHeartBeat(h);
    // Taken before the log is read again, so it marks the first event after the rewind.
    size_t rewound = rec.events.size();
    rec.Read();
    ASSERT_GT(rec.events.size(), rewound);
    EXPECT_LT(rec.events[rewound].position, 2u) << "rewound to the start";
    // Runs on in steps of 50 ms until the player stops by itself. The bound of 600000 ms keeps a
    // sound that never ends from hanging the test.
    for (uint32_t t = 6020; Report(h).playing && t < 6020 + 600000; t += 50) {
        VqpTestSetClock(1, t);
        VqpHeartBeat(h);
    }
    EXPECT_EQ(Report(h).playing, 0u);
    EXPECT_EQ(Report(h).soundActive, 0u);
    VqpClose(h);
    VqpTestRecordSink(0);
    VqpTestSetClock(0, 0);
}

// Sound stays active while the stream may still bring more, and ends once its end arrives.
TEST(Player, AnArrivingStreamWaitsForItsEnd) {
    int32_t status = 0;
    Bytes sound = CompressSound(ReadFile(Sound("r8000.wav")), &status);
    ASSERT_EQ(status, 0);
    // The test withholds the last byte as the end of the stream, so that byte has to be the end
    // block.
    ASSERT_EQ(sound.back(), 0xCB);
    VqpTestSetClock(1, 0);
    VqpPlayerSetup setup = PlayerSetupFor();
    VqpHandle h = nullptr;
    ASSERT_EQ(VqpOpen(&h, &setup), 0);
    // Everything but the end block goes in, and no end mark is set, so the player cannot know that
    // the sound is complete.
    ASSERT_EQ(VqpInputStream(h, sound.data(), int32_t(sound.size() - 1)), 0);
    VqpHeartBeat(h);
    ASSERT_EQ(VqpStartPlay(h), 0);
    // Twenty seconds pass, and the handle must still count as playing while it waits for more.
    for (uint32_t t = 0; t <= 20000; t += 100) {
        VqpTestSetClock(1, t);
        VqpHeartBeat(h);
    }
    EXPECT_EQ(Report(h).soundActive, 1u);
    EXPECT_EQ(Report(h).playing, 1u);
    // The end block alone, followed by one heartbeat, has to finish both the sound and the playing
    // state.
    ASSERT_EQ(VqpInputStream(h, &sound.back(), 1), 0);
    VqpTestSetClock(1, 20100);
    VqpHeartBeat(h);
    EXPECT_EQ(Report(h).soundActive, 0u);
    EXPECT_EQ(Report(h).playing, 0u);
    VqpClose(h);
    VqpTestSetClock(0, 0);
}

TEST(Player, MidiMessagesFollowTheRecordTiming) {
    Bytes midi = ReadFile(std::string(MEDIA_MUSIC_DIR) + "/busy_schedule.mid");
    ASSERT_FALSE(midi.empty());
    int32_t status = 0;
    Bytes stream = CompressMidiFile(midi, &status);
    ASSERT_EQ(status, 0);
    VqpTestSetClock(1, 100);
    VqpTestRecordSink(1);
    VqpHandle h = PlayingHandle(stream);
    EXPECT_EQ(Report(h).midiActive, 1u);
    ASSERT_EQ(VqpStartPlay(h), 0);
    // Heartbeats one millisecond apart allow the tolerance of 1 ms below; a coarser step would log
    // messages late.
    for (uint32_t t = 100; t <= 4100; ++t) {
        VqpTestSetClock(1, t);
        VqpHeartBeat(h);
    }
    Recorded rec;
    rec.Read();
    ASSERT_FALSE(rec.events.empty());
    for (const VqpSinkEvent& e : rec.events) {
        EXPECT_EQ(e.kind, 2u);
        EXPECT_NEAR(double(e.time - 100), double(e.position), 1.0);
        // The lowest byte of a short message is its status byte, which in MIDI has the top bit
        // set. A smaller value would mean a data byte was sent as the start of a message.
        EXPECT_GE(e.value & 0xFF, 0x80u);
    }
    VqpClose(h);
    VqpTestRecordSink(0);
    VqpTestSetClock(0, 0);
}

} // namespace
