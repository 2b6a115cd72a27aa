// Fixtures of the kit's tests: memory and globals per test, objects made from text, and dumps
// of text, runs, paragraph records and selection that tests compare.
#pragma once

#include "pgkit.h"

#include <gtest/gtest.h>

#include <string>

namespace kittest {

class KitTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    // A new object holding text (inserted raw at 0), caret at 0.
    KitRef NewText(const std::string& text);
    // Sets bold (style entry 0) over [a, b).
    void SetBold(KitRef obj, int32_t a, int32_t b, bool on = true);
    void SetJustification(KitRef obj, int32_t a, int32_t b, int16_t just);

    KitMemGlobals mem{};
    KitGlobals globals{};
};

std::string Text(KitRef obj);
// Text | style runs | paragraph runs | selection, with records described by content.
std::string Dump(KitRef obj);
// Runs the object's invariant checker.
bool Valid(KitRef obj);
KitStyle ZeroStyle();
KitStyle FullStyleMask();
KitFont ZeroFont();
KitPar ZeroPar();
void TypeKeys(KitRef obj, const std::string& keys, int16_t modifiers = 0);

} // namespace kittest
