// The figures of document_bench, one function per line of figures; main runs them in turn.
// Each prints its figures and target lines through bench_report.h and leaves no document,
// window or installed service behind.
#pragma once

namespace document_bench {

// Per frame of an align and of MakeSelectionSameSize over 100 and 10,000 selected frames.
void RunArrangeFigures();
// Per key of one typing run of 1,000 and of 100,000 keys into a text of 10 KB.
void RunTypingFigures();

// Per page of printing a document of 10 and of 100 pages into a metafile (the pages after the
// first, so that the run's own layout falls out).
void RunPrintFigures();

} // namespace document_bench
