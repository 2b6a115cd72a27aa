// The run's document content: the main text and its lines, a frame made from its characters, a
// separator, a picture and a sound imported from files, a text link and a hotspot; then the
// document saved, checked as a file and loaded back, and streamed into a second document.
#include "exports_script.h"

#include <cstring>
#include <string>

namespace {

const char kMainText[] = "first line\rsecond line\rthird line\r";

void MainText(ExportsScript& s) {
    ASSERT_EQ(FO(s, foSetMainText)(s.handle, kMainText), 0);
    char text[64] = {};
    ASSERT_EQ(FO(s, foGetMainText)(s.handle, text, sizeof text), 0);
    EXPECT_STREQ(text, kMainText);
    const int32_t length = static_cast<int32_t>(std::strlen(kMainText));
    EXPECT_EQ(FO(s, foGetMainTextLength)(s.handle), length);
    ASSERT_EQ(FO(s, foSetMainTextSelectionRange)(s.handle, length, -1), 0);
    ASSERT_EQ(FO(s, foInsertMainText)(s.handle, "tail", 0), 0);
    EXPECT_EQ(FO(s, foGetMainTextLength)(s.handle), length + 4);
    int32_t start = -1, end = -1;
    ASSERT_EQ(FO(s, foGetMainTextSelectionRange)(s.handle, &start, &end), 0);
    EXPECT_EQ(start, length + 4);
    EXPECT_EQ(end, length + 4);
    EXPECT_EQ(FO(s, foCanAnchorToMainText)(s.handle), 1);

    EXPECT_EQ(FO(s, foGetMainTextLineCount)(s.handle), 4);
    EXPECT_EQ(FO(s, foGetLineFromChar)(s.handle, 0), 0);
    EXPECT_EQ(FO(s, foGetLineFromChar)(s.handle, 11), 1);
    auto lineIndex = FO(s, foGetLineIndex);
    EXPECT_EQ(lineIndex(s.handle, 2), 23);
    EXPECT_EQ(lineIndex(s.handle, -1), 34); // the caret's line, the last
    EXPECT_EQ(lineIndex(s.handle, -2), -1);
    EXPECT_EQ(lineIndex(s.handle, 4), -1);
    EXPECT_EQ(FO(s, foGetLineLength)(s.handle, 11), 12); // "second line" and its break
    char line[32] = {};
    const uint16_t capacity = sizeof line;
    std::memcpy(line, &capacity, 2);
    ASSERT_EQ(FO(s, foGetLine)(s.handle, 1, line), 0);
    EXPECT_EQ(std::string(line).substr(0, 11), "second line");
    std::memcpy(line, &capacity, 2);
    ASSERT_EQ(FO(s, foGetLine)(s.handle, 4, line), 0);
    EXPECT_STREQ(line, ""); // past the last line
}

void FrameAndSeparator(ExportsScript& s) {
    ASSERT_EQ(FO(s, foSelectMainText)(s.handle), 0); // the main text is the active text
    s.MainTextSelected(0, 6);
    int16_t can = 5, same = 5;
    ASSERT_EQ(FO(s, foCanFrame)(s.handle, &can, &same), 0);
    EXPECT_EQ(can, 1);
    EXPECT_EQ(same, 1);
    const int32_t before = FO(s, foGetMainTextLength)(s.handle);
    ASSERT_EQ(FO(s, foMakeFramed)(s.handle), 0);
    EXPECT_EQ(s.Count(kKindFrame), 1);
    EXPECT_EQ(s.Count(kKindOtherText), 1); // the frame's text
    EXPECT_EQ(FO(s, foGetMainTextLength)(s.handle), before - 6);

    s.MainTextSelected(5, 5);
    can = 5;
    same = 5;
    ASSERT_EQ(FO(s, foCanCreateSeparator)(s.handle, &can, &same), 0);
    EXPECT_EQ(can, 1);
    ASSERT_EQ(FO(s, foCreateSeparator)(s.handle), 0);
    EXPECT_EQ(s.Count(kKindSeparator), 1);
}

void Media(ExportsScript& s) {
    auto import = FO(s, foImportFile);
    s.MainTextSelected(0, 0);
    s.host->answers[200] = 0; // the picture is taken as it is
    const std::string picture = s.Write("picture.bmp", BmpBytes(40, 30));
    const int32_t pictureAt[2] = {250, 30};
    ASSERT_EQ(import(s.handle, picture.c_str(), pictureAt), 0);
    s.host->answers[200] = 1; // the sound is compressed as the engine proposes
    const std::string sound = s.Write("tone.wav", WavBytes(8000));
    const int32_t soundAt[2] = {250, 150};
    ASSERT_EQ(import(s.handle, sound.c_str(), soundAt), 0);
    EXPECT_EQ(s.Count(kKindMedia), 2);
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 7 == 0 ? 0 : 0x80 + i % 113);
    const std::string noise = s.Write("noise.bin", bytes);
    EXPECT_EQ(import(s.handle, noise.c_str(), nullptr), 0x6484);
}

void Links(ExportsScript& s) {
    static uint8_t target[] = "http://example.invalid/";
    HyperlinkInfo info{};
    info.kind = 1;
    info.data1 = target;
    info.length1 = sizeof target - 1;
    // A hotspot over the picture, selected by a click on it.
    s.SelectMedia(1);
    EXPECT_EQ(FO(s, foCanCreateHyperlink)(s.handle), 1);
    ASSERT_EQ(FO(s, foCreateHyperlink)(s.handle, &info), 0);
    EXPECT_EQ(s.Count(kKindHotspot), 1);

    // A text link over the main text's first characters.
    s.MainTextSelected(0, 4);
    EXPECT_EQ(FO(s, foCanCreateHyperlink)(s.handle), 1);
    ASSERT_EQ(FO(s, foCreateHyperlink)(s.handle, &info), 0);
    EXPECT_EQ(s.Count(kKindTextHyperlink), 1);
}

