// The atoms of set 26: the install scripts of the service. Each script belongs to one install
// session, found through the session id kept in the atom's context. User-interface thread only.
#pragma once

#include "session_context.h"

#include <cstdint>

// kezexapi's context: the family's head and the script's position.
struct ExapiContext : SessionContext {
    uint32_t currentBlockId;
    uint32_t installSessionId;
};

constexpr uint16_t kInstallAtomSet = 26;

// Declares the context size and registers the table of set 26; false on failure.
bool RegisterInstallAtoms();
