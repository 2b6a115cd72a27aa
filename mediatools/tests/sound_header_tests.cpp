// WAV and AIFF/AIFC readers and the format check, on files built here byte by byte.
#include "media_result.h"
#include "sound_headers.h"
#include "vqae400_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace mediatools;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, lowest first: Le(b, 300, 2) adds 2C 01.
void Le(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// The same bytes highest first, as AIFF needs: Be(b, 300, 2) adds 01 2C.
void Be(Bytes& b, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Reads exactly four characters and no terminator, so id must have at least four.
void Id(Bytes& b, const char* id) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(id[i]));
}

// Without an extra chunk the samples start at byte 44: 12 for the RIFF head, 24 for "fmt " and 8
// for the "data" head. The extra chunk goes in as given, so it must bring its own id, size and any
// pad byte.
Bytes Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples,
          const Bytes& extraChunk = {}) {
    Bytes b;
    Id(b, "RIFF");
    // Holds the place of the RIFF size, which is known only once everything has been appended and
    // is then written over these four bytes.
    Le(b, 0, 4);
    Id(b, "WAVE");
    Id(b, "fmt ");
    Le(b, 16, 4);
    Le(b, tag, 2);
    Le(b, channels, 2);
    Le(b, rate, 4);
    Le(b, rate * channels * bits / 8, 4);
    Le(b, channels * bits / 8, 2);
    Le(b, bits, 2);
    b.insert(b.end(), extraChunk.begin(), extraChunk.end());
    Id(b, "data");
    Le(b, uint32_t(samples.size()), 4);
    b.insert(b.end(), samples.begin(), samples.end());
    // The RIFF size leaves out its own id and size field: a 50-byte file says 42.
    uint32_t riff = uint32_t(b.size() - 8);
    std::memcpy(&b[4], &riff, 4);
    return b;
}

// 80-bit extended of an integer rate.
Bytes Extended(double rate) {
    Bytes b;
    // Zero has no leading one bit to scale to, so it is written directly as ten zero bytes.
    if (rate == 0) {
        b.assign(10, 0);
        return b;
    }
    int exponent = 0;
    double m = rate;
    // Scales the rate into 1 up to 2: 8000 becomes 1.953125 with exponent 12. A rate below 1 is
    // not scaled up, so 0.5 keeps exponent 0 and gets a mantissa with its top bit clear.
    while (m >= 2) {
        m /= 2;
        ++exponent;
    }
    // The format stores the leading one bit explicitly, so a scaled value of 1 or more sets bit
    // 63. As m stays below 2, the product fits 64 bits.
    uint64_t mantissa = uint64_t(m * 9223372036854775808.0); // m * 2^63
    // The exponent is stored with a bias of 16383, so 8000 gives 16395, or 40 0B. The sign bit
    // above it stays clear; the negative case sets it by hand.
    Be(b, uint32_t(exponent + 16383), 2);
    Be(b, uint32_t(mantissa >> 32), 4);
    Be(b, uint32_t(mantissa), 4);
    return b;
}

// The defaults describe a valid mono 16-bit AIFF of four frames, so a test changes only the field
// it is about. The compression and FVER settings take effect only when aifc is set.
struct AiffSpec {
    bool aifc = false;
    bool fver = true;
    bool fverFirst = false;
    const char* compression = "NONE";
    uint16_t channels = 1;
    uint32_t frames = 4;
    uint16_t bits = 16;
    Bytes rate = Extended(22050);
    bool ssnd = true;
    Bytes oddChunk; // inserted before COMM, with its pad byte
};

