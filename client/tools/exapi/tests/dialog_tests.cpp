// The install dialogs and the save hook, run modally on the test's thread and driven through
// their messages by a second thread, as a user would.
#include "exapi_fixture.h"

#include "confined_path.h"
#include "dialog_ids.h"
#include "install_dialogs.h"
#include "save_hook.h"
#include "string_ids.h"

#include <commdlg.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

using namespace exapitest;

namespace {

// Waits for a condition another thread makes true (20 s at most).
bool WaitFor(const std::function<bool()>& done) {
    // The condition is tested before the clock, so one that is already true never fails on time.
    // Most callers ignore the answer and let their later expectations show a timeout.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!done()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(10);
    }
    return true;
}

// A visible dialog of the thread with that caption.
HWND FindDialog(DWORD thread, const std::string& caption) {
    // The enumeration callback can't capture, so the caption and the result travel through its
    // LPARAM.
    struct Search {
        const std::string* caption;
        HWND found;
    } search = {&caption, nullptr};
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM context) -> BOOL {
            auto* search = reinterpret_cast<Search*>(context);
            char text[128] = {};
            GetWindowTextA(window, text, sizeof text);
            char name[16] = {};
            GetClassNameA(window, name, sizeof name);
            // "#32770" is the system's window class for dialogs. Visibility matters too: a modal
            // dialog is normally shown after WM_INITDIALOG, so a visible one has its controls
            // filled in.
            if (*search->caption == text && std::string(name) == "#32770" &&
                IsWindowVisible(window)) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Answers null when no such dialog appears in time; the drivers then return early.
HWND WaitForDialog(DWORD thread, const std::string& caption) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindDialog(thread, caption)) != nullptr; });
    return found;
}

