// The tool in-process: install scripts and their records, installs driven through the
// transfer engine's notifications, the prompts, the version and copy rules, and the restart.
#include "exapi_fixture.h"

#include "exapi_tool.h"
#include "file_versions.h"
#include "install_session.h"
#include "kezcore.h"
#include "test_support.h"
#include "watch_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace exapitest;
using namespace kezcore_test;

namespace {

// Matches by substring, so a caller gives only the telling part of a report line; an empty list
// gives false.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// A file that does not exist yet gives an empty string rather than an error, so a wait condition
// can call this repeatedly until the text appears.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Closes every window of the add-on application (it ends on WM_CLOSE).
void CloseAddons() {
    // Each search starts behind the window found before it. Posting does not wait for the
    // application, so a caller has to pump until the tool has noticed the end.
    for (HWND window = FindWindowA("KezAddonApp", nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, "KezAddonApp", nullptr))
        PostMessageA(window, WM_CLOSE, 0, 0);
}

// ---- Scripts ----

TEST_F(ExapiTest, AFullScriptStoresTheInstallRecordByteForByte) {
    // The record is compared as raw bytes, not field by field. The expected one starts zeroed and
    // strcpy writes only up to the terminator, so the stored record must also hold zeros behind
    // each text and in the fields not set here.
    Script script;
    script.subdirectory = "Games\\Kez";
    script.flags = INSTALL_CLIENT_DIRECTORY | INSTALL_LOCATE;
    InstallBlock(script);
    InstallRecord expected = {};
    expected.applicationId = 77;
    expected.version = 3;
    expected.flags = INSTALL_CLIENT_DIRECTORY | INSTALL_LOCATE;
    // The component database number is the application id plus a fixed base: 77 + 0x15000002 =
    // 0x1500004F. The existence check at the end of the test uses the same sum.
    expected.componentDatabase = 77 + 0x15000002;
    std::strcpy(expected.subdirectory, "Games\\Kez");
    std::strcpy(expected.programFile, "addonapp.exe");
    std::strcpy(expected.title, "Kez Addon");
    std::strcpy(expected.text53, "Kez text");
    std::strcpy(expected.uninstallProgram, "uninstapp.exe");
    InstallRecord stored;
    ASSERT_TRUE(InstallRecordOf(77, &stored));
    EXPECT_EQ(std::memcmp(&stored, &expected, sizeof expected), 0);
    EXPECT_TRUE(IDB_DatabaseExists(77 + 0x15000002, "APP77.LST"));
}

TEST_F(ExapiTest, BlocksAreReusedAndAComponentCannotBeginInsideAnother) {
    InstallBlock(Script{});
    // Status 1 means the atom was accepted, 3 that it was refused. Naming application 77 again is
    // accepted and has to find the block already there; the check that the first block has no
    // successor proves it.
    EXPECT_EQ(Number(43, 77).status, 1);
    EXPECT_EQ(Number(31, 77).status, 1);
    // Sessions are keyed by the last three decimal digits of the service id, so an id of 12345
    // would be found under 345. The other tests look sessions up the same way.
    InstallSession* session = FindSession(sid_ % 1000);
    ASSERT_NE(session, nullptr);
    ASSERT_NE(session->first, nullptr);
    EXPECT_EQ(session->first->next, nullptr);

    const size_t mark = LogLineCount();
    EXPECT_EQ(Atom(32).status, 1);
    // The component opened by the first 32 is still open, so a second one is refused and reported.
    // Atom 40 then ends it, which is why the second 40 finds nothing to end and is refused too.
    EXPECT_EQ(Atom(32).status, 3);
    EXPECT_EQ(Reports(mark), (std::vector<std::string>{"5 ACB : ComponentBegin inside Component"}));
    EXPECT_EQ(Atom(40).status, 1);
    EXPECT_EQ(Atom(40).status, 3);
}

TEST_F(ExapiTest, AtomsWithoutTheirSessionOrBlockAreRefused) {
    // No install block was sent in this test, so there is no session to find. Comparing the whole
    // list also proves that each refusal is reported exactly once and in order, with the install
    // atom 51 using a message of its own.
    const size_t mark = LogLineCount();
    EXPECT_EQ(Atom(32).status, 3);
    EXPECT_EQ(Number(34, 1).status, 3);
    EXPECT_EQ(Atom(66).status, 3);
    EXPECT_EQ(Number(51, 77).status, 3);
    EXPECT_EQ(Reports(mark), (std::vector<std::string>{
                                 "5 ABV : No session context", "5 ABV : No session context",
                                 "5 ABV : No session context", "5 ALA : Session Not Found"}));
}

TEST_F(ExapiTest, PathsFromTheServiceStayInsideTheirRoot) {
    Number(63, 1);
    Number(43, 77);
    // The cases are a step to the parent, an absolute drive path, a path that goes down one level
    // and up two, a server path, a device name and an empty path element. All three texts have to
    // refuse every one of them.
    for (const char* bad :
         {"..\\evil", "C:\\evil", "a/../../x", "\\\\server\\x", "nul", "a\\\\b"}) {
        EXPECT_EQ(Text(44, bad).status, 3) << bad;
        EXPECT_EQ(Text(47, bad).status, 3) << bad;
        EXPECT_EQ(Text(61, bad).status, 3) << bad;
    }
    Atom(49);
    Number(31, 77);
    Atom(32);
    // These are sent with a component open. The last one, d:y, has no backslash after the colon
    // but still leaves the root, because Windows resolves it against the current directory of
    // drive D.
    for (const char* bad : {"..", "x/../../y", "d:y"}) {
        EXPECT_EQ(Text(36, bad).status, 3) << bad;
        EXPECT_EQ(Text(54, bad).status, 3) << bad;
    }
    EXPECT_EQ(Text(38, "sub\\name.dll").status, 3) << "a system file is one name";
    // A refused text must leave its field empty; a shortened or partly cleaned path in the record
    // would be as wrong as the bad one.
    InstallRecord stored;
    ASSERT_TRUE(InstallRecordOf(77, &stored));
    EXPECT_STREQ(stored.subdirectory, "");
    EXPECT_STREQ(stored.programFile, "");
}

TEST_F(ExapiTest, TheVersionQueryAnswersThePlatformAndTheInstalledVersion) {
    Script script;
    script.version = 0x01020304;
    InstallBlock(script);
    const size_t mark = LogLineCount();
    EXPECT_EQ(Number(50, 77).status, 1);
    EXPECT_EQ(Number(50, 78).status, 1);
    // Each query gives two packets. The second holds the application id and its version as eight
    // hex digits each: 77 is 0000004D, followed by 01020304. Application 78 has no record, so it
    // still gets status 1 but with version zero.
    EXPECT_EQ(Packets(mark),
              (std::vector<std::string>{"PACKET gy k159 s26 65/26=0000035F",
                                        "PACKET gy k159 s26 18/26=0000004D01020304",
                                        "PACKET gy k159 s26 65/26=0000035F",
                                        "PACKET gy k159 s26 18/26=0000004E00000000"}));
}

// ---- Installs ----

struct GameFiles {
    std::vector<ziptest::ZipFixtureEntry> entries;
};

// The order of the entries matters. The install test takes the uninstaller's bytes from index 2
// and compares the files of the version record with this list index by index, so a new file
// belongs at the end and changes the expected count.
GameFiles Game() {
    GameFiles files;
    files.entries.push_back(ExapiTest::FileEntry("addonapp.exe", ADDONAPP_EXE));
    files.entries.push_back(ExapiTest::FileEntry("setup/setupapp.exe", SETUPAPP_EXE, false));
    files.entries.push_back(ExapiTest::FileEntry("uninstapp.exe", UNINSTAPP_EXE));
    // Names in a zip archive use forward slashes, while the installed file is looked for as
    // data\kez.dll, so the unpacking must create the folder and convert the separator.
    files.entries.push_back(ExapiTest::FileEntry("data/kez.dll", VERSION_B0_DLL));
    return files;
}

// The steps depend on each other: the script makes the session, atom 51 sends the download
// request, delivering the archive unpacks it and starts the setup program, and the end of that
// program starts the application. The record checks rely on all of it having finished.
TEST_F(ExapiTest, AnInstallRunsThroughTheNotificationsSetupAndLaunch) {
    Script script;
    script.subdirectory = subdirectory_;
    InstallBlock(script);
    const uint32_t size = PutArchive("game.zip", Game().entries);
    ComponentScript component;
    component.archiveSize = size;
    component.setup = "setup\\setupapp.exe";
    Components(77, {component});
    // Text 59 sets the launch arguments. The quoted pair of words shows that they reach the
    // program unchanged; the application's log is checked for this below.
    EXPECT_EQ(Text(59, "-level \"two words\"").status, 1);
    const size_t mark = LogLineCount();
    EXPECT_EQ(Number(51, 77).status, 1);

    // The download request: record id, file id big-endian, archive size, zeros.
    ASSERT_EQ(requests_.size(), 1u);
    ASSERT_EQ(requests_[0].size(), 333u);
    // Only the first 12 bytes carry values, and the other 321 must be zero. The size is written
    // low byte first: 70000, which is 0x00011170, would give 70 11 01 00.
    std::vector<uint8_t> expected(333, 0);
    const uint8_t head[12] = {0x0D,
                              0x0C,
                              0x0B,
                              0x0A,
                              0x11,
                              0x22,
                              0x33,
                              0x44,
                              static_cast<uint8_t>(size),
                              static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16),
                              static_cast<uint8_t>(size >> 24)};
    std::copy(head, head + 12, expected.begin());
    EXPECT_EQ(requests_[0], expected);

