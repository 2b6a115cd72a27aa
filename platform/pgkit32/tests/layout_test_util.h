// Fixtures of the layout and display tests: objects on a page of a given size, widths measured
// through GDI with the fonts the kit asks for, and line dumps.
#pragma once

#include "kit_test_util.h"

#include <string>
#include <utility>
#include <vector>

namespace kittest {

class LayoutTest : public KitTest {
public:
    // An object whose page and visible shapes are page (one rectangle).
    KitRef NewPage(const std::string& text, KitRect page);
    // Sets a paragraph record field over [a, b) through a mask.
    void SetPar(KitRef obj, int32_t a, int32_t b, void (*set)(KitPar&, KitPar&));
    void SetStyles(KitRef obj, int32_t a, int32_t b, int entry, uint16_t value);
};

// Width of s in pixels through GDI: the face at a character height, bold or not.
int32_t GdiWidth(const std::string& s, int32_t height = 12, bool bold = false,
                 const char* face = "Times New Roman");
// Ascent + descent + external leading of the face at a height.
int32_t GdiLineHeight(int32_t height = 12, const char* face = "Times New Roman");
// Every line as [start, end).
std::vector<std::pair<int32_t, int32_t>> Lines(KitRef obj);
KitRect TextRect(KitRef obj, int32_t a, int32_t b);
KitRect CharRect(KitRef obj, int32_t offset);

// A laid-out line: its characters and its box.
struct LineShot {
    int32_t start, end;
    KitRect box;
    bool operator==(const LineShot& o) const {
        return start == o.start && end == o.end && box.top == o.box.top && box.left == o.box.left &&
               box.bottom == o.box.bottom && box.right == o.box.right;
    }
};
// Every line of obj with its box, to compare two layouts.
std::vector<LineShot> Shots(KitRef obj);

} // namespace kittest
