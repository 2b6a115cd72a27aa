/*
 * Runs one player over a stream that is still arriving. Input only stores bytes; each HeartBeat
 * parses what has come, advances the animation and, while playing, sends out the sound and MIDI
 * that have fallen due. Sound and MIDI blocks are kept as offsets into the stored input, so they
 * can be decoded late and played again after Rewind. Pictures are decoded into frames, composed on
 * a canvas and written to global memory blocks that the caller can take. The first error is kept,
 * and what was already parsed goes on playing.
 */
#include "player.h"

#include "block_cursor.h"
#include "info_record.h"
#include "lossless_codec.h"
#include "sound_codec.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace vqkez {

namespace {

constexpr size_t kSlack = size_t(64) << 20; // buffers may exceed 8 x the input by this much

// The block is movable, so it has to be locked before its bytes can be reached. Its size is
// counted here and must be given again to FreeGlobal to balance the count.
void* NewGlobal(size_t bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block)
        throw std::bad_alloc();
    CountBytes(std::ptrdiff_t(bytes));
    return block;
}

void FreeGlobal(void* block, size_t bytes) {
    if (block) {
        GlobalFree(static_cast<HGLOBAL>(block));
        CountBytes(-std::ptrdiff_t(bytes));
    }
}

// False leaves `out` untouched, and the constructor then uses a built-in palette. Red 0x12, green
// 0x34 and blue 0x56 become 0x123456.
bool ReadPalette(void* global, uint32_t count, CountedVector<uint32_t>& out) {
    if (!global || count == 0 || count > 256)
        return false;
    HGLOBAL block = static_cast<HGLOBAL>(global);
    if (GlobalSize(block) < size_t(count) * 4)
        return false;
    const uint8_t* entries = static_cast<const uint8_t*>(GlobalLock(block));
    if (!entries)
        return false;
    out.assign(256, 0);
    for (uint32_t i = 0; i < count; ++i) // PALETTEENTRY: red, green, blue, flags
        out[i] =
            uint32_t(entries[4 * i]) << 16 | uint32_t(entries[4 * i + 1]) << 8 | entries[4 * i + 2];
    // The rest repeats the first colour, so each of the 256 indexes has a defined entry.
    for (uint32_t i = count; i < 256; ++i)
        out[i] = out[0];
    GlobalUnlock(block);
    return true;
}

} // namespace

Player::Player(const VqpPlayerSetup& setup) : setup_(setup) {
    // The size tells whether the caller was built with the same layout; it is checked before other
    // fields are used.
    if (setup.size != sizeof(VqpPlayerSetup))
        throw PlayerError{VQP_ERR_UNSUPPORTED};
    if (setup.scaleToSize) {
        if (setup.width < VQP_MIN_SCALED_SIDE || setup.width > VQP_MAX_SIDE ||
            setup.height < VQP_MIN_SCALED_SIDE || setup.height > VQP_MAX_SIDE)
            throw PlayerError{VQP_ERR_UNSUPPORTED};
    }
    switch (setup.colorClass) {
    case 1:
        spec_.bits = 1;
        MonoPalette(spec_.palette);
        break;
    case 4:
        spec_.bits = 4;
        VgaPalette(spec_.palette);
        break;
    case 8:
        spec_.bits = 8;
        if (!ReadPalette(setup.palette, setup.paletteCount, spec_.palette))
            Palette332(spec_.palette);
        break;
    case 24:
        spec_.bits = 24;
        break;
    case 32:
        spec_.bits = 32;
        break;
    default:
        throw PlayerError{VQP_ERR_UNSUPPORTED};
    }
    // All three at 255 ask for a still picture: only the first frame of a picture is kept.
    grabOnly_ = setup.grab[0] == 255 && setup.grab[1] == 255 && setup.grab[2] == 255;
    maskWanted_ = setup.maskWanted != 0;
}

Player::~Player() {
    GiveBackDevices();
    CountBytes(-std::ptrdiff_t(pictureBytes_));
    // A block that was handed out belongs to its taker, so it is only taken off the count and not
    // freed.
    if (!imageHanded_)
        FreeGlobal(image_block_, image_bytes_);
    else
        CountBytes(-std::ptrdiff_t(image_bytes_));
    if (!maskHanded_)
        FreeGlobal(mask_block_, mask_bytes_);
    else
        CountBytes(-std::ptrdiff_t(mask_bytes_));
}

