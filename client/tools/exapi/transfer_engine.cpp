/*
 * Keeps the one engine state that downloads and uploads share, and the steps both build on:
 * packets to the service, status texts, the progress display and the reset at a transfer's end.
 * Packets and answers leave through SendRaw, while Report writes its own line and then passes the
 * text on to Status. State returns the same object on each call, so a reset is seen at once by
 * code further up the call stack that still holds a reference.
 */
#include "transfer_engine.h"

#include "exapi_state.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "transfer_estimates.h"

#include <cstring>

namespace transfer_engine {

Engine& State() {
    static Engine* engine = new Engine; // lives with the module
    return *engine;
}

void SendRaw(const uint8_t* data, size_t size, void (*callback)(intptr_t), intptr_t value) {
    tool::SendShared(1, 35, 6, data, size, callback, value);
}

void Answer(uint8_t type, int code) {
    const uint8_t packet[3] = {'x', type, static_cast<uint8_t>(code)};
    // A code of 0 still goes out as a third byte; a negative one leaves it off. Callers pass 0xFF
    // as 255, so it is sent and not taken for "no code".
    SendRaw(packet, code < 0 ? 2 : 3);
}

std::string ClockStamp() {
    char clock[64] = {};
    int32_t status = 0;
    const intptr_t length = kez::Send(1, 34, 19, &status, clock);
    // Terminated by hand before strlen runs, so a text that fills the buffer cannot lead the scan
    // past its end.
    clock[sizeof clock - 1] = 0;
    // The time of day and the year: the clock text without its weekday, month and day.
    if (status != 1 || length <= static_cast<intptr_t>(kClockStampFrom) ||
        std::strlen(clock) <= kClockStampFrom)
        return std::string();
    return clock + kClockStampFrom;
}

void Status(const std::string& text) {
    DebugLine("%s", text.c_str());
    const std::string line = text + " (" + ClockStamp() + ")" + static_cast<char>(127);
    tool::SendShared(1, 1, 288, kStatusForm, 2, line.c_str(), -1);
}

void Report(const std::string& text) {
    ToolReportAt(2, "%s", text.c_str());
    Status(text);
}

int Box(const char* text, const char* caption, UINT type) {
    return ToolMessageBox(text, caption, type);
}

void PutBig(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

uint32_t GetBig(const uint8_t* at) {
    // The top byte is widened before its shift: as a promoted int, a value of 0x80 or more would
    // run into the sign bit. The lower bytes fit an int.
    return static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

std::string BaseName(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

ScreenName SignedOnAs() {
    int32_t status = 0;
    const intptr_t kind = kez::Send(1, 34, 18, &status);
    if (status != 1)
        return ScreenName::Registered;
    // A kind the tool does not know gets the least that any screen name may do.
    switch (kind) {
    case 0:
        return ScreenName::Registered;
    case 2:
        return ScreenName::NewUser;
    default:
        return ScreenName::Guest;
    }
}

void OpenDownloadManager() {
    Engine& engine = State();
    if (engine.managerForm != 0 && tool::SendShared(1, 1, 43, engine.managerForm, 1) != 0) {
        tool::SendShared(1, 1, 238, 3, engine.managerForm);
        return;
    }
    // Opening runs the form's atoms, which may ask for the manager again.
    static bool opening = false;
    // A nested request returns here instead of opening a second form. The scope object clears the
    // flag on each way out, including the failure returns.
    if (opening)
        return;
    struct Opening {
        Opening() { opening = true; }
        ~Opening() { opening = false; }
    } scope;
    // Forgotten before the attempt and set again after the new form is confirmed, so a failure
    // leaves 0 and the next call starts afresh.
    engine.managerForm = 0;
    if (tool::SendShared(1, 2, 0, kManagerForm, 0, 0) == 0) {
        Report("The Download Manager is not available");
        return;
    }
    const uint32_t formValue = tool::NewGlobalId();
    if (formValue != 0)
        tool::SendShared(1, 1, 247, 2, kManagerForm, 0, 0, formValue);
    if (formValue == 0 || tool::SendShared(1, 1, 43, formValue, 1) == 0) {
        Report("The Download Manager could not be opened");
        return;
    }
    engine.managerForm = formValue;
    tool::SendShared(1, 1, 238, 3, formValue);
}

// ---- Progress ----

void ShowProgress() {
    Engine& engine = State();
    const unsigned percent = transfer::Percent(engine.record.resume, engine.record.length);
    if (percent == engine.lastPercent)
        return;
    // Stored before the sends, so a nested call at the same percentage returns early.
    engine.lastPercent = percent;
    tool::SendShared(1, 1, 288, engine.progressForm, 1,
                     Format("File Transfer - %u%%", percent).c_str(), static_cast<int>(percent));
    // The unsigned tick difference stays right when GetTickCount wraps past zero.
    const std::string estimate = transfer::EstimateDuring(
        engine.record.resume, engine.record.length, GetTickCount() - engine.startTick, "remaining");
    tool::SendShared(1, 1, 288, engine.progressForm, 2, estimate.c_str(), -1);
}

// ---- Ending a transfer ----

void CloseFile() {
    Engine& engine = State();
    if (engine.file != INVALID_HANDLE_VALUE)
        CloseHandle(engine.file);
    // Marking the handle as gone makes a second call harmless.
    engine.file = INVALID_HANDLE_VALUE;
}

void ResetTransfer() {
    Engine& engine = State();
    CloseFile();
    engine.requested = false;
    engine.receiving = false;
    engine.sending = false;
    engine.hasReply = false;
    engine.memory.clear();
    engine.fromMemory = false;
    engine.paused = false;
    engine.lastSent = false;
    // No percentage reaches 101, so the next transfer's first ShowProgress draws even at 0 or 100.
    engine.lastPercent = 101;
    ++engine.generation;
}

} // namespace transfer_engine
