// The module's exports. Nothing may throw past them.
#include "locate_module.h"

extern "C" uint32_t NMXOpen(nmx::NmxHostContext* context) {
    try {
        return locmod::Open(context);
    } catch (...) {
        return 0;
    }
}

extern "C" uint32_t NMXClose() {
    try {
        return locmod::Close();
    } catch (...) {
        return 1;
    }
}