void Player::GiveBackDevices() {
    // The handles are closed before ownership ends, so the next owner does not find the device
    // still open here.
    sink_.Close();
    ReleaseDevice(kSoundDevice, this);
    ReleaseDevice(kMidiDevice, this);
}

void Player::Fail(int32_t code) {
    // Later errors do not replace the first one. Moving parsed_ to the end leaves no backlog
    // behind.
    if (!error_)
        error_ = code;
    parsed_ = input_.size();
}

int32_t Player::Input(const uint8_t* data, size_t length) {
    if (eof_ || error_)
        return VQP_OK; // past the end mark, or a damaged stream playing what it had: not kept
    // The backlog is tested before the new bytes are added, so one piece may carry it past the
    // limit; the next call is then refused until a heartbeat has parsed some.
    if (input_.size() - parsed_ > VQP_MAX_QUEUED)
        return VQP_ERR_FULL;
    input_.Append(data, length); // std::bad_alloc past its limit: the entry points answer it
    return VQP_OK;
}

// Only the sound and MIDI cursors go back; the parsed blocks and the picture stay. The timing is
// made new because tempo settings from blocks already played would otherwise carry into the first
// one.
void Player::Rewind() {
    position_ = 0;
    soundIndex_ = 0;
    soundDoneIn_ = 0;
    soundStart_ = 0;
    midiBlock_ = 0;
    midiEvents_.clear();
    midiIndex_ = 0;
    midiTiming_ = mediatools::MidiTiming();
}

int32_t Player::Start() {
    bool needSound = HasSound() && !setup_.noSound;
    bool needMidi = HasMidi() && !setup_.noMidi;
    // Both devices are checked before either is taken, so a refusal does not leave the player
    // holding one of them.
    if ((needSound && DeviceHeldByOther(kSoundDevice, this)) ||
        (needMidi && DeviceHeldByOther(kMidiDevice, this)))
        return VQP_ERR_RESOURCE;
    if (needSound)
        AcquireDevice(kSoundDevice, this);
    if (needMidi)
        AcquireDevice(kMidiDevice, this);
    soundReleased_ = false;
    playing_ = true;
    return VQP_OK;
}

void Player::Stop() {
    // The position is kept, so a later Start goes on from here.
    playing_ = false;
    GiveBackDevices();
}

void Player::ReleaseSound() {
    // Playback goes on in silence and its position still advances. Start makes it audible again.
    soundReleased_ = true;
    GiveBackDevices();
}

int32_t Player::SetReportWord(uint32_t offset, uint32_t value) {
    // Word 0 is the report's own size and cannot be forced. Offset 8 is word 2, marked by bit 2 of
    // the mask.
    if (offset % 4 || offset >= sizeof(VqpPlayerReport) || offset == 0)
        return VQP_ERR_UNSUPPORTED;
    forcedMask_ |= 1u << (offset / 4);
    forcedWords_[offset / 4] = value;
    return VQP_OK;
}

// ---- Parsing ----

void Player::Parse() {
    if (error_)
        return;
    if (source_ == Source::Unknown) {
        if (input_.size() >= 2 && input_[0] == 'V' && input_[1] == 'Q') {
            source_ = Source::Xrt;
        } else {
            // Input that matches no kind may just be too short to tell, so it waits. From 40 bytes
            // on, or at the end of a non-empty input, it counts as damaged.
            bool packed = false;
            if (SniffImage(input_.data(), input_.size(), &packed) != ImageKind::None)
                source_ = Source::Image;
            else if (input_.size() >= 40 || (eof_ && !input_.empty()))
                return Fail(VQP_ERR_CORRUPT);
            else
                return;
        }
    }
    // Marking the input as parsed also keeps a large image from hitting the queue limit in Input.
    if (source_ == Source::Image) {
        parsed_ = input_.size(); // kept whole until it decodes
        DecodeImageSource();
        return;
    }
    ParseXrtBlocks();
    // Decoding waits until the blocks at hand are parsed, so several finished frames in one
    // heartbeat cost one decode.
    if (pictureDirty_)
        DecodeXrtPicture();
}

