// A stand-in setup program: writes setup.marker with its command line into its current
// folder and into its own folder, then ends.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    folder = folder.substr(0, folder.find_last_of('\\'));
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    FILE* file = std::fopen((folder + "\\setup.marker").c_str(), "ab");
    if (file != nullptr) {
        std::fprintf(file, "SETUP %s IN %s\r\n", GetCommandLineA(), current);
        std::fclose(file);
    }
    return 0;
}