    Deliver("game.zip", component.fileId, size);
    EXPECT_TRUE(Exists(install_ + "\\addonapp.exe"));
    EXPECT_TRUE(Exists(install_ + "\\data\\kez.dll"));
    EXPECT_EQ(ziptest::ReadFileBytes(install_ + "\\uninstapp.exe"), Game().entries[2].data);
    // Once unpacked, the archive must be gone from the temporary directory.
    EXPECT_FALSE(Exists(std::string(Exapi().tempDirectory) + "\\game.zip"));

    // The setup program runs in its folder; its end continues the install, which launches.
    ASSERT_TRUE(PumpUntil([&] { return Exists(install_ + "\\addonapp.log"); }, 30000));
    // The setup program notes its working directory in the marker, which must be its own folder
    // and not the install root.
    EXPECT_NE(ReadText(install_ + "\\setup\\setup.marker").find("IN " + install_ + "\\setup"),
              std::string::npos);
    // The log file can exist before the application has written all of it, so its contents are
    // read only after the READY line is there.
    ASSERT_TRUE(PumpUntil(
        [&] { return ReadText(install_ + "\\addonapp.log").find("READY") != std::string::npos; },
        10000));
    const std::string log = ReadText(install_ + "\\addonapp.log");
    EXPECT_NE(log.find("ARGS \"" + install_ + "\\addonapp.exe\" -level \"two words\""),
              std::string::npos)
        << log;
    EXPECT_TRUE(IsWatched(77));
    const std::vector<std::string> reports = Reports(mark);
    EXPECT_TRUE(Contains(reports, "Launching NORMAL Setup App"));
    EXPECT_TRUE(Contains(reports, "RSA 4 - Setups processed"));
    EXPECT_TRUE(LogLinesSince(mark, "GROUP error").empty());