void Player::ParseXrtBlocks() {
    if (parsed_ == 0) {
        if (input_.size() < mediatools::kStreamHeaderBytes)
            return;
        if (input_[2] != 3 && input_[2] != 4)
            return Fail(VQP_ERR_CORRUPT);
        parsed_ = mediatools::kStreamHeaderBytes;
    }
    while (!endSeen_ && parsed_ < input_.size()) {
        // A local copy is advanced, so a block that is not complete leaves parsed_ at its start
        // and is read again from there next time.
        size_t at = parsed_;
        mediatools::XrtBlock block;
        int r = mediatools::ReadBlockHeader(input_.data(), input_.size(), &at, &block);
        if (r != mediatools::kBlockRead)
            break; // the rest has not arrived
        // An offset is kept and not the pointer, because the buffer can move when more input is
        // appended.
        uint32_t payloadOffset = uint32_t(block.payload ? block.payload - input_.data() : 0);
        int type = block.type;
        if (type == mediatools::kEndMarkerType || type == mediatools::kBlockEnd) {
            // The end also triggers a decode, for a picture whose last frame had no end block.
            endSeen_ = true;
            pictureDirty_ = true;
        } else if (mediacodec::IsPictureStart(type) || type == mediacodec::kPicturePalette ||
                   type == mediacodec::kPictureFrameHeader ||
                   type == mediacodec::kPictureFrameData) {
            // Blocks are copied whole, headers included, because the picture decoder reads them as
            // one continuous stream.
            pictureBlocks_.insert(pictureBlocks_.end(), block.start, block.start + block.total);
        } else if (type == mediacodec::kPictureFrameEnd) {
            pictureBlocks_.insert(pictureBlocks_.end(), block.start, block.start + block.total);
            pictureDirty_ = true;
        } else if (type == mediatools::kBlockInfo) {
            mediatools::XrtInfoRecord info;
            if (mediatools::DecodeInfoRecord(block.payload, block.length, &info) != 0)
                return Fail(VQP_ERR_CORRUPT);
            infoSeen_ = true;
            infoSound_ = info.soundPresent != 0;
            infoMidi_ = info.midiPresent != 0;
        } else if (type == mediatools::kBlockSound) {
            ParseSound(block.payload, block.length, payloadOffset);
        } else if (type == mediatools::kBlockMidi) {
            ParseMidi(block.payload, block.length, payloadOffset);
        }
        // ParseSound and ParseMidi report failure only through error_. Going on would set parsed_
        // back from the end, where Fail put it.
        if (error_)
            return;
        parsed_ = at;
    }
    if (endSeen_)
        parsed_ = input_.size(); // nothing after the end counts
}

void Player::ParseSound(const uint8_t* payload, uint32_t length, uint32_t offset) {
    size_t at = 0;
    while (at < length) {
        uint8_t n = payload[at];
        // A sub-block is a length byte and that many bytes. With a length of 10 and `at` at 7, two
        // bytes follow the length byte, so an `n` of 3 is refused.
        if (n == 0 || n > mediacodec::kMaxSoundSubBlock || length - at - 1 < n)
            return Fail(VQP_ERR_CORRUPT);
        const uint8_t* sub = payload + at + 1;
        uint32_t ms = 0, flags = 0;
        if (!mediacodec::QuerySoundSubBlock(sub, n, &ms, &flags))
            return Fail(VQP_ERR_CORRUPT);
        if (sub[0] == mediacodec::kSoundHeader) {
            soundRate_ = sub[1];
        } else if (sub[0] == mediacodec::kSoundFrame) {
            // The sample count is little-endian: 40 01 means 320. It must fit samples_, into which
            // PlaySound decodes the frame.
            uint16_t count = uint16_t(sub[2] | sub[3] << 8);
            if (count > sizeof samples_ / sizeof samples_[0])
                return Fail(VQP_ERR_CORRUPT);
            sound_.push_back(SoundSub{uint32_t(offset + at + 1), n, uint8_t(sub[1] & 0x7F), count});
        }
        at += 1 + n;
    }
}

