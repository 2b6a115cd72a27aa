// The module's exports. Nothing may throw past them.
#include "prefs_module.h"

extern "C" uint32_t NMXOpen(nmx::NmxHostContext* context) {
    try {
        return auxui::Open(context);
    } catch (...) {
        return 0;
    }
}

extern "C" uint32_t NMXClose() {
    try {
        return auxui::Close();
    } catch (...) {
        return 1;
    }
}
