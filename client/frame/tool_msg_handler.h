// The frame's services for the tools, registered as kind 1, id 40.
#pragma once

#include <cstdint>

extern "C" intptr_t ToolMsgHandler(uint32_t message, int32_t* status, intptr_t unused,
                                   intptr_t* args);

// Busy flag (service 1): the frame filters system commands and cursor requests while set.
bool ClientBusy();