    // The stored records: the install record launched, the version record with its files.
    InstallRecord stored;
    ASSERT_TRUE(InstallRecordOf(77, &stored));
    EXPECT_TRUE(stored.flags & INSTALL_LAUNCHED);
    // The record is a head of 1497 bytes followed by 307 bytes for each file, here 1497 + 4 * 307
    // = 2725.
    const std::vector<uint8_t> bytes = VersionRecordBytes(77, 1001);
    ASSERT_EQ(bytes.size(), 1497u + 4 * 307u);
    VersionRecordHead versionHead;
    std::memcpy(&versionHead, bytes.data(), sizeof versionHead);
    EXPECT_EQ(versionHead.stored, 1u);
    EXPECT_EQ(versionHead.recordId, 1001u);
    EXPECT_EQ(versionHead.fileCount, 4u);
    // Both flags are masked but only one is expected, so this also proves that the archive no
    // longer counts as waiting.
    EXPECT_EQ(versionHead.flags & (VERSION_SETUP_DONE | VERSION_ARCHIVE_WAITING),
              VERSION_SETUP_DONE);
    EXPECT_STREQ(versionHead.transfer.fileName, "game.zip");
    EXPECT_EQ(versionHead.transfer.packets, 9u);
    EXPECT_EQ(std::string(versionHead.setupProgram), install_ + "\\setup\\setupapp.exe");
    // File i starts at 1497 + i * 307, so the third one is at 2111. The entries are copied out
    // because such offsets need not be aligned for the structure.
    for (uint32_t i = 0; i < 4; ++i) {
        VersionFileEntry file;
        std::memcpy(&file, bytes.data() + 1497 + i * 307, sizeof file);
        EXPECT_EQ(file.marks, FILE_MARK_WRITTEN) << file.fileName;
        EXPECT_STREQ(file.entryText, "2026-03-14 09:26:52");
        EXPECT_EQ(file.size, Game().entries[i].data.size());
    }

