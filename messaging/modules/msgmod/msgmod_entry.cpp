// The module's exports besides the channel interface. Nothing may throw past them.
#include "msg_module.h"

extern "C" uint32_t NMXOpen(nmx::NmxHostContext* context) {
    try {
        return msgmod::Open(context);
    } catch (...) {
        return 0;
    }
}

extern "C" uint32_t NMXClose() {
    try {
        return msgmod::Close();
    } catch (...) {
        return 1;
    }
}