void Player::ParseMidi(const uint8_t* payload, uint32_t length, uint32_t offset) {
    // The first block settles whether the stream's MIDI is compressed, and later blocks must
    // agree. A compressed one needs four bytes, since DecodeMidiBlock reads that far before the
    // data. Decoding itself waits for playback.
    bool compressed = length >= 2 && payload[0] == 0 && payload[1] == 4;
    if (midiCompressed_ < 0)
        midiCompressed_ = compressed;
    if (compressed != bool(midiCompressed_) || (compressed && length < 4))
        return Fail(VQP_ERR_CORRUPT);
    midiBlocks_.push_back(BlockRef{offset, length});
}

// The events of one block, timed on from the blocks before it. False for damaged records.
bool Player::DecodeMidiBlock(const BlockRef& block) {
    midiEvents_.clear();
    midiIndex_ = 0;
    const uint8_t* payload = input_.data() + block.offset;
    if (!midiCompressed_)
        return ReadMidiRecords(payload, block.length);
    if (payload[2] != 2 || payload[3] != 0)
        return false;
    mediacodec::LosslessDecompressor inflater;
    if (!inflater.Ready())
        throw std::bad_alloc();
    midiScratch_.resize(mediatools::kMidiDecompressedMax);
    size_t produced = 0;
    // Each block is decompressed from a fresh state, so it does not depend on the data of the
    // block before it.
    inflater.Reset();
    if (inflater.Decompress(payload + 4, block.length - 4, midiScratch_.data(), midiScratch_.size(),
                            &produced) != mediacodec::kCodecOk)
        return false;
    return ReadMidiRecords(midiScratch_.data(), produced);
}

bool Player::ReadMidiRecords(const uint8_t* data, size_t length) {
    size_t at = 0;
    while (at < length) {
        // The length byte counts one less than the record holds, so 0 means one byte and 255 means
        // 256. The type byte record[0] therefore exists in each record.
        size_t size = size_t(data[at]) + 1;
        if (length - at - 1 < size)
            return false;
        const uint8_t* record = data + at + 1;
        at += 1 + size;
        switch (record[0]) {
        case mediatools::kMidiSettingsRecord:
            // After the type come items of three bytes, an id and a little-endian value; a size of
            // 7 holds two. Id 1 is accepted and ignored, and an unknown id fails the block.
            if ((size - 1) % 3)
                return false;
            for (size_t i = 1; i < size; i += 3) {
                uint32_t value = record[i + 1] | record[i + 2] << 8;
                if (record[i] == 2)
                    midiTiming_.SetTicksPerQuarter(value);
                else if (record[i] == 3)
                    midiTiming_.SetBeatsPerMinute(value);
                else if (record[i] != 1)
                    return false;
            }
            break;
        case mediatools::kMidiEventsRecord: {
            size_t pos = 1;
            while (pos < size) {
                uint64_t delta = 0;
                uint8_t event[3] = {0, 0, 0};
                size_t bytes = 0;
                if (!mediatools::ParseRecordEvent(record, size, &pos, &delta, event, &bytes))
                    return false;
                // The timing object outlives the block, so the times run on from the events of
                // earlier blocks.
                midiTiming_.AddTicks(delta);
                uint64_t ms = midiTiming_.Milliseconds();
                // Times past 32 bits are held at the maximum. The bytes are packed as
                // midiOutShortMsg takes them: 90 3C 40 becomes 0x00403C90, and a two-byte event
                // leaves the third byte zero.
                midiEvents_.push_back(MidiEvent{uint32_t(ms > UINT32_MAX ? UINT32_MAX : ms),
                                                uint32_t(event[0]) | uint32_t(event[1]) << 8 |
                                                    uint32_t(bytes > 2 ? event[2] : 0) << 16});
            }
            break;
        }
        case mediatools::kMidiEndRecord:
            break;
        default:
            return false;
        }
    }
    return true;
}