// The document as a file, then loaded back from it.
void SaveAndLoad(ExportsScript& s) {
    const std::string path = s.folder + "run.fo";
    ASSERT_EQ(FO(s, foSaveDocument)(s.handle, path.c_str()), 0);
    const std::string file = ExportsScript::Read(path);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(FO(s, foIsLoadable)(path.c_str()), 1);
    EXPECT_EQ(FO(s, foIsImportable)(path.c_str()), 0);
    const std::string picture = s.folder + "picture.bmp";
    EXPECT_EQ(FO(s, foIsLoadable)(picture.c_str()), 0);
    EXPECT_EQ(FO(s, foIsImportable)(picture.c_str()), 1);
    uint8_t fileInfo[8] = {};
    ASSERT_EQ(FO(s, foGetFileInfo)(path.c_str(), fileInfo), 0);
    EXPECT_EQ(fileInfo[0], 1); // loadable
    EXPECT_EQ(fileInfo[2], 0); // not importable

    const int32_t kinds[] = {kKindFrame,   kKindSeparator,     kKindMedia,
                             kKindHotspot, kKindTextHyperlink, kKindContainerText};
    int32_t counts[6] = {};
    for (int i = 0; i < 6; ++i)
        counts[i] = s.Count(kinds[i]);
    ASSERT_EQ(FO(s, foLoadDocument)(s.handle, path.c_str()), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.Count(kinds[i]), counts[i]) << kinds[i];
    EXPECT_EQ(FO(s, foIsModified)(s.handle), 0);

    // The loaded document as the host reads it from memory: the bytes a save writes now.
    const std::string again = s.folder + "again.fo";
    ASSERT_EQ(FO(s, foSaveDocument)(s.handle, again.c_str()), 0);
    const std::string saved = ExportsScript::Read(again);
    // Loading keeps every value: the document saves as it was saved before it was loaded.
    EXPECT_EQ(saved.size(), file.size());
    EXPECT_TRUE(saved == file);
    ASSERT_EQ(FO(s, foDocumentLength)(s.handle), saved.size());
    std::string bytes(saved.size(), '\0');
    uint32_t length = static_cast<uint32_t>(bytes.size());
    uint16_t last = 0;
    ASSERT_EQ(FO(s, foGetDocument)(s.handle, 0, bytes.data(), &length, &last), 0);
    EXPECT_EQ(length, saved.size());
    EXPECT_EQ(last, 1);
    EXPECT_EQ(bytes, saved);
}

// The saved file streamed into a second document in two chunks; a third stream cancelled.
void Streaming(ExportsScript& s) {
    const std::string file = ExportsScript::Read(s.folder + "run.fo");
    ASSERT_GT(file.size(), 40u);
    // A document of its own window, as a host shows each document.
    TestHost window(200, 150, nullptr);
    const DocumentInitParams params{window.Window(), nullptr, 96, 96};
    foDocumentDefaults* second = nullptr;
    ASSERT_EQ(FO(s, foInitDocument)(&second, &params), 0);
    uint16_t done = 7;
    const uint16_t flags = 0;
    ASSERT_EQ(FO(s, foStreamBegin)(second, file.data(), 20, &done, &flags), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(FO(s, foSetEditState)(second, 1), 0x8480); // not while the stream runs
    ASSERT_EQ(FO(s, foStreamAdd)(second, file.data() + 20, static_cast<uint32_t>(file.size() - 20),
                                 &done),
              0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(FO(s, foCountComponentsByType)(second, kKindMedia), 2);
    EXPECT_EQ(FO(s, foGetMainTextLength)(second), FO(s, foGetMainTextLength)(s.handle));

    ASSERT_EQ(FO(s, foStreamBegin)(second, file.data(), 30, &done, nullptr), 0);
    EXPECT_EQ(FO(s, foStreamCancel)(second), 0);
    EXPECT_EQ(FO(s, foStreamAdd)(second, file.data() + 30, 1, &done), 0x8480);
    ASSERT_EQ(FO(s, foDisposeDocument)(&second), 0);
    EXPECT_EQ(second, nullptr);
}

} // namespace

std::vector<ExportStep> ContentSteps() {
    return {
        {"the main text and its lines",
         {"foSetMainText", "foGetMainText", "foGetMainTextLength", "foSetMainTextSelectionRange",
          "foInsertMainText", "foGetMainTextSelectionRange", "foCanAnchorToMainText",
          "foGetMainTextLineCount", "foGetLineFromChar", "foGetLineIndex", "foGetLineLength",
          "foGetLine"},
         MainText},
        {"a frame and a separator from the main text",
         {"foSelectMainText", "foCanFrame", "foMakeFramed", "foCountComponentsByType",
          "foCanCreateSeparator", "foCreateSeparator"},
         FrameAndSeparator},
        {"a picture and a sound imported", {"foImportFile"}, Media},
        {"a text link and a hotspot",
         {"foCanCreateHyperlink", "foCreateHyperlink", "foSelectByPoint"},
         Links},
        {"saved, checked as a file and loaded back",
         {"foSaveDocument", "foIsLoadable", "foIsImportable", "foGetFileInfo", "foLoadDocument",
          "foIsModified", "foDocumentLength", "foGetDocument"},
         SaveAndLoad},
        {"streamed into a second document",
         {"foStreamBegin", "foStreamAdd", "foStreamCancel", "foDisposeDocument"},
         Streaming},
    };
}
