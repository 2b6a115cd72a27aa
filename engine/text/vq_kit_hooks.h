// The engine's procedures in the text kit's hook table. The kit calls them on the
// user-interface thread from inside its own calls; each finds its text through the back pointer
// in the kit object and the text's engine document, and does nothing without them. No
// exception leaves a hook: a failure is reported on the debugger channel.
#pragma once

#include "pgkit.h"

// Fills the eleven hook slots of globals; objects copy them at pgNew, so the kit's owner calls
// this right after pgInit.
void InstallKitHooks(KitGlobals* globals);

void KitHookSpecialUnderline(KitRef object, const KitStyle* style, intptr_t unused,
                             const KitRect* run);
void KitHookResolutionX(KitRef object, intptr_t window, int32_t* value);
void KitHookResolutionY(KitRef object, intptr_t window, int32_t* value);
void KitHookPlaceExclusion(KitRef object, KitExclusion* exclusion, void* record, intptr_t value,
                           void* pointer);
// Only the low 16 bits of the answer count; 1 without a text or document.
int32_t KitHookCanWrap(KitRef object, intptr_t value);
void KitHookAutoScroll(KitRef object, int16_t h, int16_t v, intptr_t a, intptr_t b);
void KitHookSyncContainers(KitRef object, KitDevice* device);
void KitHookNone7(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
void KitHookDrawPage(KitRef object, KitDevice* device, int32_t flags, const KitRect* page,
                     KitPoint point, intptr_t unused);
void KitHookNone4(intptr_t, intptr_t, intptr_t, intptr_t);
void KitHookExclusionChanged(KitRef object, int32_t offset, int32_t delta);

// Failures the hooks caught (and reported) since the process started; a test hook.
int32_t KitHookFailureCount();
