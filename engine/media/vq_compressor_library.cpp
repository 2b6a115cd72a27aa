/*
 * Fills a table of function pointers by name from a compressor module and hands out the table in
 * force. An installed table takes precedence over the one bound on first use. Every slot receives
 * something callable, so callers test the returned status, not the pointer.
 */
#include "vq_compressor_library.h"

#include <windows.h>

namespace {
template <class F> struct Missing;
// Only functions returning int32_t match; the primary template has no body, so a slot of another
// type fails to compile.
template <class... A> struct Missing<int32_t (*)(A...)> {
    // One stand-in per signature: a missing function reports that nothing was done.
    static int32_t Call(A...) { return kVqmUnavailable; }
};

template <class F> void Bind(HMODULE module, const char* name, F& slot) {
    FARPROC found = module ? GetProcAddress(module, name) : nullptr;
    slot = found ? reinterpret_cast<F>(reinterpret_cast<void*>(found)) : &Missing<F>::Call;
}

VqCompressorLibrary BindLibrary(HMODULE module) {
    VqCompressorLibrary library{};
    Bind(module, "VqmOpenImage", library.OpenImage);
    Bind(module, "VqmOpenAudio", library.OpenAudio);
    Bind(module, "VqmOpenMIDI", library.OpenMIDI);
    Bind(module, "VqmCompress", library.Compress);
    Bind(module, "VqmGetXrt", library.GetXrt);
    Bind(module, "VqmOpenMix", library.OpenMix);
    Bind(module, "VqmMix", library.Mix);
    Bind(module, "VqmOpenExport", library.OpenExport);
    Bind(module, "VqmExport", library.Export);
    Bind(module, "VqmClose", library.Close);
    Bind(module, "VqmLosslessCompressPartitioned", library.LosslessCompressPartitioned);
    // Format detection needs the type probe wherever the engine runs.
    library.GetType = &VqmGetType;
    return library;
}

const VqCompressorLibrary* gInstalled = nullptr;
} // namespace

VqCompressorLibrary BindCompressorLibrary(void* module) {
    return BindLibrary(static_cast<HMODULE>(module));
}

const VqCompressorLibrary& GetCompressorLibrary() {
    if (gInstalled)
        return *gInstalled;
    // Runs once, and its result is kept even if loading failed, so a later call does not try
    // again. The module is not freed here, as the table points into it.
    static const VqCompressorLibrary bound = [] {
        HMODULE module = GetModuleHandleA("vqmkkez.dll");
        if (!module)
            module = LoadLibraryA("vqmkkez.dll");
        return BindLibrary(module);
    }();
    return bound;
}

const VqCompressorLibrary* SetCompressorLibrary(const VqCompressorLibrary* library) {
    const VqCompressorLibrary* old = gInstalled;
    // Only the pointer is kept: the table must outlive its installation. The returned one lets a
    // caller restore the earlier state.
    gInstalled = library;
    return old;
}
