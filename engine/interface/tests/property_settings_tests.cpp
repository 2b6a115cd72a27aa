// The document settings, state and import exports over documents built through the engine.
#include "property_fixture.h"
#include "media_file_bytes.h"
#include "unpack_words.h"
#include "vq_doc_drag_drop.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Each test works in a scratch folder of its own process under the temp directory. The process id
// in the name keeps test programs that run at the same time out of each other's files.
class SettingsTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        char dir[MAX_PATH] = {};
        GetTempPathA(sizeof dir, dir);
        // GetTempPathA returns a path that ends in a backslash, so none is added before the folder
        // name. The folder string ends in one too, and file names are simply appended to it.
        folder = std::string(dir) + "fo_settings_" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    // RemoveDirectoryA works only on an empty folder, so the files go first. The search handle is
    // closed before that, since an open one can keep the folder in place.
    void TearDown() override {
        WIN32_FIND_DATAA found;
        HANDLE walk = FindFirstFileA((folder + "*").c_str(), &found);
        if (walk != INVALID_HANDLE_VALUE) {
            do {
                const std::string file = folder + found.cFileName;
                // DeleteFileA fails on a read-only file, and one test leaves such a file behind,
                // so the attribute is reset first.
                SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(file.c_str());
            } while (FindNextFileA(walk, &found));
            FindClose(walk);
        }
        RemoveDirectoryA(folder.c_str());
        PropertyTest::TearDown();
    }

    // The stream is a temporary that is destroyed at the end of its statement. The file is
    // therefore flushed and closed before the path is handed to an export. Binary mode keeps
    // line-feed bytes from being changed.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = folder + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A file that cannot be opened reads as an empty string, so comparing with non-empty contents
    // also proves that the file is there.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // An 8-bit mono PCM WAV file of count samples at 11025 Hz.
    static std::string Wave(uint32_t count) {
        // The header takes 44 bytes and the samples follow. For count 4000 the file has 4044
        // bytes, the RIFF size at 4 is 36 + 4000 = 4036, and the data size at 40 is 4000.
        std::string file(44 + count, '\0');
        // Writes the low bytes of v in little-endian order, as WAV needs: 11025 is 0x2B11 and is
        // stored as 11 2B 00 00.
        auto put = [&file](size_t at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                file[at + i] = static_cast<char>(v >> (8 * i));
        };
        file.replace(0, 4, "RIFF");
        put(4, 36 + count, 4);
        file.replace(8, 8, "WAVEfmt ");
        put(16, 16, 4);
        put(20, 1, 2);
        put(22, 1, 2);
        put(24, 11025, 4);
        // The byte rate equals the sample rate because a frame is one channel of one byte.
        // Changing the channels or the sample width means changing this, the block size at 32 and
        // the bits at 34 together.
        put(28, 11025, 4);
        put(32, 1, 2);
        put(34, 8, 2);
        file.replace(36, 4, "data");
        put(40, count, 4);
        // The samples repeat 128, 144, 160, 176, so the sound is not silence.
        for (uint32_t i = 0; i < count; ++i)
            file[44 + i] = static_cast<char>(128 + ((i * 16) & 0x3F));
        return file;
    }
    // Each pixel gets a different value, from 0 up to 15 * 4096 + 7 = 61447, so a byte comparison
    // notices moved or lost pixels.
    std::string Picture() {
        return MakeBmp(16, 8, [](int x, int y) { return static_cast<uint32_t>(x * 4096 + y); });
    }

    std::string folder;
};

