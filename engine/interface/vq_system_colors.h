// System colours the engine reads for its selection feedback.
#pragma once

#include <cstdint>

// GetSysColor of COLOR_ACTIVECAPTION and COLOR_INACTIVECAPTION.
uint32_t GetActiveCaptionColor();
uint32_t GetInactiveCaptionColor();
