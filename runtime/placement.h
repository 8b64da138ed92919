// Where the runtime puts a form and how big an auto-size label becomes.
#pragma once

#include <cstdint>
#include <string>

struct PixelRect {
  std::int32_t left, top, width, height;
};

struct PixelPoint {
  std::int32_t x, y;
};

// Top-left corner of a window of outer size width x height centred on `workArea` (the primary
// screen less the task bar): half the work area's extent less half the window's, in whole pixels.
PixelPoint centreOnWorkArea(const PixelRect& workArea, std::int32_t width, std::int32_t height);

// The caption an auto-size label is measured by: every "&" removed.
std::string measuredCaption(const char* caption);

// An auto-size label keeps its top-left corner and takes the size of its measured caption.
PixelRect autoSized(const PixelRect& label, std::int32_t textWidth, std::int32_t textHeight);
