/*
 * Maps plain numbers to settings without touching the system, so the results depend on the
 * arguments alone.
 */
#include "display_rules.h"

uint32_t ColorDepthFor(int colorMode, int planes, int bitsPerPixel, int numColors) {
    switch (colorMode) {
    case 0: {
        const long long bits = static_cast<long long>(planes) * bitsPerPixel;
        // Cast to unsigned, a colour count of -1, which Windows reports for deep displays, exceeds
        // 256 and gives 24. Four planes of 1 bit with 16 colours give 4.
        if (bits > 8 || static_cast<uint32_t>(numColors) > 256)
            return 24;
        return bits >= 8 ? 8 : 4;
    }
    case 1:
        return 4;
    case 2:
        return 8;
    case 3:
        return 24;
    default:
        return 0;
    }
}

uint32_t SystemFlagsFor(uint32_t processorType, uint32_t platformId) {
    uint32_t flags = 0;
    switch (processorType) {
    case 386:
        flags += 4;
        break;
    case 486:
        flags += 8;
        break;
    case 586:
        flags += 0x10;
        break;
    default:
        break;
    }
    switch (platformId) {
    case 0:
        flags += 0x20;
        break;
    case 1:
        flags += 0x40;
        break;
    case 2:
        flags += 0x60;
        break;
    default:
        break;
    }
    // The parts use separate bits, so adding cannot carry: 586 on platform 2 gives 0x10 + 0x60 =
    // 0x70.
    return flags;
}

uint32_t VersionFlagFor(uint16_t windowsVersion) {
    // Compared as (major, minor): a plain comparison of the word would put 4.0 below 3.1.
    const unsigned major = windowsVersion & 0xFF;
    // 0x0A03 is 3.10: major 3, minor 10, result 1.
    const unsigned minor = windowsVersion >> 8;
    return (major > 3 || (major == 3 && minor >= 1)) ? 1 : 0;
}
