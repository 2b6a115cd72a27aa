#include "run_value.h"
#include "prefs_seam.h"

namespace auxui {

namespace {

struct Key {
    HKEY key = nullptr;
    ~Key() {
        if (key != nullptr)
            RegCloseKey(key);
    }
};

} // namespace

bool IsRunValueSet(const std::string& name) {
    Key k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Seam().runKey, 0, KEY_QUERY_VALUE, &k.key) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(k.key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return true;
    // Other programs write this value too, with or without the terminator: the size alone
    // cannot tell an empty text, so look at the text.
    std::string text(size, '\0');
    DWORD got = size;
    long error = RegQueryValueExA(k.key, name.c_str(), nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(text.data()), &got);
    if (error == ERROR_MORE_DATA) // grown since it was measured
        return true;
    return error == ERROR_SUCCESS && got > 0 && text[0] != '\0';
}

std::string RunCommand(const std::string& directory) {
    std::string path = directory;
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return "\"" + path + "qim.exe\" -cnetwait.odl";
}

long WriteRunValue(const std::string& name, const std::string& directory) {
    // No Windows path holds a quote; one here would end the quoted path early and let the rest
    // of the directory run as a program of its own.
    if (directory.find('"') != std::string::npos)
        return ERROR_BAD_PATHNAME;
    Key k;
    long error = RegCreateKeyExA(HKEY_CURRENT_USER, Seam().runKey, 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, &k.key, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    std::string command = RunCommand(directory);
    return RegSetValueExA(k.key, name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>(command.size() + 1));
}

long DeleteRunValue(const std::string& name) {
    Key k;
    long error = RegOpenKeyExA(HKEY_CURRENT_USER, Seam().runKey, 0, KEY_SET_VALUE, &k.key);
    if (error == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return error;
    error = RegDeleteValueA(k.key, name.c_str());
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

} // namespace auxui
