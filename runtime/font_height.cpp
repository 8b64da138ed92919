#include "runtime/font_height.h"

std::int32_t fontHeight(std::int32_t points, std::int32_t pixelsPerInch) {
  // MulDiv rounds half away from zero; both factors are positive for any real screen.
  const std::int64_t product = std::int64_t{points} * pixelsPerInch;
  const std::int64_t magnitude = (product < 0 ? -product : product);
  std::int64_t rounded = (magnitude + 36) / 72;
  if (product < 0) rounded = -rounded;
  return static_cast<std::int32_t>(-rounded);
}