void Player::DecodeImageSource() {
    // Nothing is left to do once there are frames, and input of the same size as at the last try
    // is not decoded again.
    if (!image_.frames.empty() || input_.size() == imageTried_)
        return;
    // An image that looks unfinished is tried only once the input has ended.
    if (!eof_ && !ImageLooksComplete(input_.data(), input_.size()))
        return;
    imageTried_ = input_.size();
    ImageResult r =
        DecodeImage(input_.data(), input_.size(), grabOnly_, kSlack + 8 * input_.size(), &image_);
    if (r == ImageResult::NoMemory)
        throw std::bad_alloc();
    if (r != ImageResult::Ok) {
        // Drops what a failed decode may have left, so FrameCount stays 0. Before the end of input
        // a failure is no error, as more bytes may mend it.
        image_ = DecodedImage();
        if (eof_)
            Fail(VQP_ERR_CORRUPT);
        return;
    }
    if (image_.kind == ImageKind::Gif)
        gifIndex_ =
            image_.frames[0].transparent >= 0 ? uint32_t(image_.frames[0].transparent) : 0xFFFF;
    // NewCanvas has already recorded the error; without frames nothing will be drawn on the
    // missing canvas.
    if (!NewCanvas(image_.width, image_.height, image_.indexed))
        image_ = DecodedImage();
}

void Player::DecodeXrtPicture() {
    pictureDirty_ = false;
    if (pictureBlocks_.empty())
        return;
    // The collected blocks are decoded again from the first one, so the new picture replaces the
    // old one and earlier frames keep their index in shown_. If this fails before the end, the
    // previous picture stays in use.
    mediacodec::Picture picture;
    if (mediacodec::DecodePicture(pictureBlocks_.data(), pictureBlocks_.size(), &picture,
                                  nullptr) != mediacodec::kCodecOk) {
        if (endSeen_)
            Fail(VQP_ERR_CORRUPT);
        return;
    }
    if (canvas_.pixels.empty() &&
        !NewCanvas(picture.width, picture.height, picture.format == mediacodec::kPixelIndexed8))
        return;
    // The canvas keeps the size of the first picture, so a later one of another size cannot be
    // drawn on it.
    if (picture.width != canvas_.width || picture.height != canvas_.height)
        return Fail(VQP_ERR_CORRUPT);
    if (grabOnly_ && picture.frames.size() > 1)
        picture.frames.resize(1);
    // The decoded frames are held here as well: they count, and stay within the input's bound.
    size_t bytes = picture.palette.size();
    for (const mediacodec::PictureFrame& f : picture.frames)
        bytes += f.pixels.size();
    if (bytes > kSlack + 8 * input_.size())
        return Fail(VQP_ERR_CORRUPT);
    // Only the change is counted: going from 300,000 to 500,000 bytes adds 200,000.
    CountBytes(std::ptrdiff_t(bytes) - std::ptrdiff_t(pictureBytes_));
    pictureBytes_ = bytes;
    xrtPicture_ = std::move(picture);
}

bool Player::NewCanvas(uint32_t width, uint32_t height, bool indexed) {
    // A canvas takes 4 bytes per pixel and is held to the same bound as the decoded frames. With 1
    // MB of input the bound is 72 MB, or 18,874,368 pixels.
    if (width == 0 || height == 0 || width > VQP_MAX_SIDE || height > VQP_MAX_SIDE ||
        size_t(width) * height * 4 > kSlack + 8 * input_.size()) {
        Fail(VQP_ERR_CORRUPT); // frames this large are not decoded
        return false;
    }
    canvas_.width = width;
    canvas_.height = height;
    canvas_.indexed = indexed;
    canvas_.pixels.assign(size_t(width) * height, 0);
    // Without scaling the output takes the canvas size, which is not known before this point.
    if (!setup_.scaleToSize) {
        spec_.width = width;
        spec_.height = height;
    } else {
        spec_.width = uint32_t(setup_.width);
        spec_.height = uint32_t(setup_.height);
    }
    return true;
}

// ---- Animation ----

size_t Player::FrameCount() const {
    return source_ == Source::Image ? image_.frames.size() : xrtPicture_.frames.size();
}

uint32_t Player::FrameDelayMs(size_t i) const {
    // Delays are stored in hundredths of a second, so 7 gives 70 ms.
    return 10 * (source_ == Source::Image ? image_.frames[i].delay : xrtPicture_.frames[i].delay);
}

