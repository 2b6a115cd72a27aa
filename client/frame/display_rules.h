// Rules that turn display and system facts into the block's settings. Plain values in and out.
#pragma once

#include <cstdint>

// colorDepth from the COLORMODE profile value and the screen's planes, bits per pixel and
// number of colours: mode 0 derives it, 1 gives 4, 2 gives 8, 3 gives 24, others 0.
uint32_t ColorDepthFor(int colorMode, int planes, int bitsPerPixel, int numColors);

// Processor and system flags: processor 386 adds 4, 486 adds 8, 586 adds 0x10; platform
// Win32s (0) adds 0x20, the 95 family (1) 0x40, NT (2) 0x60.
uint32_t SystemFlagsFor(uint32_t processorType, uint32_t platformId);

// 1 when the version word (major in the low byte, minor in the high byte) is at least 3.1.
uint32_t VersionFlagFor(uint16_t windowsVersion);
