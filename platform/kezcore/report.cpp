// Report contexts and reports. A module's report target is its KEZTOOLINFO tool id when it
// carries one, else a number from a counter above 0x10000.
#include "core_log.h"
#include "kezcore.h"
#include "tool_info.h"

#include <atomic>
#include <cstdio>
#include <cstring>

using namespace kezcore;

namespace {

constexpr uint32_t kContextMagic = 0x5443524B; // "KRCT"

uint32_t TargetOf(HINSTANCE instance) {
    static std::atomic<uint32_t> next{0x10001};
    if (instance != nullptr) {
        HRSRC found = FindResourceA(instance, "KEZTOOLINFO", MAKEINTRESOURCEA(10));
        HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        ToolInfo info;
        if (bytes != nullptr &&
            ParseToolInfo(static_cast<const uint8_t*>(bytes), SizeofResource(instance, found),
                          &info) == ToolInfoError::None)
            return info.toolId;
    }
    // Reached with no instance, no such resource or one that does not parse. Each call takes a new
    // number, from 65537 up, so two contexts of one such module get different targets.
    return next++;
}

} // namespace

extern "C" uint32_t* KezCreateReportContext(HINSTANCE instance, uint32_t* target) {
    try {
        auto* context = static_cast<uint32_t*>(TagAlloc("kezrctx", 4 * sizeof(uint32_t), 1));
        if (context == nullptr)
            return nullptr;
        // Word 0 marks a live context, which KezReleaseReportContext tests before it touches
        // anything else; word 1 holds the target.
        context[0] = kContextMagic;
        context[1] = TargetOf(instance);
        if (target != nullptr)
            *target = context[1];
        LogLine("REPORT", "%u 0 context created", context[1]);
        return context;
    } catch (...) {
        // Exceptions stop at the C boundary; the caller sees null, as when TagAlloc answers null.
        return nullptr;
    }
}

extern "C" void KezReleaseReportContext(uint32_t* context) {
    if (context == nullptr || context[0] != kContextMagic)
        return;
    LogLine("REPORT", "%u 0 context released", context[1]);
    // The mark is cleared while the block is still allocated, and the target is logged before
    // that.
    context[0] = 0;
    TagFree("kezrctx", context);
}

extern "C" void ReportToolError(int level, uint32_t target, const char* format, va_list args) {
    if (format == nullptr)
        return;
    char text[900];
    // Text past 899 characters is cut but still reported; only a formatting failure, a negative
    // result, drops the event.
    if (vsnprintf(text, sizeof text, format, args) < 0)
        return;
    // One event is one line: a closing line end goes, inner ones become blanks.
    size_t length = strlen(text);
    // Takes off a whole run, such as CR LF. The length is tested first, so a text of nothing but
    // line ends stops at empty.
    while (length != 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' || text[i] == '\r')
            text[i] = ' ';
    }
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    LogLine("REPORT", "%u %d %s", target, level, text);
}
