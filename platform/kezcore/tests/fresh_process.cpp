// A fresh process for the library's tests: what works before KezInit, and client file paths
// from wherever the program is copied to.
//   fresh_process early        file exists, tagged memory and a report before KezInit; exits
//                              with a bit per failed check (0 when all hold)
//   fresh_process path <name>  exits with 1 when KezGetClientFilePath took name, 0 when it
//                              refused it with an empty text, 2 when it refused and left text
#include "kezcore.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

void Report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportToolError(2, 0, format, args);
    va_end(args);
}

int Early() {
    int failures = 0;
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (!KezFileExists(self))
        failures |= 1;
    if (KezFileExists((std::string(self) + ".missing").c_str()) ||
        KezFileExists(KezGetClientDirectory()))
        failures |= 2;
    void* block = TagAlloc("fresh", 10, 1);
    if (block == nullptr || static_cast<unsigned char*>(block)[9] != 0)
        failures |= 4;
    TagFree("fresh", block);
    if (TagReportLeaks() != 0)
        failures |= 8;
    Report("fresh report %d\n", 7);
    return failures;
}

int Path(const char* name) {
    char buffer[MAX_PATH];
    std::strcpy(buffer, "untouched");
    if (KezGetClientFilePath(buffer, name))
        return 1;
    return buffer[0] == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "early") == 0)
        return Early();
    if (argc == 3 && std::strcmp(argv[1], "path") == 0)
        return Path(argv[2]);
    return 100;
}
