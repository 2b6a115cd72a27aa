/*
 * Answers what tools ask about the session: the kind of screen name and the clock as text.
 * RegisterSessionServices puts SessionInquiry on the router under id 34, and the setters change
 * file-wide state that the next inquiry reads. That state has no lock of its own, so it relies on
 * its callers sharing one thread.
 */
#include "session_services.h"

#include "core_log.h"
#include "kezcore_contract.h"
#include "tool_router.h"

#include <cstdio>

namespace kezcore {
namespace {

ScreenNameKind g_kind = ScreenNameKind::Registered;
bool g_clockHeld = false;
SYSTEMTIME g_heldClock = {};

const char* KindName(ScreenNameKind kind) {
    switch (kind) {
    case ScreenNameKind::Guest:
        return "guest";
    case ScreenNameKind::NewUser:
        return "new";
    default:
        return "registered";
    }
}

intptr_t SessionInquiry(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 18:
        *status = 1;
        return static_cast<intptr_t>(g_kind);
    case 19: {
        *status = 1;
        auto* buffer = reinterpret_cast<char*>(args[0]);
        return buffer != nullptr ? static_cast<intptr_t>(ClockText(buffer)) : 0;
    }
    default:
        // Status stays as it came in for an unknown number, while the two cases above set it to 1.
        return 0;
    }
}

} // namespace

void RegisterSessionServices() {
    Router().Register(TOOL_KIND_MESSAGE, 34, SessionInquiry, nullptr, 0, false);
}

void UnregisterSessionServices() {
    Router().Unregister(TOOL_KIND_MESSAGE, 34, SessionInquiry);
}

void SetScreenNameKind(ScreenNameKind kind) {
    g_kind = kind;
    LogLine("SESSION", "%s", KindName(kind));
}

ScreenNameKind CurrentScreenNameKind() {
    return g_kind;
}

void SetSessionClock(const SYSTEMTIME* moment) {
    g_clockHeld = moment != nullptr;
    if (moment != nullptr)
        g_heldClock = *moment;
}

size_t ClockText(char* buffer) {
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME now = {};
    if (g_clockHeld)
        now = g_heldClock;
    else
        GetLocalTime(&now);
    // The remainders bound each number's width, so the longest text is 24 characters and its
    // terminator. Weekday and month index arrays, and a held clock may carry any value: weekday 8
    // reads as Mon, month 0 or 13 as Jan.
    const int written = std::snprintf(
        buffer, kClockTextSize, "%s %s %2u %02u:%02u:%02u %u", kDays[now.wDayOfWeek % 7],
        kMonths[(now.wMonth >= 1 && now.wMonth <= 12 ? now.wMonth : 1) - 1], now.wDay % 100u,
        now.wHour % 100u, now.wMinute % 100u, now.wSecond % 100u, now.wYear % 10000u);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

} // namespace kezcore