Bytes Aiff(const AiffSpec& s) {
    Bytes body;
    Id(body, s.aifc ? "AIFC" : "AIFF");
    // A lambda because the chunk can go either before COMM or after SSND, and both places must
    // write the same bytes.
    auto fver = [&] {
        Id(body, "FVER");
        Be(body, 4, 4);
        Be(body, 0xA2805140, 4);
    };
    if (s.aifc && s.fver && s.fverFirst)
        fver();
    if (!s.oddChunk.empty()) {
        Id(body, "ANNO");
        // The size counts the data without the pad byte: "xyz" is written as size 3 but takes four
        // bytes.
        Be(body, uint32_t(s.oddChunk.size()), 4);
        body.insert(body.end(), s.oddChunk.begin(), s.oddChunk.end());
        if (s.oddChunk.size() % 2)
            body.push_back(0);
    }
    Id(body, "COMM");
    // Channels, frames, bits and the ten-byte rate make 2 + 4 + 2 + 10 = 18. AIFC adds a four-byte
    // compression id and a two-byte empty name, which gives 24.
    Be(body, s.aifc ? 24 : 18, 4);
    Be(body, s.channels, 2);
    Be(body, s.frames, 4);
    Be(body, s.bits, 2);
    body.insert(body.end(), s.rate.begin(), s.rate.end());
    if (s.aifc) {
        Id(body, s.compression);
        Be(body, 0, 2); // empty name, padded
    }
    if (s.ssnd) {
        uint32_t bytes = s.frames * s.channels * s.bits / 8;
        Id(body, "SSND");
        // The extra 8 covers the two zero words that stand between the chunk head and the samples.
        Be(body, bytes + 8, 4);
        Be(body, 0, 4);
        Be(body, 0, 4);
        // Sample bytes count up from 1, so the first is 1 and the last equals the byte count. A
        // reader's offset that is off by even one byte then shows.
        for (uint32_t i = 0; i < bytes; ++i)
            body.push_back(uint8_t(i + 1));
    }
    if (s.aifc && s.fver && !s.fverFirst)
        fver();
    Bytes b;
    Id(b, "FORM");
    // The body is built first because the FORM size covers everything after this field, including
    // the AIFF or AIFC id.
    Be(b, uint32_t(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

int ReadWav(const Bytes& b, SoundFormatInfo* info, uint32_t* offset) {
    return ReadWavHeader(b.data(), b.size(), offset, info);
}
int ReadAiff(const Bytes& b, SoundFormatInfo* info, uint32_t* offset) {
    return ReadAiffHeader(b.data(), b.size(), offset, info);
}

TEST(WavReader, ReadsTheFormatAndFindsTheSamples) {
    Bytes samples = {1, 2, 3, 4, 5, 6};
    // A well-formed chunk between "fmt " and "data": size 6 is the INFO id plus two bytes. It must
    // change nothing but the offset of the samples.
    Bytes list;
    Id(list, "LIST");
    Le(list, 6, 4);
    Id(list, "INFO");
    list.push_back('a');
    list.push_back('b');
    for (const Bytes& extra : {Bytes{}, list}) {
        Bytes wav = Wav(1, 1, 22050, 16, samples, extra);
        SoundFormatInfo info;
        uint32_t offset = 0;
        ASSERT_EQ(ReadWav(wav, &info, &offset), kMediaOk);
        EXPECT_EQ(info.formatTag, 1);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.sampleRate, 22050u);
        EXPECT_EQ(info.bitsPerSample, 16);
        EXPECT_EQ(info.bytesPerSecond, 44100u);
        EXPECT_EQ(info.blockAlign, 2);
        EXPECT_EQ(info.dataSize, 6u);
        EXPECT_EQ(info.compressionCode, 0u);
        // The samples are the last six bytes of the file, with or without the extra chunk.
        EXPECT_EQ(offset, wav.size() - 6);
    }
}

TEST(WavReader, RefusesWhatIsNotAUsableWave) {
    Bytes good = Wav(1, 1, 8000, 8, Bytes(40, 0x80));
    Bytes notRiff = good;
    notRiff[0] = 'X';
    Bytes notWave = good;
    notWave[8] = 'X';
    Bytes dataFirst;
    Id(dataFirst, "RIFF");
    Le(dataFirst, 100, 4);
    Id(dataFirst, "WAVE");
    Id(dataFirst, "data");
    Le(dataFirst, 8, 4);
    // Filled up to 40 and later to 80 bytes, so this file is refused for the order of its chunks
    // and not for its length.
    dataFirst.resize(40, 0);
    Id(dataFirst, "fmt ");
    dataFirst.resize(80, 0);
    Bytes fmtAtEnd;
    Id(fmtAtEnd, "RIFF");
    Le(fmtAtEnd, 100, 4);
    Id(fmtAtEnd, "WAVE");
    // The 24 zero bytes after WAVE read as three empty chunks of eight bytes, so a walk by sizes
    // arrives at "fmt " at 36. Its head ends with the file at 44, and none of the 16 bytes it
    // claims are there.
    fmtAtEnd.resize(36, 0);
    Id(fmtAtEnd, "fmt ");
    Le(fmtAtEnd, 16, 4);
    Bytes noData = Wav(1, 1, 8000, 8, {});
    noData.resize(noData.size() - 8); // "data" chunk head gone
    // Brings the 36 bytes left back up to 44 with zeros, so that the file has the length of a full
    // header but no chunk called "data".
    noData.resize(std::max<size_t>(noData.size(), 44), 0);
    Bytes shortFormat; // a 4-byte "fmt " chunk: its fields would be read from the data chunk
    Id(shortFormat, "RIFF");
    Le(shortFormat, 44, 4);
    Id(shortFormat, "WAVE");
    Id(shortFormat, "fmt ");
    Le(shortFormat, 4, 4);
    Le(shortFormat, 0x00010001, 4);
    Id(shortFormat, "data");
    Le(shortFormat, 20, 4);
    // The sizes agree with the file, 12 + 12 + 8 + 20 = 52 with a RIFF size of 44, so only the
    // short "fmt " chunk can be the reason to refuse it.
    shortFormat.resize(52, 0x80);
    Bytes muLaw = Wav(7, 1, 8000, 8, Bytes(40, 0));
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    } cases[] = {
        {"43 bytes", Bytes(good.begin(), good.begin() + 43), kMediaSoundTooShort},
        {"no RIFF", notRiff, kMediaNotWave},
        {"no WAVE", notWave, kMediaNotWave},
        {"data before fmt", dataFirst, kMediaBadData},
        {"fmt too near the end", fmtAtEnd, kMediaSoundTooShort},
        {"fmt shorter than its fields", shortFormat, kMediaBadData},
        {"no data chunk", noData, kMediaSoundTooShort},
    };
    for (const Case& c : cases) {
        SoundFormatInfo info;
        uint32_t offset = 0;
        EXPECT_EQ(ReadWav(c.bytes, &info, &offset), c.result) << c.name;
    }
    SoundFormatInfo info;
    uint32_t offset = 0;
    EXPECT_EQ(ReadWavHeader(nullptr, 100, &offset, &info), kMediaBadData);
    // The reader accepts a well-formed file with tag 7 and reports the tag as its compression
    // code; turning it down is left to the format check.
    ASSERT_EQ(ReadWav(muLaw, &info, &offset), kMediaOk);
    EXPECT_EQ(info.compressionCode, 7u);
    EXPECT_EQ(CheckPcmFormat(info, nullptr), kMediaBadData);
}

// A LIST/INFO chunk holding one text item, with or without the pad byte an odd size needs.
Bytes InfoList(const std::string& text, bool pad) {
    Bytes list;
    Id(list, "LIST");
    // The LIST size counts the INFO id, the item's head and the text, but not the pad byte:
    // "metadata" gives 4 + 8 + 8 = 20.
    Le(list, uint32_t(4 + 8 + text.size()), 4);
    Id(list, "INFO");
    Id(list, "ICMT");
    Le(list, uint32_t(text.size()), 4);
    list.insert(list.end(), text.begin(), text.end());
    if (text.size() % 2 != 0 && pad)
        list.push_back(0);
    return list;
}

TEST(WavReader, ChunksAreWalkedByTheirSizesNotSearchedInText) {
    const Bytes samples(300, 0x11);
    // Most of these texts contain "data", which a plain search would take for the chunk. The last
    // one even spells a whole chunk head, "data" with size 2. In the cases without a pad byte the
    // real chunk starts right after an odd-sized LIST, and it must still be found.
    struct Case {
        const char* name;
        Bytes list;
    } cases[] = {
        {"even, data in the text", InfoList("metadata", true)},
        {"odd, data in the text", InfoList("data kept", true)},
        {"even, plain text", InfoList("folio!", true)},
        {"odd without its pad byte", InfoList("metadata!", false)},
        {"odd without pad, data and a small number",
         InfoList(std::string("data\x02\0\0\0x", 9), false)},
    };
    for (const Case& c : cases) {
        Bytes wav = Wav(1, 1, 8000, 16, samples, c.list);
        SoundFormatInfo info;
        uint32_t offset = 0;
        ASSERT_EQ(ReadWav(wav, &info, &offset), kMediaOk) << c.name;
        EXPECT_EQ(info.dataSize, samples.size()) << c.name;
        EXPECT_EQ(offset, wav.size() - samples.size()) << c.name;
        EXPECT_EQ(info.sampleRate, 8000u) << c.name;
    }
}

TEST(WavReader, AFileCutShortKeepsItsHeadersDataSize) {
    const Bytes samples(1000, 0x22);
    Bytes wav = Wav(1, 1, 11025, 8, samples, InfoList("metadata", true));
    // The samples end the file, so they start at 72 here: 44 bytes of headers plus the 28 of the
    // LIST chunk.
    const size_t dataAt = wav.size() - samples.size();
    SoundFormatInfo info;
    uint32_t offset = 0;
    // Only the head with the first samples: the header's size, the samples where they start.
    Bytes head(wav.begin(), wav.begin() + long(dataAt) + 10);
    ASSERT_EQ(ReadWav(head, &info, &offset), kMediaOk);
    EXPECT_EQ(info.dataSize, samples.size());
    EXPECT_EQ(offset, dataAt);
    // Cut before the samples start: no data chunk is made up from the comment's text.
    for (size_t cut = 44; cut < dataAt; ++cut) {
        Bytes part(wav.begin(), wav.begin() + long(cut));
        EXPECT_EQ(ReadWav(part, &info, &offset), kMediaSoundTooShort) << cut;
    }
    // A whole file whose data chunk claims more than the file holds.
    Bytes lying = wav;
    const uint32_t claimed = 5000;
    // The size field is the four bytes just before the samples. Unlike in the cut head, the RIFF
    // size still matches the file here, so the data chunk runs past the end of its own form.
    std::memcpy(&lying[dataAt - 4], &claimed, 4);
    EXPECT_EQ(ReadWav(lying, &info, &offset), kMediaSoundTooShort);
}

TEST(WavReader, ExportCopiesOnlyTheRequestedBytes) {
    Bytes wav = Wav(1, 1, 11025, 16, Bytes(20, 1));
    uint8_t record[32];
    // The fill value shows which bytes the export wrote: with six requested, byte 6 must still be
    // 0xEE.
    std::memset(record, 0xEE, sizeof record);
    uint32_t offset = 0;
    ASSERT_EQ(VqAEReadWAVHeader(wav.data(), uint32_t(wav.size()), &offset, record, 6), 0);
    EXPECT_EQ(record[0], 1);
    // The rate starts at byte 4 of the record, low byte first; 11025 fits two bytes, so the six
    // copied are enough to check it.
    EXPECT_EQ(record[4] | (record[5] << 8), 11025);
    EXPECT_EQ(record[6], 0xEE);
    ASSERT_EQ(VqAEReadWAVHeader(wav.data(), uint32_t(wav.size()), &offset, record, 32), 0);
    // When 32 bytes are requested, those from 24 on are cleared instead of keeping the fill value.
    for (int i = 24; i < 32; ++i)
        EXPECT_EQ(record[i], 0);
}

TEST(AiffReader, ReadsAiffAndAifc) {
    struct Case {
        const char* name;
        AiffSpec spec;
        uint32_t compression;
    };
    AiffSpec plain;
    AiffSpec eight;
    eight.bits = 8;
    // Five one-byte frames give SSND an odd size at the very end of the file with no pad byte
    // after it, which the reader must accept.
    eight.frames = 5;
    AiffSpec aifc;
    aifc.aifc = true;
    AiffSpec aifcFverFirst = aifc;
    aifcFverFirst.fverFirst = true;
    AiffSpec sowt = aifc;
    sowt.compression = "sowt";
    AiffSpec odd;
    odd.oddChunk = {'x', 'y', 'z'};
    Case cases[] = {{"AIFF 16", plain, 0},           {"AIFF 8", eight, 0},
                    {"AIFC NONE", aifc, 0},          {"AIFC with FVER first", aifcFverFirst, 0},
                    {"AIFC sowt", sowt, 0x736F7774}, {"odd chunk and its pad byte", odd, 0}};
    for (const Case& c : cases) {
        Bytes file = Aiff(c.spec);
        SoundFormatInfo info;
        uint32_t offset = 0;
        ASSERT_EQ(ReadAiff(file, &info, &offset), kMediaOk) << c.name;
        // Leaves out the channel count because each case is mono. The default gives 4 * 16 / 8 = 8
        // bytes.
        uint32_t bytes = c.spec.frames * c.spec.bits / 8;
        EXPECT_EQ(info.formatTag, 0) << c.name;
        EXPECT_EQ(info.channels, 1) << c.name;
        EXPECT_EQ(info.sampleRate, 22050u) << c.name;
        EXPECT_EQ(info.bitsPerSample, c.spec.bits) << c.name;
        EXPECT_EQ(info.bytesPerSecond, 22050u * c.spec.bits / 8) << c.name;
        EXPECT_EQ(info.dataSize, bytes) << c.name;
        // "NONE" is reported as 0 like a plain AIFF, while another id is reported as its four
        // characters, high byte first.
        EXPECT_EQ(info.compressionCode, c.compression) << c.name;
        ASSERT_LE(offset + bytes, file.size()) << c.name;
        EXPECT_EQ(file[offset], 1) << c.name;
        // Together with the check for 1 at the offset, this pins both ends of the sample data.
        EXPECT_EQ(file[offset + bytes - 1], uint8_t(bytes)) << c.name;
    }
}

TEST(AiffReader, RefusesBrokenForms) {
    AiffSpec noFver;
    noFver.aifc = true;
    noFver.fver = false;
    AiffSpec noSsnd;
    noSsnd.ssnd = false;
    // With no frames there is nothing for SSND to hold, so the same form that is refused with four
    // frames is accepted here.
    AiffSpec noFrames = noSsnd;
    noFrames.frames = 0;
    Bytes cut = Aiff(AiffSpec());
    // The FORM size still promises the three missing bytes, so this is a file too short. In the
    // form built without SSND the size matches the file, and the result is bad data.
    cut.resize(cut.size() - 3); // SSND cut short
    Bytes notForm = Aiff(AiffSpec());
    notForm[0] = 'X';
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    } cases[] = {
        {"11 bytes", Bytes(cut.begin(), cut.begin() + 11), kMediaSoundTooShort},
        {"not FORM", notForm, kMediaBadData},
        {"AIFC without FVER", Aiff(noFver), kMediaBadData},
        {"SSND cut short", cut, kMediaSoundTooShort},
        {"complete form without SSND", Aiff(noSsnd), kMediaBadData},
        {"no frames, no SSND", Aiff(noFrames), kMediaOk},
    };
    for (const Case& c : cases) {
        SoundFormatInfo info;
        // Starts at a value that cannot be right, so the zero expected of a form without samples
        // must have been written by the reader.
        uint32_t offset = 7;
        EXPECT_EQ(ReadAiff(c.bytes, &info, &offset), c.result) << c.name;
        if (c.result == kMediaOk) {
            EXPECT_EQ(offset, 0u);
        }
    }
    Bytes file = Aiff(AiffSpec());
    uint8_t record[24];
    uint32_t offset = 0;
    // This export refuses a record of fewer than 24 bytes, where the WAV one above fills as many
    // as were asked for.
    EXPECT_EQ(VqAEReadAIFFHeader(file.data(), uint32_t(file.size()), &offset, record, 23),
              kMediaBadArgument);
    EXPECT_EQ(VqAEReadAIFFHeader(file.data(), uint32_t(file.size()), &offset, record, 24),
              kMediaOk);
}

