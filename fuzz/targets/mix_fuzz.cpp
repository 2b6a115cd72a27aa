// The stream mixer driven by the input. The first byte chooses which streams are given, how
// they are made and how much of the options record and output buffer the call gets; the next
// 44 bytes are the option words; the rest is a script that builds the picture, sound and MIDI
// streams block by block (whole sound sub-blocks from the encoder, raw blocks of any type,
// header bytes patched) and the caller's event records, or, in raw mode, cuts the three
// streams straight from the bytes. Every result is one the mixer documents; a mixed stream
// fits its buffer, ends with the end byte and passes the arrival-time checker.
#include "block_cursor.h"
#include "fuzz_check.h"
#include "media_result.h"
#include "mix_checker.h"
#include "mix_lists.h"
#include "sound_codec.h"
#include "stream_mixer.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace mediatools;

namespace {

using Bytes = std::vector<uint8_t>;

// The encoder's header, one full frame and the end sub-block, made once.
struct SoundParts {
    Bytes header, frame, end;
    SoundParts() {
        mediacodec::SoundEncoderSettings settings;
        mediacodec::SoundEncoder enc(settings);
        uint8_t sub[mediacodec::kMaxSoundSubBlock];
        header.assign(sub, sub + enc.WriteHeader(sub, sizeof sub));
        Bytes pcm(enc.InputBytesPerFrame());
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = uint8_t(i * 37);
        frame.assign(sub, sub + enc.EncodeFrame(pcm.data(), pcm.size(), sub, sizeof sub));
        end.assign(sub, sub + enc.WriteEnd(sub, sizeof sub));
    }
};

const SoundParts& Parts() {
    static const SoundParts parts;
    return parts;
}

// Reads the script; past its end every byte reads as 0.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool Done() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
    uint32_t Long() { return uint32_t(Word()) | uint32_t(Word()) << 16; }
    Bytes Take(size_t n) {
        n = std::min(n, size - std::min(at, size));
        Bytes b(data + at, data + at + n);
        at += n;
        return b;
    }
};

void Block(Bytes& s, int type, const Bytes& payload) {
    Bytes buf(payload.size() + 3);
    uint8_t* cursor = buf.data();
    if (WriteBlock(&cursor, buf.data() + buf.size(), payload.data(), type,
                   uint32_t(payload.size())) == kMediaOk)
        s.insert(s.end(), buf.data(), cursor);
}

void SubBlock(Bytes& p, const Bytes& sub) {
    p.push_back(uint8_t(sub.size()));
    p.insert(p.end(), sub.begin(), sub.end());
}

Bytes SoundPayload(uint8_t spec) {
    Bytes p;
    if (spec & 0x80)
        SubBlock(p, Parts().header);
    for (int i = 0; i < (spec & 0x3F); ++i)
        SubBlock(p, Parts().frame);
    if (spec & 0x40)
        SubBlock(p, Parts().end);
    return p;
}

Bytes MidiPayload(uint8_t spec) {
    // A settings record (division 96), then up to 16 notes of 500 ms.
    Bytes p = {0x06, 0x01, 0x01, 0x02, 0x00, 0x02, 0x60, 0x00};
    int notes = (spec & 0x0F) + 1;
    for (int i = 0; i < notes; ++i) {
        const Bytes note = {0x08, 0x02, 0x80, 0x90, 0x3C, 0x64, 0xE0, 0x80, 0x3C, 0x40};
        p.insert(p.end(), note.begin(), note.end());
    }
    p.push_back(0x00); // the end record
    p.push_back(0x03);
    return p;
}

struct Streams {
    Bytes picture{'V', 'Q', 4, 14, 0, 0, 0, 0};
    Bytes sound{'V', 'Q', 4, 14, 0, 0, 0, 0};
    Bytes midi{'V', 'Q', 4, 14, 0, 0, 0, 0};
    std::vector<XrtEventRecord> events;
};

void Script(Reader& r, Streams* s) {
    const Bytes kPictureStart = {0x00, 0x00, 0x29, 0x00, 0x25, 0x00,
                                 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27};
    while (!r.Done() && s->events.size() < 400) {
        uint8_t op = r.Byte();
        Bytes* target = (op & 3) == 0 ? &s->picture : (op & 3) == 1 ? &s->sound : &s->midi;
        switch (op >> 2 & 7) {
        case 0: // a picture start
            Block(*target, 22, kPictureStart);
            break;
        case 1:
            Block(*target, kBlockSound, SoundPayload(r.Byte()));
            break;
        case 2:
            Block(*target, kBlockMidi, MidiPayload(r.Byte()));
            break;
        case 3: { // a raw block of any type
            int type = r.Byte() & 0x3F;
            Block(*target, type, r.Take(r.Byte()));
            break;
        }
        case 4: { // raw bytes, whole blocks or not
            Bytes raw = r.Take(r.Byte() & 0x1F);
            target->insert(target->end(), raw.begin(), raw.end());
            break;
        }
        case 5: { // a header byte patched
            uint8_t where = r.Byte();
            (*target)[where & 7] = r.Byte();
            break;
        }
        default: { // an event record
            XrtEventRecord e;
            e.time = (op & 0x80) ? r.Long() : r.Word() * 4u;
            e.flagB = r.Byte() & 1;
            e.valueB = int32_t(r.Long());
            e.flagA = r.Byte();
            e.valueA = int32_t(r.Word()) - 32768;
            s->events.push_back(e);
            break;
        }
        }
    }
}