    // The application's end is told to the service.
    const size_t before = LogLineCount();
    CloseAddons();
    ASSERT_TRUE(PumpUntil([&] { return !Packets(before).empty(); }, 20000));
    // The packet ends in the session number as eight hex digits, so a session numbered 500 would
    // give 000001F4.
    EXPECT_EQ(
        Packets(before)[0], "PACKET gy k159 s26 62/26=" + [&] {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08X", sid_ % 1000);
            return std::string(hex);
        }());
    EXPECT_FALSE(IsWatched(77));
}

TEST_F(ExapiTest, AFailedDownloadKeepsItsRecordWaitingAndEndsTheSession) {
    Script script;
    script.subdirectory = subdirectory_;
    InstallBlock(script);
    ComponentScript component;
    component.archiveSize = 1000;
    Components(77, {component});
    EXPECT_EQ(Atom(66).status, 1);
    ASSERT_EQ(requests_.size(), 1u);
    // The notification passes the addresses of this record and of the answer as integers, and the
    // tool writes the download directory into the record during the call.
    TransferRecord transfer = {};
    std::strcpy(transfer.fileName, "game.zip");
    uint32_t answer = 0;
    FileNotify(TOOL_FILE_STARTING, {0, reinterpret_cast<intptr_t>(&transfer), 0,
                                    reinterpret_cast<intptr_t>(&answer), 0});
    EXPECT_STREQ(transfer.directory, Exapi().tempDirectory);
    const size_t mark = LogLineCount();
    // A failure is reported by file id alone, so the tool has to find the session that waits for
    // that file.
    FileNotify(TOOL_FILE_FAILED, {static_cast<intptr_t>(component.fileId)});
    InstallSession* session = FindSession(sid_ % 1000);
    ASSERT_NE(session, nullptr);
    // The session is still found here but idle, whereas a refused download name removes it
    // altogether.
    EXPECT_EQ(session->state, SESSION_IDLE);
    const std::vector<uint8_t> bytes = VersionRecordBytes(77, 1001);
    ASSERT_GE(bytes.size(), 1497u);
    VersionRecordHead head;
    std::memcpy(&head, bytes.data(), sizeof head);
    // The waiting flag has to survive the failure, so the version record must already have been
    // stored although no archive ever arrived.
    EXPECT_TRUE(head.flags & VERSION_ARCHIVE_WAITING);
    // The message to the service is not sent within the notification itself, so the test pumps
    // until it appears. The rfind from position 0 below is a prefix test, since the session number
    // at the end varies.
    ASSERT_TRUE(PumpUntil([&] { return !Packets(mark).empty(); }));
    EXPECT_EQ(Packets(mark)[0].rfind("PACKET gy k159 s26 62/26=", 0), 0u);
}

TEST_F(ExapiTest, AHostileDownloadNameIsRefused) {
    Script script;
    script.subdirectory = subdirectory_;
    InstallBlock(script);
    ComponentScript component;
    component.archiveSize = 1000;
    Components(77, {component});
    Atom(66);
    TransferRecord transfer = {};
    // Joined to the temporary directory, this name would mean its parent, so the tool must refuse
    // it before the transfer gets a path.
    std::strcpy(transfer.fileName, "..");
    uint32_t answer = 0;
    const size_t mark = LogLineCount();
    FileNotify(TOOL_FILE_STARTING, {0, reinterpret_cast<intptr_t>(&transfer), 0,
                                    reinterpret_cast<intptr_t>(&answer), 0});
    EXPECT_TRUE(Contains(Reports(mark), "Download name refused."));
    EXPECT_EQ(FindSession(sid_ % 1000), nullptr);
}

