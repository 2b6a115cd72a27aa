// Writes the fuzz targets' seed corpora with the project's own writers: one folder per target
// under the folder given, a few small valid inputs each, so the fuzzers start from the formats
// rather than from nothing. Run by scripts/fuzz.sh seeds; the output is committed.
#include "block_cursor.h"
#include "builtin_pictures.h"
#include "codec_formats.h"
#include "event_record.h"
#include "info_record.h"
#include "lossless_codec.h"
#include "midi_compressor.h"
#include "picture_codec.h"
#include "sound_codec.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// Builds each seed in memory as a byte vector and saves it through Write, which places it at
// g_root/target/name. The small helpers layer on each other: Sound, Event, Info and the MIDI
// helpers make payloads, Block wraps a payload in a block header, and Mixed strings blocks
// together behind the stream header. The *Seeds functions then pick the variants for their
// targets. g_root is the one piece of shared state, and main has to set it before the first of
// them runs. The inputs are fixed, including the pseudo-random run, which starts from a constant.
fs::path g_root;

// The folder is made on demand, so a target needs no setup. Opening the file truncates it, so a
// second seed with the same target and name replaces the first. Binary mode keeps 0x0A bytes from
// being expanded on Windows.
void Write(const char* target, const char* name, const Bytes& bytes) {
    fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The buffer allows three header bytes beyond the payload. WriteBlock moves cursor past what it
// wrote, and only that part is appended, so a shorter header leaves no stray bytes in the stream.
void Block(Bytes& s, int type, const Bytes& payload) {
    Bytes buf(payload.size() + 3);
    uint8_t* cursor = buf.data();
    mediatools::WriteBlock(&cursor, buf.data() + buf.size(), payload.data(), type,
                           uint32_t(payload.size()));
    s.insert(s.end(), buf.data(), cursor);
}

// The encoder reports the used length in n; the rest of the fixed-size buffer is dropped.
Bytes Info(const mediatools::XrtInfoRecord& r) {
    uint8_t out[mediatools::kMaxInfoPayload];
    size_t n = 0;
    mediatools::EncodeInfoRecord(r, out, sizeof out, &n);
    return Bytes(out, out + n);
}

// Sub-blocks of a tone at a rate code and quality, each with its length byte.
Bytes Sound(uint8_t rateCode, uint8_t quality, int frames, bool header, bool end) {
    mediacodec::SoundEncoderSettings settings;
    settings.rateCode = rateCode;
    settings.quality = quality;
    mediacodec::SoundEncoder enc(settings);
    Bytes p;
    uint8_t sub[mediacodec::kMaxSoundSubBlock];
    // The argument is evaluated before the body runs, so the encoder has already filled sub when
    // it is copied. The length goes into one byte, so a sub-block must not exceed 255 bytes.
    auto add = [&](size_t n) {
        p.push_back(uint8_t(n));
        p.insert(p.end(), sub, sub + n);
    };
    if (header)
        add(enc.WriteHeader(sub, sizeof sub));
    size_t bytes = enc.InputBytesPerFrame();
    Bytes pcm(bytes);
    for (int f = 0; f < frames; ++f) {
        for (size_t i = 0; i < bytes / 2; ++i) {
            // The sample index runs on across frames, which keeps the tone's phase continuous:
            // with 320 bytes a frame, frame 1 starts at sample 160. Samples are stored high byte
            // first.
            auto v = int16_t(8000 * std::sin(double(f * bytes / 2 + i) * 0.3));
            pcm[2 * i] = uint8_t(uint16_t(v) >> 8);
            pcm[2 * i + 1] = uint8_t(v);
        }
        // The last frame is a short one.
        size_t n = f + 1 == frames ? bytes / 3 & ~size_t(1) : bytes;
        // The short count is rounded down to an even number so that no 16-bit sample is split: 100
        // bytes a frame would give 33, then 32. With frames equal to 1 the only frame is the short
        // one.
        add(enc.EncodeFrame(pcm.data(), n, sub, sizeof sub));
    }
    if (end)
        add(enc.WriteEnd(sub, sizeof sub));
    return p;
}

// The same records serve as an uncompressed payload in Mixed and as the input of CompressedMidi.
Bytes MidiRecords() {
    return {0x06, 0x01, 0x01, 0x02, 0x00, 0x02, 0x60, 0x00, 0x08, 0x02,
            0x80, 0x90, 0x3C, 0x64, 0xE0, 0x80, 0x3C, 0x40, 0x00, 0x03};
}

// The packed buffer is sized for the worst case, so only the n bytes actually produced follow the
// four-byte prefix.
Bytes CompressedMidi() {
    Bytes records = MidiRecords();
    Bytes packed(mediacodec::LosslessBound(records.size()));
    size_t n = 0;
    mediacodec::LosslessCompress(records.data(), records.size(), packed.data(), packed.size(), &n);
    Bytes p = {0x00, 0x04, 0x02, 0x00};
    p.insert(p.end(), packed.begin(), packed.begin() + long(n));
    return p;
}

Bytes Header() {
    return {'V', 'Q', 4, 14, 0, 0, 0, 0};
}

// flagB follows b, so passing 0 for b yields a record with that flag clear.
Bytes Event(uint32_t time, int32_t a, int32_t b) {
    mediatools::XrtEventRecord r;
    r.time = time;
    r.flagA = 1;
    r.valueA = a;
    r.flagB = b != 0;
    r.valueB = b;
    uint8_t out[mediatools::kEventRecordBytes];
    mediatools::EncodeEventRecord(r, out);
    return Bytes(out, out + sizeof out);
}

// The information block goes either right after the stream header or last before the closing byte;
// the other blocks keep their order. The midi argument is used as the payload as it stands, so the
// caller decides whether it is compressed.
Bytes Mixed(const Bytes& midi, bool infoFirst, int infoVersion) {
    Bytes s = Header();
    mediatools::XrtInfoRecord info;
    info.soundPresent = info.midiPresent = 1;
    info.soundDuration = 100;
    info.midiDuration = 500;
    info.syncPresent = 1;
    info.syncMode = 3;
    info.syncOffset = 20;
    info.syncEnabled = 1;
    Bytes infoPayload = Info(info);
    // These bytes replace the encoded record but carry the same values: 100 for the sound, 0x83
    // 0x74 = 3 * 128 + 116 = 500 for the MIDI, then sync mode 3 and offset 20.
    if (infoVersion == 1) // no flags B byte, no leads
        infoPayload = {1, 0x2C, 100, 0x83, 0x74, 3, 20};
    if (infoFirst)
        Block(s, 56, infoPayload);
    Block(s, 22, {0x00, 0x00, 0x29, 0x00, 0x25, 0x00, 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27});
    // A header sub-block and three frames, the third one short, with no end sub-block.
    Block(s, 55, Sound(0, 5, 3, true, false));
    Block(s, 57, Event(40, 771, -514));
    Block(s, 62, midi);
    Block(s, 58, {1, 2, 3});
    if (!infoFirst)
        Block(s, 56, infoPayload);
    // The closing byte is pushed directly rather than through Block, because it carries no length
    // or payload.
    s.push_back(0xCB);
    return s;
}

// MIDI variable-length number: seven bits a byte, highest group first, with the top bit set on all
// but the last. 200 splits into 1 and 0x48 and becomes 0x81 0x48. The loop body runs at least
// once, so 0 still gives one byte.
Bytes Vlq(uint32_t v) {
    Bytes groups;
    do {
        groups.insert(groups.begin(), uint8_t(v & 0x7F));
        v >>= 7;
    } while (v != 0);
    for (size_t i = 0; i + 1 < groups.size(); ++i)
        groups[i] |= 0x80;
    return groups;
}

// Builds a Standard MIDI File with big-endian header fields. The track count is written through
// its low byte alone, so at most 255 tracks can be given. Callers pass tracks without an end
// event.
Bytes Smf(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks) {
    Bytes f = {'M',
               'T',
               'h',
               'd',
               0,
               0,
               0,
               6,
               uint8_t(format >> 8),
               uint8_t(format),
               0,
               uint8_t(tracks.size()),
               uint8_t(division >> 8),
               uint8_t(division)};
    for (const Bytes& t : tracks) {
        Bytes body = t;
        // An end-of-track event at delta 0. It is added before the length is taken, so the chunk
        // length includes these four bytes.
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        uint32_t n = uint32_t(body.size());
        f.insert(f.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                           uint8_t(n)});
        f.insert(f.end(), body.begin(), body.end());
    }
    return f;
}