// The export takes a 16.16 factor, while the kit keeps a fraction with the numerator in the high
// word and the denominator in the low word. 0x18000 is 1.5 and becomes 0x180 / 0x100, packed as
// 0x01800100; 0x8000 becomes 1 / 2, packed as 0x10002. Unscaled, 0x10000, is kept as 0.
TEST_F(SettingsTest, ScalingFactorsRoundTripThroughTheKitsFraction) {
    const struct {
        int32_t factor;
        int32_t kitScale;
    } cases[] = {{0x18000, 0x01800100}, {0x10000, 0},      {0x40000, 0x40001}, {0x20000, 0x20001},
                 {0x8000, 0x10002},     {0x4000, 0x10004}, {0x100, 0x10100}};
    for (const auto& c : cases) {
        ASSERT_EQ(foSetScalingFactor(handle, c.factor), 0) << std::hex << c.factor;
        EXPECT_EQ(Document().GetScalingFactor(), c.kitScale) << std::hex << c.factor;
        int32_t got = 0;
        ASSERT_EQ(foGetScalingFactor(handle, &got), 0);
        EXPECT_EQ(got, c.factor == 0x100 ? 0x100 : c.factor) << std::hex << c.factor;
    }
    EXPECT_EQ(UndoSteps(), 0u);
    // 0x80 is below the smallest factor accepted above, 0x100, and 0x1000000 is 256 times. Zero
    // and negative factors are refused as well.
    for (int32_t bad : {0x80, 0x1000000, 0, -0x10000}) {
        EXPECT_EQ(foSetScalingFactor(handle, bad), ENGINE_ERR_BAD_ARGUMENT) << std::hex << bad;
    }
    int32_t got = 0;
    ASSERT_EQ(foGetScalingFactor(handle, &got), 0);
    // The refused values changed nothing: the last factor set in the table still stands.
    EXPECT_EQ(got, 0x100);
    EXPECT_EQ(foGetScalingFactor(handle, nullptr), ENGINE_ERR_EXCEPTION);
    EXPECT_EQ(foSetScalingFactor(nullptr, 0x10000), ENGINE_ERR_EXCEPTION);
}

TEST_F(SettingsTest, AKitScaleWithoutDenominatorReadsAsUnscaled) {
    // The scale 3 / 0 is put straight into the document, since the export works with factors.
    // Reading it must not divide by zero and answers 0x10000, that is, unscaled.
    Document().SetScalingFactor(0x00030000, 0);
    if (Document().GetScalingFactor() != 0x00030000)
        GTEST_SKIP() << "the kit does not keep a scale without a denominator";
    int32_t got = 0;
    ASSERT_EQ(foGetScalingFactor(handle, &got), 0);
    EXPECT_EQ(got, 0x10000);
}

// While a stream is pending, editing may be switched off but not on, not even by a caller that has
// just switched it off. Cancelling the stream lifts this.
TEST_F(SettingsTest, EditingCanBeSwitchedOffAtAnyTimeButOnlyBackOnceLoaded) {
    // A stream that has begun replaces the document only when it ends.
    std::vector<uint8_t> bytes = DocumentBuilder(handle).Bytes();
    // The document's own bytes must number more than the 20 passed below, so that the stream stays
    // unfinished and done stays 0.
    ASSERT_GT(bytes.size(), 40u);
    uint16_t done = 0;
    const uint16_t flags = 0;
    ASSERT_EQ(foStreamBegin(handle, bytes.data(), 20, &done, &flags), 0);
    ASSERT_EQ(done, 0);
    EXPECT_EQ(foSetEditState(handle, 1), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foSetEditState(handle, 0), 0);
    EXPECT_EQ(foGetEditState(handle), 0);
    EXPECT_EQ(foSetEditState(handle, 1), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foStreamCancel(handle), 0);
    EXPECT_EQ(foSetEditState(handle, 1), 0);
    EXPECT_EQ(foGetEditState(handle), 1);
    // A null handle counts here as a call that does not apply, not as an exception.
    EXPECT_EQ(foSetEditState(nullptr, 0), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foGetEditState(nullptr), 0);
}

