#include "vq_player_library.h"

#include "vqplkez.h"

#include <windows.h>

namespace {
template <class F> struct Missing;
template <class... A> struct Missing<int32_t (*)(A...)> {
    // One stand-in per signature: a missing function reports itself unavailable.
    static int32_t Call(A...) { return kVqpUnavailable; }
};

template <class F> void Bind(HMODULE module, int ordinal, F& slot) {
    FARPROC found = module ? GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) : nullptr;
    slot = found ? reinterpret_cast<F>(reinterpret_cast<void*>(found)) : &Missing<F>::Call;
}

VqPlayerLibrary BindLibrary(HMODULE module) {
    VqPlayerLibrary library{};
    Bind(module, 3, library.Capabilities);
    // The stream query is linked in directly: format detection needs it wherever the engine
    // runs, with or without the rest of the library.
    library.QueryStream = &VqpQueryStream;
    Bind(module, 23, library.Open);
    Bind(module, 2, library.Close);
    Bind(module, 16, library.InputStream);
    Bind(module, 30, library.SetEOFMark);
    Bind(module, 31, library.SetPosition);
    Bind(module, 37, library.StartPlay);
    Bind(module, 39, library.StopPlay);
    Bind(module, 15, library.HeartBeat);
    Bind(module, 10, library.GetReport);
    Bind(module, 6, library.GetImage);
    Bind(module, 7, library.GetMask);
    Bind(module, 27, library.ReleaseSound);
    Bind(module, 24, library.Attach);
    Bind(module, 28, library.Detach);
    Bind(module, 18, library.OpenDecoder);
    Bind(module, 20, library.NextOutputBlock);
    Bind(module, 17, library.Decode);
    Bind(module, 19, library.CloseDecoder);
    return library;
}

const VqPlayerLibrary* gInstalled = nullptr;
} // namespace

VqPlayerLibrary BindPlayerLibrary(void* module) {
    return BindLibrary(static_cast<HMODULE>(module));
}

const VqPlayerLibrary& GetPlayerLibrary() {
    if (gInstalled)
        return *gInstalled;
    // The engine module imports the library, so it is loaded already; the handle stays loaded
    // for the life of the process.
    static const VqPlayerLibrary bound = [] {
        HMODULE module = GetModuleHandleA("vqplkez.dll");
        if (!module)
            module = LoadLibraryA("vqplkez.dll");
        return BindLibrary(module);
    }();
    return bound;
}

const VqPlayerLibrary* SetPlayerLibrary(const VqPlayerLibrary* library) {
    const VqPlayerLibrary* old = gInstalled;
    gInstalled = library;
    return old;
}