bool Documented(int rc) {
    switch (rc) {
    case kMediaOk:
    case kMediaBadArgument:
    case kMediaOutputTooSmall:
    case kMediaBadData:
    case kMediaBadVersion:
    case kMediaDelayTooLong:
    case kMediaCannotPlace:
    case kMediaNoMemory:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kControl = 1 + 44 + 3;
    if (size < kControl)
        return 0;
    const uint8_t mode = data[0];
    MixOptions o;
    std::memset(&o, 0, sizeof o);
    std::memcpy(&o, data + 1, 44);
    // Mostly within the documented limits, sometimes beyond them.
    if (mode & 0x40) {
        o.rate %= 60001;
        o.lead %= 20000;
        o.syncOffset %= 30000;
    }
    const uint8_t optionsChoice = data[45];
    const uint16_t outChoice = uint16_t(data[46] | data[47] << 8);

    Reader r{data + kControl, size - kControl};
    Streams s;
    if (mode & 0x08) {
        // Raw mode: the script bytes are the streams, cut at two points.
        size_t a = r.Word() % (r.size + 1), b = r.Word() % (r.size + 1);
        Bytes rest = r.Take(r.size);
        a = std::min(a, rest.size());
        b = std::min(b, rest.size() - a);
        s.picture.assign(rest.begin(), rest.begin() + long(a));
        s.sound.assign(rest.begin() + long(a), rest.begin() + long(a + b));
        s.midi.assign(rest.begin() + long(a + b), rest.end());
    } else {
        Script(r, &s);
    }
    if (!(mode & 1))
        s.picture.clear();
    if (!(mode & 2))
        s.sound.clear();
    if (!(mode & 4))
        s.midi.clear();

    o.eventCount = uint32_t(s.events.size());
    o.events = s.events.empty() || (mode & 0x80) ? nullptr : s.events.data();
    // The options record: whole, cut short, or absent; exactly as long as said.
    size_t optionsLength = sizeof o;
    if ((optionsChoice & 3) == 1)
        optionsLength = optionsChoice >> 2;
    else if ((optionsChoice & 3) == 2)
        optionsLength = 0;
    std::unique_ptr<uint8_t[]> options(new uint8_t[optionsLength + 1]);
    std::memcpy(options.get(), &o, std::min(optionsLength, sizeof o));
    // What the mixer reads of the options.
    MixOptions seen;
    std::memset(&seen, 0, sizeof seen);
    std::memcpy(&seen, &o, std::min(optionsLength, sizeof o));
    if (optionsLength < offsetof(MixOptions, events) + sizeof seen.events)
        seen.events = nullptr;

    size_t outSize =
        s.picture.size() + 2 * s.sound.size() + s.midi.size() + 12 * s.events.size() + 1000;
    if (mode & 0x10)
        outSize = outChoice;
    Bytes out(outSize);
    uint32_t length = 0;
    MixReport report;
    int rc = MixStreams(s.picture.empty() ? nullptr : s.picture.data(), s.picture.size(),
                        s.sound.empty() ? nullptr : s.sound.data(), s.sound.size(),
                        s.midi.empty() ? nullptr : s.midi.data(), s.midi.size(),
                        optionsLength == 0 && (optionsChoice & 4) ? nullptr : options.get(),
                        optionsLength, out.data(), out.size(), &length, &report);
    if (!Documented(rc)) {
        std::fprintf(stderr, "undocumented result %d\n", rc);
        FUZZ_CHECK(Documented(rc));
    }
    if (rc != kMediaOk)
        return 0;
    FUZZ_CHECK(length > kStreamHeaderBytes && length <= out.size());
    FUZZ_CHECK(out[length - 1] == 0xCB);
    out.resize(length);

    mixcheck::MixCall call;
    call.rate = seen.rate;
    call.syncOffset = seen.noSync != 0 ? 0 : seen.syncOffset;
    if (seen.events != nullptr && seen.eventCount != 0)
        call.events = s.events;
    call.picture = s.picture;
    call.sound = s.sound;
    call.midi = s.midi;
    std::string problem = mixcheck::CheckMixedStream(out, call);
    if (!problem.empty()) {
        std::fprintf(stderr, "mixed stream refused: %s\n", problem.c_str());
        FUZZ_CHECK(problem.empty());
    }
    return 0;
}
