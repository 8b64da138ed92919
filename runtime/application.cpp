// Initialisation and clean-up of the runtime, its window classes and its GDI objects.
#include "runtime/application.h"

#include "runtime/font_height.h"
#include "runtime/runtime_state.h"

ApplicationRecord application;
RuntimeState runtimeState;

namespace {
bool registerClasses() {
  WNDCLASSEXA form = {};
  form.cbSize = sizeof form;
  form.style = CS_DBLCLKS;
  form.lpfnWndProc = formWindowProc;
  form.hInstance = application.instance;
  form.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  form.hbrBackground = nullptr;  // each form erases with its own background colour
  form.lpszClassName = runtimeState.formClass.c_str();
  if (::RegisterClassExA(&form) == 0) return false;

  // The group box is "BUTTON" under a name of our own: the button draws it and does its default
  // handling, and the runtime passes its children's notifications up to the form.
  WNDCLASSEXA groupBox = {};
  groupBox.cbSize = sizeof groupBox;
  if (!::GetClassInfoExA(nullptr, "BUTTON", &groupBox)) return false;
  runtimeState.buttonProc = groupBox.lpfnWndProc;
  groupBox.lpfnWndProc = groupBoxProc;
  groupBox.hInstance = application.instance;
  groupBox.lpszClassName = runtimeState.groupBoxClass.c_str();
  if (::RegisterClassExA(&groupBox) == 0) {
    ::UnregisterClassA(runtimeState.formClass.c_str(), application.instance);
    return false;
  }
  return true;
}
}  // namespace

bool initApplication(HINSTANCE instance, const char* name, const char* fileName,
                     int mainWindowKind) {
  if (runtimeState.classesRegistered) return false;
  application.instance = instance;
  runtimeState.name = name;
  runtimeState.fileName = fileName;
  runtimeState.formClass = std::string("RvForm.") + name;
  runtimeState.groupBoxClass = std::string("RvGroupBox.") + name;
  runtimeState.forms.reserve(RuntimeState::kFormSlots);
  runtimeState.refocusMessage =
      ::RegisterWindowMessageA(("RvRefocus." + runtimeState.name).c_str());

  // A copy already running has a main window of this application's class. It is looked for and
  // left alone: a second copy runs like the first.
  if (mainWindowKind == kMainWindowForm) {
    runtimeState.runningCopy = ::FindWindowA(runtimeState.formClass.c_str(), nullptr);
  }
  runtimeState.classesRegistered = registerClasses();
  return runtimeState.classesRegistered;
}

const FormDescription** nextFreeFormSlot() {
  for (const FormDescription*& slot : runtimeState.formSlots) {
    if (slot == nullptr) return &slot;
  }
  return nullptr;
}

void cleanUpApplication() {
  // Destroying a form unbinds its record (WM_NCDESTROY), so walk a copy of the windows.
  std::vector<HWND> open;
  for (const auto& form : runtimeState.forms) {
    if (form->window != nullptr) open.push_back(form->window);
  }
  for (HWND w : open) {
    if (::IsWindow(w)) ::DestroyWindow(w);
  }
  std::vector<std::unique_ptr<FormRecord>>().swap(runtimeState.forms);

  for (const FontRecord& font : runtimeState.fonts) ::DeleteObject(font.font);
  std::vector<FontRecord>().swap(runtimeState.fonts);
  for (const BrushRecord& brush : runtimeState.brushes) ::DeleteObject(brush.brush);
  std::vector<BrushRecord>().swap(runtimeState.brushes);

  if (runtimeState.classesRegistered) {
    ::UnregisterClassA(runtimeState.groupBoxClass.c_str(), application.instance);
    ::UnregisterClassA(runtimeState.formClass.c_str(), application.instance);
    runtimeState.classesRegistered = false;
  }
}

HFONT fontFor(const FormEntry& entry) {
  const char* face = entry.fontFace != nullptr ? entry.fontFace : "";
  for (const FontRecord& f : runtimeState.fonts) {
    if (f.face == face && f.points == entry.fontPoints && f.bold == entry.bold &&
        f.italic == entry.italic && f.underline == entry.underline &&
        f.strikeOut == entry.strikeOut) {
      return f.font;
    }
  }
  HDC screen = ::GetDC(nullptr);
  const int pixelsPerInch = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  // Without the face itself the font mapper picks its substitute for this height and charset.
  HFONT font = ::CreateFontA(fontHeight(entry.fontPoints, pixelsPerInch), 0, 0, 0,
                             entry.bold ? FW_BOLD : FW_NORMAL, entry.italic ? TRUE : FALSE,
                             entry.underline ? TRUE : FALSE, entry.strikeOut ? TRUE : FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  if (font != nullptr) {
    runtimeState.fonts.push_back(
        {face, entry.fontPoints, entry.bold, entry.italic, entry.underline, entry.strikeOut, font});
  }
  return font;
}

COLORREF colourFor(std::uint32_t reference) {
  if (form::namesSystemColour(reference)) {
    return ::GetSysColor(form::systemColourIndex(reference));
  }
  return reference & 0x00FFFFFFu;
}

HBRUSH brushFor(std::uint32_t reference) {
  if (form::namesSystemColour(reference)) {
    return ::GetSysColorBrush(form::systemColourIndex(reference));
  }
  const std::uint32_t rgb = reference & 0x00FFFFFFu;
  for (const BrushRecord& b : runtimeState.brushes) {
    if (b.colour == rgb) return b.brush;
  }
  HBRUSH brush = ::CreateSolidBrush(rgb);
  if (brush != nullptr) runtimeState.brushes.push_back({rgb, brush});
  return brush;
}
