// Loads vqae400.dll by name, as outside callers do, and drives a real file through it and the
// three coder libraries it imports.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Validate = int32_t (*)(const uint8_t*, uint32_t);
using ScanFn = int32_t (*)(const uint8_t*, uint32_t, void*, uint32_t);
using Remove = int32_t (*)(uint8_t*, uint32_t, uint32_t*);
using SizeFn = int32_t (*)(const uint8_t*, uint32_t, uint32_t*);
using Compress = int32_t (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*);

template <typename F> F Resolve(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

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
    EXPECT_NE(GetModuleHandleA("vqdw400.dll"), nullptr);
    EXPECT_NE(GetModuleHandleA("vqew400.dll"), nullptr);
    EXPECT_NE(GetModuleHandleA("VQSD400.dll"), nullptr);

    std::vector<uint8_t> file =
        ReadFile("Z:\\usr\\share\\games\\openttd\\baseset\\openmsx\\chuggachugga.mid");
    ASSERT_GT(file.size(), 100u) << "openttd-openmsx is not installed";
    std::vector<uint8_t> stream(2 * file.size() + 300);
    uint32_t length = 0;
    ASSERT_EQ(compress(file.data(), uint32_t(file.size()), stream.data(), uint32_t(stream.size()),
                       &length),
              0);
    stream.resize(length);
    EXPECT_EQ(validate(stream.data(), length), 0);
    uint32_t words[8] = {};
    ASSERT_EQ(scan(stream.data(), length, words, sizeof words), 0);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(words[3], 1u);
    EXPECT_GT(words[7], 1000u);
    uint32_t size = 0;
    ASSERT_EQ(soundSize(stream.data(), length, &size), 0);
    EXPECT_GT(size, 0u);
    uint32_t newLength = length;
    EXPECT_EQ(removeSound(stream.data(), length, &newLength), 0);
    EXPECT_EQ(newLength, length);
    ASSERT_EQ(removeMidi(stream.data(), length, &newLength), 0);
    EXPECT_LT(newLength, length);
    ASSERT_EQ(scan(stream.data(), newLength, words, sizeof words), 0);
    EXPECT_EQ(words[2], 0u);
    FreeLibrary(module);
}

} // namespace