// Notes follow each other 96 ticks apart: 72 sounding, then 24 of rest, with the first at tick 0.
// The channel is merged into the status byte and must be 0 to 15.
Bytes MelodyTrack(int notes, uint8_t channel) {
    Bytes t;
    for (int i = 0; i < notes; ++i) {
        // Keys stay within 48 to 71: the first five are 48, 55, 62, 69 and 52, the last because 28
        // wraps to 4.
        uint8_t key = uint8_t(48 + (i * 7) % 24);
        Bytes on = Vlq(i == 0 ? 0 : 24);
        t.insert(t.end(), on.begin(), on.end());
        t.insert(t.end(), {uint8_t(0x90 | channel), key, 100});
        Bytes off = Vlq(72);
        t.insert(t.end(), off.begin(), off.end());
        // A note-on with velocity 0 acts as the note-off, which lets the status byte be left out.
        t.insert(t.end(), {key, 0}); // running status
    }
    return t;
}

void MidiSeeds() {
    // The note lasts 0x60 = 96 ticks, one quarter note at this division.
    Write("midi_compress", "format0_one_note",
          Smf(0, 96, {{0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40}}));
    // Tempo 0x07A120 is 500000 microseconds a quarter note, or 120 beats a minute; a program
    // change follows at the same tick.
    Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x05};
    Bytes melody = MelodyTrack(12, 0);
    tempo.insert(tempo.end(), melody.begin(), melody.end());
    // The second track changes the tempo too: delta 0x83 0x00 is 3 * 128 = 384 ticks, and 0x03D090
    // is 250000 microseconds. The bass notes are appended after it, so they start at tick 384.
    Bytes later = {0x83, 0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};
    Bytes bass = MelodyTrack(6, 1);
    later.insert(later.end(), bass.begin(), bass.end());
    Write("midi_compress", "format1_tempo_two_tracks", Smf(1, 480, {tempo, later}));
    // The bytes 0x40 0x00 after the text event have no status of their own and lean on the 0x90
    // from before it. A system exclusive and a pitch bend follow, each with its status byte.
    Bytes meta = {0x00, 0x90, 0x40, 0x50, 0x10, 0xFF, 0x01, 0x04, 't',  'e',  'x',  't', 0x10,
                  0x40, 0x00, 0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x00, 0xE0, 0x00, 0x40};
    Write("midi_compress", "running_status_across_meta", Smf(0, 120, {meta}));
    // Each note takes 7 bytes, so the first track is 400 * 7 + 4 = 2804 bytes long and needs two
    // bytes of its length field.
    Write("midi_compress", "many_notes", Smf(1, 96, {MelodyTrack(400, 2), MelodyTrack(300, 9)}));
}

