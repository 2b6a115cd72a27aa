// One handle of the player library: queued input parsed at each heartbeat into pictures, sound
// and MIDI; playback on the shared clock; frames drawn into one packed DIB that the caller
// holds. Media streams are parsed block by block as they arrive; BMP, JPEG and GIF files are
// decoded once whole. Not thread-safe: one thread per handle.
#pragma once

#include "dib_output.h"
#include "image_decoder.h"
#include "kept_bytes.h"
#include "playback_env.h"
#include "vqplkez.h"

#include "midi_records.h"
#include "picture_codec.h"

#include <cstddef>
#include <cstdint>

namespace vqkez {

class Player {
public:
    // Throws PlayerError(VQP_ERR_UNSUPPORTED) for a setup it cannot serve.
    explicit Player(const VqpPlayerSetup& setup);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    int32_t Input(const uint8_t* data, size_t length);
    void SetEof() { eof_ = true; }
    void Rewind();
    int32_t Start();
    void Stop();
    int32_t HeartBeat();
    void Report(VqpPlayerReport* report);
    int32_t TakeImage(void** global);
    int32_t TakeMask(void** global);
    void ReleaseSound();
    void SetOwned(bool owned) { owned_ = owned; }
    int32_t SetReportWord(uint32_t offset, uint32_t value);

private:
    enum class Source { Unknown, Xrt, Image };
    struct SoundSub {
        uint32_t offset; // of the sub-block's first byte in input_
        uint8_t length;
        uint8_t rateCode;
        uint16_t count;
    };
    struct MidiEvent {
        uint32_t ms;
        uint32_t message;
    };
    struct BlockRef {
        uint32_t offset; // of the payload in input_
        uint32_t length;
    };

    void Parse();
    void ParseXrtBlocks();
    void ParseSound(const uint8_t* payload, uint32_t length, uint32_t offset);
    void ParseMidi(const uint8_t* payload, uint32_t length, uint32_t offset);
    bool DecodeMidiBlock(const BlockRef& block);
    bool ReadMidiRecords(const uint8_t* data, size_t length);
    void PlayMidi(bool audible);
    void DecodeImageSource();
    void DecodeXrtPicture();
    size_t FrameCount() const;
    uint32_t FrameDelayMs(size_t i) const;
    bool NewCanvas(uint32_t width, uint32_t height, bool indexed);
    void ComposeFrame(size_t i, int32_t rect[4]);
    void Animate(uint32_t now);
    void Render(const int32_t rect[4]);
    void Play(uint32_t delta);
    void PlaySound(double until);
    bool Complete() const { return eof_ || endSeen_ || error_ != 0; }
    bool SoundDone() const { return soundIndex_ >= sound_.size(); }
    bool MidiDone() const {
        return midiBlock_ >= midiBlocks_.size() && midiIndex_ >= midiEvents_.size();
    }
    bool HasSound() const { return infoSound_ || !sound_.empty(); }
    bool HasMidi() const { return infoMidi_ || !midiBlocks_.empty(); }
    void Fail(int32_t code);
    void GiveBackDevices();

    VqpPlayerSetup setup_;
    OutputSpec spec_;
    bool grabOnly_;
    bool maskWanted_;

    KeptBytes input_;   // every byte received; kept so that playback can rewind
    size_t parsed_ = 0; // bytes of input_ parsed
    bool eof_ = false;
    Source source_ = Source::Unknown;
    int32_t error_ = 0; // the first failure met while parsing, answered by each heartbeat

    // Media stream
    bool infoSeen_ = false, endSeen_ = false, infoSound_ = false, infoMidi_ = false;
    Bytes pictureBlocks_; // the picture's blocks, back to back
    bool pictureDirty_ = false;
    mediacodec::Picture xrtPicture_;
    size_t pictureBytes_ = 0; // of xrtPicture_, as counted
    CountedVector<SoundSub> sound_;
    uint8_t soundRate_ = 0xFF;           // rate code of the stream header sub-block
    CountedVector<BlockRef> midiBlocks_; // decoded one at a time while they play
    int midiCompressed_ = -1;

    // Picture files
    size_t imageTried_ = 0; // input size at the last decoding attempt
    DecodedImage image_;
    uint32_t gifIndex_ = 0xFFFF;

    // Animation
    Canvas canvas_;
    CountedVector<uint32_t> saved_; // the canvas before a frame that restores it
    CountedVector<uint32_t> scaled_;
    long shown_ = -1;
    uint32_t nextDue_ = 0;
    bool animating_ = false;

    // Output
    void* image_block_ = nullptr; // HGLOBAL
    void* mask_block_ = nullptr;
    size_t image_bytes_ = 0, mask_bytes_ = 0;
    bool imageHanded_ = false, maskHanded_ = false;
    bool pictureAvailable_ = false, newFrame_ = false;
    int32_t changed_[4] = {0, 0, 0, 0};

    // Playback
    bool playing_ = false;
    bool soundReleased_ = false;
    uint32_t lastClock_ = 0;
    bool clockStarted_ = false;
    double position_ = 0;                 // stream ms
    size_t soundIndex_ = 0;               // sub-block in progress
    uint32_t soundDoneIn_ = 0;            // samples of it already handed out
    double soundStart_ = 0;               // stream ms of its first sample
    size_t midiBlock_ = 0;                // next block of midiBlocks_ to decode
    CountedVector<MidiEvent> midiEvents_; // of the block in play
    size_t midiIndex_ = 0;                // next event of it
    mediatools::MidiTiming midiTiming_;
    Bytes midiScratch_;
    OutputSink sink_;
    int16_t samples_[8192];

    bool owned_ = false;
    uint32_t forcedMask_ = 0;
    uint32_t forcedWords_[19] = {};
};

// A failure with its result code, thrown inside the library and answered at its entry points.
struct PlayerError {
    int32_t code;
};

} // namespace vqkez
