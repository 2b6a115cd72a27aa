// Every program a test program or benchmark starts (helpers, peers, the client, and whatever
// those start in turn) ends with it. Under Wine a child left running keeps the test's output
// pipe open, and CTest then waits for it until the test's timeout even though every case has
// passed. So the test process joins a job that kills its members when its last handle closes,
// which happens when the test process ends, however it ends. Children join the job as they
// start.
#include <windows.h>

namespace {

HANDLE JoinKillOnCloseJob() {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        // Without the job a test still runs; only a stray child could then hold it up.
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Held open for the life of the process; the system closes it at the end.
const HANDLE gJob = JoinKillOnCloseJob();

} // namespace