TEST_F(ExapiTest, ADamagedOrUnsafeArchiveIsDeletedAndInstallsNothing) {
    // The text is the part of the first box's message that tells the two failures apart, a damaged
    // file from one that could not be unpacked.
    struct Case {
        const char* what;
        bool flip;
        const char* name;
        const char* text;
    };
    for (const Case& c : {Case{"flipped", true, "readme.txt", "The downloaded file is damaged."},
                          Case{"unsafe", false, "..\\evil.txt", "could not be unpacked"}}) {
        SCOPED_TRACE(c.what);
        Script script;
        script.subdirectory = subdirectory_;
        InstallBlock(script);
        ziptest::ZipFixtureEntry good;
        good.name = "good.txt";
        good.data = ziptest::TextBytes(500, 1);
        ziptest::ZipFixtureEntry other;
        other.name = c.name;
        other.data = ziptest::TextBytes(500, 2);
        std::vector<uint8_t> bytes = ziptest::WriteZip({good, other});
        // The changed byte is number 138: 30 bytes of local header, 8 for the name good.txt, then
        // 100 into the entry's data. Flipping one bit keeps the size the same, so the size check
        // passes and only a check of the contents can find the damage.
        if (c.flip)
            bytes[30 + 8 + 100] ^= 1;
        const std::string archive = std::string(Exapi().tempDirectory) + "\\game.zip";
        ASSERT_TRUE(ziptest::WriteFileBytes(archive, bytes));
        ComponentScript component;
        component.recordId = c.flip ? 1001 : 1002; // a record of its own: no waiting archive
        component.archiveSize = static_cast<uint32_t>(bytes.size());
        Components(77, {component});
        Atom(66);
        // Boxes recorded in the earlier round are dropped, so that the first box read below
        // belongs to this delivery.
        prompts_->calls().clear();
        const size_t mark = LogLineCount();
        Deliver("game.zip", component.fileId, component.archiveSize);
        const auto boxes = prompts_->Boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes[0].text.find(c.text), std::string::npos) << boxes[0].text;
        EXPECT_FALSE(Exists(archive));
        // In the unsafe archive good.txt is intact and comes first, yet it must not be installed
        // either: one bad entry rejects the whole archive before anything is left in the install
        // directory.
        EXPECT_FALSE(Exists(install_ + "\\good.txt"));
        EXPECT_FALSE(Exists(std::string(KezGetClientDirectory()) + "\\evil.txt"));
        EXPECT_TRUE(Contains(Reports(mark), "InstallApp Failed."));
        // Waiting here also keeps the rounds apart; a late packet from the first would otherwise
        // satisfy the wait of the second.
        ASSERT_TRUE(PumpUntil([&] { return !Packets(mark).empty(); }));
    }
}

TEST_F(ExapiTest, AtomsAndNotificationsDuringABoxLeaveTheInstallSound) {
    // While the damaged-archive box is up, the service's script frees the session, the
    // transfer engine reports a failure and the connection drops: the install that shows the
    // box must come back to a session that is gone, not to freed memory.
    Script script;
    script.subdirectory = subdirectory_;
    InstallBlock(script);
    ziptest::ZipFixtureEntry entry;
    entry.name = "readme.txt";
    entry.data = ziptest::TextBytes(500, 1);
    std::vector<uint8_t> bytes = ziptest::WriteZip({entry});
    // The name readme.txt has 10 characters, so the changed byte is 30 + 10 + 100 = 140, inside
    // the entry's data.
    bytes[30 + 10 + 100] ^= 1;
    ASSERT_TRUE(ziptest::WriteFileBytes(std::string(Exapi().tempDirectory) + "\\game.zip", bytes));
    ComponentScript component;
    component.archiveSize = static_cast<uint32_t>(bytes.size());
    Components(77, {component});
    Atom(66);
    bool once = false;
    // The callback runs while the install is still on the stack below the box. It acts only for
    // the first box, since its own atoms and notifications could lead to another one.
    prompts_->OnBox([&] {
        if (once)
            return;
        once = true;
        EXPECT_EQ(Number(34, 1).status, 3); // no component open: the session is freed
        FileNotify(TOOL_FILE_FAILED, {static_cast<intptr_t>(component.fileId)});
        int32_t status = 0;
        kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 58, &status);
        EXPECT_EQ(Atom(66).status, 3);
    });
    const size_t mark = LogLineCount();
    Deliver("game.zip", component.fileId, component.archiveSize);
    // Without this check the test would also pass if no box had appeared and nothing had
    // interrupted the install.
    EXPECT_TRUE(once);
    EXPECT_TRUE(Contains(Reports(mark), "ACSFS : No Current Component"));
    EXPECT_EQ(FindSession(sid_ % 1000), nullptr);
    EXPECT_FALSE(SessionsInUse());
}

TEST_F(ExapiTest, AnArchiveOfAnotherSizeIsNotInstalled) {
    Script script;
    script.subdirectory = subdirectory_;
    InstallBlock(script);
    const uint32_t size = PutArchive("game.zip", Game().entries);
    ComponentScript component;
    // The archive itself is intact and is delivered with its true size. Only the size announced by
    // the script is one too large, so the comparison of the two is what must reject it.
    component.archiveSize = size + 1;
    Components(77, {component});
    Atom(66);
    Deliver("game.zip", component.fileId, size);
    EXPECT_FALSE(Exists(install_ + "\\addonapp.exe"));
    const auto boxes = prompts_->Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].text.find("damaged"), std::string::npos);
}

