// The preferences module: opens and closes against the host, adds its page when the program
// asks, and keeps what the page needs of the host.
#pragma once

#include "nmx_records.h"
#include "velocore.h"

#include <cstdint>
#include <string>

namespace auxui {

uint32_t Open(nmx::NmxHostContext* context);
uint32_t Close();

// The host's instance (the context's first value), its program directory (at most 779
// characters) and flag byte; empty or 0 while closed.
void* HostInstance();
std::string HostDirectory();
uint8_t HostFlags();
// Resource string 156, or the program name; at most 259 characters.
const std::string& RunValueName();

// The (7, 265) handler.
uint32_t OnPreferences(OMCallRecord* call, uint32_t message, uint32_t size, void* data);

} // namespace auxui
