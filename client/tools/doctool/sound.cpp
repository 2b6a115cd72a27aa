/*
 * Shares the sound devices with other tools by broadcasting a record and reading the answer from
 * that same record when the call returns. Holding the devices is kept in soundStart, a tick count
 * in which 0 means not held: CheckMayPlay sets it, while AnswerSoundRequest and SoundReleaseStep
 * clear it.
 */
#include "sound.h"

#include "desktop_seam.h"
#include "document_record.h"
#include "kezcore.h"
#include "preference_value.h"
#include "tool_calls.h"
#include "tool_state.h"

namespace foliotool {
namespace {

constexpr char kSoundTag[] = "SndPri";
constexpr uint64_t kSilenceBeforeRelease = 1001;

uint32_t CurrentRecordId() {
    return Tool().current != nullptr ? Tool().current->id : 0;
}

void Broadcast(int message, SoundPriorityRecord* record) {
    tool::SendShared(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, message, record);
}

// 1 when the tool may take the devices: no other tool refused the broadcast request.
uint32_t RequestSound() {
    auto* request =
        static_cast<SoundPriorityRecord*>(TagAlloc(kSoundTag, sizeof(SoundPriorityRecord), 1));
    // Without memory for the request no tool is asked, and playing goes ahead.
    if (request == nullptr)
        return 1;
    *request = {CurrentRecordId(), Tool().threshold, 1, 3};
    // The record goes out with its answer already 1, so silence from the other tools counts as
    // consent.
    Broadcast(FO_MSG_SOUND_REQUEST, request);
    const uint32_t answer = request->answer;
    TagFree(kSoundTag, request);
    return answer;
}

} // namespace

uint32_t ReadSoundPreference() {
    return ReadPreferenceValue(kSoundPreferenceRecord);
}

int CheckMayPlay() {
    if (ReadSoundPreference() == 0)
        return 0;
    if (RequestSound() != 1)
        return 0;
    const uint64_t now = Desktop().tickCount();
    Tool().soundStart = now != 0 ? now : 1; // 0 would read as "holds none"
    return 1;
}

void AnswerSoundRequest(SoundPriorityRecord* request) {
    ToolState& tool = Tool();
    if (request == nullptr || tool.soundStart == 0 || request->owner == CurrentRecordId())
        return;
    if (request->priority >= tool.threshold) {
        Engine().stopAllSound();
        tool.soundStart = 0;
        request->answer = 1;
    } else {
        request->answer = 0;
    }
}

void ReleaseSound() {
    SoundPriorityRecord release = {0, 0, 0, 3};
    Broadcast(FO_MSG_SOUND_RELEASE, &release);
    // An answer of 2 to the release calls for the second broadcast, which carries the same record.
    if (release.answer == 2)
        Broadcast(FO_MSG_SOUND_RELEASE2, &release);
}

void SoundReleaseStep() {
    ToolState& tool = Tool();
    // Taken at tick 5000, the devices are kept at 6000 (1000 passed) and may be released from 6001
    // on.
    if (tool.soundStart == 0 || Desktop().tickCount() - tool.soundStart < kSilenceBeforeRelease)
        return;
    int16_t sound = 0;
    int16_t midi = 0;
    Engine().getMediaInUse(&sound, &midi);
    if (sound == 0 && midi == 0) {
        // Cleared before the broadcast, so a request arriving during it finds the devices not
        // held.
        tool.soundStart = 0;
        ReleaseSound();
    }
}

void SendSoundPreference(uint32_t value) {
    tool::SendShared(1, 0, 0);
    const intptr_t packet = tool::SendShared(1, 4, 0, 0, 5, 0);
    // Packs the two letters into one 16-bit value, 0x5346, with S in the high byte.
    tool::SendShared(1, 4, 6, packet, static_cast<intptr_t>(('S' << 8) | 'F'));
    tool::SendShared(1, 4, 4, packet, 0, 1);
    tool::SendShared(1, 4, 4, packet, static_cast<intptr_t>(value), 1);
    tool::SendShared(1, 4, 4, packet, 0x10000, 4);
    tool::SendShared(1, 4, 8, packet);
    tool::SendShared(1, 0, 1);
}

} // namespace foliotool