// ---- Prompts ----

TEST_F(ExapiTest, CancelAtTheInstallQuestionEndsTheSession) {
    Script script;
    // With no flags set, nothing tells the tool where to install, so it has to ask for a
    // directory. The answer 2 prepared below cancels that question.
    script.flags = 0;
    InstallBlock(script);
    Components(77, {ComponentScript{}});
    directoryAnswers_ = {2};
    const size_t mark = LogLineCount();
    EXPECT_EQ(Atom(66).status, 3);
    const auto boxes = prompts_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The installation was cancelled.");
    EXPECT_EQ(boxes[0].caption, "Kezworks Installer");
    EXPECT_TRUE(Contains(Reports(mark), "5 Dialog cancelled"));
    // The cancel comes before the download, so nothing may have been requested and no session may
    // remain.
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(FindSession(sid_ % 1000), nullptr);
}

TEST_F(ExapiTest, AChosenDirectoryIsStoredAndConfirmed) {
    Script script;
    script.flags = 0;
    InstallBlock(script);
    Components(77, {ComponentScript{}});
    directoryAnswers_ = {1};
    // The dialog's proposal stands: the client's drive.
    EXPECT_EQ(Atom(66).status, 1);
    InstallRecord stored;
    ASSERT_TRUE(InstallRecordOf(77, &stored));
    EXPECT_EQ(stored.confirmed & INSTALL_CONFIRMED, INSTALL_CONFIRMED);
    EXPECT_EQ(std::string(stored.installDirectory),
              std::string(KezGetClientDirectory()).substr(0, 3));
    EXPECT_EQ(requests_.size(), 1u);
}

TEST_F(ExapiTest, TheLocateAnswersGiveTheirThreeOutcomes) {
    struct Case {
        int answer;
        uint32_t flags;
        const char* report; // null: the install goes on
    };
    // Answer 2 cancels, 7 is not one the tool knows, and 6 accepts the located folder. The first
    // two must end with a report and without a download request.
    const Case cases[] = {
        {2, INSTALL_LAUNCHED, "Locate Cancel Pressed."},
        {7, INSTALL_LAUNCHED | INSTALL_LOCATE, "PerformVersioning : Unknown dialog return value."},
        {6, INSTALL_LAUNCHED, nullptr},
    };
    // The folder holds a file with the name of the script's program, so it can pass as the place
    // where the application is already installed.
    const std::string located = FreshFolder("located");
    std::ofstream(located + "\\addonapp.exe") << "program";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Script script;
        script.flags = c.flags;
        InstallBlock(script);
        Components(77, {ComponentScript{}});
        locateAnswers_ = {c.answer};
        prompts_->answers() = {IDYES}; // the update question of an installed application
        locatedDirectory_ = located;
        // Requests add up over the rounds, so they are cleared for the count of one to hold for
        // this round alone.
        requests_.clear();
        const size_t mark = LogLineCount();
        Atom(66);
        if (c.report != nullptr) {
            EXPECT_TRUE(Contains(Reports(mark), c.report));
            EXPECT_TRUE(requests_.empty());
        } else {
            InstallRecord stored;
            ASSERT_TRUE(InstallRecordOf(77, &stored));
            EXPECT_EQ(std::string(stored.installDirectory), located);
            EXPECT_EQ(requests_.size(), 1u) << ::testing::PrintToString(Reports(mark));
        }
        // A session that outlived its round would be met by the next one, which uses the same
        // application and session number. After a round that ended its own session there is
        // nothing to free.
        if (InstallSession* session = FindSession(sid_ % 1000))
            FreeSession(session);
    }
}

// ---- Versions and copy rules ----

TEST_F(ExapiTest, FixedVersionsOfVersionResources) {
    EXPECT_EQ(ReadFixedVersion(WinePath(VERSION_B0_DLL).c_str()), "1.2.3.4");
    EXPECT_EQ(ReadFixedVersion(WinePath(VERSION_E4_DLL).c_str()), "2.0.0.1");
    EXPECT_EQ(ReadFixedVersion(WinePath(VERSION_NONE_DLL).c_str()), "");
    EXPECT_EQ(CompareFileVersion(WinePath(VERSION_B0_DLL).c_str(), "1.2.3.5"), -1);
    EXPECT_EQ(CompareFileVersion(WinePath(VERSION_B0_DLL).c_str(), "1.2.3"), 1);
    EXPECT_EQ(CompareFileVersion(WinePath(VERSION_E4_DLL).c_str(), "2.0.0.1"), 0);
    EXPECT_EQ(CompareFileVersion(WinePath(VERSION_NONE_DLL).c_str(), "0.0.0.1"), -1);
    EXPECT_EQ(CompareFileVersion(WinePath(VERSION_NONE_DLL).c_str(), ""), 0);
}

