// Partition decoding through the player library's decoder ordinals, beside the zlib inflate a
// reader would call instead; media_play_bench.cpp prints the figures with its own.
#pragma once

// Prints nanoseconds per byte of decoding 1 MB and 32 MB of packed partitions that arrive
// 1 KB at a time, and the growth target against zlib's inflate of the same bodies. The
// library is vqplkez.dll at path (a Windows path); its absence fails a check.
void PartitionDecodingFigures(const char* path);
