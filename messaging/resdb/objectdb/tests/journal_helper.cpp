// Runs the journal scenario (or an open that recovers a journal) and ends the process at a
// chosen file call, optionally after writing half of that call's bytes.
//   odb_journal_helper write|recover <db path> <call to end at, 0 for none> <half 0|1> <result>
// With 0 it writes the kinds of its calls, one letter each, to the result file and exits 0.
#include "journal_scenario.h"
#include "crash_file_calls.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6)
        return 2;
    std::string mode = argv[1];
    std::string path = argv[2];
    CrashSetEndAt(std::atoi(argv[3]), std::atoi(argv[4]) != 0);
    gOdbFileCalls = CrashCountingFileCalls();
    int status = 0;
    try {
        COdbWin32Stream stream(nullptr);
        stream.setPath(path.c_str());
        stream.open(GENERIC_READ | GENERIC_WRITE);
        if (mode == "write" && !scenario::Run(stream))
            status = 1;
        stream.close();
    } catch (const OdbError& e) {
        std::fprintf(stderr, "helper: error %d %s\n", int(e.code()), e.detail() ? e.detail() : "");
        status = 4;
    }
    gOdbFileCalls = OdbWindowsFileCalls();
    if (CrashEndAt() == 0 && CrashWriteKinds(argv[5]) != 0)
        return 5;
    return status;
}
