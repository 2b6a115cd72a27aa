// probetool.dll: a test tool that observes kinds 1, 6 and 11 and logs every event through the
// support library's report, so one client log holds the whole order. Built twice: probetool
// (id 9001) and aprobe (id 9002, which requires 9001).
#include "kezcore.h"

#include <cstdarg>
#include <cstdio>

namespace {

const ToolRecord* g_record;

void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportToolError(2, g_record != nullptr ? g_record->diagWord : PROBE_ID, format, args);
    va_end(args);
}

intptr_t Observe(int kind, uint32_t message, int32_t* status, intptr_t* args) {
    *status = 0;
    const unsigned number = message & 0xFFFF;
    if (kind == 1 && number == 0) {
        Log("event 1 0 (shutdown)");
    } else if (kind == 1 && (number == 41 || number == 44)) {
        Log("event 1 %u", number);
    } else {
        Log("event %d %u %llx %llx %llx", kind, number, static_cast<unsigned long long>(args[0]),
            static_cast<unsigned long long>(args[1]), static_cast<unsigned long long>(args[2]));
    }
    return 0;
}

intptr_t KindOne(uint32_t m, int32_t* s, intptr_t, intptr_t* a) {
    return Observe(1, m, s, a);
}
intptr_t KindSix(uint32_t m, int32_t* s, intptr_t, intptr_t* a) {
    return Observe(6, m, s, a);
}
intptr_t KindEleven(uint32_t m, int32_t* s, intptr_t, intptr_t* a) {
    return Observe(11, m, s, a);
}
intptr_t IdTwo(uint32_t m, int32_t* s, intptr_t, intptr_t* a) {
    *s = 0;
    Log("code %u %llx", m & 0xFFFF, static_cast<unsigned long long>(a[0]));
    return 0;
}

} // namespace

extern "C" __declspec(dllexport) intptr_t
    ToolInit(intptr_t client, intptr_t frame, intptr_t, intptr_t, intptr_t instance, intptr_t block,
             intptr_t record, intptr_t flag) {
    g_record = reinterpret_cast<const ToolRecord*>(record);
    Log("ToolInit client=%d frame=%d instance=%d block=%d record=%d flag=%lld", client != 0,
        frame != 0, instance != 0, block != 0, record != 0, static_cast<long long>(flag));
    void* owner = const_cast<ToolRegistrationBlock*>(&g_record->registration);
    if (!RegisterToolHandler(1, TOOL_ID_BROADCAST, KindOne, owner, 0) ||
        !RegisterToolHandler(6, TOOL_ID_BROADCAST, KindSix, owner, 0) ||
        !RegisterToolHandler(11, 8, KindEleven, owner, 0) ||
        !RegisterToolHandler(1, 2, IdTwo, owner, 0))
        return -1;
    return 0;
}

extern "C" __declspec(dllexport) intptr_t ToolEnd(intptr_t flag) {
    Log("ToolEnd %lld", static_cast<long long>(flag));
    UnregisterToolHandler(1, TOOL_ID_BROADCAST, KindOne);
    UnregisterToolHandler(6, TOOL_ID_BROADCAST, KindSix);
    UnregisterToolHandler(11, 8, KindEleven);
    UnregisterToolHandler(1, 2, IdTwo);
    return 1;
}
