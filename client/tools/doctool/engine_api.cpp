#include "engine_api.h"

#include <cstring>

namespace foliotool {
namespace {

EngineApi g_api = {};
bool g_installed = false;

} // namespace

const EngineApi& Engine() {
    return g_api;
}

bool SetEngineApi(const EngineApi& api) {
    // Every entry is a function pointer of the same size: a null one is an unfilled slot.
    void (*entries[sizeof(EngineApi) / sizeof(void (*)())])();
    static_assert(sizeof(entries) == sizeof(EngineApi));
    std::memcpy(entries, &api, sizeof api);
    for (auto* entry : entries)
        if (entry == nullptr)
            return false;
    g_api = api;
    g_installed = true;
    return true;
}

bool HasEngineApi() {
    return g_installed;
}

} // namespace foliotool
