// A small zip writer for fixture archives: stored and deflated entries, optionally with data
// descriptors, and the odd fields (zip64 extras, encryption bits) that tests feed the kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

struct ZipFixtureEntry {
    std::string name;
    std::vector<uint8_t> data;
    bool deflate = false;
    bool descriptor = false; // sizes and CRC after the data, zero in the local header
    bool zip64Extra = false; // a zip64 extra field in the directory header
    uint16_t extraFlags = 0; // or-ed into the general purpose flags
    uint16_t dosDate = (46 << 9) | (3 << 5) | 14;  // 2026-03-14
    uint16_t dosTime = (9 << 11) | (26 << 5) | 26; // 09:26:52
};

// The archive's bytes.
std::vector<uint8_t> WriteZip(const std::vector<ZipFixtureEntry>& entries);

// Bytes that deflate well (text) or not at all (noise), repeatable by seed.
std::vector<uint8_t> TextBytes(size_t size, uint32_t seed);
std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed);

// Writes bytes to a file; false when it cannot be written.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A file's bytes, empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

} // namespace ziptest
