// Loads vqae400.dll by name, as outside callers do, and drives a real file through it and the
// three coder libraries it imports.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Validate = int32_t (*)(const uint8_t*, uint32_t);
using ScanFn = int32_t (*)(const uint8_t*, uint32_t, void*, uint32_t);
using Remove = int32_t (*)(uint8_t*, uint32_t, uint32_t*);
using SizeFn = int32_t (*)(const uint8_t*, uint32_t, uint32_t*);
using Compress = int32_t (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*);

// GetProcAddress gives null for a name the module does not export, so callers check the pointer
// before the first call. The step through void* keeps compilers from warning about a cast between
// unlike function types.
template <typename F> F Resolve(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A file that cannot be opened gives an empty vector, not an error; the caller has to look at the
// size.
std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Takes one stream through the exports in the order a caller would: compress, validate, scan,
// measure, remove, scan again. The steps depend on each other, since the removals rewrite the same
// buffer.
TEST(Vqae400Module, ExportsCompressAndScanARealFile) {
    HMODULE module = LoadLibraryA("vqae400.dll");
    ASSERT_NE(module, nullptr);
    auto validate = Resolve<Validate>(module, "VqAEValidateXrtStream");
    auto scan = Resolve<ScanFn>(module, "VqAEScanXrtStream");
    auto removeSound = Resolve<Remove>(module, "VqAERemoveSound");
    auto removeMidi = Resolve<Remove>(module, "VqAERemoveMIDI");
    auto soundSize = Resolve<SizeFn>(module, "VqAEGetSoundSize");
    auto compress = Resolve<Compress>(module, "VqAEMIDICompress");
    ASSERT_TRUE(validate && scan && removeSound && removeMidi && soundSize && compress);
    // GetModuleHandleA loads nothing, so a handle shows that loading vqae400.dll has already
    // brought the library in.
    EXPECT_NE(GetModuleHandleA("vqdw400.dll"), nullptr);
    EXPECT_NE(GetModuleHandleA("vqew400.dll"), nullptr);
    EXPECT_NE(GetModuleHandleA("VQSD400.dll"), nullptr);

    // Wine maps Z: to the Unix root by default, which is how a Windows test reaches a file under
    // /usr/share.
    std::vector<uint8_t> file =
        ReadFile("Z:\\usr\\share\\games\\openttd\\baseset\\openmsx\\chuggachugga.mid");
    ASSERT_GT(file.size(), 100u) << "openttd-openmsx is not installed";
    // The compressor asks for twice the file size plus 300 bytes of room; the stream is cut to its
    // real length afterwards.
    std::vector<uint8_t> stream(2 * file.size() + 300);
    uint32_t length = 0;
    ASSERT_EQ(compress(file.data(), uint32_t(file.size()), stream.data(), uint32_t(stream.size()),
                       &length),
              0);
    stream.resize(length);
    EXPECT_EQ(validate(stream.data(), length), 0);
    // The eight words are the 32 bytes of XrtStreamSummary: 0 picture, 1 sound, 2 MIDI, 3
    // information block, 6 and 7 the sound and MIDI durations in milliseconds.
    uint32_t words[8] = {};
    ASSERT_EQ(scan(stream.data(), length, words, sizeof words), 0);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(words[3], 1u);
    EXPECT_GT(words[7], 1000u);
    uint32_t size = 0;
    ASSERT_EQ(soundSize(stream.data(), length, &size), 0);
    EXPECT_GT(size, 0u);
    // Set beforehand because a removal that finds nothing leaves it as it is; without this the
    // comparison below would read a stale value.
    uint32_t newLength = length;
    EXPECT_EQ(removeSound(stream.data(), length, &newLength), 0);
    EXPECT_EQ(newLength, length);
    // Shortens the stream in place. The vector keeps its old size, so from here on newLength, not
    // stream.size(), tells where the stream ends.
    ASSERT_EQ(removeMidi(stream.data(), length, &newLength), 0);
    EXPECT_LT(newLength, length);
    ASSERT_EQ(scan(stream.data(), newLength, words, sizeof words), 0);
    EXPECT_EQ(words[2], 0u);
    FreeLibrary(module);
}

TEST(Vqae400Module, TheMixerRunsThroughTheModule) {
    using Mix = int32_t (*)(const uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*,
                            uint32_t, const void*, uint32_t, uint8_t*, uint32_t, uint32_t*);
    HMODULE module = LoadLibraryA("vqae400.dll");
    ASSERT_NE(module, nullptr);
    auto mix = Resolve<Mix>(module, "VqAEMix");
    auto scan = Resolve<ScanFn>(module, "VqAEScanXrtStream");
    ASSERT_NE(mix, nullptr);
    // A MIDI stream of one block of 500 ms, mixed at 20000 bits/s into the built-in picture.
    const std::vector<uint8_t> midi = {'V',  'Q',  4,    14,   0,    0,    0,    0,    0x13, 0x00,
                                       0x3E, 0x06, 0x01, 0x01, 0x02, 0x00, 0x02, 0x60, 0x00, 0x08,
                                       0x02, 0x80, 0x90, 0x3C, 0x64, 0xE0, 0x80, 0x3C, 0x40, 0xCB};
    uint32_t options[2] = {20000, 0};
    std::vector<uint8_t> out(4000);
    uint32_t length = 0;
    // Picture and sound are passed as null with length 0, which leaves the MIDI stream as the one
    // input.
    ASSERT_EQ(mix(nullptr, 0, nullptr, 0, midi.data(), uint32_t(midi.size()), options,
                  sizeof options, out.data(), uint32_t(out.size()), &length),
              0);
    // The mixed stream closes with the one-byte form of block type 11.
    EXPECT_EQ(out[length - 1], 0xCB);
    uint32_t words[8] = {};
    ASSERT_EQ(scan(out.data(), length, words, sizeof words), 0);
    EXPECT_EQ(words[2], 1u); // MIDI
    EXPECT_EQ(words[3], 1u); // information block
    EXPECT_EQ(words[7], 500u);
    // The other arguments stay as in the call that succeeded, so the refusal can only come from
    // the rate.
    options[0] = 60001;
    EXPECT_EQ(mix(nullptr, 0, nullptr, 0, midi.data(), uint32_t(midi.size()), options,
                  sizeof options, out.data(), uint32_t(out.size()), &length),
              17888);
    FreeLibrary(module);
}

TEST(Vqae400Module, EncoderSessionRunsThroughTheModules) {
    HMODULE module = LoadLibraryA("vqae400.dll");
    ASSERT_NE(module, nullptr);
    // Checks by name alone, which also covers exports this test does not call.
    for (const char* name :
         {"VqAEReadWAVHeader", "VqAEReadAIFFHeader", "VqAEIsSoundSupported", "VqAEPCMInitCompress",
          "VqAEPCMInput", "VqAEPCMGetXrt", "VqAEPCMGetXrtSegment", "VqAEPCMFlush", "VqAEPCMFree"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    HMODULE encoder = GetModuleHandleA("vqew400.dll");
    ASSERT_NE(encoder, nullptr);
    for (const char* name :
         {"VqaEncodeHook", "VqaEncodeUnhook", "VqaEncodeWorkSpaceNeeded", "VqaEncodeCreate",
          "VqaEncodeBlock", "VqaEncodeBlockDone", "VqaEncodeDestroy"})
        EXPECT_NE(GetProcAddress(encoder, name), nullptr) << name;

    using Init = int32_t (*)(void**, const void*, uint32_t, void*, uint32_t);
    using Input = int32_t (*)(void*, const uint8_t*, uint32_t, uint32_t*, uint32_t*);
    using Get = uint32_t (*)(void*, uint8_t*, uint32_t, uint32_t*);
    using Flush = int32_t (*)(void*, uint32_t*);
    using Free = void (*)(void*);
    auto init = Resolve<Init>(module, "VqAEPCMInitCompress");
    auto input = Resolve<Input>(module, "VqAEPCMInput");
    auto get = Resolve<Get>(module, "VqAEPCMGetXrt");
    auto flush = Resolve<Flush>(module, "VqAEPCMFlush");
    auto release = Resolve<Free>(module, "VqAEPCMFree");
    auto scan = Resolve<ScanFn>(module, "VqAEScanXrtStream");
    ASSERT_TRUE(init && input && get && flush && release && scan);
    // 8000 Hz, 8-bit mono, WAV-style; options: quality 5, header kind 1, conversion.
    uint8_t format[24] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
    // The options are read and written: the sixth word goes in as 0 and holds 400 after the call.
    uint32_t options[8] = {5, 2, 0, 0, 0, 0, 1, 1};
    void* session = nullptr;
    ASSERT_EQ(init(&session, format, sizeof format, options, sizeof options), 0);
    EXPECT_EQ(options[5], 400u);
    // One second at 8000 samples per second, which is where the 1000 ms at the end come from.
    std::vector<uint8_t> samples(8000);
    // A square wave between 68 and 188 around the 8-bit middle of 128. It flips every 20 samples,
    // giving 200 Hz.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(128 + 60 * ((i / 20) % 2 ? 1 : -1));
    std::vector<uint8_t> stream;
    uint8_t buffer[4096];
    uint32_t at = 0, consumed = 0, ready = 0, copied = 0;
    while (at < samples.size()) {
        // The call reports in consumed how much it took, and the loop goes on from there. The
        // output is drained after each call, before more samples are offered.
        ASSERT_EQ(
            input(session, samples.data() + at, uint32_t(samples.size() - at), &consumed, &ready),
            0);
        at += consumed;
        do {
            get(session, buffer, sizeof buffer, &copied);
            stream.insert(stream.end(), buffer, buffer + copied);
        } while (copied != 0);
    }
    // Flush comes after the last input and makes the rest of the stream available, so a second
    // drain has to follow; without it the closing 0xCB would be lost.
    ASSERT_EQ(flush(session, &ready), 0);
    do {
        get(session, buffer, sizeof buffer, &copied);
        stream.insert(stream.end(), buffer, buffer + copied);
    } while (copied != 0);
    // The session may go before the scan because the stream was copied out piece by piece.
    release(session);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream.back(), 0xCB);
    uint32_t words[8] = {};
    ASSERT_EQ(scan(stream.data(), uint32_t(stream.size()), words, sizeof words), 0);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[6], 1000u);
    FreeLibrary(module);
}

// The names of the modules an image imports, read from its import table without running it.
std::vector<std::string> ImportedModules(const char* path) {
    std::vector<std::string> names;
    // Mapped this way the image lies at its virtual addresses, so the table's offsets can be added
    // to the base, while no entry point runs and no import is loaded. A failure gives an empty
    // list, which the caller reports.
    HMODULE image = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (image == nullptr)
        return names;
    // The low bits mark a module mapped as an image resource.
    auto* base = reinterpret_cast<const uint8_t*>(uintptr_t(image) & ~uintptr_t(3));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The table has no count; it ends with a descriptor whose fields are zero. The names are
    // copied into strings because they lie in the image, which is unmapped below.
    if (dir.VirtualAddress != 0)
        for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
             d->Name != 0; ++d)
            names.emplace_back(reinterpret_cast<const char*>(base + d->Name));
    FreeLibrary(image);
    return names;
}

TEST(Vqae400Module, TheMediaModulesImportOnlyWindowsAndEachOther) {
    // What a plain Windows has, and the modules that ship beside each other.
    const std::set<std::string> allowed = {"kernel32.dll", "msvcrt.dll",  "user32.dll",
                                           "vqdw400.dll",  "vqew400.dll", "vqsd400.dll"};
    for (const char* module : {"vqae400.dll", "vqdw400.dll", "vqew400.dll", "VQSD400.dll"}) {
        std::vector<std::string> imports = ImportedModules(module);
        // Without this check a module that could not be opened would pass, having no import to
        // object to.
        EXPECT_FALSE(imports.empty()) << module;
        for (std::string name : imports) {
            // Windows compares module names without regard to case and import tables hold either,
            // so names are lowered to match the set.
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(allowed.count(name) != 0) << module << " imports " << name;
        }
    }
}

} // namespace