void StreamSeeds() {
    Bytes plain = Mixed(MidiRecords(), false, 2);
    Bytes packed = Mixed(CompressedMidi(), false, 2);
    Bytes old = Mixed(MidiRecords(), true, 1);
    Bytes picture(mediatools::kBuiltinPictureStream,
                  mediatools::kBuiltinPictureStream + sizeof mediatools::kBuiltinPictureStream);
    // The compressor gets ample room for a 166-byte file; the vector is then cut to the length it
    // reports.
    Bytes midiStream(4096);
    uint32_t midiLength = 0;
    Bytes smf = Smf(0, 96, {MelodyTrack(20, 0)});
    mediatools::MidiCompress(smf.data(), smf.size(), midiStream.data(), uint32_t(midiStream.size()),
                             &midiLength);
    midiStream.resize(midiLength);
    // These payloads are all longer than 255 bytes, so a single plain length byte could not hold
    // their lengths.
    Bytes forms = Header();
    Block(forms, 31, Bytes(511, 7));
    Block(forms, 40, Bytes(600, 8));
    Block(forms, 3, Bytes(510, 9));
    forms.insert(forms.end(), {0x00, 0x00, 0xCB, 0x01, 0x00, 0x0B});
    // These targets all take a whole stream, so each gets the same six files.
    for (const char* target :
         {"scan", "remove_sound", "remove_midi", "sound_size", "block_cursor"}) {
        Write(target, "sound_events_midi_info", plain);
        Write(target, "compressed_midi", packed);
        Write(target, "version1_info_first", old);
        Write(target, "builtin_picture", picture);
        Write(target, "midi_stream", midiStream);
        Write(target, "header_forms", forms);
    }
}