TEST_F(ExapiTest, SystemCopyModesWriteOnlyIntoTheInstallDirectory) {
    for (uint32_t mode : {COMPONENT_SYSTEM_MODE1, COMPONENT_SYSTEM_MODE2048}) {
        SCOPED_TRACE(mode);
        Script script;
        script.subdirectory = subdirectory_;
        InstallBlock(script);
        // The mode is part of the name, so a file left over from the first round cannot satisfy
        // the checks of the second.
        const std::string name = "kezsys" + std::to_string(mode) + ".dll";
        const uint32_t size = PutArchive("sys.zip", {FileEntry(name, VERSION_B0_DLL)});
        ComponentScript component;
        component.archiveSize = size;
        component.subdirectory = "lib";
        component.systemFile = name;
        // This is exactly the version of the DLL in the archive, so the delivered file meets the
        // requirement.
        component.requiredVersion = "1.2.3.4";
        component.flags = mode;
        Components(77, {component});
        Atom(66);
        Deliver("sys.zip", component.fileId, size);
        // The library may land below either the install or the client directory. What must not
        // happen is a copy in the Windows system directory, with or without the component's
        // subdirectory.
        EXPECT_TRUE(Exists(install_ + "\\lib\\" + name) ||
                    Exists(std::string(KezGetClientDirectory()) + "\\lib\\" + name));
        EXPECT_FALSE(Exists(SystemDirectory() + "\\" + name));
        EXPECT_FALSE(Exists(SystemDirectory() + "\\lib\\" + name));
        const std::vector<uint8_t> bytes = VersionRecordBytes(77, 1001);
        ASSERT_GE(bytes.size(), 1497u);
        VersionRecordHead head;
        std::memcpy(&head, bytes.data(), sizeof head);
        // Each mode has to leave its own flag in the version record.
        EXPECT_TRUE(head.flags &
                    (mode == COMPONENT_SYSTEM_MODE1 ? VERSION_MODE1 : VERSION_MODE2048));
        RemoveTree(std::string(KezGetClientDirectory()) + "\\lib");
        if (InstallSession* session = FindSession(sid_ % 1000))
            FreeSession(session);
    }
}

