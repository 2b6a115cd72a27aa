// The idle timer tools arm through the frame's services: when it fires it broadcasts kind 1
// message 44 once and is over until armed again.
#pragma once

#include <cstdint>

void ArmIdleTimer();
void StopIdleTimer();
void RearmIdleTimer();
// Takes effect at the next start.
void SetIdleInterval(uint32_t milliseconds);
bool IdleTimerRunning();
// Back to the initial state (interval 60000, stopped).
void ResetIdleTimer();
