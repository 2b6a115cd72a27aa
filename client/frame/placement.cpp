/*
 * Carries the frame's position and show state from one run to the next through integer profile
 * values. SaveWindowPlacement writes what GetWindowPlacement reports, and ApplyWindowPlacement
 * reads the same keys back, so a key renamed in one must be renamed in the other. Saving needs a
 * frame window that still exists, so it has to happen before the frame is destroyed.
 */
#include "placement.h"

#include "client_state.h"
#include "kezcore.h"

namespace {

constexpr char kSection[] = "Window";

} // namespace

void SaveWindowPlacement() {
    SharedInfoBlock* block = Block();
    if (block == nullptr || block->frameWindow == nullptr || !IsWindow(block->frameWindow))
        return;
    WINDOWPLACEMENT placement = {};
    // Windows requires the structure size to be filled in before the call.
    placement.length = sizeof placement;
    if (!GetWindowPlacement(block->frameWindow, &placement))
        return;
    const struct {
        const char* key;
        LONG value;
    } fields[] = {
        {"WPFLAGS", static_cast<LONG>(placement.flags)},
        {"WPSHOWCMD", static_cast<LONG>(placement.showCmd)},
        {"WPPTMINPOSX", placement.ptMinPosition.x},
        {"WPPTMINPOSY", placement.ptMinPosition.y},
        {"WPPTMAXPOSX", placement.ptMaxPosition.x},
        {"WPPTMAXPOSY", placement.ptMaxPosition.y},
        {"WPNPOSTOP", placement.rcNormalPosition.top},
        {"WPNPOSBOT", placement.rcNormalPosition.bottom},
        {"WPNPOSLEFT", placement.rcNormalPosition.left},
        {"WPNPOSRIGHT", placement.rcNormalPosition.right},
    };
    for (const auto& field : fields)
        KezWritePrivateProfileInt(kSection, field.key, field.value, nullptr);
}

void ApplyWindowPlacement(HWND frame) {
    // One key stands for the whole set. A stored 0 takes this branch as well, and the other nine
    // values then go unread; a stored -1 passes on to the full restore.
    if (KezGetPrivateProfileInt(kSection, "WPPTMAXPOSY", 0, nullptr) == 0) {
        ShowWindow(frame, SW_SHOWMAXIMIZED);
        return;
    }
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    // Each key has its own default, so a partly filled section still gives a usable placement:
    // show command 3 is SW_SHOWMAXIMIZED, and the normal rectangle falls back to 640 by 480 at the
    // origin.
    placement.flags = static_cast<UINT>(KezGetPrivateProfileInt(kSection, "WPFLAGS", 2, nullptr));
    placement.showCmd =
        static_cast<UINT>(KezGetPrivateProfileInt(kSection, "WPSHOWCMD", 3, nullptr));
    placement.ptMinPosition.x = KezGetPrivateProfileInt(kSection, "WPPTMINPOSX", 0, nullptr);
    placement.ptMinPosition.y = KezGetPrivateProfileInt(kSection, "WPPTMINPOSY", 0, nullptr);
    placement.ptMaxPosition.x = KezGetPrivateProfileInt(kSection, "WPPTMAXPOSX", 0, nullptr);
    placement.ptMaxPosition.y = KezGetPrivateProfileInt(kSection, "WPPTMAXPOSY", 0, nullptr);
    placement.rcNormalPosition.top = KezGetPrivateProfileInt(kSection, "WPNPOSTOP", 0, nullptr);
    placement.rcNormalPosition.bottom =
        KezGetPrivateProfileInt(kSection, "WPNPOSBOT", 480, nullptr);
    placement.rcNormalPosition.left = KezGetPrivateProfileInt(kSection, "WPNPOSLEFT", 0, nullptr);
    placement.rcNormalPosition.right =
        KezGetPrivateProfileInt(kSection, "WPNPOSRIGHT", 640, nullptr);
    SetWindowPlacement(frame, &placement);
}