TEST_F(ExapiTest, ALoadedTargetIsNeverReplaced) {
    Script script;
    script.subdirectory = subdirectory_;
    InstallBlock(script);
    CreateDirectoryA(install_.c_str(), nullptr);
    const std::string target = install_ + "\\kezload.dll";
    ASSERT_TRUE(CopyFileA(WinePath(VERSION_B0_DLL).c_str(), target.c_str(), FALSE));
    HMODULE loaded = LoadLibraryExA(target.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(loaded, nullptr);
    // The first load only opens the file as data; this one maps it as a real module of the
    // process. The target is therefore in use throughout the delivery.
    HMODULE mapped = LoadLibraryA(target.c_str());
    ASSERT_NE(mapped, nullptr);
    const uint32_t size = PutArchive("load.zip", {FileEntry("kezload.dll", VERSION_E4_DLL)});
    ComponentScript component;
    component.archiveSize = size;
    // Even flags that ask for overwriting must not replace a file that is loaded.
    component.flags = COMPONENT_OVERWRITE | COMPONENT_ALWAYS_OLD;
    Components(77, {component});
    Atom(66);
    Deliver("load.zip", component.fileId, size);
    EXPECT_EQ(ReadFixedVersion(target.c_str()), "1.2.3.4");
    // Each load is released by its own call. Windows does not let a mapped DLL be deleted, so the
    // folder can be cleared only after this.
    FreeLibrary(mapped);
    FreeLibrary(loaded);
    // Not written by the install, so never removed by it either.
    const std::vector<uint8_t> bytes = VersionRecordBytes(77, 1001);
    // The file is still listed, giving 1497 + 307 = 1804 bytes, but it carries no mark.
    ASSERT_EQ(bytes.size(), 1497u + 307u);
    VersionFileEntry file;
    std::memcpy(&file, bytes.data() + 1497, sizeof file);
    EXPECT_EQ(file.marks, 0u);
}

// ---- Restart ----

TEST_F(ExapiTest, TwoComponentsThatWantARestartAskOnceAfterTheLastSetup) {
    Script script;
    script.subdirectory = subdirectory_;
    InstallBlock(script);
    ziptest::ZipFixtureEntry setup = FileEntry("setupapp.exe", SETUPAPP_EXE, false);
    std::vector<ComponentScript> components(2);
    // The parts differ in record id, file id, archive and folder, so each delivery can be matched
    // to its component and each setup leaves its own marker.
    for (int i = 0; i < 2; ++i) {
        const std::string archive = "part" + std::to_string(i) + ".zip";
        components[i].recordId = 2001 + i;
        components[i].fileId = 0x100 + i;
        components[i].subdirectory = "part" + std::to_string(i);
        components[i].setup = "setupapp.exe";
        components[i].flags = COMPONENT_RESTART;
        components[i].archiveSize = PutArchive(archive, {setup});
    }
    Components(77, components);
    EXPECT_EQ(Atom(66).status, 1);
    prompts_->answers() = {IDYES};
    Deliver("part0.zip", components[0].fileId, components[0].archiveSize);
    // Delivering the first part must have led to the request for the second, although the first
    // one already wants a restart.
    ASSERT_EQ(requests_.size(), 2u);
    Deliver("part1.zip", components[1].fileId, components[1].archiveSize);
    // The wait ends at the first restart. Pumping for another 1.5 seconds gives a wrong second one
    // time to happen before the count is checked.
    ASSERT_TRUE(PumpUntil([&] { return restarts_ != 0; }, 30000));
    PumpFor(1500);
    EXPECT_EQ(restarts_, 1);
    size_t questions = 0;
    // Other boxes may appear as well, so only those with the restart text are counted; each
    // comparison adds 0 or 1.
    for (const auto& box : prompts_->Boxes())
        questions += box.text.find("Windows must restart") != std::string::npos;
    EXPECT_EQ(questions, 1u);
    EXPECT_TRUE(Exists(install_ + "\\part0\\setup.marker"));
    EXPECT_TRUE(Exists(install_ + "\\part1\\setup.marker"));
}

// ---- Uninstall ----

TEST_F(ExapiTest, UninstallRunsTheUninstallerAndRemovesOnlyMarkedFiles) {
    Script script;
    script.subdirectory = subdirectory_;
    InstallBlock(script);
    const uint32_t size = PutArchive("game.zip", Game().entries);
    ComponentScript component;
    component.archiveSize = size;
    Components(77, {component});
    Atom(66);
    Deliver("game.zip", component.fileId, size);
    ASSERT_TRUE(Exists(install_ + "\\data\\kez.dll"));
    // This file is in no archive and so in no version record. It stands for data that the removal
    // must leave alone.
    std::ofstream(install_ + "\\saved game.dat") << "the user's own";

    EXPECT_EQ(Number(60, 77).status, 1);
    ASSERT_TRUE(PumpUntil([&] { return Exists(install_ + "\\uninstall.log"); }, 20000));
    // The uninstaller logs its command line: the quoted program path, then the switch.
    EXPECT_NE(ReadText(install_ + "\\uninstall.log").find("uninstapp.exe\" -UNINSTALL"),
              std::string::npos);
    // The files go only some time after the uninstaller has started, so the test waits for one of
    // them to vanish before it checks the others.
    ASSERT_TRUE(PumpUntil([&] { return !Exists(install_ + "\\data\\kez.dll"); }, 20000));
    EXPECT_FALSE(Exists(install_ + "\\addonapp.exe"));
    EXPECT_TRUE(Exists(install_ + "\\saved game.dat"));
    // The uninstaller wrote this log itself, so the install never marked it and it has to stay,
    // like the saved game.
    EXPECT_TRUE(Exists(install_ + "\\uninstall.log"));
    EXPECT_TRUE(VersionRecordBytes(77, 1001).empty());
}

TEST_F(ExapiTest, AnEmptyUninstallProgramIsRefused) {
    Script script;
    // With no uninstall program in the record there is nothing to run. The atom must be refused
    // with one box and a report instead of starting an empty command.
    script.uninstall.clear();
    InstallBlock(script);
    const size_t mark = LogLineCount();
    EXPECT_EQ(Number(60, 77).status, 3);
    EXPECT_TRUE(Contains(Reports(mark), "AUI : Can't uninstall.."));
    const auto boxes = prompts_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Kezworks Application Manager");
}

} // namespace
