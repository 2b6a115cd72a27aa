// The choreography benchmark's parts: the player library as linked into the program, loading
// kind-2 documents (choreo_load.cpp) and painting media and backgrounds (choreo_paint.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace choreo_bench {

// Installs the player library linked into the program for the object's life.
class LinkedPlayerLibrary {
public:
    LinkedPlayerLibrary();
    ~LinkedPlayerLibrary();
    LinkedPlayerLibrary(const LinkedPlayerLibrary&) = delete;
    LinkedPlayerLibrary& operator=(const LinkedPlayerLibrary&) = delete;

private:
    const void* previous_;
};

// The fixed pattern of MakeBmp: pixel (x, y), row 0 at the top, of a picture height rows high,
// as 0xRRGGBB.
uint32_t BmpPixel(int x, int y, int height);
// A 24-bit BMP file of width x height in that pattern.
std::string MakeBmp(int width, int height);

// Milliseconds per MB of kind-2 documents of 4 and 40 MB fed to the demultiplexer in 1 KB
// chunks, and of 256 KB and 2 MB fed one byte at a time.
void RunLoadFigures();
// Nanoseconds per pixel of repainting a still masked picture of 200 x 200 and 800 x 800, and of
// painting a tiled background of 16 x 16 tiles over 800 x 600 and 1600 x 1200.
void RunPaintFigures();

} // namespace choreo_bench