// Reading a window of the other thread sends it WM_GETTEXT, so that thread must be handling
// messages, as it does inside a modal loop.
std::string WindowText(HWND window) {
    char text[MAX_PATH] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Posted rather than sent: a button may open another modal dialog, and a sent click would not
// return until that one was closed.
void Click(HWND dialog, int id) {
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

class DialogTest : public ExapiTest {
protected:
    void SetUp() override {
        ExapiTest::SetUp();
        // Runs for each prompt the code under test raises. The count is atomic because the driver
        // thread polls it while the modal thread raises the prompts.
        prompts_->OnBox([this] { ++boxes_; });
    }
    // Runs driver on a second thread while modal runs here.
    template <class Modal> auto Drive(const std::function<void(DWORD)>& driver, Modal modal) {
        // Must be read here, because inside the helper the call would give the helper's own id and
        // no dialog would be found.
        const DWORD self = GetCurrentThreadId();
        std::thread helper([&] { driver(self); });
        auto result = modal();
        // Joining before returning lets a test read the variables its driver filled without
        // further locking.
        helper.join();
        return result;
    }
    std::atomic<int> boxes_{0};
};

TEST_F(DialogTest, TheLocationDialogRefusesABareRootAndCreatesADirectory) {
    char root[MAX_PATH] = "C:\\";
    LocationRequest bare;
    bare.path = root;
    std::string label;
    bool stayed = false;
    const INT_PTR refused = Drive(
        [&](DWORD thread) {
            HWND dialog = WaitForDialog(thread, "Change Install Location");
            if (dialog == nullptr)
                return;
            label = WindowText(GetDlgItem(dialog, IDC_LOCATION_LABEL));
            Click(dialog, IDOK);
            // The click is only posted, so waiting for the prompt proves OK was processed before
            // the dialog is checked for still being open.
            WaitFor([&] { return boxes_ > 0; });
            stayed = IsWindow(dialog) && IsWindowVisible(dialog);
            Click(dialog, IDCANCEL);
        },
        [&] { return LocationDialog(nullptr, &bare); });
    // The dialog answers 2 for Cancel and 1 for OK.
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(label, "C:\\");
    EXPECT_TRUE(stayed) << "OK on a bare root keeps the dialog open";
    auto boxes = prompts_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadText(IDS_FOLDER_UNUSABLE));
    EXPECT_STREQ(root, "C:\\") << "a refused choice leaves the path alone";

    // From an existing folder: "Create Dir" makes a folder and moves into it; OK answers it.
    char path[MAX_PATH] = {};
    CopyCut(path, sizeof path, folder_.c_str());
    LocationRequest start;
    // The request points at the test's buffer, and the accepted folder is written back there,
    // which is what the comparison of path with made checks.
    start.path = path;
    start.title = "Locate KEZ ADDON";
    const std::string made = folder_ + "\\NewGames";
    std::string moved;
    const INT_PTR chosen = Drive(
        [&](DWORD thread) {
            HWND dialog = WaitForDialog(thread, "Locate KEZ ADDON");
            if (dialog == nullptr)
                return;
            Click(dialog, IDC_LOCATION_CREATE);
            HWND name = WaitForDialog(thread, "New Directory");
            if (name == nullptr)
                return;
            SetDlgItemTextA(name, IDC_NEW_DIRECTORY_EDIT, "NewGames");
            Click(name, IDOK);
            HWND label = GetDlgItem(dialog, IDC_LOCATION_LABEL);
            // The label follows the new folder only after the other thread has handled the click.
            // An OK sent earlier could answer the old folder.
            WaitFor([&] { return WindowText(label) == made; });
            moved = WindowText(label);
            Click(dialog, IDOK);
        },
        [&] { return LocationDialog(nullptr, &start); });
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(moved, made);
    EXPECT_EQ(std::string(path), made);
    EXPECT_TRUE(Exists(made));

    // With flag 1 there is no "Create Dir".
    LocationRequest hidden;
    hidden.path = path;
    hidden.flags = LOCATION_NO_CREATE;
    // Starts as true so that the test fails if the dialog never appears.
    bool createShown = true;
    Drive(
        [&](DWORD thread) {
            HWND dialog = WaitForDialog(thread, "Change Install Location");
            if (dialog == nullptr)
                return;
            createShown = IsWindowVisible(GetDlgItem(dialog, IDC_LOCATION_CREATE));
            Click(dialog, IDCANCEL);
        },
        [&] { return LocationDialog(nullptr, &hidden); });
    EXPECT_FALSE(createShown);
}

TEST_F(DialogTest, TheSaveHookHidesItsFiveControlsAndRefusesANameWithABlank) {
    char file[MAX_PATH] = {};
    OPENFILENAMEA request = {};
    request.lStructSize = sizeof request;
    request.lpstrFile = file;
    request.nMaxFile = MAX_PATH;
    request.lpstrInitialDir = folder_.c_str();
    request.lpstrTitle = "Choose a Folder";
    // OFN_ENABLEHOOK without OFN_EXPLORER selects the old-style dialog, whose controls are direct
    // children, so GetDlgItem on the dialog finds them.
    request.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    request.lpfnHook = SaveHookProc;
    std::vector<int> visible;
    std::string name;
    bool createButton = false;
    bool stayed = false;
    Drive(
        [&](DWORD thread) {
            HWND dialog = WaitForDialog(thread, "Choose a Folder");
            if (dialog == nullptr)
                return;
            for (int id : {1089, 1090, 1152, 1120, 1136})
                if (IsWindowVisible(GetDlgItem(dialog, id)))
                    visible.push_back(id);
            // A hidden control still holds its text, so the name can be read although the user
            // never sees it.
            name = WindowText(GetDlgItem(dialog, 1152));
            createButton = IsWindowVisible(GetDlgItem(dialog, 1000));
            Click(dialog, 1000);
            HWND ask = WaitForDialog(thread, "Create Directory");
            if (ask == nullptr)
                return;
            // The blank is what gets refused; "Kez2" below, only letters and a digit, is accepted.
            SetDlgItemTextA(ask, IDC_NAME_EDIT, "a b");
            Click(ask, IDOK);
            // The prompt marks the moment the refusal was handled; only then does it mean
            // something that the name dialog is still there.
            WaitFor([&] { return boxes_ > 0; });
            stayed = IsWindow(ask) && IsWindowVisible(ask);
            SetDlgItemTextA(ask, IDC_NAME_EDIT, "Kez2");
            Click(ask, IDOK);
            // The save dialog is cancelled only after the name dialog is gone, by which time the
            // accepted name has been dealt with.
            WaitFor([&] { return !IsWindow(ask); });
            Click(dialog, IDCANCEL);
        },
        [&] { return GetSaveFileNameA(&request); });
    EXPECT_TRUE(visible.empty()) << visible.size();
    EXPECT_EQ(name, "Junk.txt");
    EXPECT_TRUE(createButton);
    EXPECT_TRUE(stayed) << "the name dialog stays for a correction";
    const auto boxes = prompts_->Boxes();
    ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;
    EXPECT_EQ(boxes[0].text, "Only alphanumeric characters allowed! (a-Z & 0-9)");
    EXPECT_EQ(boxes[0].caption, "ERROR");
    EXPECT_FALSE(Exists(folder_ + "\\a b"));
    EXPECT_TRUE(Exists(folder_ + "\\Kez2")) << "made inside the selected folder";
}

TEST_F(DialogTest, TheInstallDialogShowsTheTitleAndPathAndAnswersTheEdit) {
    char path[MAX_PATH] = "C:\\KEZ\\Games";
    std::string text;
    std::string shown;
    // The buffer serves both ways: it fills the edit when the dialog opens and receives the edited
    // text on OK.
    const int ok = Drive(
        [&](DWORD thread) {
            HWND dialog = WaitForDialog(thread, "Kez Installer 1.0");
            if (dialog == nullptr)
                return;
            text = WindowText(GetDlgItem(dialog, IDC_INSTALL_TEXT));
            shown = WindowText(GetDlgItem(dialog, IDC_INSTALL_PATH));
            SetDlgItemTextA(dialog, IDC_INSTALL_PATH, "D:\\Other");
            Click(dialog, IDC_INSTALL_OK);
        },
        [&] { return InstallDialog("Kez Addon", path); });
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(text, "Kez Addon will be installed in this folder:");
    EXPECT_EQ(shown, "C:\\KEZ\\Games");
    EXPECT_STREQ(path, "D:\\Other");

    // The second run starts from "D:\\Other" and is cancelled, so the same text afterwards shows
    // that Cancel writes nothing back.
    const int cancelled = Drive(
        [&](DWORD thread) {
            HWND dialog = WaitForDialog(thread, "Kez Installer 1.0");
            if (dialog != nullptr)
                Click(dialog, IDCANCEL);
        },
        [&] { return InstallDialog("Kez Addon", path); });
    EXPECT_EQ(cancelled, 2);
    EXPECT_STREQ(path, "D:\\Other");
}

TEST_F(DialogTest, TheLocateQuestionAnswersNoCancelOrAFolderThatHoldsTheProgram) {
    char directory[MAX_PATH] = {};
    // Answers are queued before the call and used up by the prompts in order. The question returns
    // the button's own number: 7 for IDNO, 2 for IDCANCEL and, further down, 6 for IDYES.
    prompts_->answers().push_back(IDNO);
    EXPECT_EQ(LocateQuestion("Kez Addon", "addon.exe", directory), 7);
    prompts_->answers().push_back(IDCANCEL);
    EXPECT_EQ(LocateQuestion("Kez Addon", "addon.exe", directory), 2);
    auto boxes = prompts_->Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              LoadText(IDS_LOCATE_QUESTION) + "\"addon.exe\"" + LoadText(IDS_LOCATE_QUESTION_END));
    EXPECT_EQ(boxes[0].caption, LoadText(IDS_LOCATE_CAPTION));

    // Yes: a folder without the program asks again; Cancel there answers 2.
    const std::string empty = folder_ + "\\empty";
    const std::string holder = folder_ + "\\holder";
    CreateDirectoryA(empty.c_str(), nullptr);
    CreateDirectoryA(holder.c_str(), nullptr);
    // An empty file is enough, since the search is for the program's name in the folder.
    CloseHandle(CreateFileA((holder + "\\addon.exe").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr));
    // Forgets the two earlier prompts, so that the count of 2 below covers this run alone.
    prompts_->calls().clear();
    // Yes answers the question itself, and Retry answers the prompt raised when the first folder
    // turns out not to hold the program.
    prompts_->answers().assign({IDYES, IDRETRY});
    // The buffer also chooses where the dialog opens, so the first round can accept the empty
    // folder with a plain OK.
    CopyCut(directory, sizeof directory, empty.c_str());
    int rounds = 0;
    const int found = Drive(
        [&](DWORD thread) {
            for (const std::string& pick : {empty, holder}) {
                HWND dialog = WaitForDialog(thread, "Locate KEZ ADDON");
                if (dialog == nullptr)
                    return;
                ++rounds;
                // The dialog starts in the folder it was given; the second round opens holder.
                if (pick == holder) {
                    HWND list = GetDlgItem(dialog, IDC_LOCATION_LIST);
                    // Waits until the dialog shows its starting folder, so that the list is filled
                    // before an entry is selected.
                    WaitFor([&] {
                        return WindowText(GetDlgItem(dialog, IDC_LOCATION_LABEL)) == empty;
                    });
                    SendMessageA(list, LB_SETCURSEL, 0, 0); // "[..]"
                    // LB_SETCURSEL notifies nobody, so the double click is posted as the list box
                    // itself would report it.
                    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LOCATION_LIST, LBN_DBLCLK),
                                 reinterpret_cast<LPARAM>(list));
                    // The list is refilled for the parent folder; searching it sooner would look
                    // through the entries of the old one.
                    WaitFor([&] {
                        return WindowText(GetDlgItem(dialog, IDC_LOCATION_LABEL)) == folder_;
                    });
                    // Folders are listed in brackets, and -1 searches from the top. The index is
                    // looked up because the neighbour "[empty]" is in the list too.
                    const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, -1,
                                                    reinterpret_cast<LPARAM>("[holder]"));
                    SendMessageA(list, LB_SETCURSEL, at, 0);
                    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_LOCATION_LIST, LBN_DBLCLK),
                                 reinterpret_cast<LPARAM>(list));
                    WaitFor([&] {
                        return WindowText(GetDlgItem(dialog, IDC_LOCATION_LABEL)) == holder;
                    });
                }
                Click(dialog, IDOK);
                // Both rounds use the same caption, so without this wait the next WaitForDialog
                // could find the dialog that is just closing.
                WaitFor([&] { return !IsWindow(dialog); });
            }
        },
        [&] { return LocateQuestion("Kez Addon", "addon.exe", directory); });
    EXPECT_EQ(found, 6);
    // Two rounds show that the folder without the program was refused and the dialog opened again.
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(std::string(directory), holder);
    boxes = prompts_->Boxes();
    // The question comes first and the report of the miss second; the folder that holds the
    // program raises no prompt.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, LoadText(IDS_LOCATE_MISS) + "addon.exe" + LoadText(IDS_LOCATE_RETRY));
}

} // namespace
