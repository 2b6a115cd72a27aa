/*
 * Ties the preferences page to the host. Open registers the message handler and the rich-text
 * control class, and OnPreferences later answers the program's request for pages by sending it a
 * record that names PageProc. The host's context and the Run value's name are kept here from Open
 * to Close, and the page reads them through the small accessors.
 */
#include "prefs_module.h"
#include "om_registration.h"
#include "prefs_page.h"
#include "prefs_records.h"
#include "prefs_seam.h"
#include "rich_text_class.h"
#include "velocore.h"
#include "velores.h"
#include "veloui.h"

#include <cstring>

namespace auxui {

namespace {

constexpr size_t kRunNameMax = 259;

nmx::NmxHostContext* g_context = nullptr;
std::string g_runName;

const nmx::Registration kRegistrations[] = {{7, kIdPreferences, OnPreferences}};

// Resource string 156, or the program name of the host's record when the string is missing.
std::string LoadRunValueName(const nmx::NmxHostContext* context) {
    char name[kRunNameMax + 1] = {};
    std::string runName;
    if (RDBLoadString(nullptr, 156, name, sizeof name) > 0) {
        runName = name;
    } else if (context != nullptr && context->info != nullptr) {
        const char* program = context->info->programName;
        // The length is bounded by the field, so a program name that fills it without a terminator
        // is still read correctly.
        runName.assign(program, strnlen(program, sizeof context->info->programName));
    }
    if (runName.size() > kRunNameMax)
        runName.resize(kRunNameMax);
    return runName;
}

} // namespace

PrefsSeam& Seam() {
    static PrefsSeam seam;
    return seam;
}

void* HostInstance() {
    return g_context != nullptr ? g_context->program : nullptr;
}

std::string HostDirectory() {
    if (g_context == nullptr || g_context->info == nullptr)
        return {};
    const char* dir = g_context->info->programDir;
    return std::string(dir, strnlen(dir, sizeof g_context->info->programDir));
}

uint8_t HostFlags() {
    return g_context != nullptr && g_context->info != nullptr ? g_context->info->flags : 0;
}

const std::string& RunValueName() {
    return g_runName;
}

uint32_t Open(nmx::NmxHostContext* context) {
    // The name first: a failure there must leave nothing registered behind.
    std::string runName = LoadRunValueName(context);
    // Set before registering, so a handler called from then on finds the context; a failed
    // registration takes it back and the accessors answer empty again.
    g_context = context;
    if (!nmx::RegisterAll(kRegistrations)) {
        g_context = nullptr;
        return 0;
    }
    // The page still opens without its text windows.
    CtlGroupRegisterClass(kRichTextClass, RichTextClassProc);
    // Moving the string allocates nothing, so no step can throw here after the registrations are
    // made.
    g_runName = std::move(runName);
    return 1;
}

uint32_t Close() {
    // Undoes Open in reverse: the class and the handler go before the context that they use.
    CtlGroupUnregisterClass(kRichTextClass, RichTextClassProc);
    nmx::UnregisterAll(kRegistrations);
    g_context = nullptr;
    g_runName.clear();
    g_runName.shrink_to_fit();
    return 1;
}

uint32_t OnPreferences(OMCallRecord* call, uint32_t message, uint32_t, void*) {
    if (message != kAddPages)
        return 0;
    // Marks the request as handled; for other messages the record is left untouched.
    call->unhandled = 0;
    PageRecord page{};
    page.dialog = kPageDialog;
    page.procedure = reinterpret_cast<void*>(&PageProc);
    OMSendMessageByRef(6, kIdPreferences, kAddPage, sizeof page, &page);
    return 1;
}

} // namespace auxui
