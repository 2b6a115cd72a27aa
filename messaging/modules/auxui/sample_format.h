// The sample texts: resource strings are data, so they are filled by hand, never handed to a
// printf. %d, %i and %u take the next number, %s the text, %% is a percent sign.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace auxui {

constexpr const char* kSampleFallback = "AaBbYyZz";
constexpr size_t kSampleMax = 255;

struct SampleArgs {
    int32_t number1 = 0;
    bool secondIsText = false; // (number, text) or (number, number)
    int32_t number2 = 0;
    std::string_view text;
};

// The formatted text, cut to 255 characters; the fallback when a conversion is unknown, is
// missing its argument or an argument is left over unused.
std::string FormatSample(std::string_view format, const SampleArgs& args);

} // namespace auxui
