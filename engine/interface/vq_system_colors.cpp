#include "vq_system_colors.h"

#include <windows.h>

uint32_t GetActiveCaptionColor() {
    return GetSysColor(COLOR_ACTIVECAPTION);
}

uint32_t GetInactiveCaptionColor() {
    return GetSysColor(COLOR_INACTIVECAPTION);
}