void CodecSeeds() {
    // Sound puts a length byte before the sub-block. It is dropped here, since this seed holds the
    // bare sub-block.
    Bytes header = Sound(0, 5, 0, true, false);
    Write("sound_query", "header", Bytes(header.begin() + 1, header.end()));
    Write("sound_query", "end", {mediacodec::kSoundEnd});
    struct {
        const char* name;
        uint8_t rate, quality;
    } frames[] = {{"frame_8000", 0, 5},
                  {"frame_8000_halved", 0, 2},
                  {"frame_22050", 1, 9},
                  {"frame_11025_halved", 2, 0}};
    for (const auto& f : frames) {
        // Two frames are encoded and the first is kept, because the last one is always short.
        // one[0] is the first frame's length, so the range covers exactly that frame without its
        // length byte.
        Bytes one = Sound(f.rate, f.quality, 2, false, false);
        Write("sound_query", f.name, Bytes(one.begin() + 1, one.begin() + 1 + one[0]));
    }
    // Unlike the other seeds of this target, this one keeps the length bytes between its
    // sub-blocks.
    Write("sound_query", "whole_payload", Sound(2, 7, 4, true, true));

    mediatools::XrtInfoRecord all;
    all.soundPresent = all.midiPresent = all.midiParameterPresent = 1;
    // The largest 32-bit value; in seven-bit groups it needs five bytes, the most the varint
    // checks accept.
    all.soundDuration = 4294967295u;
    all.midiDuration = 300;
    all.midiParameter = 7;
    all.syncPresent = 1;
    all.syncMode = 2;
    all.syncOffset = 1500;
    all.soundExtrasPresent = 1;
    all.extraFlag = 1;
    all.extraValue1 = 1;
    all.extraValue2 = 2;
    all.extraValue3 = 3;
    all.soundLead = all.midiLead = 5000;
    all.syncEnabled = 1;
    Write("info_record", "version2_all_fields", Info(all));
    mediatools::XrtInfoRecord none;
    none.noDurations = 1;
    none.ownPicture = 1;
    Write("info_record", "version2_no_durations", Info(none));
    Write("info_record", "version1", {1, 0x2C, 100, 0x83, 0x74, 3, 20});

    // Matches the record layout the lossless target reads: two little-endian 16-bit fields, then
    // the stream. Capacity 7000 is 0x1B58 and is stored as 0x58 0x1B. Both numbers must fit 16
    // bits.
    auto record = [](Bytes& out, uint16_t capacity, const Bytes& stream) {
        out.insert(out.end(), {uint8_t(capacity), uint8_t(capacity >> 8), uint8_t(stream.size()),
                               uint8_t(stream.size() >> 8)});
        out.insert(out.end(), stream.begin(), stream.end());
    };
    auto zlib = [](const Bytes& in) {
        Bytes out(mediacodec::LosslessBound(in.size()));
        size_t n = 0;
        mediacodec::LosslessCompress(in.data(), in.size(), out.data(), out.size(), &n);
        out.resize(n);
        return out;
    };
    std::string text = "the quick brown fox jumps over the lazy dog; the quick brown fox again";
    Bytes textBytes(text.begin(), text.end());
    Bytes lossless;
    record(lossless, 7000, zlib(textBytes));
    record(lossless, 7000, zlib({}));
    // One hundred zeros with room for exactly 100, then the same stream with room for 50, which
    // takes the decoder down its no-room path.
    record(lossless, 100, zlib(Bytes(100, 0)));
    record(lossless, 50, zlib(Bytes(100, 0)));
    Write("lossless", "text_empty_exact_over", lossless);

    Bytes parts = textBytes;
    parts.insert(parts.end(), 300, 0x41);
    Bytes random(200);
    // A linear congruential generator with a fixed start; unsigned overflow wraps, and the top
    // byte of each state is used. The first state is 1103527590, whose top byte is 65.
    uint32_t x = 1;
    for (uint8_t& b : random)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    parts.insert(parts.end(), random.begin(), random.end());
    // The lengths must add up to the size of parts, in the order the pieces were appended. The 0
    // adds an empty partition between the text and the run of 0x41.
    std::vector<uint32_t> lengths = {uint32_t(textBytes.size()), 0, 300, 200};
    Bytes buffer = parts;
    // The partitions are compressed in this same buffer, so it gets five spare bytes for each, 20
    // here, in case one does not shrink.
    buffer.resize(parts.size() + 5 * lengths.size());
    size_t total = 0;
    mediacodec::CompressPartitions(buffer.data(), buffer.size(), lengths.data(), lengths.size(),
                                   &total);
    Bytes partition = {0x34, 0x12};
    partition.insert(partition.end(), buffer.begin(), buffer.begin() + long(total));
    Write("partition", "stored_and_deflated", partition);

    mediacodec::Picture indexed;
    indexed.width = 16;
    indexed.height = 12;
    indexed.carried[0] = 0x0523;
    for (int i = 0; i < 4; ++i)
        indexed.palette.insert(indexed.palette.end(),
                               {uint8_t(60 * i), uint8_t(255 - 60 * i), uint8_t(i * 20)});
    for (int f = 0; f < 3; ++f) {
        mediacodec::PictureFrame frame;
        // Each frame moves right and down and shrinks to match, so its far corner stays at 16 by
        // 12: frame 2 starts at (4, 2) and is 12 by 10.
        frame.x = uint16_t(f * 2);
        frame.y = uint16_t(f);
        frame.width = uint16_t(16 - f * 2);
        frame.height = uint16_t(12 - f);
        frame.delay = uint16_t(10 * f);
        // The first frame has no transparent index; the later ones use palette entry 0.
        frame.transparent = f == 0 ? -1 : 0;
        for (int p = 0; p < frame.width * frame.height; ++p)
            frame.pixels.push_back(uint8_t((p + f) % 4));
        indexed.frames.push_back(frame);
    }
    Bytes s = Header();
    // EncodePicture returns blocks only, so the stream header and closing byte are added around
    // them. The BGR seed below leaves them off.
    Bytes blocks = mediacodec::EncodePicture(indexed, 40);
    s.insert(s.end(), blocks.begin(), blocks.end());
    s.push_back(0xCB);
    Write("picture", "indexed_three_frames", s);
    mediacodec::Picture bgr;
    bgr.format = mediacodec::kPixelBgr24;
    bgr.width = 9;
    bgr.height = 5;
    mediacodec::PictureFrame whole;
    whole.width = 9;
    whole.height = 5;
    // Three bytes a pixel and no row padding: 135 bytes in all. The values wrap at 256, so byte 52
    // is 260 - 256 = 4.
    for (int p = 0; p < 9 * 5 * 3; ++p)
        whole.pixels.push_back(uint8_t(p * 5));
    bgr.frames.push_back(whole);
    Write("picture", "bgr_bare_blocks", mediacodec::EncodePicture(bgr, 1000));
    Write("picture", "builtin_picture",
          Bytes(mediatools::kBuiltinPictureStream,
                mediatools::kBuiltinPictureStream + sizeof mediatools::kBuiltinPictureStream));
}

