/*
 * Pure integer and text computations that place forms and size labels without asking the system.
 */
#include "runtime/placement.h"

PixelPoint centreOnWorkArea(const PixelRect& workArea, std::int32_t width, std::int32_t height) {
  // Each half truncates separately: extents 1023 and 301 give 511 - 150 = 361.
  return {workArea.left + workArea.width / 2 - width / 2,
          workArea.top + workArea.height / 2 - height / 2};
}

std::string measuredCaption(const char* caption) {
  std::string out;
  for (const char* c = caption; c != nullptr && *c != '\0'; ++c) {
    if (*c != '&') out += *c;
  }
  return out;
}

PixelRect autoSized(const PixelRect& label, std::int32_t textWidth, std::int32_t textHeight) {
  return {label.left, label.top, textWidth, textHeight};
}
