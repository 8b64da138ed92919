// The logical height of a form's font on the present screen.
#pragma once

#include <cstdint>

// Character height (negative: the em height, not the cell) for `points` on a screen of
// `pixelsPerInch` logical pixels per inch: -MulDiv(points, pixelsPerInch, 72), rounded to the
// nearest pixel as MulDiv does. 8 points: -11 at 96, -13 at 120.
std::int32_t fontHeight(std::int32_t points, std::int32_t pixelsPerInch);
