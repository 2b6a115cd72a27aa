// The tool started in-process under the support library's core: a fresh database folder and
// KEZTEMP per test, the prompts and the system seam scripted, the download requests captured,
// and helpers that play the service's atoms and the transfer engine's notifications.
#pragma once

#include "exapi_state.h"
#include "install_prompts.h"
#include "install_records.h"
#include "prompt_recorder.h"
#include "zip_writer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace exapitest {

std::string WinePath(std::string path);
std::string FreshFolder(const std::string& name);
bool Exists(const std::string& path);
void RemoveTree(const std::string& folder);

struct AtomAnswer {
    int32_t status;
    intptr_t result;
};

class ExapiTest : public ::testing::Test {
public:
    static std::vector<std::vector<uint8_t>> requests_; // (1, 7, 19) data
    static std::deque<int> directoryAnswers_;
    static std::deque<int> locateAnswers_;
    static std::string locatedDirectory_;
    static int restarts_;
    // A zip entry holding a file of the build.
    static ziptest::ZipFixtureEntry FileEntry(const std::string& name, const std::string& unixPath,
                                              bool deflate = true);

protected:
    void SetUp() override;
    void TearDown() override;

    // Atoms of set 26 for the test's SID.
    AtomAnswer Atom(int atom, const void* data = nullptr, size_t length = 0);
    AtomAnswer Number(int atom, uint32_t value);
    AtomAnswer Text(int atom, const std::string& text);

    // A script's install block for application id (flags, program, setup, uninstall ...).
    struct Script {
        uint32_t applicationId = 77;
        uint32_t version = 3;
        uint32_t flags = INSTALL_CLIENT_DIRECTORY;
        std::string subdirectory;
        std::string program = "addonapp.exe";
        std::string title = "Kez Addon";
        std::string uninstall = "uninstapp.exe";
    };
    struct ComponentScript {
        uint32_t recordId = 1001;
        uint32_t downloadId = 0x0A0B0C0D;
        uint32_t fileId = 0x11223344;
        uint32_t archiveSize = 0;
        std::string subdirectory;
        std::string setup;
        std::string systemFile;
        std::string requiredVersion;
        uint32_t flags = 0;
    };
    void InstallBlock(const Script& script);
    void Components(uint32_t applicationId, const std::vector<ComponentScript>& components);

    // The transfer engine's notifications for the archive (already in KEZTEMP).
    intptr_t FileNotify(int message, std::vector<intptr_t> args);
    void Deliver(const std::string& archiveName, uint32_t fileId, uint32_t size);

    // Writes a fixture zip into KEZTEMP; answers its size.
    uint32_t PutArchive(const std::string& name,
                        const std::vector<ziptest::ZipFixtureEntry>& entries);
    std::vector<std::string> Reports(size_t mark) const;
    std::vector<std::string> Packets(size_t mark) const;
    bool InstallRecordOf(uint32_t applicationId, InstallRecord* record) const;
    std::vector<uint8_t> VersionRecordBytes(uint32_t applicationId, uint32_t recordId) const;

    std::string folder_;  // the databases
    std::string install_; // the client directory's subfolder of this test
    std::string subdirectory_;
    uint32_t sid_ = 5000;
    std::unique_ptr<prompt_test::PromptRecorder> prompts_;
    ToolRecord record_ = {};
};

} // namespace exapitest
