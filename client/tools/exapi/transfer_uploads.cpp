/*
 * Sends a local file or an image thumbnail to the service in framed packets, after the user has
 * chosen the file or agreed to it. StartUpload fills the shared engine state and starts
 * SendUploadPackets, which draws input through NextBlock, codes it and stops at the end of the
 * data, at a full window or after nine packets. In the last case a callback resumes the work.
 * Since boxes and sends can end the transfer, the code compares the generation saved beforehand
 * with the current one before it goes on. UploadOffer and ChooseFile answer separate requests
 * about a file's size and name.
 */
#include "transfer_engine.h"

#include "confined_path.h"
#include "exapi_state.h"
#include "tool_calls.h"
#include "transfer_estimates.h"

#include <algorithm>
#include <cstring>

namespace transfer_engine {
namespace {

constexpr uint32_t kThumbValueRecord = 0x14000114;
constexpr uint32_t kThumbLettersRecord = 0x14000113;
constexpr uint32_t kWindowBytes = 4096;
constexpr int kPacketsPerCall = 9;

std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means no path. Callers get an empty string for that and for a failure.
    return length > 0 && length < MAX_PATH ? std::string(full) : std::string();
}

// True when the user chose path in this session, or agrees now.
bool MaySend(const std::string& path) {
    Engine& engine = State();
    const std::string full = FullPath(path);
    if (full.empty())
        return false;
    // Both sides are full paths and compared without case, so another spelling of the chosen file,
    // such as a relative one, does not raise the question again.
    if (!engine.chosen.empty() && _stricmp(full.c_str(), engine.chosen.c_str()) == 0)
        return true;
    const std::string text =
        "The service asks to send this file:\n\n" + full + "\n\nDo you want to send it?";
    return Box(text.c_str(), "File Transfer", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Refills the read block once its bytes are used up. False means a failed read; the end of the
// file returns true with blockUsed 0, and the caller tests for that separately.
bool NextBlock() {
    Engine& engine = State();
    engine.blockAt = 0;
    engine.blockUsed = 0;
    if (engine.fromMemory) {
        // The caller refills after coding the whole previous block, so consumed is also the offset
        // of the next unread byte in memory.
        const size_t left = engine.memory.size() - static_cast<size_t>(engine.consumed);
        engine.blockUsed = std::min(left, transfer::kBlockSize);
        std::memcpy(engine.block.data(), engine.memory.data() + engine.consumed, engine.blockUsed);
        return true;
    }
    DWORD read = 0;
    if (!ReadFile(engine.file, engine.block.data(), static_cast<DWORD>(transfer::kBlockSize), &read,
                  nullptr))
        return false;
    engine.blockUsed = read;
    return true;
}

// Declared ahead because it and SendUploadPackets refer to each other.
void ContinueUpload(intptr_t generation);

} // namespace

void SendUploadPackets() {
    Engine& engine = State();
    const uint32_t generation = engine.generation;
    // Two leading bytes, the coded data and the end byte must fit. With a payload of 1017 the data
    // takes at most 1014 bytes compressed or 1018 plain, so the packet stays within 1021 of the
    // 1025 bytes here.
    std::vector<uint8_t> packet(engine.maxPayload + 8);
    for (int i = 0; i < kPacketsPerCall && engine.sending && !engine.paused && !engine.lastSent;
         ++i) {
        const size_t capacity = engine.maxPayload + (engine.compress ? 0 : 4);
        const size_t room = capacity > 3 ? capacity - 3 : 1;
        size_t produced = 0;
        while (produced < room && engine.consumed < engine.uploadLength) {
            if (engine.blockAt == engine.blockUsed && !NextBlock()) {
                // Reset before the report and the answer, so that code re-entered from either
                // finds no upload running.
                ResetTransfer();
                Report("File read error caused upload failure");
                Answer('K', 0xFF);
                return;
            }
            if (engine.blockUsed == 0)
                break;
            size_t made = 0;
            const size_t used = transfer::EncodeSome(
                engine.block.data() + engine.blockAt, engine.blockUsed - engine.blockAt,
                engine.compress, packet.data() + 2 + produced, room - produced, &made);
            // No input was taken, so this packet closes with what it has; blockAt keeps the place
            // for the next one.
            if (used == 0)
                break;
            engine.blockAt += used;
            engine.consumed += used;
            produced += made;
        }
        // The window counts coded bytes, not input. With 1014 bytes in each packet four make 4056,
        // so the fifth passes 4096 and goes out as 'b'. The end is tested first, so a final packet
        // that also fills the window is still 'e'.
        engine.windowed += static_cast<uint32_t>(produced);
        uint8_t type = 'd';
        if (engine.consumed >= engine.uploadLength) {
            type = 'e';
            engine.lastSent = true;
        } else if (engine.windowed >= kWindowBytes) {
            type = 'b';
            engine.paused = true;
        }
        packet[0] = engine.letter;
        packet[1] = type;
        packet[2 + produced] = transfer::kPacketEnd;
        // Only a ninth packet of type 'd' asks for the callback: after 'b' the upload is paused
        // and after 'e' it is finished, so neither may continue by itself.
        const bool last = i == kPacketsPerCall - 1 && type == 'd';
        SendRaw(packet.data(), produced + 3, last ? ContinueUpload : nullptr,
                static_cast<intptr_t>(generation));
        if (generation != engine.generation)
            return;
        // Progress follows input bytes, the same measure as record.length, whatever the
        // compression achieves.
        engine.record.resume = static_cast<uint32_t>(engine.consumed);
        ShowProgress();
    }
}

namespace {

void ContinueUpload(intptr_t generation) {
    Engine& engine = State();
    // The callback may arrive after its transfer ended and another began; the generation it
    // carries then no longer matches and it does nothing.
    if (engine.sending && static_cast<uint32_t>(generation) == engine.generation)
        SendUploadPackets();
}

} // namespace

void StartUpload(const StartPacket& start, bool formB) {
    Engine& engine = State();
    if (start.length == 0) {
        Box("You cannot transfer a file with a length of zero", "File Transfer",
            MB_OK | MB_ICONSTOP);
        Answer('K', 0xFF);
        return;
    }
    // Taken before the question, because the box can let other transfer work run. If a transfer
    // ended meanwhile, the refusal is not sent, as it could be read as the answer to something
    // else.
    const uint32_t generation = engine.generation;
    if (!MaySend(start.name)) {
        if (generation == engine.generation)
            Answer('K', 0xFF);
        return;
    }
    // Another transfer may have started while the box was open; its record and buffers must not be
    // overwritten.
    if (generation != engine.generation || engine.receiving || engine.sending)
        return;
    const std::string path = FullPath(start.name);
    engine.record = {};
    CopyCut(engine.record.originalName, sizeof engine.record.originalName, BaseName(path).c_str());
    engine.block.resize(transfer::kBlockSize);
    engine.blockAt = engine.blockUsed = 0;
    engine.consumed = 0;
    engine.windowed = 0;
    engine.paused = engine.lastSent = false;
    engine.letter = 'x';
    if (formB) {
        char letters[8] = "HH";
        // One byte is held back for the terminator. If the record is not found, "HH" stays in use,
        // as 517 is the starting value for the number below.
        uint16_t length = sizeof letters - 1;
        if (tool::GetRecord(kThumbLettersRecord, letters, &length, nullptr) != nullptr)
            letters[length < sizeof letters ? length : sizeof letters - 1] = 0;
        uint32_t thumbValue = 517;
        length = 4;
        tool::GetRecord(kThumbValueRecord, &thumbValue, &length, nullptr);
        auto* thumb = reinterpret_cast<uint8_t*>(
            tool::SendShared(1, 1, 290, path.c_str(), thumbValue, letters));
        if (generation != engine.generation)
            return;
        if (thumb == nullptr) {
            Report("File open error caused upload failure");
            Answer('K', 0xFF);
            return;
        }
        uint32_t size = 0;
        // The block states its size at offset 2, which is unaligned and therefore copied out. The
        // copy below starts at offset 0, so these leading bytes are part of the upload.
        std::memcpy(&size, thumb + 2, 4);
        engine.memory.assign(thumb, thumb + size);
        TagFree("thumb", thumb);
        engine.fromMemory = true;
        engine.uploadLength = size;
        engine.letter = start.letter;
        const long original = KezGetFileSize(path.c_str());
        // Ten bytes: the letter, 'a', the thumbnail's size and the original file's size, both high
        // byte first. The original size is 0 when it cannot be read.
        uint8_t reply[10] = {start.letter, 'a'};
        PutBig(reply + 2, size);
        PutBig(reply + 6, original > 0 ? static_cast<uint32_t>(original) : 0);
        SendRaw(reply, sizeof reply);
        tool::SendShared(1, 1, 288, engine.progressForm, 2, "Now Uploading Image Thumbnail", 0);
    } else {
        // Sharing for reading alone keeps other programs from writing to the file while it is
        // open, so the length taken next stays true.
        engine.file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size = {};
        if (engine.file == INVALID_HANDLE_VALUE || !GetFileSizeEx(engine.file, &size)) {
            CloseFile();
            Report("File open error caused upload failure");
            Answer('K', 0xFF);
            return;
        }
        engine.uploadLength = static_cast<uint64_t>(size.QuadPart);
        tool::SendShared(1, 1, 288, engine.progressForm, 2,
                         Format("Now Uploading %s", BaseName(path).c_str()).c_str(), 0);
    }
    engine.record.length = static_cast<uint32_t>(engine.uploadLength);
    // Set once the source and its length are ready, because SendUploadPackets sends nothing while
    // it is false.
    engine.sending = true;
    engine.startTick = GetTickCount();
    SendUploadPackets();
}

// 'dt': the size of a local file the service would have sent, or 0xFF.
void UploadOffer(const uint8_t* data, size_t size) {
    Engine& engine = State();
    if (engine.receiving || engine.sending) {
        Box("You cannot upload a file at this time.", "File Transfer", MB_OK | MB_ICONSTOP);
        return;
    }
    std::string name(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
    // The name ends at the first 0x90 or zero byte. The explicit length 2 keeps the zero in the
    // search set; without it the set would end at 0x90.
    name = name.substr(0, name.find_first_of(std::string("\x90\0", 2)));
    const uint8_t refused = 0xFF;
    if (name.empty() || name.size() >= MAX_PATH || !MaySend(name)) {
        // A refusal is a single byte, while a size is four, so the length of the reply tells a
        // refusal from a size.
        SendRaw(&refused, 1);
        return;
    }
    const long length = KezGetFileSize(FullPath(name).c_str());
    if (length < 0) {
        SendRaw(&refused, 1);
        return;
    }
    uint8_t answer[4];
    PutBig(answer, static_cast<uint32_t>(length));
    SendRaw(answer, sizeof answer);
}

// 'ht': the user chooses a file; its name goes to the service.
void ChooseFile() {
    Engine& engine = State();
    char path[MAX_PATH] = {};
    if (tool::SendShared(1, 8, 64, path, "Send File") == 0 || path[0] == 0) {
        Answer('K', 0xFD);
        return;
    }
    path[MAX_PATH - 1] = 0;
    // Remembered as a full path, which MaySend compares against, so a later request for this file
    // is not asked about again. A cancelled dialog returns earlier and leaves the previous choice
    // in place.
    engine.chosen = FullPath(path);
    const std::string base = BaseName(engine.chosen);
    std::vector<uint8_t> reply = {'x', 'h'};
    // Just the base name goes out, without folder or terminator.
    reply.insert(reply.end(), base.begin(), base.end());
    SendRaw(reply.data(), reply.size());
}

} // namespace transfer_engine
