// The three smallest tools. kezblnk3 (tool id 80002) answers three test atoms of set 52;
// kezupdat (tool id 20005) owns the objects of its id and leaves them as they are; kezblank
// (tool id 85) only starts and ends. User-interface thread only.
#pragma once

#include "kezcore_contract.h"

#include <cstdint>

namespace kezblnk3 {

constexpr uint32_t kToolId = 80002;
constexpr int kAtomSet = 52;
constexpr uint32_t kBlankToolId = 85; // whose module info atom 2 asks for

intptr_t Init(SharedInfoBlock* block, ToolRecord* record);
intptr_t End(intptr_t flag);
// 0 shows "This test worked"; 1 sends the data's number to the service in a packet "f1";
// 2 answers kezblank's module-info value as hexadecimal text, kept until the next atom 2.
intptr_t AtomHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

} // namespace kezblnk3

namespace kezupdat {

constexpr uint32_t kToolId = 20005;

intptr_t Init(HINSTANCE instance, SharedInfoBlock* block, ToolRecord* record);
intptr_t End(intptr_t flag);
// Never takes a message (status 0), so object messages of its id stay unhandled for the frame;
// the messages of its own objects are reported at level 5.
intptr_t ObjNotifyHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

} // namespace kezupdat

namespace kezblank {

constexpr uint32_t kToolId = 85;

intptr_t Init(SharedInfoBlock* block, ToolRecord* record);
intptr_t End(intptr_t flag);

} // namespace kezblank
