// Builds the crash scenario's S0, or commits its change set and ends the process at a chosen
// file call of that commit, optionally after writing half of that call's bytes.
//   odb_commit_helper s0 <db path>
//   odb_commit_helper s1 <db path> <call to end at, 0 for none> <half 0|1> <result>
// With 0 it writes the kinds of the commit's calls, one letter each, to the result file.
#include "commit_scenario.h"
#include "crash_file_calls.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    std::string mode = argv[1];
    if (mode == "s1" && argc != 6)
        return 2;
    crash::RegisterClasses();
    int status = 0;
    try {
        COdbDatabase db;
        db.setFileName(argv[2]);
        crash::Model model;
        if (mode == "s0") {
            db.create();
            if (db.open(kOdbAccessReadWrite, true) != 0)
                return 6;
            gOdbCurrentDatabase = &db;
            crash::BuildS0(&db, model);
        } else {
            CrashSetEndAt(std::atoi(argv[3]), std::atoi(argv[4]) != 0);
            if (db.open(kOdbAccessReadWrite, false) != 0)
                return 6;
            gOdbCurrentDatabase = &db;
            model = crash::Read(&db);
            crash::ChangeToS1(&db, model);
            gOdbFileCalls = CrashCountingFileCalls();
            db.commit(true, 1, nullptr);
            gOdbFileCalls = OdbWindowsFileCalls();
        }
        db.close(true);
        gOdbCurrentDatabase = nullptr;
    } catch (const OdbError& e) {
        gOdbFileCalls = OdbWindowsFileCalls();
        std::fprintf(stderr, "helper: error %d %s\n", int(e.code()), e.detail() ? e.detail() : "");
        status = 4;
    }
    if (mode == "s1" && CrashEndAt() == 0 && CrashWriteKinds(argv[5]) != 0)
        return 5;
    return status;
}
