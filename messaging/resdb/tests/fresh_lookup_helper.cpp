// Opens a database through the velores DLL in a process of its own and loads one string:
//   fresh_lookup_helper DLL DATABASE ID EXPECTED
// Exit code 0 when the string equals EXPECTED, 1 when it differs, 2 when the DLL or the
// database cannot be opened, 3 when the string is missing.
#include "velores.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    HMODULE dll = LoadLibraryA(argv[1]);
    if (dll == nullptr)
        return 2;
    auto open = reinterpret_cast<decltype(&RDBOpen)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "RDBOpen")));
    auto load = reinterpret_cast<decltype(&RDBLoadString)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "RDBLoadString")));
    auto close = reinterpret_cast<decltype(&RDBClose)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "RDBClose")));
    if (!open || !load || !close || open(argv[2]) != 1)
        return 2;
    char buffer[256] = {};
    int n = load(nullptr, UINT(std::strtoul(argv[3], nullptr, 10)), buffer, sizeof buffer);
    close();
    if (n == 0)
        return 3;
    std::printf("%s\n", buffer);
    return std::strcmp(buffer, argv[4]) == 0 ? 0 : 1;
}
