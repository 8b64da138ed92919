#include "motion/modal_boxes.h"

#include <cstddef>

namespace {
// The index in boxes.open of the box that is up, or the count when none is.
std::size_t indexUp(const ModalBoxes& boxes) {
  for (std::size_t i = boxes.open.size(); i > 0; --i) {
    if (!boxes.open[i - 1].closing) return i - 1;
  }
  return boxes.open.size();
}

ShownBox* innermostUp(ModalBoxes& boxes) {
  const std::size_t i = indexUp(boxes);
  return i < boxes.open.size() ? &boxes.open[i] : nullptr;
}

// Gives the OK of `box`, which is up. Boxes of one caption never nest (the window's own boxes
// disable it; step boxes do not run inside step boxes), so its caption names it to the front end.
CloseResult giveOk(Os& os, ShownBox& box) {
  if (!os.closeBox(box.caption.c_str())) return CloseResult::NotFound;
  box.closing = true;
  return CloseResult::Closed;
}
}  // namespace

const char* boxKindName(BoxKind kind) {
  switch (kind) {
    case BoxKind::Step:
      return "step";
    case BoxKind::LinkResult:
      return "link";
    case BoxKind::About:
      return "about";
  }
  return "";
}

const ShownBox* boxUp(const ModalBoxes& boxes) {
  const std::size_t i = indexUp(boxes);
  return i < boxes.open.size() ? &boxes.open[i] : nullptr;
}

bool windowBoxOpen(const ModalBoxes& boxes) {
  for (const ShownBox& box : boxes.open) {
    if (!box.closing && box.kind != BoxKind::Step) return true;
  }
  return false;
}

int showBox(Os& os, ModalBoxes& boxes, BoxKind kind, const char* text, const char* caption,
            unsigned style, std::uint32_t step) {
  const std::uint64_t serial = ++boxes.lastSerial;
  boxes.open.push_back(ShownBox{kind, caption, text, serial, step, false});
  if (kind == BoxKind::Step && holding(boxes.hold, os.tickCount())) {
    os.postToMainWindow(WM_CONFIRM_STEP, static_cast<std::uintptr_t>(serial));
  }
  const int result = os.showBox(text, caption, style, kind != BoxKind::Step);
  // Nested boxes have returned before this one: it is the last.
  boxes.open.pop_back();
  return result;
}

CloseResult closeBox(Os& os, ModalBoxes& boxes, std::uint64_t serial) {
  ShownBox* box = innermostUp(boxes);
  if (box == nullptr || box->serial != serial) return CloseResult::NoSuchBox;
  return giveOk(os, *box);
}

bool confirmStep(Os& os, ModalBoxes& boxes, std::uintptr_t serial, unsigned servedFirst) {
  if (!holding(boxes.hold, os.tickCount())) return false;
  if (os.mainWindowMessageWaiting(servedFirst)) {
    os.postToMainWindow(WM_CONFIRM_STEP, serial);
    return false;
  }
  ShownBox* box = innermostUp(boxes);
  if (box == nullptr || box->kind != BoxKind::Step ||
      static_cast<std::uintptr_t>(box->serial) != serial) {
    return false;
  }
  return giveOk(os, *box) == CloseResult::Closed;
}

Renewal holdToRun(Os& os, ModalBoxes& boxes, HoldToken token) {
  const Renewal renewal = renewHold(boxes.hold, os.tickCount(), token);
  if (renewal != Renewal::Renewed) return renewal;
  ShownBox* box = innermostUp(boxes);
  if (box != nullptr && box->kind == BoxKind::Step) giveOk(os, *box);
  return renewal;
}
