// PCM encoder session driven by the input: the first bytes choose the format and options, the
// rest is a script of input pieces, byte and segment drains and the flush. The ring's
// invariants hold after every step, and the stream handed out equals the one a plain schedule
// (all input, then drain everything) makes of the same samples.
#include "fuzz_check.h"
#include "media_memory.h"
#include "media_result.h"
#include "pcm_encoder_session.h"

#include <vector>

using namespace mediatools;

namespace {

struct Setup {
    SoundFormatInfo format;
    PcmEncoderOptions options;
};

Setup Choose(const uint8_t* d) {
    Setup s;
    static const uint32_t kRates[4] = {8000, 11025, 22050, 44100};
    s.format.channels = 1;
    s.format.sampleRate = kRates[d[0] & 3];
    s.format.bitsPerSample = (d[0] & 4) ? 8 : 16;
    s.options.quality = d[1] % 12;
    s.options.mode = d[2] % 4;
    s.options.secondQuality = d[2] >> 4;
    s.options.ringSize = uint32_t(d[3]) * 120;
    s.options.blockSize = uint32_t(d[4]) * 60;
    s.options.headerKind = d[0] >> 6;
    s.options.convert = (d[0] >> 3) & 1;
    return s;
}

std::vector<uint8_t> Drive(const Setup& setup, const std::vector<uint8_t>& samples,
                           const uint8_t* script, size_t scriptLength) {
    Setup s = setup;
    PcmEncoderSession* session = nullptr;
    if (PcmEncoderSession::Create(s.format, &s.options, &session) != kMediaOk)
        return {};
    std::vector<uint8_t> out, buffer(40000);
    size_t at = 0, step = 0;
    bool flushed = false;
    for (int guard = 0; guard < 100000; ++guard) {
        // The script runs four times over, then the plain schedule finishes the stream.
        uint8_t op = step < 4 * scriptLength ? script[step % scriptLength] : 0xFF;
        ++step;
        size_t amount = size_t(op & 0x3F) * 37 + 1;
        size_t copied = 0, segments = 0, ready = 0, consumed = 0;
        switch (op >> 6) {
        case 0:
            if (at < samples.size()) {
                size_t n = std::min(amount, samples.size() - at);
                FUZZ_CHECK(session->Input(samples.data() + at, n, &consumed, &ready) == kMediaOk);
                FUZZ_CHECK(consumed <= n);
                at += consumed;
            }
            break;
        case 1:
            session->GetXrt(buffer.data(), amount, &copied);
            break;
        case 2:
            session->GetXrtSegment(buffer.data(), amount * 20, &copied, op & 3, &segments);
            FUZZ_CHECK(segments <= size_t(op & 3));
            break;
        default:
            if (at < samples.size()) {
                size_t n = samples.size() - at;
                FUZZ_CHECK(session->Input(samples.data() + at, n, &consumed, &ready) == kMediaOk);
                at += consumed;
                if (consumed == 0 || (n == 1 && s.format.bitsPerSample == 16)) {
                    session->GetXrt(buffer.data(), buffer.size(), &copied);
                    if (consumed == 0 && copied == 0)
                        at = samples.size(); // an odd last byte that never pairs
                }
            } else if (!flushed) {
                int rc = session->Flush(&ready);
                FUZZ_CHECK(rc == kMediaOk || rc == kMediaOutputTooSmall);
                flushed = rc == kMediaOk;
                if (!flushed)
                    session->GetXrt(buffer.data(), buffer.size(), &copied);
            } else {
                session->GetXrt(buffer.data(), buffer.size(), &copied);
            }
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + long(copied));
        FUZZ_CHECK(session->CheckInvariants());
        if (flushed && session->Ready() == 0)
            break;
    }
    FUZZ_CHECK(flushed && session->Ready() == 0);
    session->~PcmEncoderSession();
    MediaFree(session);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6)
        return 0;
    Setup setup = Choose(data);
    size_t scriptLength = std::min<size_t>(data[5], size - 6);
    const uint8_t* script = data + 6;
    std::vector<uint8_t> samples(data + 6 + scriptLength, data + size);
    // Repeat the samples so the ring wraps many times.
    std::vector<uint8_t> longer;
    for (int i = 0; i < 8; ++i)
        longer.insert(longer.end(), samples.begin(), samples.end());
    std::vector<uint8_t> plain = Drive(setup, longer, nullptr, 0);
    std::vector<uint8_t> scripted = Drive(setup, longer, script, scriptLength);
    FUZZ_CHECK(plain == scripted);
    if (!plain.empty())
        FUZZ_CHECK(plain.back() == 0xCB);
    return 0;
}
