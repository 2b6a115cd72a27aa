// The module-info resource "KEZTOOLINFO" and the required-tools resource "KEZTOOLREQ": parsing
// of their bytes, which come from module files and are untrusted. Plain C++ over byte spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char kToolInfoSignature[16] = "KEZ_MODULE_INFO"; // 15 characters and a zero byte
constexpr char kToolReqSignature[16] = "KEZ_TOOL_REQ   ";  // padded with blanks, zero-ended
constexpr size_t kToolInfoMinSize = 27; // fixed part and at least the name's terminator

// The fields of a KEZTOOLINFO record.
struct ToolInfo {
    uint16_t version = 0;
    uint32_t toolId = 0;
    uint16_t valueA = 0;
    uint16_t valueB = 0;
    std::string name;
};

enum class ToolInfoError {
    None,
    TooShort,     // fewer than 27 bytes
    BadSignature, // the 16 signature bytes differ
    BadVersion,   // version other than 1
    Unterminated, // no zero byte ends the name
};

// Parses a KEZTOOLINFO record. Requires: data points at size readable bytes (may be null when
// size is 0). On None, *out holds the record.
ToolInfoError ParseToolInfo(const uint8_t* data, size_t size, ToolInfo* out);

// Text of an error for the loader's log.
const char* ToolInfoErrorText(ToolInfoError error);

// Builds the bytes of a KEZTOOLINFO record (version 1).
std::vector<uint8_t> BuildToolInfo(uint32_t toolId, uint16_t valueA, uint16_t valueB,
                                   const std::string& name);

// Parses a KEZTOOLREQ record into the list of required tool ids. Fails (false) on a short
// record, another signature, a version other than 1 or a count that does not fit the size.
bool ParseToolRequirements(const uint8_t* data, size_t size, std::vector<uint32_t>* ids);
