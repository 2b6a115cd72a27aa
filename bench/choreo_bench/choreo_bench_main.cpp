// Choreographed documents and the media they show, each figure at two sizes, with the larger
// size's cost per unit over the smaller's at most 1.30 (what one byte or one pixel costs must
// not depend on how many there are):
//   - milliseconds per MB to load kind-2 documents of 4 MB and 40 MB through the
//     demultiplexer in 1 KB chunks, and of 256 KB and 2 MB fed one byte at a time;
//   - nanoseconds per pixel to repaint a still masked picture of 200 x 200 and 800 x 800;
//   - nanoseconds per pixel to paint a background of 16 x 16 tiles over 800 x 600 and
//     1600 x 1200.
// Every load must complete with its media whole, every paint must land the picture's pixels.
#include "bench_main.h"
#include "bench_report.h"
#include "choreo_bench.h"

#include "fake_media_services.h"

static void RunBenchmark() {
    FakeMediaServices services;
    choreo_bench::LinkedPlayerLibrary player;
    choreo_bench::RunLoadFigures();
    choreo_bench::RunPaintFigures();
}

int main() {
    return bench::Main(RunBenchmark);
}
