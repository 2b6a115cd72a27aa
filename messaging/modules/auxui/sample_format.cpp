/*
 * Fills a sample format by hand in one left-to-right pass; the count of arguments used so far
 * decides which field of SampleArgs the next conversion may take.
 */
#include "sample_format.h"

namespace auxui {

std::string FormatSample(std::string_view format, const SampleArgs& args) {
    std::string out;
    int used = 0; // arguments consumed, in order
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i == format.size())
            return kSampleFallback;
        char k = format[i];
        if (k == '%') {
            out += '%';
        } else if (k == 'd' || k == 'i' || k == 'u') {
            if (used == 0)
                out += k == 'u' ? std::to_string(static_cast<uint32_t>(args.number1))
                                : std::to_string(args.number1);
            else if (used == 1 && !args.secondIsText)
                out += k == 'u' ? std::to_string(static_cast<uint32_t>(args.number2))
                                : std::to_string(args.number2);
            else
                return kSampleFallback;
            ++used;
        } else if (k == 's') {
            // The text can only be the second argument: "%s %d" fails here, as used is still 0.
            if (used != 1 || !args.secondIsText)
                return kSampleFallback;
            out += args.text;
            ++used;
        } else {
            return kSampleFallback;
        }
    }
    // Both arguments must be used: "%d" alone ends with used at 1 and gives the fallback, while
    // "%d%% %s" passes with 2.
    if (used != 2)
        return kSampleFallback;
    if (out.size() > kSampleMax)
        out.resize(kSampleMax);
    return out;
}

} // namespace auxui
