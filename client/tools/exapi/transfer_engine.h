// The file-transfer engine's own state and the helpers its units share: the downloads and the
// handlers (file_transfer.cpp), the uploads (transfer_uploads.cpp) and the calls out and the
// ends of a transfer (transfer_engine.cpp). Internal to the tool. User-interface thread only.
//
// Every call out (a notification, a box, a send) may re-enter the engine and end the transfer:
// generation grows at every end, and callers compare it before going on.
#pragma once

#include "kezcore.h"
#include "start_packet.h"
#include "transfer_codec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace transfer_engine {

constexpr uint32_t kProgressForm = 2656592;
constexpr uint32_t kStatusForm = 2101776;
constexpr uint32_t kManagerForm = 2101777;

struct Engine {
    TransferRecord record = {};
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string path;
    transfer::PacketDecoder decoder;
    bool requested = false; // a download was asked for; its start packet is due
    bool receiving = false;
    bool sending = false;
    uint32_t generation = 0; // grows whenever a transfer ends: callers re-check after calls out
    DWORD startTick = 0;
    unsigned lastPercent = 101;
    bool compress = true;
    uint32_t maxPayload = 1017;
    bool hasReply = false;
    uint8_t reply[2] = {};
    bool closeAfter = false;
    bool batch = false;
    bool statusWindow = false;
    uint32_t progressForm = kProgressForm;
    uint16_t spool = 0;
    std::string chosen; // the file the user chose to send in this session
    // The upload.
    uint8_t letter = 'x';
    std::vector<uint8_t> memory; // a thumbnail's bytes
    bool fromMemory = false;
    uint64_t uploadLength = 0;
    uint64_t consumed = 0; // input bytes coded
    uint32_t windowed = 0; // bytes sent since the service last asked for more
    bool paused = false;
    bool lastSent = false;
    std::vector<uint8_t> block; // the 16 KB read block
    size_t blockUsed = 0;
    size_t blockAt = 0;
    uint32_t managerForm = 0; // the form value of the download manager once opened
    // The request being built by download-manager atoms.
    uint32_t numbers[24] = {};
    std::string texts[24];
};

// The engine of the module (made on first use, kept until the process ends).
Engine& State();

// (1, 35, 6): raw bytes to the service, with a callback posted once they went.
void SendRaw(const uint8_t* data, size_t size, void (*callback)(intptr_t) = nullptr,
             intptr_t value = 0);
// 'x', type and, when code is not negative, the code byte.
void Answer(uint8_t type, int code = -1);
// A file notification (kind 11, id 8).
template <class... A> intptr_t Notify(int message, A... args) {
    int32_t status = 0;
    return kez::Send(TOOL_KIND_FILE, TOOL_ID_FILE, message, &status, args...);
}
template <class... A> intptr_t NotifyStatus(int message, int32_t* status, A... args) {
    return kez::Send(TOOL_KIND_FILE, TOOL_ID_FILE, message, status, args...);
}
// kezcore's clock text (1, 34, 19) from its 12th character on: "17:22:47 2026" of
// "Thu Dec 17 17:22:47 2026"; empty when the library gives no such text.
constexpr size_t kClockStampFrom = 11;
std::string ClockStamp();
// A status line: the debug list, and the status form "File Transfer Status" as
// "<text> (<clock stamp>)" and character 127.
void Status(const std::string& text);
// A report at level 2, also as a status line.
void Report(const std::string& text);
// A message box through the prompt seam.
int Box(const char* text, const char* caption, UINT type);
void PutBig(uint8_t* at, uint32_t value);
uint32_t GetBig(const uint8_t* at);
// The part of a name after its last '\\' or '/'.
std::string BaseName(const std::string& name);

// The kind of screen name signed on, kezcore's (1, 34, 18): registered when the library does
// not answer, a guest for an answer other than 0, 1 and 2.
enum class ScreenName { Registered = 0, Guest = 1, NewUser = 2 };
ScreenName SignedOnAs();
// Shows the download manager (kezcore's form 2101777): the one opened before when it is still
// open, else a new one with a fresh form value.
void OpenDownloadManager();

// The percentage and the estimate, when the percentage changed.
void ShowProgress();
void CloseFile();
// Ends whatever runs without telling anyone; generation grows.
void ResetTransfer();

// Uploads (transfer_uploads.cpp).
void StartUpload(const StartPacket& start, bool formB);
// 'dt': the size of a local file, or 0xFF.
void UploadOffer(const uint8_t* data, size_t size);
// 'ht': the user chooses the file to send.
void ChooseFile();
// Up to nine packets of the upload; the ninth continues by its callback.
void SendUploadPackets();

} // namespace transfer_engine