TEST(AiffReader, ExtendedRatesTruncateAndRefuseTheUnusable) {
    struct Case {
        Bytes bytes;
        int result;
        uint32_t rate;
    };
    Bytes negative = Extended(8000);
    // Sets the sign bit, the top bit of the first byte, and leaves the size of the number as it
    // was.
    negative[0] |= 0x80;
    Bytes infinite = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    Bytes denormal = {0x00, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0};
    // 2^32 is one more than a 32-bit rate can hold; the case with 4294967295 checks the largest
    // that fits.
    Bytes huge = Extended(4294967296.0);
    Case cases[] = {{Extended(8000), kMediaOk, 8000},
                    {Extended(11025), kMediaOk, 11025},
                    {Extended(22050), kMediaOk, 22050},
                    {Extended(44100), kMediaOk, 44100},
                    {Extended(22254.5454), kMediaOk, 22254},
                    {Extended(4294967295.0), kMediaOk, 4294967295u},
                    {Extended(0.5), kMediaBadData, 0},
                    {Extended(0), kMediaBadData, 0},
                    {negative, kMediaBadData, 0},
                    {infinite, kMediaBadData, 0},
                    {denormal, kMediaBadData, 0},
                    {huge, kMediaBadData, 0}};
    for (const Case& c : cases) {
        // Starts at 1 because a refused rate must be set to 0, not left as it was.
        uint32_t rate = 1;
        EXPECT_EQ(ReadExtendedRate(c.bytes.data(), &rate), c.result) << c.rate;
        EXPECT_EQ(rate, c.rate);
    }
}

