// Sharing the sound and MIDI devices with the other tools of the client: the user's sound
// preference, the request broadcast that asks whether the tool may take the devices, the answer
// to other tools' requests, and the release once the engine has been silent for a second.
#pragma once

#include <cstdint>

namespace foliotool {

// Broadcasts of kind 1 between the tools.
enum : int {
    FO_MSG_SOUND_REQUEST = 20075,
    FO_MSG_SOUND_RELEASE = 20076,
    FO_MSG_SOUND_RELEASE2 = 20077,
};

// Client-database records of the tool's settings.
constexpr uint32_t kSoundPreferenceRecord = 0x1400017C;
constexpr uint32_t kTransferTrackingRecord = 0x1400010B;

#pragma pack(push, 1)
// The record a sound request or release carries (tag "SndPri"). owner is the asking tool's
// document record id, or 0.
struct SoundPriorityRecord {
    uint32_t owner;
    uint16_t priority;
    uint32_t answer;
    uint32_t kind; // 3 in every record the tool makes
};
#pragma pack(pop)
static_assert(sizeof(SoundPriorityRecord) == 14, "a sound priority record is 14 bytes");

uint32_t ReadSoundPreference();

// The sound check, run before every stream, before a play command and when a click lands on
// playable media: 1 when the tool may play (it then holds the devices), else 0.
int CheckMayPlay();
// Another tool's request: while this tool holds the devices and the request is not its own,
// a priority at or above the threshold stops all sound and is granted (answer 1), a lower one
// is refused (answer 0). Otherwise the record is left as it came.
void AnswerSoundRequest(SoundPriorityRecord* request);
// Gives the devices back to the other tools.
void ReleaseSound();
// Releases the devices once at least 1001 ms passed since they were taken and no media play.
void SoundReleaseStep();
// The "SF" report of the preference's bit 0 to the service.
void SendSoundPreference(uint32_t value);

} // namespace foliotool
