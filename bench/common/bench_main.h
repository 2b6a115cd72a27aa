// The body of every benchmark's main: runs the figures, then answers the tally's exit code.
#pragma once

namespace bench {

// Runs figures (which prints its figures and checks its targets and work), then answers
// ExitCode(). An exception that leaves figures ends the run as a failure: "failed: <what>" (the
// exception's message, or its type when it is no std::exception) is printed with the tally, and
// the answer is non-zero, so a benchmark whose work threw never passes for one that ran.
int Main(void (*figures)());

} // namespace bench
