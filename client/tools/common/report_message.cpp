/*
 * Forwards printf-style reports to the support library, each with the target last set, or 0 before
 * one is set.
 */
#include "report_message.h"

#include "kezcore.h"

#include <cstdarg>

namespace {

uint32_t g_reportTarget;

} // namespace

void SetReportTarget(uint32_t target) {
    g_reportTarget = target;
}

void ReportMessage(const char* format, ...) {
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    ReportToolError(2, g_reportTarget, format, args);
    va_end(args);
}
