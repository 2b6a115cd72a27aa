// The playback exports: play, pause, resume and stop the selected media items, the questions
// before each, and the two process-wide sound exports over the stream player. None of them
// needs editing rights, and their sets make no commands.
#include "folioeng.h"

#include "engine_frame.h"
#include "property_exports.h"
#include "vq_property_blocks.h"
#include "vq_stream_player.h"

namespace {
using Choreo = VqChoreoProp;
constexpr auto kFree = EditingGate::kFree;

// Every device kind a player entry can need: sound, MIDI and the third kind.
constexpr int32_t kAllDeviceKinds = 7;
constexpr int32_t kSoundKind = 1;
constexpr int32_t kMidiKind = 2;

// One question and one action per step; the questions answer a value, not a code.
struct PlayStep {
    PropertyExport can;
    PropertyExport take;
    int32_t Choreo::*value;
};
// export, kind mask, class, asked, undo name, editing, answer
constexpr PlayStep kPlay{{"foCanPlaySelection", kKindMedia, kRequestChoreo, Choreo::kCanPlay, -1,
                          kFree, AnswerRule::kAlways},
                         {"foPlaySelection", kKindMedia, kRequestChoreo, Choreo::kCanPlay, -1,
                          kFree, AnswerRule::kAnswered},
                         &Choreo::canPlay};
constexpr PlayStep kPause{{"foCanPauseSelection", kKindMedia, kRequestChoreo, Choreo::kCanPause, -1,
                           kFree, AnswerRule::kAlways},
                          {"foPauseSelection", kKindMedia, kRequestChoreo, Choreo::kCanPause, -1,
                           kFree, AnswerRule::kAnswered},
                          &Choreo::canPause};
constexpr PlayStep kResume{{"foCanResumeSelection", kKindMedia, kRequestChoreo, Choreo::kCanResume,
                            -1, kFree, AnswerRule::kAlways},
                           {"foResumeSelection", kKindMedia, kRequestChoreo, Choreo::kCanResume, -1,
                            kFree, AnswerRule::kAnswered},
                           &Choreo::canResume};
constexpr PlayStep kStop{{"foCanStopSelection", kKindMedia, kRequestChoreo, Choreo::kPlaying, -1,
                          kFree, AnswerRule::kAlways},
                         {"foStopPlayingSelection", kKindMedia, kRequestChoreo, Choreo::kPlaying,
                          -1, kFree, AnswerRule::kAnswered},
                         &Choreo::playing};

// The value the first answering media item reported and the step's same bit; 0 and same 1
// when none answered. An exception answers 0, as every truth-value export.
int32_t CanStep(foDocumentDefaults* handle, const PlayStep& step, int16_t* same) {
    return ValueExport<int32_t>([&] {
        Choreo block;
        GetProperties(handle, step.can, block);
        WriteSameBit(same, block.same, step.can.asked);
        return block.*step.value;
    });
}

// 0 when some media item took the step, else 0x8480.
uint16_t TakeStep(foDocumentDefaults* handle, const PlayStep& step) {
    return CodeExport([&] {
        Choreo block;
        return SetProperties(handle, step.take, block).code;
    });
}
} // namespace

extern "C" {

int32_t foCanPlaySelection(foDocumentDefaults* handle, int16_t* same) {
    return CanStep(handle, kPlay, same);
}

uint16_t foPlaySelection(foDocumentDefaults* handle) {
    return TakeStep(handle, kPlay);
}

int32_t foCanPauseSelection(foDocumentDefaults* handle, int16_t* same) {
    return CanStep(handle, kPause, same);
}

uint16_t foPauseSelection(foDocumentDefaults* handle) {
    return TakeStep(handle, kPause);
}

int32_t foCanResumeSelection(foDocumentDefaults* handle, int16_t* same) {
    return CanStep(handle, kResume, same);
}

uint16_t foResumeSelection(foDocumentDefaults* handle) {
    return TakeStep(handle, kResume);
}

int32_t foCanStopSelection(foDocumentDefaults* handle, int16_t* same) {
    return CanStep(handle, kStop, same);
}

uint16_t foStopPlayingSelection(foDocumentDefaults* handle) {
    return TakeStep(handle, kStop);
}

uint16_t foStopAllSound() {
    return CodeExport([] {
        GetStreamPlayer().StopAllSound(kAllDeviceKinds);
        return ENGINE_OK;
    });
}

uint16_t foGetMediaInUse(int16_t* sound, int16_t* midi) {
    return CodeExport([&] {
        const int32_t kinds = GetStreamPlayer().GetMediaInUse();
        if (sound)
            *sound = (kinds & kSoundKind) ? 1 : 0;
        if (midi)
            *midi = (kinds & kMidiKind) ? 1 : 0;
        return ENGINE_OK;
    });
}

} // extern "C"