// Draws frame `i` over what the canvas already shows, so frames have to be composed in order,
// without gaps. `rect` receives the frame's area in canvas pixels, with right and bottom
// exclusive.
void Player::ComposeFrame(size_t i, int32_t rect[4]) {
    uint32_t* canvas = canvas_.pixels.data();
    const uint32_t cw = canvas_.width;
    if (source_ == Source::Image) {
        // The disposal of the frame before takes effect first.
        if (i > 0) {
            // Disposal 2 clears the area of the frame before to transparent; disposal 3 puts back
            // the canvas as it was before that frame.
            const ImageFrame& before = image_.frames[i - 1];
            if (before.disposal == 2) {
                for (uint32_t y = 0; y < before.height; ++y)
                    std::fill_n(canvas + size_t(before.y + y) * cw + before.x, before.width, 0u);
            } else if (before.disposal == 3 && saved_.size() == canvas_.pixels.size()) {
                canvas_.pixels = saved_;
                canvas = canvas_.pixels.data();
            }
        } else {
            std::fill(canvas_.pixels.begin(), canvas_.pixels.end(), 0u);
        }
        const ImageFrame& f = image_.frames[i];
        // The copy has to be made before drawing, as it is what the next frame will restore.
        if (f.disposal == 3)
            saved_ = canvas_.pixels;
        for (uint32_t y = 0; y < f.height; ++y) {
            const uint32_t* src = f.bgra.data() + size_t(y) * f.width;
            uint32_t* dst = canvas + size_t(f.y + y) * cw + f.x;
            // Transparent GIF pixels let the canvas show through; the other image kinds overwrite
            // it, alpha included.
            for (uint32_t x = 0; x < f.width; ++x)
                if (src[x] >> 24 || image_.kind != ImageKind::Gif)
                    dst[x] = src[x];
        }
        rect[0] = int32_t(f.x), rect[1] = int32_t(f.y);
        rect[2] = int32_t(f.x + f.width), rect[3] = int32_t(f.y + f.height);
        return;
    }
    const mediacodec::PictureFrame& f = xrtPicture_.frames[i];
    const bool indexed = xrtPicture_.format == mediacodec::kPixelIndexed8;
    for (uint32_t y = 0; y < f.height; ++y) {
        uint32_t* dst = canvas + size_t(f.y + y) * cw + f.x;
        for (uint32_t x = 0; x < f.width; ++x) {
            size_t at = size_t(y) * f.width + x;
            if (indexed) {
                uint8_t index = f.pixels[at];
                if (f.transparent >= 0 && index == f.transparent)
                    continue;
                uint32_t rgb = 0;
                // Each palette entry takes three bytes, so index 5 reads bytes 15 to 17. An index
                // beyond the palette is drawn black.
                if (size_t(index) * 3 + 2 < xrtPicture_.palette.size()) {
                    const uint8_t* p = &xrtPicture_.palette[size_t(index) * 3];
                    rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
                dst[x] = 0xFF000000 | rgb;
            } else {
                const uint8_t* p = &f.pixels[at * 3]; // BGR
                dst[x] = 0xFF000000 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        }
    }
    rect[0] = f.x, rect[1] = f.y, rect[2] = f.x + f.width, rect[3] = f.y + f.height;
}

void Player::Animate(uint32_t now) {
    size_t count = FrameCount();
    if (count == 0 || canvas_.pixels.empty())
        return;
    // The rectangle starts inside out, so the first frame shown sets each side. Later ones widen
    // it to cover whatever changed in this heartbeat.
    int32_t rect[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    bool drawn = false;
    auto show = [&](size_t i) {
        int32_t r[4];
        ComposeFrame(i, r);
        // Frame 0 of an image clears the canvas first, so the whole of it counts as changed.
        if (i == 0 && source_ == Source::Image)
            r[0] = 0, r[1] = 0, r[2] = int32_t(canvas_.width), r[3] = int32_t(canvas_.height);
        rect[0] = std::min(rect[0], r[0]), rect[1] = std::min(rect[1], r[1]);
        rect[2] = std::max(rect[2], r[2]), rect[3] = std::max(rect[3], r[3]);
        shown_ = long(i);
        drawn = true;
    };
    if (shown_ < 0) {
        show(0);
        nextDue_ = now + FrameDelayMs(0);
    }
    bool loops = source_ == Source::Image && image_.kind == ImageKind::Gif && count > 1;
    // The length of one round; if it is zero, the animation stops at its last frame instead of
    // repeating.
    uint64_t total = 0;
    for (size_t i = 0; loops && i < count; ++i)
        total += FrameDelayMs(i);
    // A frame is due when the clock has passed the delays of those before it; at most one
    // round per heartbeat, so a picture without delays cannot spin.
    for (size_t steps = 0; steps < count && int32_t(now - nextDue_) >= 0; ++steps) {
        size_t next = size_t(shown_) + 1;
        if (next >= count) {
            if (!loops || total == 0)
                break;
            next = 0;
        }
        show(next);
        // Adding to the due time and not to `now` keeps late heartbeats from slowing the
        // animation. With delays of 100 ms and frame 0 shown at 1000, a heartbeat at 1250 composes
        // frames 1 and 2 and sets the next due time to 1300. Only the last is rendered.
        nextDue_ += FrameDelayMs(next);
    }
    if (drawn)
        Render(rect);
}

void Player::Render(const int32_t rect[4]) {
    // The blocks are made at the first drawing, when the output size is known, and reused for
    // later frames, so the handles stay the same.
    if (!image_block_) {
        image_bytes_ = DibBytes(spec_);
        image_block_ = NewGlobal(image_bytes_);
        if (maskWanted_) {
            mask_bytes_ = MaskBytes(spec_);
            mask_block_ = NewGlobal(mask_bytes_);
        }
    }
    ScaleCanvas(canvas_, spec_.width, spec_.height, scaled_);
    uint8_t* image = static_cast<uint8_t*>(GlobalLock(static_cast<HGLOBAL>(image_block_)));
    uint8_t* mask = mask_block_
                        ? static_cast<uint8_t*>(GlobalLock(static_cast<HGLOBAL>(mask_block_)))
                        : nullptr;
    // If a mask is wanted but cannot be locked, the picture is not written either, so the two do
    // not drift apart.
    if (image && (mask || !mask_block_))
        WriteDib(scaled_.data(), spec_, image, mask);
    if (image)
        GlobalUnlock(static_cast<HGLOBAL>(image_block_));
    if (mask)
        GlobalUnlock(static_cast<HGLOBAL>(mask_block_));
    // The changed rectangle in output pixels, widened to whole pixels.
    uint64_t sw = canvas_.width, sh = canvas_.height;
    // Left and top round down, right and bottom round up. On a canvas 100 wide shown at 150,
    // columns 33 to 35 become 49 to 53.
    changed_[0] = int32_t(uint64_t(rect[0]) * spec_.width / sw);
    changed_[1] = int32_t(uint64_t(rect[1]) * spec_.height / sh);
    changed_[2] = int32_t((uint64_t(rect[2]) * spec_.width + sw - 1) / sw);
    changed_[3] = int32_t((uint64_t(rect[3]) * spec_.height + sh - 1) / sh);
    pictureAvailable_ = true;
    newFrame_ = true;
}

// ---- Playback ----

void Player::PlaySound(double until) {
    // The device is asked for only when sound is wanted. If it is refused, the loop below still
    // moves through the samples, so sound that returns later is in step.
    bool audible = !soundReleased_ && !setup_.noSound && AcquireDevice(kSoundDevice, this);
    while (soundIndex_ < sound_.size()) {
        const SoundSub& s = sound_[soundIndex_];
        uint32_t rate = mediacodec::SoundRateFromCode(s.rateCode);
        if (rate == 0 || s.count == 0) {
            ++soundIndex_;
            continue;
        }
        // The number of this frame's samples due by now: a frame starting at 1000 ms with rate
        // 8000 has 160 due at 1020 ms. The next line holds it between 0 and the frame's count.
        double due = (until - soundStart_) * rate / 1000.0;
        uint32_t upTo = due >= s.count ? s.count : due <= 0 ? 0 : uint32_t(due);
        if (upTo > soundDoneIn_ && audible) {
            // The frame is decoded from its start each time, and only the samples after
            // soundDoneIn_ are sent. If decoding fails or yields too few, that stretch stays
            // silent and the time still passes.
            size_t written = 0;
            if (mediacodec::DecodeSoundFrame(input_.data() + s.offset, s.length, 16,
                                             reinterpret_cast<uint8_t*>(samples_), sizeof samples_,
                                             &written) == mediacodec::kCodecOk &&
                written / 2 >= upTo)
                sink_.Samples(samples_ + soundDoneIn_, upTo - soundDoneIn_, rate,
                              uint32_t(soundStart_ + soundDoneIn_ * 1000.0 / rate));
        }
        soundDoneIn_ = upTo;
        if (upTo < s.count)
            break;
        // Start times are fractional because frames rarely last whole milliseconds: 160 samples at
        // 11025 take about 14.51 ms, and rounding each would add up to a drift.
        soundStart_ += s.count * 1000.0 / rate;
        soundDoneIn_ = 0;
        ++soundIndex_;
    }
}

void Player::PlayMidi(bool audible) {
    for (;;) {
        if (midiIndex_ < midiEvents_.size()) {
            const MidiEvent& e = midiEvents_[midiIndex_];
            // Events are taken in order, so the first one still ahead ends this beat.
            if (e.ms > position_)
                return;
            if (audible)
                sink_.Midi(e.message, e.ms);
            ++midiIndex_;
        } else if (midiBlock_ < midiBlocks_.size()) {
            // A block is decoded only when the events before it are used up, so one block's events
            // are held at a time. The index moves first, and a damaged block moves it past the
            // last one, so no further MIDI is tried.
            if (!DecodeMidiBlock(midiBlocks_[midiBlock_++])) {
                midiEvents_.clear();
                midiBlock_ = midiBlocks_.size();
                return Fail(VQP_ERR_CORRUPT);
            }
        } else {
            return;
        }
    }
}

void Player::Play(uint32_t delta) {
    position_ += delta;
    PlaySound(position_);
    PlayMidi(!soundReleased_ && !setup_.noMidi && AcquireDevice(kMidiDevice, this));
    sink_.Service();
    // Playback ends by itself once the stream is complete and both sound and MIDI have run out,
    // which frees the devices for other players.
    if (Complete() && SoundDone() && MidiDone()) {
        playing_ = false;
        GiveBackDevices();
    }
}

int32_t Player::HeartBeat() {
    // Parsing comes first, so that bytes received since the last beat can be shown and heard in
    // this one.
    Parse();
    uint32_t now = ClockNow();
    // The clock is followed even while stopped, so a pause does not arrive as one jump after
    // Start. The first beat counts as 0, and unsigned subtraction stays right when the clock
    // wraps.
    uint32_t delta = clockStarted_ ? now - lastClock_ : 0;
    lastClock_ = now;
    clockStarted_ = true;
    Animate(now);
    if (playing_)
        Play(delta);
    return error_;
}

void Player::Report(VqpPlayerReport* r) {
    std::memset(r, 0, sizeof *r);
    r->size = sizeof *r;
    r->pictureAvailable = pictureAvailable_;
    r->soundActive = HasSound() && !(Complete() && SoundDone());
    r->midiActive = HasMidi() && !(Complete() && MidiDone());
    r->waiting =
        source_ == Source::Xrt && (infoSeen_ || !sound_.empty() || !midiBlocks_.empty()) ? 0 : 1;
    r->newFrame = newFrame_;
    // The flag is cleared by reading it, so each report tells only of drawing since the one
    // before.
    newFrame_ = false;
    r->index = gifIndex_;
    r->changedLeft = changed_[0];
    r->changedTop = changed_[1];
    r->changedRight = changed_[2];
    r->changedBottom = changed_[3];
    r->owned = owned_;
    r->playing = playing_;
    // Forced words go in last, so they override the real values; bit i of the mask stands for word
    // i.
    uint32_t* words = reinterpret_cast<uint32_t*>(r);
    for (int i = 1; i < 19; ++i)
        if (forcedMask_ & (1u << i))
            words[i] = forcedWords_[i];
}

// Succeeds once; from then on the destructor leaves the block to the caller. Render still writes
// later frames into the same block.
int32_t Player::TakeImage(void** global) {
    if (!image_block_ || imageHanded_)
        return VQP_ERR_NO_IMAGE;
    imageHanded_ = true;
    *global = image_block_;
    return VQP_OK;
}

int32_t Player::TakeMask(void** global) {
    // Without a wanted mask there is no block, so the answer is the same as before the first
    // drawing.
    if (!mask_block_ || maskHanded_)
        return VQP_ERR_NO_IMAGE;
    maskHanded_ = true;
    *global = mask_block_;
    return VQP_OK;
}

} // namespace vqkez
