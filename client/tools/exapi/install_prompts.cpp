/*
 * Holds the current prompts and system call behind two pointers, which start at the defaults and
 * can be replaced at run time.
 */
#include "install_prompts.h"

#include "install_dialogs.h"

namespace {

const InstallPrompts kDefaultPrompts = {InstallDialog, LocateQuestion};
const InstallPrompts* g_prompts = &kDefaultPrompts;

void Restart() {
    ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED);
}
const SystemSeam kDefaultSystem = {Restart};
const SystemSeam* g_system = &kDefaultSystem;

} // namespace

const InstallPrompts& CurrentInstallPrompts() {
    return *g_prompts;
}
void SetInstallPrompts(const InstallPrompts* prompts) {
    // Only the pointer is kept, so the caller's table must live until it is replaced.
    g_prompts = prompts != nullptr ? prompts : &kDefaultPrompts;
}
const SystemSeam& System() {
    return *g_system;
}
void SetSystemSeam(const SystemSeam* seam) {
    g_system = seam != nullptr ? seam : &kDefaultSystem;
}
