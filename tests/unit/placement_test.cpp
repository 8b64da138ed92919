#include "runtime/placement.h"

#include <gtest/gtest.h>

#include "runtime/font_height.h"

namespace {

struct CentreRow {
  PixelRect workArea;
  std::int32_t left, top;
};

// Window1, 206 x 204, on work areas with and without a task bar: left = work left + work width / 2
// - 103, top = work top + work height / 2 - 102.
TEST(Placement, CentresWindow1OnTheWorkArea) {
  const CentreRow kRows[] = {
      {{0, 0, 1024, 768}, 409, 282},       {{0, 0, 1024, 738}, 409, 267},  // task bar at the bottom
      {{0, 30, 1024, 738}, 409, 297},                                      // task bar at the top
      {{60, 0, 964, 768}, 439, 282},                                       // task bar at the left
      {{0, 0, 1023, 767}, 408, 281},        // odd sizes: halves round down
      {{-1280, 0, 1280, 1024}, -743, 410},  // a work area left of the primary origin
      {{0, 0, 100, 100}, -53, -52},         // smaller than the window: not clamped
  };
  for (const CentreRow& row : kRows) {
    const PixelPoint at = centreOnWorkArea(row.workArea, 206, 204);
    EXPECT_EQ(at.x, row.left) << row.workArea.left << "," << row.workArea.width;
    EXPECT_EQ(at.y, row.top) << row.workArea.top << "," << row.workArea.height;
  }
}

TEST(Placement, FontHeightFollowsPixelsPerInch) {
  const struct {
    std::int32_t points, pixelsPerInch, height;
  } kRows[] = {
      {8, 96, -11}, {8, 120, -13}, {8, 144, -16}, {8, 72, -8},
      {9, 96, -12}, {10, 96, -13}, {12, 96, -16}, {8, 192, -21},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(fontHeight(row.points, row.pixelsPerInch), row.height)
        << row.points << " pt at " << row.pixelsPerInch;
  }
}

TEST(Placement, AutoSizeMeasuresTheCaptionWithoutAmpersands) {
  const struct {
    const char* caption;
    const char* measured;
  } kRows[] = {
      {"Sleep", "Sleep"}, {"&Port", "Port"}, {"a&&b", "ab"}, {"&", ""}, {"", ""}, {nullptr, ""},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(measuredCaption(row.caption), row.measured) << (row.caption ? row.caption : "null");
  }
}

TEST(Placement, AutoSizeKeepsTheTopLeftCorner) {
  const PixelRect sized = autoSized({127, 22, 27, 13}, 31, 14);
  EXPECT_EQ(sized.left, 127);
  EXPECT_EQ(sized.top, 22);
  EXPECT_EQ(sized.width, 31);
  EXPECT_EQ(sized.height, 14);
}

}  // namespace
