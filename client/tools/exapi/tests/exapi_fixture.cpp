/*
 * Runs the tool inside the test process and stands in for what surrounds it. SetUp starts the
 * library, opens a database in a new folder, installs the scripted prompts and the system seam,
 * and then initializes the tool. A test sends atoms through Atom, Number and Text, usually as
 * whole blocks, and plays a finished download with PutArchive and Deliver. The callbacks are plain
 * functions, so they share the fixture's static members with the test. Results are read back from
 * those members, from the log after a mark, and from the databases.
 */
#include "exapi_fixture.h"

#include "exapi_tool.h"
#include "kezcore.h"
#include "record_store.h"
#include "test_support.h"
#include "tool_router.h"

#include <algorithm>
#include <cstring>

using namespace kezcore_test;

namespace exapitest {

// Static because the callbacks below get no pointer to the running test. SetUp clears the
// requests, both answer queues and the restart count, so nothing of these carries over from one
// test to the next.
std::vector<std::vector<uint8_t>> ExapiTest::requests_;
std::deque<int> ExapiTest::directoryAnswers_;
std::deque<int> ExapiTest::locateAnswers_;
std::string ExapiTest::locatedDirectory_;
int ExapiTest::restarts_;

namespace {

intptr_t CaptureRequests(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    // The message number sits in the low 16 bits, so the upper bits are masked off before the
    // comparison. Other messages get status 0 and are not recorded.
    if ((message & 0xFFFF) != 19) {
        *status = 0;
        return 0;
    }
    *status = 1;
    const auto* data = reinterpret_cast<const uint8_t*>(args[0]);
    // args[0] is the data and args[1] its length. The bytes are copied, so the record does not
    // depend on the sender's buffer after the call.
    ExapiTest::requests_.emplace_back(data, data + args[1]);
    return 1;
}

// Gives out the queued answers in order, one for each prompt. With an empty queue the answer is 2,
// so a prompt the test did not plan still returns and does not block.
int AnswerDirectory(const char*, char*) {
    if (ExapiTest::directoryAnswers_.empty())
        return 2;
    const int answer = ExapiTest::directoryAnswers_.front();
    ExapiTest::directoryAnswers_.pop_front();
    return answer;
}

int AnswerLocate(const char*, const char*, char* directory) {
    if (ExapiTest::locateAnswers_.empty())
        return 2;
    const int answer = ExapiTest::locateAnswers_.front();
    ExapiTest::locateAnswers_.pop_front();
    // The directory is filled in for answer 6 alone; with other answers the caller's buffer stays
    // untouched.
    if (answer == 6)
        std::strcpy(directory, ExapiTest::locatedDirectory_.c_str());
    return answer;
}

void CountRestart() {
    ++ExapiTest::restarts_;
}

// The setters receive the addresses of these tables, so the tables live as long as the program
// does.
const InstallPrompts kPrompts = {AnswerDirectory, AnswerLocate};
const SystemSeam kSystem = {CountRestart};

} // namespace

// Wine shows the Unix root as drive Z:, so "/build/a.exe" becomes "Z:\build\a.exe". The path must
// be absolute, since nothing is put between the drive and its first character.
std::string WinePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

std::string FreshFolder(const std::string& name) {
    // Counts through the whole process, so two calls with the same name get different folders,
    // such as exapi1 and exapi2.
    static int serial;
    const std::string folder = TempFolder() + "\\" + name + std::to_string(++serial);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Deletes the contents first and the folder last, since RemoveDirectoryA takes only an empty
// folder. A folder that does not exist is passed over quietly.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                // DeleteFileA refuses read-only files, so the attribute is cleared first.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        // The search is closed before the folder is removed, because an open search handle keeps
        // the folder in use.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The order matters: the database, the prompts and the system seam are in place before Init, so
// the tool never starts with the real ones. A failed ASSERT leaves early, and TearDown still runs
// after that, with install_ empty.
void ExapiTest::SetUp() {
    StartLibraryOnce();
    folder_ = FreshFolder("exapi");
    ASSERT_TRUE(DatabaseInit(folder_.c_str()));
    prompts_ = std::make_unique<prompt_test::PromptRecorder>();
    requests_.clear();
    directoryAnswers_.clear();
    locateAnswers_.clear();
    restarts_ = 0;
    SetInstallPrompts(&kPrompts);
    SetSystemSeam(&kSystem);
    // This number turns up in the log as "REPORT 76 ", the lead that Reports looks for and cuts
    // off. Change both together.
    record_.diagWord = 76;
    record_.instance = GetModuleHandleA(nullptr);
    ASSERT_EQ(kezexapi::Init(nullptr, nullptr, GetModuleHandleA(nullptr), nullptr, &record_), 0);
    const std::string temp = folder_ + "\\KEZTEMP";
    CreateDirectoryA(temp.c_str(), nullptr);
    // Replaces the tool's temporary folder after Init. PutArchive and Deliver read the same field,
    // so the archives written and the paths announced agree.
    std::strcpy(Exapi().tempDirectory, temp.c_str());
    ASSERT_TRUE(RegisterToolHandler(1, 7, CaptureRequests, nullptr, 0));
    // Files of a client-directory install land in a subfolder of this test's own.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The client directory is not created for the single test, so the subfolder's name carries the
    // process id and a counter to keep runs apart. Nothing creates the folder here; install_ is
    // just the path where the files are expected.
    subdirectory_ =
        "inst" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(now.QuadPart);
    install_ = std::string(KezGetClientDirectory()) + "\\" + subdirectory_;
}

// The tool is ended while the scripted prompts and the seam are still in place, and they are taken
// away afterwards.
void ExapiTest::TearDown() {
    UnregisterToolHandler(1, 7, CaptureRequests);
    kezexapi::End();
    SetInstallPrompts(nullptr);
    SetSystemSeam(nullptr);
    prompts_.reset();
    kezcore::SetDatabaseDirectory(std::string());
    // With a null buffer and size 0 the call answers 0 when the variable is not set, so setting
    // EXAPI_KEEP keeps the installed files for a look. The check for an empty install_ matters
    // after a failed SetUp: RemoveTree would otherwise search "\*", the root of the current drive.
    if (GetEnvironmentVariableA("EXAPI_KEEP", nullptr, 0) == 0 && !install_.empty())
        RemoveTree(install_);
}

AtomAnswer ExapiTest::Atom(int atom, const void* data, size_t length) {
    // The struct is handed over as an array of six intptr_t, so the count passed below must match
    // its fields. The SID is the fourth of them.
    AtomArgs args = {0, reinterpret_cast<intptr_t>(data), static_cast<intptr_t>(length), sid_, 0,
                     0};
    AtomAnswer answer = {};
    answer.result = SendToolMessageV(TOOL_KIND_ATOM, 26, atom, &answer.status, 6,
                                     reinterpret_cast<const intptr_t*>(&args));
    return answer;
}

AtomAnswer ExapiTest::Number(int atom, uint32_t value) {
    // Numbers travel with the high byte first: 0x0A0B0C0D goes out as 0A 0B 0C 0D, and 77 as 00 00
    // 00 4D.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return Atom(atom, bytes, 4);
}

AtomAnswer ExapiTest::Text(int atom, const std::string& text) {
    // The terminating zero is not sent; the length alone marks the end.
    return Atom(atom, text.data(), text.size());
}

// Atom 63 comes first and atom 49 closes the block. The atoms for the subdirectory and the
// uninstall program are left out when their text is empty, which lets a test play a service that
// does not send them.
void ExapiTest::InstallBlock(const Script& script) {
    // The default SID 5000 gives 0 here, while 5007 would give 7.
    EXPECT_EQ(Number(63, sid_ % 1000).status, 1);
    EXPECT_EQ(Number(43, script.applicationId).status, 1);
    if (!script.subdirectory.empty()) {
        EXPECT_EQ(Text(44, script.subdirectory).status, 1);
    }
    EXPECT_EQ(Number(46, script.version).status, 1);
    EXPECT_EQ(Text(47, script.program).status, 1);
    EXPECT_EQ(Text(48, script.title).status, 1);
    EXPECT_EQ(Text(53, "Kez text").status, 1);
    EXPECT_EQ(Number(56, script.flags).status, 1);
    if (!script.uninstall.empty()) {
        EXPECT_EQ(Text(61, script.uninstall).status, 1);
    }
    EXPECT_EQ(Atom(49).status, 1);
}

// Atoms 31 and 41 enclose the whole list, and atoms 32 and 40 enclose each component. An empty
// vector still sends 31 and 41, which makes a list without components.
void ExapiTest::Components(uint32_t applicationId, const std::vector<ComponentScript>& components) {
    EXPECT_EQ(Number(31, applicationId).status, 1);
    for (const ComponentScript& c : components) {
        EXPECT_EQ(Atom(32).status, 1);
        EXPECT_EQ(Number(57, c.recordId).status, 1);
        EXPECT_EQ(Number(33, c.downloadId).status, 1);
        EXPECT_EQ(Number(34, c.archiveSize).status, 1);
        // The second size is simply set to double the archive's.
        EXPECT_EQ(Number(52, c.archiveSize * 2).status, 1);
        EXPECT_EQ(Number(35, c.fileId).status, 1);
        EXPECT_EQ(Number(37, 9).status, 1);
        if (!c.subdirectory.empty()) {
            EXPECT_EQ(Text(36, c.subdirectory).status, 1);
        }
        if (!c.systemFile.empty()) {
            EXPECT_EQ(Text(38, c.systemFile).status, 1);
        }
        if (!c.requiredVersion.empty()) {
            EXPECT_EQ(Text(39, c.requiredVersion).status, 1);
        }
        if (!c.setup.empty()) {
            EXPECT_EQ(Text(54, c.setup).status, 1);
        }
        EXPECT_EQ(Number(55, c.flags).status, 1);
        EXPECT_EQ(Atom(40).status, 1);
    }
    EXPECT_EQ(Atom(41).status, 1);
}

intptr_t ExapiTest::FileNotify(int message, std::vector<intptr_t> args) {
    int32_t status = 0;
    return SendToolMessageV(TOOL_KIND_FILE, TOOL_ID_FILE, message, &status,
                            static_cast<int>(args.size()), args.data());
}

// Plays a whole transfer in three steps: starting, stored and finished. The archive must already
// lie in the temporary folder under this name, so PutArchive goes first and its answer is the size
// to pass here.
void ExapiTest::Deliver(const std::string& archiveName, uint32_t fileId, uint32_t size) {
    // Static, so its address stays good after Deliver returns. Each call overwrites the record of
    // the one before.
    static TransferRecord transfer;
    transfer = {};
    transfer.fileId = fileId;
    transfer.length = size;
    transfer.packets = 1;
    std::strcpy(transfer.fileName, archiveName.c_str());
    std::strcpy(transfer.directory, Exapi().tempDirectory);
    uint32_t answer = 0;
    FileNotify(TOOL_FILE_STARTING,
               {reinterpret_cast<intptr_t>(transfer.fileName),
                reinterpret_cast<intptr_t>(&transfer), 0, reinterpret_cast<intptr_t>(&answer), 0});
    transfer.packets = 9;
    // From here on the record says that everything has arrived: resume equals the full length.
    transfer.resume = size;
    FileNotify(TOOL_FILE_STORED, {reinterpret_cast<intptr_t>(&transfer)});
    const std::string path = std::string(Exapi().tempDirectory) + "\\" + archiveName;
    FileNotify(TOOL_FILE_FINISHED,
               {static_cast<intptr_t>(fileId), size, size, reinterpret_cast<intptr_t>(&transfer),
                reinterpret_cast<intptr_t>(path.c_str()), 0});
}

uint32_t ExapiTest::PutArchive(const std::string& name,
                               const std::vector<ziptest::ZipFixtureEntry>& entries) {
    const std::vector<uint8_t> bytes = ziptest::WriteZip(entries);
    EXPECT_TRUE(ziptest::WriteFileBytes(std::string(Exapi().tempDirectory) + "\\" + name, bytes));
    return static_cast<uint32_t>(bytes.size());
}

ziptest::ZipFixtureEntry ExapiTest::FileEntry(const std::string& name, const std::string& unixPath,
                                              bool deflate) {
    ziptest::ZipFixtureEntry entry;
    entry.name = name;
    entry.data = ziptest::ReadFileBytes(WinePath(unixPath));
    // A build file that is missing or empty fails here under its path, and not later as a puzzling
    // install error.
    EXPECT_FALSE(entry.data.empty()) << unixPath;
    entry.deflate = deflate;
    return entry;
}

std::vector<std::string> ExapiTest::Reports(size_t mark) const {
    std::vector<std::string> lines;
    for (const std::string& line : LogLinesSince(mark, "REPORT 76 "))
        lines.push_back(line.substr(std::strlen("REPORT 76 ")));
    return lines;
}

std::vector<std::string> ExapiTest::Packets(size_t mark) const {
    return LogLinesSince(mark, "PACKET");
}

bool ExapiTest::InstallRecordOf(uint32_t applicationId, InstallRecord* record) const {
    return ReadInstallRecord(applicationId, record);
}

// Answers a copy of the stored record. A database that does not open and a record that is not
// there both give an empty vector.
std::vector<uint8_t> ExapiTest::VersionRecordBytes(uint32_t applicationId,
                                                   uint32_t recordId) const {
    const uint16_t handle = IDB_OpenDatabase(applicationId + kComponentDatabaseBase,
                                             ComponentDatabaseName(applicationId).c_str(), 0);
    if (handle == 0)
        return {};
    uint16_t length = 0;
    void* data = IDB_Get(handle, recordId, nullptr, &length, "vrtest");
    std::vector<uint8_t> bytes;
    if (data != nullptr) {
        bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
        // The data is freed under the same tag it was fetched with.
        TagFree("vrtest", data);
    }
    return bytes;
}

} // namespace exapitest