void SoundHeaderSeeds() {
    auto le = [](Bytes& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto be = [](Bytes& b, uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    // Copies exactly four characters, without the terminator.
    auto id = [](Bytes& b, const char* s) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(s[i]));
    };
    Bytes wav;
    id(wav, "RIFF");
    // The RIFF size leaves out its own eight bytes: 36 header bytes after it plus 16 of samples
    // make 52 for a 60-byte file.
    le(wav, 36 + 16, 4);
    id(wav, "WAVE");
    id(wav, "fmt ");
    le(wav, 16, 4);
    // Format 1 is PCM, followed by one channel, the sample rate, 16000 bytes a second, 2 bytes a
    // sample frame and 16 bits a sample.
    le(wav, 1, 2);
    le(wav, 1, 2);
    le(wav, 8000, 4);
    le(wav, 16000, 4);
    le(wav, 2, 2);
    le(wav, 16, 2);
    id(wav, "data");
    le(wav, 16, 4);
    for (int i = 0; i < 16; ++i)
        wav.push_back(uint8_t(i * 9));
    Write("sound_headers", "wav_8000_16", wav);
    // The same with a comment holding "data" before the samples, its odd size without a pad.
    const char list[] = "LIST\x15\0\0\0INFOICMT\x09\0\0\0metadata!";
    // The first 36 bytes are the RIFF header (12) and the whole format chunk (24), so the list
    // lands just before the data chunk.
    Bytes commented(wav.begin(), wav.begin() + 36);
    // sizeof is used because the text holds zero bytes, which would stop a string length early;
    // the 1 removes the terminator.
    commented.insert(commented.end(), list, list + sizeof list - 1);
    commented.insert(commented.end(), wav.begin() + 36, wav.end());
    // The new size is 36 + 29 + 24 - 8 = 81, which fits the low byte; the upper bytes are already
    // 0.
    commented[4] = uint8_t(commented.size() - 8);
    Write("sound_headers", "wav_list_unpadded", commented);
    // A "fmt " chunk of 4 bytes, shorter than the format fields read from it.
    Bytes shortFormat;
    id(shortFormat, "RIFF");
    le(shortFormat, 44, 4);
    id(shortFormat, "WAVE");
    id(shortFormat, "fmt ");
    le(shortFormat, 4, 4);
    // Stored low byte first, this gives format 1 and one channel, and the chunk ends there.
    le(shortFormat, 0x00010001, 4);
    id(shortFormat, "data");
    le(shortFormat, 20, 4);
    // The headers take 32 bytes, so growing to 52 adds the 20 sample bytes promised by the data
    // size.
    shortFormat.resize(52, 0x80);
    Write("sound_headers", "wav_short_format", shortFormat);
    for (bool aifc : {false, true}) {
        Bytes body;
        id(body, aifc ? "AIFC" : "AIFF");
        if (aifc) {
            id(body, "FVER");
            be(body, 4, 4);
            be(body, 0xA2805140, 4);
        }
        id(body, "COMM");
        // The common fields take 2 + 4 + 2 + 10 = 18 bytes; AIFC adds a four-byte compression type
        // and a two-byte empty name.
        be(body, aifc ? 24 : 18, 4);
        be(body, 1, 2);
        be(body, 4, 4);
        be(body, 16, 2);
        // An 80-bit extended float: exponent 0x400D - 16383 = 14, and mantissa 0xAC44 = 44100 with
        // its top bit worth 1, so the value is 44100 / 2.
        body.insert(body.end(), {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}); // 22050
        if (aifc) {
            id(body, "NONE");
            be(body, 0, 2);
        }
        id(body, "SSND");
        // Two four-byte fields plus four 16-bit samples, matching the frame count of 4 given
        // above.
        be(body, 16, 4);
        be(body, 0, 4); // offset
        be(body, 0, 4); // block size
        be(body, 0x01020304, 4);
        be(body, 0x05060708, 4);
        Bytes form;
        id(form, "FORM");
        // The form size counts from the AIFF or AIFC type onward, so body is finished first and
        // wrapped afterwards.
        be(form, uint32_t(body.size()), 4);
        form.insert(form.end(), body.begin(), body.end());
        Write("sound_headers", aifc ? "aifc_22050" : "aiff_22050", form);
    }
}

