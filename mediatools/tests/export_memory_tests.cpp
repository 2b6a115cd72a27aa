// vqae400's exports with memory failing at each allocation in turn, through both seams: the
// tools' own allocation hook and the global heap (which the coder libraries use). Every call
// answers its result or the out-of-memory code of its family; nothing escapes as an exception.
#include "heap_failure.h"
#include "media_memory.h"
#include "media_result.h"
#include "mix_arena.h"
#include "mix_lists.h"
#include "pcm_encoder_session.h"
#include "sound_headers.h"
#include "test_streams.h"
#include "vqae400_exports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace mediatools;

namespace {

using Bytes = std::vector<uint8_t>;

// One export under test. The call is repeated for each failing allocation, so it has to restore
// its own input and must not allocate: an allocation of its own would be counted and could be the
// one that fails.
struct Case {
    std::string name;
    int32_t ok;                    // the result without failures
    std::vector<int32_t> failures; // what the export may answer when memory runs out
    std::function<int32_t()> call; // makes no allocation of its own
};

// Fails the first allocation, then the second and so on, until a run finishes before the chosen
// one is reached. That run had all its memory and must give the plain result; the seams are gone
// through one after the other.
void AtEveryAllocation(const Case& c) {
    for (int seam = 0; seam < 2; ++seam) {
        for (uint64_t n = 1;; ++n) {
            MediaAllocHook hook;
            hook.failAt = size_t(n);
            if (seam == 0)
                MediaAllocHook::Install(&hook);
            else
                folio::FailHeapAllocation(n);
            int32_t rc = -1;
            bool threw = false;
            try {
                rc = c.call();
            } catch (...) {
                threw = true;
            }
            // Read before the hooks are taken down. The tools' hook has failed a request once it
            // counted n of them; the heap counter runs down with each allocation and stands at 0
            // when the failure was used up.
            const bool failed = seam == 0 ? hook.requests >= n : folio::HeapFailurePending() == 0;
            MediaAllocHook::Remove();
            folio::FailHeapAllocation(0);
            // Chunks kept from this round would spare the next one some allocations, and n would
            // then no longer step through the same places.
            MixArena::ReleaseCachedChunks();
            ASSERT_FALSE(threw) << c.name << " seam " << seam << " allocation " << n;
            if (seam == 0) {
                // What the tools were granted must have been given back, also on the paths that
                // ended early.
                EXPECT_EQ(hook.granted, hook.released) << c.name << " allocation " << n;
            }
            if (!failed) {
                EXPECT_EQ(rc, c.ok) << c.name << " seam " << seam;
                break;
            }
            // The plain result is accepted after a failure too, since a call may get by without
            // the memory it was refused.
            bool documented = rc == c.ok;
            for (int32_t f : c.failures)
                documented = documented || rc == f;
            EXPECT_TRUE(documented)
                << c.name << " seam " << seam << " allocation " << n << ": " << rc;
            // Ends the search for a call whose allocations never stop growing with n.
            ASSERT_LT(n, 2000u) << c.name;
        }
    }
}

// Gives an empty vector for a file that cannot be opened, which the size check in the test turns
// into a message.
Bytes ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(VqaeExportsUnderMemoryLimit, EveryExportAnswersItsResultOrOutOfMemory) {
    const Bytes midiFile = ReadAll(MEDIA_MUSIC_DIR "/chuggachugga.mid");
    ASSERT_GT(midiFile.size(), 100u) << "openttd-openmsx is not installed";
    Bytes compressed(2 * midiFile.size() + 300);
    uint32_t compressedLength = 0;
    ASSERT_EQ(VqAEMIDICompress(midiFile.data(), uint32_t(midiFile.size()), compressed.data(),
                               uint32_t(compressed.size()), &compressedLength),
              0);
    compressed.resize(compressedLength);
    const Bytes mixed = testing_streams::MixedStream(testing_streams::MidiRecords500());
    Bytes sound = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    testing_streams::Block(sound, 55, testing_streams::SoundPayload(40, true));
    sound.push_back(0xCB);

    // Buffers of the calls, made before memory is limited.
    Bytes out(4 * (compressed.size() + sound.size()) + 4000);
    // Also receives the mixed stream in the RemoveSound case, so compressed must be at least as
    // long as mixed.
    Bytes scratch(compressed.size());
    Bytes pcm(800, 0x40);
    uint32_t words[8];
    uint32_t length = 0;
    SoundFormatInfo format;
    format.channels = 1;
    format.sampleRate = 8000;
    format.bitsPerSample = 16;
    format.blockAlign = 2;
    // 8000 samples of two bytes each.
    format.bytesPerSecond = 16000;

    // The exports fall into two families: some answer kMediaNoMemory alone, others may also answer
    // kMediaSetupFailed.
    const std::vector<int32_t> memory = {kMediaNoMemory};
    const std::vector<int32_t> setup = {kMediaNoMemory, kMediaSetupFailed};
    const Case cases[] = {
        {"VqAEScanXrtStream", 0, memory,
         [&] {
             return VqAEScanXrtStream(compressed.data(), uint32_t(compressed.size()), words,
                                      sizeof words);
         }},
        {"VqAERemoveMIDI", 0, setup,
         [&] {
             scratch = compressed; // same size: no allocation
             return VqAERemoveMIDI(scratch.data(), uint32_t(scratch.size()), &length);
         }},
        {"VqAERemoveSound", 0, setup,
         [&] {
             // The removal rewrites its input, so the stream is laid out afresh for each round;
             // copying into existing room allocates nothing.
             std::copy(mixed.begin(), mixed.end(), scratch.begin());
             return VqAERemoveSound(scratch.data(), uint32_t(mixed.size()), &length);
         }},
        {"VqAEGetSoundSize", 0, setup,
         [&] { return VqAEGetSoundSize(mixed.data(), uint32_t(mixed.size()), &length); }},
        {"VqAEMIDICompress", 0, memory,
         [&] {
             return VqAEMIDICompress(midiFile.data(), uint32_t(midiFile.size()), out.data(),
                                     uint32_t(out.size()), &length);
         }},
        {"VqAEMix", 0, memory,
         [&] {
             return VqAEMix(nullptr, 0, sound.data(), uint32_t(sound.size()), compressed.data(),
                            uint32_t(compressed.size()), nullptr, 0, out.data(),
                            uint32_t(out.size()), &length);
         }},
        {"the PCM encoder session", 0, setup,
         [&]() -> int32_t {
             PcmEncoderOptions o;
             o.headerKind = 2;
             void* session = nullptr;
             int32_t rc = VqAEPCMInitCompress(&session, &format, sizeof format, &o, sizeof o);
             // A failed start must leave no session behind. -2 is in no list of accepted results,
             // so a pointer left set fails the case.
             if (rc != 0)
                 return session == nullptr ? rc : -2;
             uint32_t consumed = 0, ready = 0, copied = 0;
             rc = VqAEPCMInput(session, pcm.data(), uint32_t(pcm.size()), &consumed, &ready);
             if (rc == 0)
                 rc = VqAEPCMFlush(session, &ready);
             // The comma makes copied the loop's condition: the drain stops at the first call that
             // brings nothing.
             while (rc == 0 && VqAEPCMGetXrt(session, out.data(), uint32_t(out.size()), &copied),
                    copied != 0) {
             }
             // Reached after a failed input or flush as well, so a broken session has to release
             // its memory too.
             VqAEPCMFree(session);
             return rc;
         }},
    };
    for (const Case& c : cases)
        AtEveryAllocation(c);
}

} // namespace
