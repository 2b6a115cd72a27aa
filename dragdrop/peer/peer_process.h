// PeerProcess: a helper program that a test or benchmark starts and talks to (peer_messages.h).
// The object makes a controller window, starts "<program> <controller window> <arguments>" from
// the folder of the running program, and waits for its "ready <window> <second window>" report.
// Reports are kept in arrival order; they arrive while this thread pumps messages (WaitReport,
// TakeReport, or any SendMessage the test makes). The peer is told to quit, and ended if it does
// not, when the object goes.
// Threads: the thread that made the object.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dndpeer {

class PeerProcess {
public:
    // program: a file name beside the running program, or a path relative to its folder.
    PeerProcess(const std::string& program, const std::string& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The first report starting with prefix, left in Reports(). A loaded machine may start or
    // run the peer slowly, so the wait ends when the peer has ended without the report, or after
    // two minutes; "" then.
    std::string WaitReport(const std::string& prefix);
    // As WaitReport, but the report is taken out of Reports().
    std::string TakeReport(const std::string& prefix);
    // Sends a command line to the peer's window; the peer's answer.
    LRESULT Command(const std::string& text);
    // A window as the peer's commands write it (32-bit hexadecimal).
    static std::string Hex(HWND window);

    std::vector<std::string>& Reports() { return reports_; }
    HWND Controller() const { return controller_; }

    HWND window = nullptr;       // of the ready report; null when the peer did not start
    HWND secondWindow = nullptr; // of the ready report

private:
    static LRESULT CALLBACK ControllerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    std::vector<std::string>::iterator Find(const std::string& prefix);

    HWND controller_ = nullptr;
    PROCESS_INFORMATION process_{};
    std::vector<std::string> reports_;
};

} // namespace dndpeer