// Format and option bytes, a script of steps, then samples (see pcm_session_fuzz.cpp).
void PcmSessionSeeds() {
    struct Seed {
        const char* name;
        Bytes head;
        Bytes script;
    } seeds[] = {
        {"16bit_8000_convert_kind0", {0x08, 6, 0x02, 24, 5}, {0x05, 0x41, 0x20, 0x85, 0xC0}},
        {"8bit_11025_kind1", {0x45, 3, 0x31, 40, 12}, {0x3F, 0x7F, 0x83, 0x10, 0xFF}},
        {"16bit_22050_kind2_raw", {0x82, 10, 0x07, 0, 0}, {0x00, 0x40, 0x01, 0x81}},
    };
    for (const Seed& seed : seeds) {
        Bytes b = seed.head;
        // The script length is one byte and tells where the samples begin, so a script may hold at
        // most 255 bytes.
        b.push_back(uint8_t(seed.script.size()));
        b.insert(b.end(), seed.script.begin(), seed.script.end());
        // The sine stays between 28 and 228, so the conversion to a byte never wraps.
        for (int i = 0; i < 600; ++i)
            b.push_back(uint8_t(128 + 100 * std::sin(i * 0.21)));
        Write("pcm_session", seed.name, b);
    }
}

// Mixer inputs: mode byte, the eleven option words, options and output choices, then the
// script (mix_fuzz.cpp): 0x00 picture start, 0x05/0x06 sound block, 0x0A/0x09 MIDI block,
// 0x18 event record, 0x11 raw sound bytes.
void MixSeeds() {
    struct Seed {
        const char* name;
        uint8_t mode;
        std::vector<uint32_t> words; // rate, lead, noRetry, headAtPictureStart, noSync, offset...
        Bytes script;
    } seeds[] = {
        {"all_streams_events", 0x47, {10700, 0, 0, 0, 0, 0}, {0x00, 0x05, 0x85, 0x0A, 0x03, 0x00,
                                                              0x05, 0x0A, 0x18, 0x10, 0x00, 1,
                                                              0,    2,    0,    0,    1,    0x00,
                                                              0x90, 0x05, 0x4A, 0x0A, 0x07}},
        {"sound_delayed",
         0x47,
         {20000, 2000, 0, 1, 0, 300, 5, 1, 2, 3},
         {0x00, 0x05, 0x8F, 0x05, 0x20, 0x0A, 0x0F, 0x0A, 0x0F, 0x00}},
        {"midi_delayed_no_retry",
         0x46,
         {4000, 1000, 1, 0, 0, uint32_t(-400)},
         {0x05, 0x81, 0x0A, 0x0F, 0x05, 0x3F, 0x0A, 0x08}},
        {"sound_only_tight_output",
         0x53,
         {8000, 0, 0, 0, 0, 0},
         {0x00, 0x05, 0xC8, 0x18, 0x40, 0x00, 0, 0, 0, 0, 0, 1, 0xFF, 0x7F}},
        {"midi_only_no_sync",
         0x44,
         {0, 0, 0, 0, 1, 2500},
         {0x0A, 0x05, 0x0A, 0x05, 0x18, 0x20, 0x00, 1, 0x10, 0, 0, 0, 1, 0, 0x80}},
        {"picture_alone_raw_block", 0x41, {30000}, {0x00, 0x0C, 0x15, 0x04, 1, 2, 3, 4, 0x00}},
    };
    for (const Seed& seed : seeds) {
        Bytes b = {seed.mode};
        // Words a seed leaves out become 0, so the script always starts at the same place: 1 + 44
        // + 3 = 48 bytes in. Each word is little-endian; -400 is 0xFFFFFE70 and is stored as 70 FE
        // FF FF.
        for (size_t i = 0; i < 11; ++i) {
            uint32_t w = i < seed.words.size() ? seed.words[i] : 0;
            for (int k = 0; k < 4; ++k)
                b.push_back(uint8_t(w >> (8 * k)));
        }
        b.push_back(0x00); // the whole options record
        b.push_back(0x2C); // output size when chosen: 300 bytes
        b.push_back(0x01);
        b.insert(b.end(), seed.script.begin(), seed.script.end());
        Write("mix", seed.name, b);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS-FOLDER\n");
        return 2;
    }
    // Write joins its paths to this, so it is assigned before the seed functions are called.
    g_root = argv[1];
    MidiSeeds();
    StreamSeeds();
    CodecSeeds();
    SoundHeaderSeeds();
    PcmSessionSeeds();
    MixSeeds();
    return 0;
}
