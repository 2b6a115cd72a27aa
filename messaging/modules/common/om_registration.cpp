/*
 * Registers a module's handler table front to back and takes it down back to front.
 */
#include "om_registration.h"

namespace nmx {

bool RegisterAll(std::span<const Registration> table) {
    for (size_t i = 0; i < table.size(); ++i) {
        const Registration& r = table[i];
        if (!OMRegister(r.kind, r.id, r.handler)) {
            // first(i) leaves out the refused entry: when entry 2 fails, 1 and 0 are removed.
            UnregisterAll(table.first(i));
            return false;
        }
    }
    return true;
}

void UnregisterAll(std::span<const Registration> table) {
    for (size_t i = table.size(); i-- > 0;)
        OMUnregister(table[i].kind, table[i].id, table[i].handler);
}

} // namespace nmx
