#include "transfer_engine.h"

#include "exapi_state.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "transfer_estimates.h"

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
    SendRaw(packet, code < 0 ? 2 : 3);
}

void Status(const std::string& text) {
    DebugLine("%s", text.c_str());
    tool::SendShared(1, 1, 288, kStatusForm, 2, text.c_str(), -1);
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
    return static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

std::string BaseName(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// ---- Progress ----

void ShowProgress() {
    Engine& engine = State();
    const unsigned percent = transfer::Percent(engine.record.resume, engine.record.length);
    if (percent == engine.lastPercent)
        return;
    engine.lastPercent = percent;
    tool::SendShared(1, 1, 288, engine.progressForm, 1,
                     Format("File Transfer - %u%%", percent).c_str(), static_cast<int>(percent));
    const std::string estimate = transfer::EstimateDuring(
        engine.record.resume, engine.record.length, GetTickCount() - engine.startTick, "remaining");
    tool::SendShared(1, 1, 288, engine.progressForm, 2, estimate.c_str(), -1);
}

// ---- Ending a transfer ----

void CloseFile() {
    Engine& engine = State();
    if (engine.file != INVALID_HANDLE_VALUE)
        CloseHandle(engine.file);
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
    engine.lastPercent = 101;
    ++engine.generation;
}

} // namespace transfer_engine
