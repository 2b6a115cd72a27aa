// mkdoc run as the run command runs it, beside the engine: the sample becomes a document whose
// heading, text and link the engine reads back, and input it cannot use fails without leaving a
// document behind.
#include "child_process.h"
#include "folioeng.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

namespace {

std::string Folder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// The program's exit code and what it printed.
DWORD Mkdoc(const std::string& arguments, std::string* output) {
    return testsupport::RunProcess("\"" + Folder() + "mkdoc.exe\" " + arguments, output, 120000);
}

std::string Scratch(const char* name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "mkdoc_tests_" + name;
    DeleteFileA(path.c_str());
    return path;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The engine started on a host window for one test, with rich text allowed in.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(foStartUp(host_.Window()), 0);
        host_.InstallCallback();
        host_.answers[202] = 1;
        const DocumentInitParams params{host_.Window(), nullptr, 96, 96};
        ASSERT_EQ(foInitDocument(&handle_, &params), 0);
    }
    void TearDown() override {
        if (handle_ != nullptr)
            foDisposeDocument(&handle_);
        foShutDown();
    }

    std::string MainText() {
        const int32_t length = foGetMainTextLength(handle_);
        if (length <= 0)
            return {};
        std::string text(static_cast<size_t>(length) + 1, '\0');
        if (foGetMainText(handle_, text.data(), length + 1) != 0)
            return {};
        text.resize(static_cast<size_t>(length));
        return text;
    }

    TestHost host_{600, 400, &foSetCallbackFunction};
    foDocumentDefaults* handle_ = nullptr;
};

TEST_F(Engine, TheSampleBecomesADocumentWithItsHeadingTextAndLink) {
    const std::string document = Scratch("welcome.flx");
    std::string output;
    ASSERT_EQ(Mkdoc(std::string("\"") + SAMPLE_RTF + "\" \"" + document + "\"", &output), 0u)
        << output;
    EXPECT_NE(output.find("mkdoc: wrote"), std::string::npos) << output;

    ASSERT_EQ(foLoadDocument(handle_, document.c_str()), 0);
    const std::string text = MainText();
    EXPECT_EQ(text.rfind("Welcome to your documents\r", 0), 0u) << text;
    const size_t link = text.find("project home page");
    ASSERT_NE(link, std::string::npos) << text;

    // The link's words carry the sample's target and description.
    ASSERT_EQ(foSetEditState(handle_, 1), 0);
    ASSERT_EQ(foSelectMainText(handle_), 0);
    ASSERT_EQ(foSetMainTextSelectionRange(handle_, static_cast<int32_t>(link),
                                          static_cast<int32_t>(link + 7)),
              0);
    uint8_t target[600] = {}, description[600] = {};
    HyperlinkInfo info{};
    info.data1 = target;
    info.length1 = sizeof target;
    info.data2 = description;
    info.length2 = sizeof description;
    int16_t allSame = 0;
    ASSERT_EQ(foGetHyperlinkInfo(handle_, &info, &allSame), 0);
    EXPECT_EQ(info.kind, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target), info.length1),
              "http://www.example.com/welcome.htm");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(description), info.length2), "Welcome");
    DeleteFileA(document.c_str());
}

TEST(Mkdoc, InputItCannotUseFailsAndLeavesNoDocument) {
    const std::string noise = Scratch("noise.bin");
    {
        std::ofstream out(noise, std::ios::binary);
        for (int i = 0; i < 300; ++i)
            out.put(static_cast<char>(i % 7 == 0 ? 0 : 0x80 + i % 113));
    }
    const std::string document = Scratch("failed.flx");
    struct Case {
        const char* name;
        std::string arguments;
        DWORD code;
    };
    const Case cases[] = {
        {"no arguments", "", 2},
        {"one argument", "\"" + noise + "\"", 2},
        {"a missing source", "\"" + Scratch("missing.rtf") + "\" \"" + document + "\"", 1},
        {"a source of no known format", "\"" + noise + "\" \"" + document + "\"", 1},
        {"a document in a missing folder",
         std::string("\"") + SAMPLE_RTF + "\" \"" + Scratch("none") + "\\x\\y.flx\"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(Mkdoc(c.arguments, &output), c.code) << output;
        EXPECT_NE(output.find("mkdoc"), std::string::npos) << "a failure says why";
        EXPECT_FALSE(Exists(document));
    }
    DeleteFileA(noise.c_str());
}

} // namespace
