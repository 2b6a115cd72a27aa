// The clipboard and selection-data exports over documents built with real items: their editing
// gates, the text exports' edge cases, the copy rules, the export of the selection to a file,
// the settings record, picture sizes, stored formats, selection sizes and hidden items.
#include "property_fixture.h"

#include "engine_record.h"
#include "vq_clipboard.h"
#include "vq_document_defaults.h"
#include "vq_window.h"
#include "xrtd_clipboard_format.h"
#include "vq_stream_surrogate.h"
#include "windows_clipboard.h"

#include <fstream>
#include <iterator>

namespace {

class ClipboardExportsTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        char dir[MAX_PATH] = {};
        GetTempPathA(sizeof dir, dir);
        // The process id in the name keeps two test processes running at the same time out of each
        // other's folder. The trailing backslash lets the tests append file names directly.
        folder = std::string(dir) + "fo_cexp_" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override {
        // RemoveDirectory fails on a folder that still has files in it, so these are deleted
        // first.
        for (const std::string& name : Files())
            DeleteFileA((folder + name).c_str());
        RemoveDirectoryA(folder.c_str());
        PropertyTest::TearDown();
    }

    // The names of the files in the folder.
    std::vector<std::string> Files() const {
        // Directories are left out, which also drops the "." and ".." entries that the search
        // pattern finds. If the search cannot start, the list is empty. The names come in the
        // order the file system gives them, which the tests can ignore because they expect a
        // single file.
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE walk = FindFirstFileA((folder + "*").c_str(), &found);
        if (walk == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFileA(walk, &found));
        FindClose(walk);
        return names;
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = folder + name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before its path is returned. Binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::string& path) {
        // A file that cannot be opened reads as an empty string, so a comparison with expected
        // contents fails instead of raising.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The text of a new frame as the only selected item, [start, end) selected in it.
    VqKitText* ActiveText(const std::string& characters, int32_t start, int32_t end) {
        VqKitText* text = TextOf(AddTextFrame(VqRect(10, 10, 310, 210), characters));
        // The text item itself is selected, not the frame around it; that is what makes it the
        // active text for the exports. SelectedTextWithoutActiveText shows the difference when the
        // frame is selected. Equal start and end give a caret without selected characters.
        Select({text});
        text->SetSelection(start, end, 0);
        return text;
    }
    static VqKitText* TextOf(VqItem* frame) {
        // The children are held in a local list because the iterator keeps to it for the whole
        // walk. The first child that is a VqKitText wins, and a frame without one gives null.
        VqItemList children = frame->GetChildren();
        VqItemListIterator it(&children);
        for (VqItem* child = it.First(); child; child = it.Next())
            if (auto* text = dynamic_cast<VqKitText*>(child))
                return text;
        return nullptr;
    }
    // A second media item in a new frame sharing the picture's stream.
    FoXrtItem* ShareStream(FoXrtItem* picture, const VqRect& bounds) {
        VqFrameContainer* frame = AddFrame(bounds);
        auto* item = new FoXrtItem();
        // The new item gets the picture's own stream and no copy, so both items answer the same
        // stream pointer. SelectionSizeCountsASharedStreamOnce depends on that identity.
        item->SetStream(picture->GetSharedStream(0, 1), 0);
        frame->AddChild(item);
        return item;
    }
    static uint32_t Length(VqItem* item) {
        return static_cast<uint32_t>(item->GetStream(0, 1)->Length());
    }

    std::string folder;
};

// ---- Text ----

TEST_F(ClipboardExportsTest, SelectedTextEdgeCases) {
    // Characters 2, 3 and 4 are selected, so the selection is "234"; the end position is not
    // included.
    ActiveText("0123456789", 2, 5);
    char buffer[16];
    // The odd start value shows whether an export wrote its answer: refused calls must leave 7 in
    // place.
    int16_t got = 7;
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(foGetSelectedText(handle, buffer, 0, -1, &got), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(foGetSelectedText(handle, buffer, -3, -1, &got), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(buffer[0], 'x');
    // A size of 1 has room for the terminator alone. The call still succeeds, and the byte behind
    // the terminator stays untouched.
    ASSERT_EQ(foGetSelectedText(handle, buffer, 1, -1, &got), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    EXPECT_EQ(got, 1);

    // Offset -1 means the selected characters, while 0 and above start at that character of the
    // whole text, whatever is selected. The size includes the terminator: 3 cuts "234" to "23",
    // and 4 from offset 7 is just enough for "789". An offset at the end (10) or beyond it (50)
    // gives an empty string and is no error.
    const struct {
        int32_t size;
        int32_t offset;
        const char* text;
    } cases[] = {{16, -1, "234"}, {3, -1, "23"}, {16, 0, "0123456789"},
                 {4, 7, "789"},   {16, 10, ""},  {16, 50, ""}};
    for (const auto& c : cases) {
        std::memset(buffer, 'x', sizeof buffer);
        got = 0;
        ASSERT_EQ(foGetSelectedText(handle, buffer, c.size, c.offset, &got), 0);
        EXPECT_STREQ(buffer, c.text) << c.size << " from " << c.offset;
        EXPECT_EQ(got, 1);
    }
    EXPECT_EQ(foGetSelectedText(handle, nullptr, 16, 0, &got), ENGINE_ERR_BAD_ARGUMENT);
}

TEST_F(ClipboardExportsTest, SelectedTextWithoutActiveTextLeavesEverything) {
    VqFrameContainer* frame = AddTextFrame(VqRect(10, 10, 110, 60), "frame");
    // The frame is selected and not the text within it, so there is no active text. The export
    // answers 0 yet writes neither the buffer nor the flag, so a caller cannot tell this case from
    // the return code.
    Select({frame});
    char buffer[8] = "keep";
    int16_t got = 9;
    EXPECT_EQ(foGetSelectedText(handle, buffer, sizeof buffer, 0, &got), 0);
    EXPECT_EQ(got, 9);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(foGetSelectedText(nullptr, buffer, sizeof buffer, 0, &got), ENGINE_ERR_EXCEPTION);
}

TEST_F(ClipboardExportsTest, InsertTextGoesIntoTheActiveTextWithEditingRights) {
    VqKitText* text = ActiveText("abc", 1, 1);
    // The last argument is the number of characters to take, so 2 inserts "XY" of "XYZ" at the
    // caret behind "a".
    ASSERT_EQ(foInsertText(handle, "XYZ", 2), 0);
    EXPECT_EQ(text->GetAllText(), "aXYbc");
    // A count of 0 takes the whole string. The caret has moved behind the earlier insertion, so
    // "!" lands after "XY" and not before it.
    ASSERT_EQ(foInsertText(handle, "!", 0), 0);
    EXPECT_EQ(text->GetAllText(), "aXY!bc");
    EXPECT_EQ(foInsertText(handle, nullptr, 0), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(foInsertText(handle, "q", -1), ENGINE_ERR_BAD_ARGUMENT);
    // Read-only and edit state 0 are tested apart, each with the other condition restored, because
    // either one alone must refuse the insertion. The text is compared afterwards to show that
    // neither attempt got through.
    SetReadOnly(true);
    EXPECT_EQ(foInsertText(handle, "R", 0), ENGINE_ERR_NOT_APPLICABLE);
    SetReadOnly(false);
    ASSERT_EQ(foSetEditState(handle, 0), 0);
    EXPECT_EQ(foInsertText(handle, "E", 0), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(text->GetAllText(), "aXY!bc");

    ASSERT_EQ(foSetEditState(handle, 1), 0);
    // Editing is allowed again at this point, so this covers the missing active text alone: the
    // call answers 0 and inserts nothing.
    Select({});
    EXPECT_EQ(foInsertText(handle, "none", 0), 0);
    EXPECT_EQ(text->GetAllText(), "aXY!bc");
}

// ---- Copy rules and gates ----

TEST_F(ClipboardExportsTest, CanCopyRules) {
    VqFrameContainer* a = AddTextFrame(VqRect(10, 10, 60, 60));
    VqFrameContainer* b = AddTextFrame(VqRect(70, 10, 120, 60));
    VqSeparator* separator = AddSeparator(VqRect(10, 100, 200, 104));
    FoXrtItem* picture = AddPicture(VqRect(130, 10, 170, 50));
    VqKitText* main = Document().GetMainText();
    // A selection is copyable here when its items are top-level frames or separators in the main
    // text. One nested item or the main text spoils it, even behind a frame that could be copied
    // alone. An empty selection also answers 1, although foCopy then refuses, as
    // CopyOfNothingAnswersNotApplicable shows.
    const struct {
        const char* what;
        std::vector<VqItem*> items;
        int32_t copyable;
    } cases[] = {
        {"nothing", {}, 1},
        {"two top-level frames", {a, b}, 1},
        {"a separator in the main text", {separator}, 1},
        {"a frame and a separator", {a, separator}, 1},
        {"a picture inside a frame", {picture}, 0},
        {"a frame, then a nested item", {a, picture}, 0},
        {"the main text with a frame", {a, main}, 0},
    };
    for (const auto& c : cases) {
        VqSelection& selection = Selection();
        // The list is copied before the loop, since RemoveItem changes the selection that would
        // otherwise be walked.
        const VqItemList old = selection.GetItems();
        VqItemListIterator it(&old);
        for (VqItem* item = it.First(); item; item = it.Next())
            selection.RemoveItem(item);
        // AddFirst puts each item at the front, so the row is added backwards to give the
        // selection the order written in the table. That matters for rows whose unsuitable item
        // must come second.
        for (auto item = c.items.rbegin(); item != c.items.rend(); ++item)
            selection.AddFirst(*item);
        EXPECT_EQ(foCanCopy(handle), c.copyable) << c.what;
        EXPECT_EQ(foCanCut(handle), c.copyable) << c.what;
    }
}

TEST_F(ClipboardExportsTest, CanCopyAnActiveTextOnlyWithSelectedCharacters) {
    VqKitText* text = ActiveText("characters", 0, 0);
    EXPECT_EQ(foCanCopy(handle), 0);
    text->SetSelection(2, 4, 0);
    // For an active text the copy answer is checked just for being non-zero, while the cut answer
    // is checked to be exactly 1. Callers should treat the copy answer as a truth value.
    EXPECT_NE(foCanCopy(handle), 0);
    EXPECT_EQ(foCanCut(handle), 1);
    // Copying leaves the document as it is, so it stays possible in a read-only document, whereas
    // cutting also needs editing rights.
    SetReadOnly(true);
    EXPECT_NE(foCanCopy(handle), 0);
    EXPECT_EQ(foCanCut(handle), 0);
    SetReadOnly(false);
    ASSERT_EQ(foSetEditState(handle, 0), 0);
    EXPECT_EQ(foCanCut(handle), 0);
    EXPECT_EQ(foCanCopy(nullptr), 0);
    EXPECT_EQ(foCanCut(nullptr), 0);
}

TEST_F(ClipboardExportsTest, ADocumentNotShownCannotCopy) {
    AddTextFrame(VqRect(10, 10, 60, 60));
    foDocument& document = Document();
    // Both an empty selection and a top-level frame answer 1 in CanCopyRules, so the 0 below comes
    // from the cleared kInteractive flag and not from what is selected.
    const DocumentFlagJanitor hidden(&document, foDocument::kInteractive, 0);
    EXPECT_EQ(foCanCopy(handle), 0);
}

TEST_F(ClipboardExportsTest, CopyOfNothingAnswersNotApplicable) {
    // Start and end are equal, so there is an active text but no character to copy or cut.
    ActiveText("characters", 3, 3);
    EXPECT_EQ(foCopy(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foCut(handle), ENGINE_ERR_NOT_APPLICABLE);
    Select({});
    EXPECT_EQ(foCopy(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foCopy(nullptr), ENGINE_ERR_EXCEPTION);
}

TEST_F(ClipboardExportsTest, ClearDeletesFramesOrSelectedCharacters) {
    VqFrameContainer* a = AddTextFrame(VqRect(10, 10, 60, 60));
    VqFrameContainer* b = AddTextFrame(VqRect(70, 10, 120, 60));
    // The reference is taken before the deletion so that b can still be named in the Contains
    // check after the document has let it go.
    VqItem::VqItemRef held(b);
    Select({b});
    ASSERT_EQ(foClear(handle), 0);
    EXPECT_EQ(Document().GetChildren().Contains(b), 0);
    EXPECT_EQ(UndoSteps(), 1u);

    VqKitText* text = TextOf(a);
    Select({text});
    // The range covers the characters at positions 1 and 2. Their removal leaves "Fme" with a
    // caret, which is the state the next call needs.
    text->SetSelection(1, 3, 0);
    ASSERT_EQ(foClear(handle), 0);
    EXPECT_EQ(text->GetAllText(), "Fme");
    EXPECT_EQ(UndoSteps(), 2u);
    // A caret deletes nothing and makes no step.
    ASSERT_EQ(foClear(handle), 0);
    EXPECT_EQ(text->GetAllText(), "Fme");
    EXPECT_EQ(UndoSteps(), 2u);
}

// The host hears of the selection's change (event 503) while the deletion's command is at work
// and tries to dispose of the document there: it is refused, the deletion finishes, and the
// document can be disposed of once the export has returned.
TEST_F(ClipboardExportsTest, AHostCannotDisposeOfTheDocumentInsideACommand) {
    VqFrameContainer* first = AddTextFrame(VqRect(10, 10, 60, 60));
    VqFrameContainer* second = AddTextFrame(VqRect(70, 10, 120, 60));
    Select({first, second});
    std::vector<uint16_t> answers;
    // The callback can run several times during one call, so the answers are collected and checked
    // afterwards. The test on handle keeps it from disposing a second time should a disposal
    // succeed, as that sets handle to null.
    host.onEvent = [&](foDocumentDefaults*, uint32_t event, void*) {
        if (handle && event == 503)
            answers.push_back(foDisposeDocument(&handle));
    };
    EXPECT_EQ(foClear(handle), 0);
    // The callback is removed before foUndo, which could otherwise raise events that call it
    // again. The undo then serves as proof that the document still works after the refused
    // disposals.
    host.onEvent = nullptr;
    ASSERT_FALSE(answers.empty());
    for (uint16_t answer : answers)
        EXPECT_EQ(answer, 0x8480);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(foUndo(handle), 0);
}

// The host hears that the document's size changed after the deletion (event 602) and disposes
// of the document there; the export stops without touching it.
TEST_F(ClipboardExportsTest, AHostDisposingOfTheDocumentDuringClear) {
    VqFrameContainer* frame = AddTextFrame(VqRect(10, 10, 60, 60));
    Select({frame});
    // The export is called through this copy while the callback disposes through the fixture's
    // member, which becomes null in the middle of the call.
    foDocumentDefaults* caller = handle;
    host.onEvent = [&](foDocumentDefaults*, uint32_t event, void*) {
        if (handle && event == 602)
            foDisposeDocument(&handle);
    };
    EXPECT_EQ(foClear(caller), 0);
    host.onEvent = nullptr;
    // Without this check the test would also pass if event 602 had not arrived and nothing had
    // been disposed of.
    EXPECT_EQ(handle, nullptr);
}

// ---- Export ----

TEST_F(ClipboardExportsTest, ExportFormatsOnlyForOneSelectedItem) {
    FoXrtItem* first = AddPicture(VqRect(10, 10, 50, 40));
    FoXrtItem* second = AddPicture(VqRect(60, 10, 100, 40));
    Select({first});
    // Bit 0x2 is the bitmap format that the export tests below write. The first picture offers it
    // alone, but selecting a second picture with it brings the answer to 0.
    EXPECT_NE(foFindExportFormats(handle) & 0x2, 0);
    Select({first, second});
    EXPECT_EQ(foFindExportFormats(handle), 0);
    Select({});
    EXPECT_EQ(foFindExportFormats(handle), 0);
    EXPECT_EQ(foFindExportFormats(nullptr), 0);
}

TEST_F(ClipboardExportsTest, PictureExportedAsBmpReloadsToTheSamePixels) {
    // The bounds make the picture 24 pixels wide (34 - 10) and 16 high (26 - 10), the size
    // expected of the reloaded bitmap.
    FoXrtItem* picture = AddPicture(VqRect(10, 10, 34, 26));
    Select({picture});
    const std::string path = folder + "picture.bmp";
    ASSERT_EQ(foExportSelection(handle, path.c_str(), 0x2), 0);
    // LR_CREATEDIBSECTION keeps the pixels in the format of the file. It is also needed for
    // GetObject to fill a whole DIBSECTION; for a device bitmap it would fill a BITMAP alone and
    // return a smaller size.
    HBITMAP loaded = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                                     LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(loaded, nullptr);
    DIBSECTION dib{};
    ASSERT_EQ(GetObjectA(loaded, sizeof dib, &dib), static_cast<int>(sizeof dib));
    ASSERT_EQ(dib.dsBm.bmWidth, 24);
    ASSERT_EQ(std::abs(dib.dsBm.bmHeight), 16);
    HDC dc = CreateCompatibleDC(nullptr);
    // The former bitmap is kept to be selected back before the cleanup, because a bitmap must not
    // be deleted while a device context holds it.
    HGDIOBJ old = SelectObject(dc, loaded);
    // Wrong pixels are counted and checked once, which gives one failure message instead of up to
    // 384.
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // This repeats the pattern expected of the fixture's picture. At x 3 and y 2 it gives
            // 3 * 7 + 2 = 23, or 0x000017, a weak blue, which as a COLORREF is 0x170000. The
            // largest value at this size is 23 * 7 + 15 = 176, so the mask cuts nothing off.
            const uint32_t expected = static_cast<uint32_t>((x * 7 + y) & 0xFF);
            const COLORREF got = GetPixel(dc, x, y);
            // The fixture's colour is 0xRRGGBB; a COLORREF is 0xBBGGRR.
            const COLORREF want =
                RGB((expected >> 16) & 0xFF, (expected >> 8) & 0xFF, expected & 0xFF);
            wrong += got != want;
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(loaded);
    EXPECT_EQ(wrong, 0);
}

TEST_F(ClipboardExportsTest, AFailedOrRefusedExportKeepsTheOldFile) {
    // The target exists beforehand with known contents, so an export that opened or emptied it
    // before finding out that it cannot deliver would be noticed.
    const std::string path = Write("target.bmp", "the old contents");
    FoXrtItem* picture = AddPicture(VqRect(10, 10, 34, 26));
    VqFrameContainer* frame = AddTextFrame(VqRect(100, 10, 160, 60));
    // One bit at a time; an unknown bit; a format the picture cannot give; a frame that
    // exports nothing; nothing selected.
    const struct {
        std::vector<VqItem*> items;
        uint32_t bit;
    } cases[] = {{{picture}, 0x3},     {{picture}, 0x40}, {{picture}, 0},
                 {{picture}, 0x10000}, {{frame}, 0x2},    {{}, 0x2}};
    for (const auto& c : cases) {
        Select({});
        for (VqItem* item : c.items)
            Selection().AddFirst(item);
        EXPECT_EQ(foExportSelection(handle, path.c_str(), c.bit), ENGINE_ERR_NOT_APPLICABLE)
            << std::hex << c.bit;
        EXPECT_EQ(Read(path), "the old contents") << std::hex << c.bit;
        // The folder must hold the target and nothing else, so a refused export may not leave a
        // partly written or temporary file behind either.
        EXPECT_EQ(Files(), std::vector<std::string>{"target.bmp"}) << std::hex << c.bit;
    }
    EXPECT_EQ(foExportSelection(nullptr, path.c_str(), 0x2), ENGINE_ERR_EXCEPTION);
    Select({picture});
    EXPECT_EQ(foExportSelection(handle, nullptr, 0x2), ENGINE_ERR_BAD_ARGUMENT);
    // The same path and picture now succeed with a valid bit, which shows that the refusals above
    // did not come from the target itself. "BM" is the signature at the start of a bitmap file.
    ASSERT_EQ(foExportSelection(handle, path.c_str(), 0x2), 0);
    EXPECT_EQ(Read(path).substr(0, 2), "BM");
    EXPECT_EQ(Files(), std::vector<std::string>{"target.bmp"});
}

// ---- Settings ----

TEST_F(ClipboardExportsTest, PickupSetsTheThreeAskedWords) {
    AddTextFrame(VqRect(10, 10, 60, 60));
    CreationInfo info;
    // The record is filled with a pattern first, so a mask that the export leaves alone reads
    // 0x5A5A5A5A and cannot pass for the expected all-ones value. The flag starts at 9 for the
    // same reason.
    std::memset(static_cast<void*>(&info), 0x5A, sizeof info);
    int16_t flag = 9;
    ASSERT_EQ(foPickupSettings(handle, &info, &flag), 0);
    EXPECT_EQ(info.separator.requestMask, 0xFFFFFFFFu);
    EXPECT_EQ(info.textFrame.requestMask, 0xFFFFFFFFu);
    EXPECT_EQ(info.frame.requestMask, 0xFFFFFFFFu);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(foPickupSettings(nullptr, &info, &flag), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foPickupSettings(handle, nullptr, &flag), ENGINE_ERR_BAD_ARGUMENT);
    // Picking up settings reads from the document and must not show up in its undo history.
    EXPECT_EQ(UndoSteps(), 0u);
}

TEST_F(ClipboardExportsTest, ApplySettingsNeedsEditingRights) {
    VqFrameContainer* frame = AddTextFrame(VqRect(10, 10, 60, 60));
    Select({frame});
    CreationInfo info;
    // The record comes from a real pickup, so the refusals below are due to the rights or the
    // arguments and not to its contents. The call also shows that the flag pointer may be null.
    ASSERT_EQ(foPickupSettings(handle, &info, nullptr), 0);
    SetReadOnly(true);
    EXPECT_EQ(foApplySettings(handle, &info, 0x20), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(UndoSteps(), 0u);
    SetReadOnly(false);
    EXPECT_EQ(foApplySettings(nullptr, &info, 0x20), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foApplySettings(handle, nullptr, 0x20), ENGINE_ERR_BAD_ARGUMENT);
    ASSERT_EQ(foApplySettings(handle, &info, 0x20), 0);
    // Just the one successful call counts; the refused ones before it made no undo step.
    EXPECT_EQ(UndoSteps(), 1u);
}

// ---- Picture size, stored format, selection size ----

TEST_F(ClipboardExportsTest, ImageFullSizeAfterAResize) {
    FoXrtItem* picture = AddPicture(VqRect(10, 10, 50, 40));
    Select({picture});
    // The picture was added at 40 by 30 and is stretched to 80 by 20, so both sides differ from
    // the full size. The export must answer 40 by 30 and not the present size.
    picture->SetSize(VqPoint(80, 20), 0, 0);
    int32_t size[2] = {};
    int16_t same = -1;
    ASSERT_EQ(foGetImageFullSize(handle, size, &same), 0);
    EXPECT_EQ(size[0], 40);
    EXPECT_EQ(size[1], 30);
    EXPECT_EQ(same, 1);
    // Both outputs are optional: with two null pointers the call still answers whether the
    // selection has a full size.
    EXPECT_EQ(foGetImageFullSize(handle, nullptr, nullptr), 0);
    ASSERT_EQ(foSetImageFullSize(handle), 0);
    VqPoint now;
    picture->GetSize(now);
    EXPECT_EQ(now.x, 40);
    EXPECT_EQ(now.y, 30);
    // The direct SetSize above made no undo step, so the one counted here belongs to
    // foSetImageFullSize.
    EXPECT_EQ(UndoSteps(), 1u);

    VqFrameContainer* frame = AddTextFrame(VqRect(100, 10, 160, 60));
    Select({frame});
    EXPECT_EQ(foGetImageFullSize(handle, size, &same), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foSetImageFullSize(handle), ENGINE_ERR_NOT_APPLICABLE);
    Select({picture});
    // Reading the full size needs no editing rights and goes on working, while setting it is
    // refused.
    SetReadOnly(true);
    EXPECT_EQ(foSetImageFullSize(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foGetImageFullSize(handle, size, &same), 0);
}

TEST_F(ClipboardExportsTest, StoredFormatOfAPicture) {
    FoXrtItem* picture = AddPicture(VqRect(10, 10, 50, 40));
    Select({picture});
    int16_t same = -1;
    // The return value is the format itself and not an error code, so 0 means that no selected
    // item answered. In that case the flag is left as it was, which is why it is set back to -1
    // before the second call.
    EXPECT_EQ(foGetStoredFormat(handle, &same), 2);
    EXPECT_EQ(same, 1);
    Select({AddTextFrame(VqRect(100, 10, 160, 60))});
    same = -1;
    EXPECT_EQ(foGetStoredFormat(handle, &same), 0);
    EXPECT_EQ(same, -1);
}

TEST_F(ClipboardExportsTest, SelectionSizeCountsASharedStreamOnce) {
    FoXrtItem* first = AddPicture(VqRect(10, 10, 50, 40));
    FoXrtItem* sharing = ShareStream(first, VqRect(60, 10, 100, 40));
    FoXrtItem* other = AddPicture(VqRect(110, 10, 130, 20));
    // The rest of the test means something just if both items really answer the same stream, so
    // this is checked first.
    ASSERT_EQ(first->GetStream(0, 1), sharing->GetStream(0, 1));
    int32_t size = -1;
    Select({first, sharing});
    ASSERT_EQ(foGetSelectionSize(handle, &size), 0);
    EXPECT_EQ(static_cast<uint32_t>(size), Length(first));
    Select({first, sharing, other});
    ASSERT_EQ(foGetSelectionSize(handle, &size), 0);
    // Three items are selected but two streams are counted: the shared one once and the other
    // picture's own.
    EXPECT_EQ(static_cast<uint32_t>(size), Length(first) + Length(other));
    Select({});
    ASSERT_EQ(foGetSelectionSize(handle, &size), 0);
    EXPECT_EQ(size, 0);
    // A missing output pointer answers ENGINE_ERR_NOT_APPLICABLE here, unlike the text exports,
    // which answer ENGINE_ERR_BAD_ARGUMENT.
    EXPECT_EQ(foGetSelectionSize(handle, nullptr), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foGetSelectionSize(nullptr, &size), ENGINE_ERR_NOT_APPLICABLE);
}

// ---- Hidden items ----

TEST_F(ClipboardExportsTest, HidingATextIsRefused) {
    VqKitText* main = Document().GetMainText();
    Select({main});
    EXPECT_EQ(foHideSelection(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(main->IsHidden(), 0);
    // The second case is a text inside a frame. The refusal must not turn into hiding the frame
    // around it, so the holder is checked as well.
    VqFrameContainer* holder = AddFrame(VqRect(10, 10, 110, 60));
    holder->SetText(new VqKitText());
    Select({holder->GetText()});
    EXPECT_EQ(foHideSelection(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(holder->GetText()->IsHidden(), 0);
    EXPECT_EQ(holder->IsHidden(), 0);
    EXPECT_EQ(foAnyHiddenObjects(handle), 0);
    EXPECT_EQ(UndoSteps(), 0u);
}

TEST_F(ClipboardExportsTest, HideThenShowTheDocumentsChildren) {
    VqFrameContainer* a = AddTextFrame(VqRect(10, 10, 60, 60));
    VqFrameContainer* b = AddTextFrame(VqRect(70, 10, 120, 60));
    EXPECT_EQ(foAnyHiddenObjects(handle), 0);
    Select({a, b});
    ASSERT_EQ(foHideSelection(handle), 0);
    EXPECT_EQ(a->IsHidden(), 1);
    EXPECT_EQ(b->IsHidden(), 1);
    EXPECT_EQ(foAnyHiddenObjects(handle), 1);
    // With rights withdrawn, the show exports and the hide export are all refused, and a must
    // still be hidden afterwards. Asking whether something is hidden is not part of this gate.
    SetReadOnly(true);
    EXPECT_EQ(foShowDocumentChildren(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foShowDocumentDescendants(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foShowSelectionChildren(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foHideSelection(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(a->IsHidden(), 1);
    SetReadOnly(false);
    // Hiding may have made undo steps of its own, so the count is taken here. Showing both frames
    // again must add exactly one.
    const uint32_t before = UndoSteps();
    ASSERT_EQ(foShowDocumentChildren(handle), 0);
    EXPECT_EQ(a->IsHidden(), 0);
    EXPECT_EQ(b->IsHidden(), 0);
    EXPECT_EQ(UndoSteps(), before + 1);
    EXPECT_EQ(foAnyHiddenObjects(handle), 0);
    EXPECT_EQ(foAnyHiddenObjects(nullptr), 0);
}

TEST_F(ClipboardExportsTest, ShowingASelectedFramesChildren) {
    FoXrtItem* picture = AddPicture(VqRect(10, 10, 50, 40));
    // The picture lies inside a frame, so the hidden item is a grandchild of the document and a
    // child of the selected frame. It is hidden again before each call so that every export has
    // something to show.
    VqItem* frame = picture->GetParent(0);
    picture->SetHidden(1);
    EXPECT_EQ(foAnyHiddenObjects(handle), 1);
    Select({frame});
    ASSERT_EQ(foShowSelectionChildren(handle), 0);
    EXPECT_EQ(picture->IsHidden(), 0);
    picture->SetHidden(1);
    ASSERT_EQ(foShowSelectionDescendants(handle), 0);
    EXPECT_EQ(picture->IsHidden(), 0);
    picture->SetHidden(1);
    ASSERT_EQ(foShowDocumentDescendants(handle), 0);
    EXPECT_EQ(picture->IsHidden(), 0);
}

// ---- The Windows clipboard ----

// The engine's clipboard on the host window, which keeps the Windows clipboard supplied through
// the render exports; the Windows clipboard starts and ends empty. Formats are offered by a
// window of the test's own, as another program would.
class PublicClipboardTest : public ClipboardExportsTest {
protected:
    void SetUp() override {
        ClipboardExportsTest::SetUp();
        EngineRecord& record = GetEngineRecord();
        // The clipboard belongs to the shared engine record, so the former one is deleted before a
        // new one, tied to this test's host window, takes its place.
        delete record.clipboard;
        record.clipboard = NewEngineClipboard(VqWindow(host.Window()));
        ASSERT_NE(record.clipboard, nullptr);
        // Data announced without contents is requested from the owner window when someone reads
        // it. The host passes these requests to the two render exports, without which the
        // announced formats would stay empty.
        host.ForwardRendering(&foWriteTypeToPublicClipboard, &foWriteAllToPublicClipboard);
        other = CreateWindowA("STATIC", "other program", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(other, nullptr);
        Offer({});
    }
    void TearDown() override {
        // The Windows clipboard is emptied while the other window still exists, because Offer
        // opens the clipboard in its name.
        Offer({});
        DestroyWindow(other);
        ClipboardExportsTest::TearDown();
    }

    // Empties the Windows clipboard and offers a small block of each format from the other
    // window.
    void Offer(const std::vector<uint32_t>& formats) {
        ASSERT_TRUE(OpenClipboard(other));
        // Emptying makes the window that opened the clipboard its owner, so whatever the engine
        // had announced is gone and the new formats count as another program's.
        EmptyClipboard();
        for (uint32_t format : formats) {
            // SetClipboardData requires movable memory. After a successful call the block belongs
            // to the system, so it is not freed here.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 64);
            // The block holds 63 letters and a final zero, which makes it valid for the text
            // formats too. It is locked twice, hence the two unlocks before it is handed over.
            std::memset(GlobalLock(block), 'a', 63);
            static_cast<char*>(GlobalLock(block))[63] = 0;
            GlobalUnlock(block);
            GlobalUnlock(block);
            EXPECT_NE(SetClipboardData(format, block), nullptr) << format;
        }
        CloseClipboard();
    }
    // The bytes of a format on the Windows clipboard (empty when it is not there).
    std::string Data(uint32_t format) { return ClipboardBytes(format, other); }
    uint32_t TopLevelCount() { return Document().GetChildren().GetCount(); }

    HWND other = nullptr;
};

TEST_F(PublicClipboardTest, CopyWorksReadOnlyWhereCutAndPasteDoNot) {
    VqKitText* text = ActiveText("characters", 0, 4);
    SetReadOnly(true);
    EXPECT_EQ(foCopy(handle), 0);
    // The characters must have reached the engine's own clipboard, so the refused paste below
    // cannot be explained by an empty one.
    EXPECT_NE(GetEngineServices().GetPrivateClipboardText(), 0u);
    EXPECT_EQ(foCut(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foPaste(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foClear(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(text->GetAllText(), "characters");
    EXPECT_EQ(UndoSteps(), 0u);
}

TEST_F(PublicClipboardTest, CutOfCharactersDeletesThemAsOneStep) {
    VqKitText* text = ActiveText("characters", 0, 4);
    ASSERT_EQ(foCut(handle), 0);
    // The range 0 to 4 takes "char" out of "characters". Copying and deleting together count as
    // one undo step.
    EXPECT_EQ(text->GetAllText(), "acters");
    EXPECT_EQ(UndoSteps(), 1u);
}

TEST_F(PublicClipboardTest, CopiedFramesPasteAsOneStep) {
    VqFrameContainer* a = AddTextFrame(VqRect(10, 10, 60, 60), "first");
    VqFrameContainer* b = AddTextFrame(VqRect(70, 10, 120, 60), "second");
    // The engine's list must be empty at the start, or the later answers could come from items
    // left over from before.
    EXPECT_EQ(foPrivateClipboardIsEmpty(), 1);
    Select({a, b});
    ASSERT_EQ(foCopy(handle), 0);
    EXPECT_EQ(foPrivateClipboardIsEmpty(), 0);
    EXPECT_EQ(foCanPaste(handle), 1);
    const uint32_t before = TopLevelCount();
    ASSERT_EQ(foPaste(handle), 0);
    // Each paste adds both copied frames to the document, yet it makes one undo step for the pair.
    EXPECT_EQ(TopLevelCount(), before + 2);
    EXPECT_EQ(UndoSteps(), 1u);
    // The list stays for further pastes.
    ASSERT_EQ(foPaste(handle), 0);
    EXPECT_EQ(TopLevelCount(), before + 4);
}

TEST_F(PublicClipboardTest, CutFramesGoAndComeBack) {
    VqFrameContainer* a = AddTextFrame(VqRect(10, 10, 60, 60), "first");
    Select({a});
    const uint32_t before = TopLevelCount();
    ASSERT_EQ(foCut(handle), 0);
    EXPECT_EQ(TopLevelCount(), before - 1);
    ASSERT_EQ(foPaste(handle), 0);
    // The pasted frame brings the count back to where it began, while the cut and the paste remain
    // two separate undo steps.
    EXPECT_EQ(TopLevelCount(), before);
    EXPECT_EQ(UndoSteps(), 2u);
}

TEST_F(PublicClipboardTest, ClearingThePrivateClipboard) {
    VqFrameContainer* a = AddTextFrame(VqRect(10, 10, 60, 60), "first");
    Select({a});
    ASSERT_EQ(foCopy(handle), 0);
    ASSERT_EQ(foPrivateClipboardIsEmpty(), 0);
    ASSERT_EQ(foClearPrivateClipboard(), 0);
    EXPECT_EQ(foPrivateClipboardIsEmpty(), 1);
    // The private clipboard can hold items or text. The first half clears a list of frames, and
    // this half repeats it with copied characters, as one call has to drop both kinds.
    ActiveText("characters", 0, 4);
    ASSERT_EQ(foCopy(handle), 0);
    ASSERT_NE(GetEngineServices().GetPrivateClipboardText(), 0u);
    ASSERT_EQ(foClearPrivateClipboard(), 0);
    EXPECT_EQ(GetEngineServices().GetPrivateClipboardText(), 0u);
    EXPECT_EQ(foPrivateClipboardIsEmpty(), 1);
}

TEST_F(PublicClipboardTest, CanPasteByTheFormatsOffered) {
    const uint32_t rtf = RegisterClipboardFormatA("Rich Text Format");
    const uint32_t xrtd = RegisterClipboardFormatA("XRTD");
    const uint32_t xrtf = RegisterClipboardFormatA("XRTf");
    // One usable format among those offered is enough: XRTf alone gives 0 but together with
    // CF_OEMTEXT gives 1. CF_TIFF alone is not accepted for a paste, nor is an empty clipboard.
    const struct {
        std::vector<uint32_t> formats;
        int32_t can;
    } cases[] = {
        {{}, 0},    {{CF_OEMTEXT}, 1}, {{CF_TEXT}, 1}, {{CF_DIB}, 1},  {{CF_WAVE}, 1},
        {{rtf}, 1}, {{xrtd}, 1},       {{xrtf}, 0},    {{CF_TIFF}, 0}, {{xrtf, CF_OEMTEXT}, 1}};
    for (const auto& c : cases) {
        Offer(c.formats);
        EXPECT_EQ(foCanPaste(handle), c.can) << (c.formats.empty() ? 0 : c.formats[0]);
    }
    // Text, which was accepted above, is offered again so that the refusals that follow come from
    // the editing rights and not from the format.
    Offer({CF_TEXT});
    SetReadOnly(true);
    EXPECT_EQ(foCanPaste(handle), 0);
    SetReadOnly(false);
    ASSERT_EQ(foSetEditState(handle, 0), 0);
    EXPECT_EQ(foCanPaste(handle), 0);
    EXPECT_EQ(foCanPaste(nullptr), 0);
}

TEST_F(PublicClipboardTest, TheOwnListAloneAllowsAPaste) {
    VqFrameContainer* a = AddTextFrame(VqRect(10, 10, 60, 60), "first");
    Select({a});
    ASSERT_EQ(foCopy(handle), 0);
    // Another program empties the Windows clipboard; the engine keeps its items.
    Offer({});
    EXPECT_EQ(foPrivateClipboardIsEmpty(), 0);
    EXPECT_EQ(foCanPaste(handle), 1);
    ASSERT_EQ(foClearPrivateClipboard(), 0);
    // With the Windows clipboard empty and the engine's list cleared, neither source is left,
    // which proves that the 1 before came from the list.
    EXPECT_EQ(foCanPaste(handle), 0);
}

TEST_F(PublicClipboardTest, RenderExportsSupplyTheAnnouncedData) {
    const uint32_t xrtd = RegisterClipboardFormatA("XRTD");
    // Nothing announced: rendering anything does nothing.
    EXPECT_EQ(foWriteTypeToPublicClipboard(xrtd), 0);
    EXPECT_EQ(foWriteAllToPublicClipboard(), 0);
    EXPECT_TRUE(Data(xrtd).empty());

    VqFrameContainer* a = AddTextFrame(VqRect(10, 10, 60, 60), "first");
    Select({a});
    ASSERT_EQ(foCopy(handle), 0);
    // CF_TIFF is not among the formats announced by this copy. Asking for it is no error, but
    // nothing is put on the clipboard.
    EXPECT_EQ(foWriteTypeToPublicClipboard(CF_TIFF), 0);
    EXPECT_TRUE(Data(CF_TIFF).empty());
    // Another program asks: the host window renders through the export.
    EXPECT_FALSE(Data(xrtd).empty());
}

} // namespace
