// Character and paragraph formatting of an object: masked get and set of style, font and
// paragraph records, tabs, and the conversions of the style word, colours and sizes.
// A get over a range answers the first run's record and a mask whose fields are nonzero where
// every touched run agrees; a set applies the masked fields to every touched run (paragraph
// sets to every touched paragraph). Costs: O(log R + k) for k touched runs, plus one move of
// the run array's gap.
#pragma once

#include "kit_object.h"

namespace pgkit {

int32_t GetStyle(KitObject& o, const select_pair* r, KitStyle* style, KitStyle* mask, bool any);
int32_t GetFont(KitObject& o, const select_pair* r, KitFont* font, KitFont* mask, bool any);
int32_t GetPar(KitObject& o, const select_pair* r, KitPar* par, KitPar* mask, bool any);
// Either pair may be null.
void SetStyleAndFont(KitObject& o, const select_pair* r, const KitStyle* style,
                     const KitStyle* styleMask, const KitFont* font, const KitFont* fontMask,
                     int16_t drawMode);
// Applies fn (old record -> new record) to every paragraph touched by r.
void SetPar(KitObject& o, const select_pair* r, const KitPar* par, const KitPar* mask,
            int16_t drawMode);
void SetTab(KitObject& o, const select_pair* r, const KitTab& tab, int16_t drawMode);
void SetTabList(KitObject& o, const select_pair* r, KitRef tabs, KitRef masks, int16_t drawMode);
int32_t GetTabList(KitObject& o, const select_pair* r, KitRef tabs, KitRef masks);

// A face name as the kit keeps it: length-prefixed, at most 63 bytes, zero after it.
void NormalizeFont(KitFont& f, const KitGlobals* g, bool nameApplies);

} // namespace pgkit
