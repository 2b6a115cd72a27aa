// A stand-in uninstaller: logs its command line to uninstall.log beside itself and tells the
// tool it succeeded (3527 with 6996).
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    folder = folder.substr(0, folder.find_last_of('\\'));
    FILE* file = std::fopen((folder + "\\uninstall.log").c_str(), "ab");
    if (file != nullptr) {
        std::fprintf(file, "UNINSTALL %s\r\n", GetCommandLineA());
        std::fclose(file);
    }
    if (HWND api = FindWindowA("_Kez_EXAPI", nullptr))
        PostMessageA(api, 3527, 6996, 0);
    return 0;
}
