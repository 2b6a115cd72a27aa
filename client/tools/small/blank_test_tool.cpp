// kezblnk3.
#include "template_tools.h"

#include "byte_order.h"
#include "kezcore.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "tool_module.h"
#include "tool_registrations.h"

#include <algorithm>
#include <cstdio>

namespace kezblnk3 {
namespace {

// Registers one atom handler that answers three messages: 0 shows a box, 1 sends the atom's number
// on as a packet, and 2 returns a text made from this tool's info value. Init stores the tool
// pointers before it registers, and End takes the registration back. The text lives in this static
// buffer because the caller gets a bare pointer that must outlast the call; the next message 2
// overwrites it.
char g_infoText[16] = "0";

ToolRegistrations& Registrations() {
    // Built on first use and kept, so Init and End work on the same object.
    static ToolRegistrations registrations{
        {TOOL_KIND_ATOM, kAtomSet, AtomHandler, ToolRegistrations::Owner::None, 0}};
    return registrations;
}

// The number in a packet with the token "f1": kind 159, set 10, atom 14 of set 0, four bytes.
void SendNumber(uint32_t number) {
    ToolStatusWord* status = tool::SharedStatus();
    tool::Send(TOOL_KIND_MESSAGE, 0, 0, status);
    // The answer names the packet, and the following calls need it to add to that packet.
    const intptr_t packet = tool::Send(TOOL_KIND_MESSAGE, 4, 0, status, 0, 159, 10);
    tool::Send(TOOL_KIND_MESSAGE, 4, 6, status, packet, ('f' << 8) | '1');
    tool::Send(TOOL_KIND_MESSAGE, 4, 2, status, packet, number, 4, 14, 0);
    tool::Send(TOOL_KIND_MESSAGE, 4, 8, status, packet);
    // The group opened above is closed again, so the service does not wait for its end.
    tool::Send(TOOL_KIND_MESSAGE, 0, 1, status);
}

} // namespace

intptr_t Init(SharedInfoBlock* block, ToolRecord* record) {
    SetToolPointers(block, record);
    return Registrations().Register() ? 0 : -1;
}

intptr_t End(intptr_t) {
    Registrations().Unregister();
    return 1;
}

intptr_t AtomHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    const auto* call = reinterpret_cast<const AtomArgs*>(args);
    const auto* data = reinterpret_cast<const uint8_t*>(call->data);
    // At most four bytes are read: a length of 6 gives 4, and null data gives 0.
    const int length = data != nullptr ? static_cast<int>(std::min<intptr_t>(call->length, 4)) : 0;
    const uint32_t number = ReadBigEndian(data, 0, length);
    *status = 1;
    switch (message & 0xFFFF) {
    case 0:
        ToolMessageBox("This test worked", "BLANK_TEST", MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
        return call->defaultResult;
    case 1:
        SendNumber(number);
        return call->defaultResult;
    case 2:
        std::snprintf(g_infoText, sizeof g_infoText, "%lX",
                      static_cast<unsigned long>(KezGetToolInfoValue(kBlankToolId)));
        return reinterpret_cast<intptr_t>(g_infoText);
    default:
        *status = 0;
        return call->defaultResult;
    }
}

} // namespace kezblnk3