TEST(FormatCheck, TakesOnlyMonoPcmAtTheThreeRates) {
    // The rate codes do not follow the order of the rates: 8000 is 0, 22050 is 1 and 11025 is 2.
    // Each refused row breaks a single condition: two channels, 44100, 24 bits or a compression
    // code of 7.
    struct Case {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t compression;
        int result;
        uint8_t rateCode;
        uint32_t flags;
    } cases[] = {
        {1, 8000, 16, 0, kMediaOk, 0, 0},       {1, 22050, 16, 0, kMediaOk, 1, 0},
        {1, 11025, 8, 0, kMediaOk, 2, 0x2000},  {2, 22050, 16, 0, kMediaBadData, 0, 0},
        {1, 44100, 16, 0, kMediaBadData, 0, 0}, {1, 8000, 24, 0, kMediaBadData, 0, 0},
        {1, 8000, 16, 7, kMediaBadData, 0, 0},
    };
    for (const Case& c : cases) {
        SoundFormatInfo info;
        info.channels = c.channels;
        info.sampleRate = c.rate;
        info.bitsPerSample = c.bits;
        info.compressionCode = c.compression;
        PcmFormatCheck check;
        EXPECT_EQ(CheckPcmFormat(info, &check), c.result);
        // The export takes the same struct and must give the same verdict as the internal check.
        EXPECT_EQ(VqAEIsSoundSupported(&info), c.result);
        // Rate code and flags are compared only for accepted formats; the zeros in the refused
        // rows are fillers.
        if (c.result == kMediaOk) {
            EXPECT_EQ(check.rateCode, c.rateCode);
            EXPECT_EQ(check.flags, c.flags);
        }
    }
}

} // namespace