TEST_F(SettingsTest, EditingOffHidesTheCaretAndEditingOnShowsIt) {
    VqKitText* main = Document().GetMainText();
    Select({main});
    // The caret belongs to the active text, so the main text must be active before its caret state
    // says anything about switching.
    ASSERT_EQ(Document().GetActiveText(), main);
    VqDocDragDrop* drops = Document().GetDropTarget();
    ASSERT_NE(drops, nullptr);
    EXPECT_EQ(drops->IsDropEnabled(), 1);
    main->ShowCaret(1);
    // The caret states are compared only with each other, so the test does not depend on their
    // numbers.
    const int16_t shown = main->GetCaretState();
    ASSERT_EQ(foSetEditState(handle, 0), 0);
    const int16_t hidden = main->GetCaretState();
    EXPECT_NE(hidden, shown);
    EXPECT_EQ(drops->IsDropEnabled(), 0); // browsing takes no drops
    // The read-only state follows the attribute alone; editing stays off.
    EXPECT_EQ(foSetReadOnlyState(handle, 0), 0);
    EXPECT_EQ(main->GetCaretState(), hidden);
    ASSERT_EQ(foSetEditState(handle, 1), 0);
    EXPECT_EQ(main->GetCaretState(), shown);
    EXPECT_EQ(drops->IsDropEnabled(), 1);
}

