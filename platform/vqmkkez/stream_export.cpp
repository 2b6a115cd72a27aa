/*
 * Takes finished media streams apart: to mix them again, or to export their MIDI as a Standard
 * MIDI File or their sound as a mono WAV. Each of the three jobs validates the whole stream first,
 * then walks its blocks with EachBlock and a visitor that picks blocks by type. The visitors
 * gather into buffers of the calling function, and the output is put together only after the walk,
 * when sizes, rate and division are known. Damaged data throws VQM_ERR_STREAM, a stream without
 * the wanted content VQM_ERR_EXPORT.
 */
#include "compressor.h"

#include "block_cursor.h"
#include "lossless_codec.h"
#include "midi_records.h"
#include "sound_codec.h"
#include "vqae400_exports.h"

#include <cstring>

namespace vqkez {

namespace {

using mediatools::BlockIterator;
using mediatools::XrtBlock;

void CheckStream(const uint8_t* data, size_t length) {
    if (length > UINT32_MAX || VqAEValidateXrtStream(data, uint32_t(length)) != 0)
        throw CompressorError{VQM_ERR_STREAM};
}

// Calls visit(block) for each block up to the end block; a block cut short ends the walk.
template <class F> void EachBlock(const uint8_t* data, size_t length, F&& visit) {
    BlockIterator blocks(data, length, true);
    XrtBlock block;
    while (blocks.Valid() && blocks.Next(&block)) {
        // The end block is not passed to visit, so a caller that copies blocks has to write an end
        // of its own.
        if (block.type == mediatools::kEndMarkerType || block.type == mediatools::kBlockEnd)
            return;
        visit(block);
    }
}

// Copies the block from its start over its total size, not just the payload, so it can stand in
// another stream unchanged.
void Append(Bytes& out, const XrtBlock& block) {
    out.insert(out.end(), block.start, block.start + block.total);
}

// Low byte first, as WAV needs: 0x1234 becomes 34 12. Bits above the 16th are dropped.
void Put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// High byte first, as the chunk lengths of a MIDI file need.
void PutBe32(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// MIDI's variable-length number: 7-bit groups, gathered from the low end and written highest
// first, with the top bit set on all but the last byte. 200 becomes 81 48. The do loop makes 0 one
// zero byte, and ten groups are enough for 64 bits.
void PutVarLen(Bytes& out, uint64_t v) {
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v && n < 10);
    while (n-- > 0)
        out.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
}

// The record data of one type-62 payload, restored when compressed.
const uint8_t* MidiRecords(const XrtBlock& block, Bytes& scratch, size_t* length) {
    // A payload beginning 0, 4 is compressed and must go on with 2, 0; any other is returned in
    // place as plain records. The result thus points into the stream or into scratch, where the
    // next compressed payload overwrites it.
    if (block.length >= 2 && block.payload[0] == 0 && block.payload[1] == 4) {
        if (block.length < 4 || block.payload[2] != 2 || block.payload[3] != 0)
            throw CompressorError{VQM_ERR_STREAM};
        mediacodec::LosslessDecompressor inflater;
        if (!inflater.Ready())
            throw std::bad_alloc();
        scratch.resize(mediatools::kMidiDecompressedMax);
        inflater.Reset();
        if (inflater.Decompress(block.payload + 4, block.length - 4, scratch.data(), scratch.size(),
                                length) != mediacodec::kCodecOk)
            throw CompressorError{VQM_ERR_STREAM};
        return scratch.data();
    }
    *length = block.length;
    return block.payload;
}

} // namespace

// Sorts the blocks into a picture, a sound and a MIDI stream, each with its own header and end,
// and hands those that have content to the mixer.
Bytes RemixStream(const uint8_t* data, size_t length) {
    CheckStream(data, length);
    Bytes picture(kXrtStreamHeader, kXrtStreamHeader + 8), sound = picture, midi = picture;
    bool hasPicture = false;
    EachBlock(data, length, [&](const XrtBlock& b) {
        if (b.type == mediatools::kBlockSound)
            Append(sound, b);
        else if (b.type == mediatools::kBlockMidi)
            Append(midi, b);
        else if (!(b.type >= 55 && b.type <= 62)) {
            // Types 55 to 62 other than sound and MIDI are left out. The rest is gathered as
            // picture, but passed on only if a block that starts a picture was among it.
            hasPicture |= mediatools::IsPictureStartType(b.type);
            Append(picture, b);
        }
    });
    for (Bytes* s : {&picture, &sound, &midi})
        s->push_back(0xC0 | mediatools::kBlockEnd);
    // Header and end byte make 9 bytes, so a longer stream holds at least one block.
    bool hasSound = sound.size() > 9, hasMidi = midi.size() > 9;
    Bytes out(2 * length + 4096);
    uint32_t outLength = 0;
    int rc =
        VqAEMix(hasPicture ? picture.data() : nullptr, hasPicture ? uint32_t(picture.size()) : 0,
                hasSound ? sound.data() : nullptr, hasSound ? uint32_t(sound.size()) : 0,
                hasMidi ? midi.data() : nullptr, hasMidi ? uint32_t(midi.size()) : 0, nullptr, 0,
                out.data(), uint32_t(out.size()), &outLength);
    if (rc == 9693)
        throw std::bad_alloc();
    if (rc != 0)
        throw CompressorError{VQM_ERR_STREAM};
    out.resize(outLength);
    return out;
}

// Writes the events of all MIDI blocks into one track, in stream order. The file header comes
// after the walk because the division may stand in any settings record and the track length is
// known only at the end.
Bytes ExportMidiFile(const uint8_t* data, size_t length) {
    CheckStream(data, length);
    Bytes track;
    uint32_t division = 0;
    uint64_t pending = 0; // ticks since the last event written
    bool any = false;
    Bytes scratch;
    EachBlock(data, length, [&](const XrtBlock& b) {
        if (b.type != mediatools::kBlockMidi)
            return;
        size_t n = 0;
        const uint8_t* records = MidiRecords(b, scratch, &n);
        for (size_t at = 0; at < n;) {
            // The byte before a record holds its size less one: 5 means 6 bytes, and at moves on
            // by 7. A record that runs past the payload is refused before it is read.
            size_t size = size_t(records[at]) + 1;
            if (n - at - 1 < size)
                throw CompressorError{VQM_ERR_STREAM};
            const uint8_t* r = records + at + 1;
            at += 1 + size;
            if (r[0] == mediatools::kMidiSettingsRecord) {
                // After the type byte come groups of three, an id and a 16-bit value with the low
                // byte first. A size of 7 holds two groups; an incomplete last one is ignored.
                for (size_t i = 1; i + 2 < size; i += 3) {
                    uint32_t value = r[i + 1] | r[i + 2] << 8;
                    // The first division that is not zero counts; later ones are ignored.
                    if (r[i] == 2 && value && !division)
                        division = value;
                    if (r[i] == 3 && value) {
                        // Beats per minute become microseconds per quarter note: 120 gives 500000,
                        // written as 07 A1 20.
                        uint32_t tempo = 60000000u / value;
                        PutVarLen(track, pending);
                        pending = 0;
                        track.insert(track.end(), {0xFF, 0x51, 0x03, uint8_t(tempo >> 16),
                                                   uint8_t(tempo >> 8), uint8_t(tempo)});
                    }
                }
            } else if (r[0] == mediatools::kMidiEventsRecord) {
                size_t pos = 1;
                while (pos < size) {
                    uint64_t delta = 0;
                    uint8_t event[3];
                    size_t bytes = 0;
                    if (!mediatools::ParseRecordEvent(r, size, &pos, &delta, event, &bytes))
                        throw CompressorError{VQM_ERR_STREAM};
                    PutVarLen(track, pending + delta);
                    pending = 0;
                    track.insert(track.end(), event, event + bytes);
                    // Only real events count; a stream with nothing but tempo settings is refused
                    // below.
                    any = true;
                }
            }
        }
    });
    if (!any)
        throw CompressorError{VQM_ERR_EXPORT};
    PutVarLen(track, pending);
    // The end-of-track event, which must close every MIDI track.
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    uint32_t d = division ? division : 120;
    // The mask keeps the top bit clear, since a set one would mean SMPTE timing instead of ticks
    // per quarter note. 480 is written as 01 E0.
    out.push_back(uint8_t(d >> 8 & 0x7F));
    out.push_back(uint8_t(d));
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBe32(out, uint32_t(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

// Decodes all sound frames into one run of 16-bit samples, then resamples while writing. It relies
// on VqmOpenExport having limited bits to 8 or 16 and rate to 4000 to 48000.
Bytes ExportWaveFile(const uint8_t* data, size_t length, uint32_t rate, uint32_t bits) {
    CheckStream(data, length);
    CountedVector<int16_t> samples;
    uint32_t sourceRate = 0;
    int16_t frame[8192];
    EachBlock(data, length, [&](const XrtBlock& b) {
        if (b.type != mediatools::kBlockSound)
            return;
        for (size_t at = 0; at < b.length;) {
            // Unlike in the MIDI records, this byte is the full size of the part after it, so 0
            // would leave no type byte to read and is refused.
            uint8_t n = b.payload[at];
            if (n == 0 || b.length - at - 1 < n)
                throw CompressorError{VQM_ERR_STREAM};
            const uint8_t* sub = b.payload + at + 1;
            at += 1 + n;
            if (sub[0] != mediacodec::kSoundFrame)
                continue;
            size_t written = 0;
            if (mediacodec::DecodeSoundFrame(sub, n, 16, reinterpret_cast<uint8_t*>(frame),
                                             sizeof frame, &written) != mediacodec::kCodecOk)
                throw CompressorError{VQM_ERR_STREAM};
            // The first frame sets the source rate for the whole file; the samples of later frames
            // are joined on at that rate.
            if (!sourceRate)
                sourceRate = mediacodec::SoundRateFromCode(sub[1] & 0x7F);
            // written counts bytes, two for each sample.
            samples.insert(samples.end(), frame, frame + written / 2);
        }
    });
    if (!sourceRate || samples.empty())
        throw CompressorError{VQM_ERR_EXPORT};
    // Linear resampling to the asked rate.
    size_t count = size_t(uint64_t(samples.size()) * rate / sourceRate);
    uint32_t width = bits / 8;
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data chunk's header make 36. 100 samples of 16 bits give 236.
    Put32(out, uint32_t(36 + count * width));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, rate);
    Put32(out, rate * width);
    Put16(out, width);
    Put16(out, bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, uint32_t(count * width));
    out.reserve(out.size() + count * width + 1);
    for (size_t i = 0; i < count; ++i) {
        double pos = double(i) * sourceRate / rate;
        size_t a = size_t(pos);
        size_t b = a + 1 < samples.size() ? a + 1 : a;
        int v = int(samples[a] + (samples[b] - samples[a]) * (pos - double(a)));
        // 8-bit WAV is unsigned, so -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
        if (bits == 8)
            out.push_back(uint8_t((v >> 8) + 128));
        else
            Put16(out, uint16_t(int16_t(v)));
    }
    return out;
}

} // namespace vqkez
