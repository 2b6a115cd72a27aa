// The resource database builder's description format: one directive per line, '#' comments,
// blank-separated tokens, quoted strings with \n \t \\ \" \xHH. Parsing only; writing the
// database is the builder's other half. No windows.h here.
#ifndef RDB_DESCRIPTION_H
#define RDB_DESCRIPTION_H

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A description error: "file:line: message".
class RdbDescriptionError : public std::runtime_error {
public:
    RdbDescriptionError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(file + ":" + std::to_string(line) + ": " + message) {}
};

struct RdbDescRule {
    uint32_t t1 = 0, t2 = 0, t3 = 0;
    std::vector<uint8_t> data;
    int line = 0;
};

struct RdbDescItem {
    uint32_t classId = 0; // 31-42
    uint32_t id = 0;
    bool holdsData = false; // flags bit 0
    std::vector<uint8_t> data;
    std::vector<RdbDescRule> rules; // in list order
    int line = 0;
};

struct RdbDescription {
    std::optional<std::vector<uint32_t>> target; // 2 to 5 values
    int targetLine = 0;
    std::vector<RdbDescItem> items;
};

// Reads a file's bytes; nothing when it cannot be read. Injected so tests need no files.
using RdbFileReader = std::function<std::optional<std::vector<uint8_t>>(const std::string&)>;
RdbFileReader rdbDefaultFileReader();

// The class id of a kind name, or 0.
uint32_t rdbKindClass(const std::string& kind);

// Parses a whole description. `file` names it in errors; relative paths are taken from its
// folder. Throws RdbDescriptionError.
RdbDescription parseDescription(const std::string& text, const std::string& file,
                                const RdbFileReader& reader);

#endif
