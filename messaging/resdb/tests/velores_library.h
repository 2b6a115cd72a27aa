// The velores DLL as callers see it: loaded with LoadLibraryA and called through
// GetProcAddress from one thread, with a resource-only module for the Windows branch. Shared by
// the test programs that drive the library from outside.
#ifndef VELORES_LIBRARY_H
#define VELORES_LIBRARY_H

#include "velores.h"

#include <string>

// A host path as Wine programs name it ("/a/b" -> "Z:\a\b").
inline std::string windowsPath(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path.size() > 1 && path[0] == '\\' ? "Z:" + path : path;
}

struct VeloresLibrary {
    VeloresLibrary(const char* velores, const char* resources)
        : velores(LoadLibraryA(windowsPath(velores).c_str())),
          resources(LoadLibraryA(windowsPath(resources).c_str())) {}
    template <typename F> F get(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(velores, name)));
    }
    HMODULE velores;
    HMODULE resources;
};

// One library per test program: lib() is defined by each program with its two modules.
VeloresLibrary& lib();

// Dialog procedures: one that ends the dialog with 42 at once, one that only takes the focus.
inline INT_PTR CALLBACK endWith42(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 42);
        return TRUE;
    }
    return FALSE;
}
inline INT_PTR CALLBACK quietProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

#define EXPORT(name) auto name##_ = lib().get<decltype(&name)>(#name)

#endif
