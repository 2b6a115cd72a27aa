// The module's exports. Nothing may throw past them.
#include "buddy_module.h"

extern "C" uint32_t NMXOpen(nmx::NmxHostContext* context) {
    try {
        return buddymod::Open(context);
    } catch (...) {
        return 0;
    }
}

extern "C" uint32_t NMXClose() {
    try {
        return buddymod::Close();
    } catch (...) {
        return 1;
    }
}
