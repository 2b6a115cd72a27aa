// The figures of document_bench, one function per line of figures; main runs them in turn.
// Each prints its figures and target lines through bench_report.h and leaves no document,
// window or installed service behind.
#pragma once

namespace document_bench {

// Per frame of an align and of MakeSelectionSameSize over 100 and 10,000 selected frames.
void RunArrangeFigures();

} // namespace document_bench