TEST_F(SettingsTest, TheReadOnlyStateIsTheAttribute) {
    VqKitText* main = Document().GetMainText();
    Select({main});
    main->ShowCaret(1);
    const int16_t shown = main->GetCaretState();
    EXPECT_EQ(foIsReadOnly(handle), 0);
    EXPECT_EQ(foSetReadOnlyState(handle, 1), 0);
    EXPECT_EQ(foIsReadOnly(handle), 1);
    const int16_t hidden = main->GetCaretState();
    EXPECT_NE(hidden, shown);
    // The same state again changes nothing.
    main->ShowCaret(1);
    // Every non-zero value means read-only, and the document already is, so 7 is no change. The
    // caret shown by hand just before stays shown, and the state still reads as 1, not 7.
    EXPECT_EQ(foSetReadOnlyState(handle, 7), 0);
    EXPECT_EQ(main->GetCaretState(), shown);
    EXPECT_EQ(foIsReadOnly(handle), 1);
    // The read-only check comes before the arguments are looked at: the import names a file that
    // was not written, and the image path is null, yet both answer that the call does not apply.
    EXPECT_EQ(foSetDocumentBGColor(handle, 0x123456), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foImportFile(handle, "x.bmp", nullptr), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foSetBackgroundImage(handle, nullptr), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(UndoSteps(), 0u);
    EXPECT_EQ(foSetReadOnlyState(handle, 0), 0);
    EXPECT_EQ(foIsReadOnly(handle), 0);
    EXPECT_EQ(foIsReadOnly(nullptr), 0);
}

TEST_F(SettingsTest, EachSettingSetThenGetAgreesAndUndoes) {
    const MarginsRecord margins{5, 6, 7, 8};
    ASSERT_EQ(foSetMargins(handle, &margins), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 47);
    MarginsRecord got = foGetMargins(handle);
    EXPECT_EQ(got.left, 5);
    EXPECT_EQ(got.bottom, 8);
    ASSERT_EQ(foUndo(handle), 0);
    got = foGetMargins(handle);
    // The left margin returns to 2, its value before the set.
    EXPECT_EQ(got.left, 2);

    // Each row pairs a setter with its getter, the size to set and the undo name expected. The
    // maximum and minimum sizes share name 35, which the automatic growth setting below uses too.
    const struct {
        uint16_t (*set)(foDocumentDefaults*, const int32_t*);
        uint16_t (*get)(foDocumentDefaults*, int32_t*);
        int32_t size[2];
        uint16_t undoName;
    } sizes[] = {
        {foSetDocumentFormSize, foGetDocumentFormSize, {300, 200}, 40},
        {foSetDocumentSize, foGetSetDocumentSize, {350, 250}, 30},
        {foSetMaxDocumentSize, foGetMaxDocumentSize, {2000, 3000}, 35},
        {foSetMinDocumentSize, foGetMinDocumentSize, {100, 120}, 35},
    };
    for (const auto& c : sizes) {
        int32_t before[2] = {-1, -1};
        ASSERT_EQ(c.get(handle, before), 0);
        const uint32_t steps = UndoSteps();
        ASSERT_EQ(c.set(handle, c.size), 0) << c.undoName;
        EXPECT_EQ(UndoSteps(), steps + 1);
        EXPECT_EQ(foGetUndoCommand(handle), c.undoName);
        int32_t after[2] = {};
        ASSERT_EQ(c.get(handle, after), 0);
        EXPECT_EQ(after[0], c.size[0]) << c.undoName;
        EXPECT_EQ(after[1], c.size[1]) << c.undoName;
        // Undoing at the end of each row gives the next row an unchanged document. This matters
        // because the sizes all belong to the same document.
        ASSERT_EQ(foUndo(handle), 0);
        ASSERT_EQ(c.get(handle, after), 0);
        EXPECT_EQ(after[0], before[0]) << c.undoName;
        EXPECT_EQ(c.set(handle, nullptr), ENGINE_ERR_EXCEPTION);
        EXPECT_EQ(c.get(handle, nullptr), ENGINE_ERR_EXCEPTION);
    }

    ASSERT_EQ(foSetDocumentAutoGrow(handle, 0, 1), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 35);
    // Both flags start at 9, so a get that leaves one unwritten is noticed.
    uint16_t horizontal = 9, vertical = 9;
    ASSERT_EQ(foGetDocumentAutoGrow(handle, &horizontal, &vertical), 0);
    EXPECT_EQ(horizontal, 0);
    EXPECT_EQ(vertical, 1);

    ASSERT_EQ(foSetDocumentBGColor(handle, 0x203040), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 28);
    EXPECT_EQ(foGetDocumentBGColor(handle), 0x203040u);
    ASSERT_EQ(foUndo(handle), 0);
    // 0x010101 is the value that IsNoColor recognises: a new document has no background colour of
    // its own.
    EXPECT_EQ(foGetDocumentBGColor(handle), 0x010101u);

    int32_t size[2] = {};
    EXPECT_EQ(foGetActualDocumentSize(handle, size), 0);
    EXPECT_GT(size[0], 0);
    EXPECT_EQ(foGetMinCalcedDocumentSize(handle, size), 0);
}

TEST_F(SettingsTest, TheModifiedStateFollowsTheSavedMark) {
    EXPECT_EQ(foClearModified(handle), 0);
    EXPECT_EQ(foIsModified(handle), 0);
    const MarginsRecord margins{5, 6, 7, 8};
    ASSERT_EQ(foSetMargins(handle, &margins), 0);
    EXPECT_EQ(foIsModified(handle), 1);
    // Clearing only moves the saved mark. The margins stay as set and the document counts as
    // unmodified from here on.
    EXPECT_EQ(foClearModified(handle), 0);
    EXPECT_EQ(foIsModified(handle), 0);
    EXPECT_EQ(foIsModified(nullptr), 0);
}

// The formats are bits: 2 for the BMP here, 4 for a JPEG and 8 for GIF. A save succeeds when the
// mask includes the image's own format and then writes the original bytes; it does not convert.
TEST_F(SettingsTest, ABackgroundImageIsSavedOnlyInItsOwnFormat) {
    host.answers[200] = 0; // pictures taken as they are
    const std::string picture = Picture();
    const std::string source = Write("back.bmp", picture);
    EXPECT_EQ(foHasBackgroundImage(handle), 0);
    EXPECT_EQ(foFindBackgroundFormats(handle), 0);
    ASSERT_EQ(foSetBackgroundImage(handle, source.c_str()), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 29);
    EXPECT_EQ(foHasBackgroundImage(handle), 1);
    EXPECT_EQ(foFindBackgroundFormats(handle), 2);

    const std::string gif = folder + "out.gif";
    EXPECT_EQ(foSaveBackgroundImage(handle, gif.c_str(), 8), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_FALSE(Exists(gif));
    const std::string bmp = folder + "out.bmp";
    // The mask 2 | 8 allows two formats, and the image's own, 2, is the one written.
    ASSERT_EQ(foSaveBackgroundImage(handle, bmp.c_str(), 2 | 8), 0);
    EXPECT_EQ(Read(bmp), picture);

    // A save that fails leaves the old file as it was.
    const std::string kept = Write("kept.bmp", "old contents");
    // The read-only attribute is what makes this save fail.
    SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_NE(foSaveBackgroundImage(handle, kept.c_str(), 2), 0);
    EXPECT_EQ(Read(kept), "old contents");

    // The saves made no undo steps, so a single undo takes back the image itself. Afterwards even
    // the mask -1, with all bits set, is refused because there is nothing to save.
    ASSERT_EQ(foUndo(handle), 0);
    EXPECT_EQ(foHasBackgroundImage(handle), 0);
    EXPECT_EQ(foSaveBackgroundImage(handle, bmp.c_str(), -1), ENGINE_ERR_NOT_APPLICABLE);
}

TEST_F(SettingsTest, AJpegBackgroundIsNotSavedAsGif) {
    host.answers[200] = 0;
    const media_file_bytes::Bytes jpeg = media_file_bytes::Jpeg(true);
    const std::string picture(jpeg.begin(), jpeg.end());
    ASSERT_EQ(foSetBackgroundImage(handle, Write("back.jpg", picture).c_str()), 0);
    EXPECT_EQ(foFindBackgroundFormats(handle), 4);
    const std::string gif = folder + "out.gif";
    EXPECT_EQ(foSaveBackgroundImage(handle, gif.c_str(), 8), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_FALSE(Exists(gif));
    const std::string copy = folder + "out.jpg";
    ASSERT_EQ(foSaveBackgroundImage(handle, copy.c_str(), 4), 0);
    // Equal bytes show that the JPEG is written out as it came in, not encoded again, which would
    // lose detail.
    EXPECT_EQ(Read(copy), picture);
}

TEST_F(SettingsTest, ImportFailuresMapToTheirCodes) {
    Select({Document().GetMainText()});
    // The bytes are 0 at each seventh place and 0x80 to 0xF0 elsewhere. None is printable ASCII,
    // so the file can pass neither for text nor for a format that starts with letters.
    std::string noise(300, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>(i % 7 == 0 ? 0 : 0x80 + i % 113);
    const std::string unknown = Write("noise.bin", noise);
    EXPECT_EQ(foImportFile(handle, unknown.c_str(), nullptr), ENGINE_ERR_UNKNOWN_FORMAT);
    host.answers[200] = 0; // the host declines compressing the sound
    const std::string sound = Write("tone.wav", Wave(4000));
    EXPECT_EQ(foImportFile(handle, sound.c_str(), nullptr), ENGINE_ERR_IMPORT_DECLINED);
    // At least one event 200 shows that the host was really asked and that the import did not fail
    // earlier.
    EXPECT_GE(host.Count(200), 1u);
    EXPECT_EQ(UndoSteps(), 0u);
    EXPECT_EQ(foImportFile(handle, nullptr, nullptr), ENGINE_ERR_EXCEPTION);
}

// The same answer 0 that stops a sound import lets a picture through unchanged. Placing it at a
// given point adds one child to the document and one undo step, not one for each stage.
TEST_F(SettingsTest, AnImportedPictureIsOneUndoStep) {
    Select({Document().GetMainText()});
    host.answers[200] = 0;
    const std::string picture = Write("in.bmp", Picture());
    const int32_t point[2] = {30, 40};
    ASSERT_EQ(foImportFile(handle, picture.c_str(), point), 0);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(Document().GetChildCount(), 1);
}

// Both halves are sign-extended from 16 bits: 0xFFFF reads as -1 and 0xFFFE as -2, while 0x7FFF
// stays positive. An output that is not wanted may be null.
TEST(UnpackWords, SplitsIntoSignedHalves) {
    int32_t high = 0, low = 0;
    UnpackWords(0x0180FFFF, &high, &low);
    EXPECT_EQ(high, 0x180);
    EXPECT_EQ(low, -1);
    UnpackWords(static_cast<int32_t>(0xFFFE0002), &high, &low);
    EXPECT_EQ(high, -2);
    EXPECT_EQ(low, 2);
    UnpackWords(0x00017FFF, nullptr, &low);
    EXPECT_EQ(low, 0x7FFF);
}

} // namespace
