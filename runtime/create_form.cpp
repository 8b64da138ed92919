// createForm: a form's window and its controls from the form's description.
#include <algorithm>

#include "runtime/application.h"
#include "runtime/placement.h"
#include "runtime/runtime_state.h"
#include "runtime/tab_order.h"

namespace {
// Caption alignment bits a group box gets at creation, by the entry's alignment field.
DWORD groupBoxAlignment(std::int32_t alignment) {
  switch (alignment) {
    case 1:
      return BS_CENTER;
    case 2:
      return BS_RIGHT;
    default:
      return BS_LEFT;
  }
}

// The group box's name points into runtimeState.groupBoxClass, so that string must not change
// while the pointer is in use. A Window entry has no control class: the null makes createControl
// refuse it, and with it the whole form.
const char* classFor(const FormEntry& entry) {
  switch (entry.kind) {
    case FormKind::Label:
      return "STATIC";
    case FormKind::Edit:
      return "EDIT";
    case FormKind::PushButton:
      return "BUTTON";
    case FormKind::GroupBox:
      return runtimeState.groupBoxClass.c_str();
    case FormKind::Window:
      break;
  }
  return nullptr;
}

// Starts from the stored style bits. The `visible` field can only take WS_VISIBLE away, so a
// control whose stored style lacks that bit stays hidden even when `visible` is set.
DWORD styleFor(const FormEntry& entry) {
  DWORD style = entry.style;
  // Without WS_CHILD, CreateWindowExA would read the control id passed by createControl as a menu
  // handle.
  if (entry.kind != FormKind::Window) style |= WS_CHILD;
  if (!entry.enabled) style |= WS_DISABLED;
  if (!entry.visible) style &= ~static_cast<DWORD>(WS_VISIBLE);
  if (entry.kind == FormKind::GroupBox) style |= BS_GROUPBOX | groupBoxAlignment(entry.alignment);
  return style;
}

// An auto-size label takes the size of its caption, every "&" removed, in its own font.
void sizeToCaption(HWND label, HFONT font, const FormEntry& entry) {
  const std::string caption = measuredCaption(entry.text);
  HDC dc = ::GetDC(label);
  // A fresh DC holds the system font, so the label's own font must be selected before measuring.
  // The old one goes back before the DC is released.
  HGDIOBJ old = ::SelectObject(dc, font);
  SIZE extent = {};
  ::GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  const PixelRect size =
      autoSized({entry.left, entry.top, entry.width, entry.height}, extent.cx, extent.cy);
  ::SetWindowPos(label, nullptr, 0, 0, size.width, size.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND createControl(FormRecord& form, HWND parent, const FormEntry& entry) {
  const char* className = classFor(entry);
  // Only unit 0 is accepted, because the entry's numbers go to CreateWindowExA unconverted, as
  // pixels relative to the parent's client area.
  if (className == nullptr || entry.coordinateUnit != 0) return nullptr;
  const bool isEdit = entry.kind == FormKind::Edit;
  const char* text = entry.text != nullptr ? entry.text : "";
  // An edit field starts empty; its text is set below, after its limit and password character.
  HWND control =
      ::CreateWindowExA(entry.exStyle, className, isEdit ? "" : text, styleFor(entry), entry.left,
                        entry.top, entry.width, entry.height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(form::controlId(entry))),
                        application.instance, nullptr);
  if (control == nullptr) return nullptr;

  HFONT font = fontFor(entry);
  // Recorded before attachKeyboard, since keyboardProc looks the control up in this list. The
  // record keeps a pointer to the entry, so the description must outlive the form. Growing the
  // vector may move the records: a ControlRecord pointer does not survive the creation of another
  // control.
  form.controls.push_back({control, &entry, font});
  ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  switch (entry.kind) {
    case FormKind::Label:
      if (entry.autoSize) sizeToCaption(control, font, entry);
      break;
    case FormKind::Edit:
      // Zero keeps the edit control's default limit. The limit applies to what the user enters and
      // does not cut the text set below.
      if (entry.maxLength > 0) ::SendMessageA(control, EM_LIMITTEXT, entry.maxLength, 0);
      ::SendMessageA(control, EM_SETPASSWORDCHAR, 0, 0);
      ::SetWindowTextA(control, text);
      attachKeyboard(form, control);
      break;
    case FormKind::PushButton:
      attachKeyboard(form, control);
      break;
    case FormKind::GroupBox:
    case FormKind::Window:
      break;
  }
  return control;
}

// Creates the `count` entries that follow entries[next] directly inside `parent`, each followed
// at once by its own children (depth first).
bool createChildren(FormRecord& form, HWND parent, std::int32_t count, std::size_t& next) {
  const FormDescription& description = *form.description;
  for (std::int32_t i = 0; i < count; ++i) {
    // The child counts promise more entries than the table holds: fail rather than read past its
    // end.
    if (next >= description.count) return false;
    // `next` is shared by all levels of the recursion, so after a child's subtree it already
    // stands on the next sibling. If the form has 2 children, a group box at entry 1 with 2
    // children of its own and a label, the group box's children are entries 2 and 3, the label is
    // entry 4 and `next` ends at 5.
    const FormEntry& entry = description.entries[next++];
    HWND control = createControl(form, parent, entry);
    if (control == nullptr) return false;
    if (entry.children > 0 && !createChildren(form, control, entry.children, next)) return false;
  }
  return true;
}

int showCommandFor(std::int32_t windowState) {
  switch (windowState) {
    case 1:
      return SW_SHOWMINIMIZED;
    case 2:
      return SW_SHOWMAXIMIZED;
    default:
      return SW_SHOWNORMAL;
  }
}
}  // namespace

// A null `w` finds nothing, because createControl records only windows that were created.
// createForm relies on this when no window has the focus.
const ControlRecord* FormRecord::control(HWND w) const {
  for (const ControlRecord& c : controls) {
    if (c.window == w) return &c;
  }
  return nullptr;
}

FormRecord* formFor(HWND w) {
  for (const auto& form : runtimeState.forms) {
    if (form->window == w) return form.get();
  }
  // A top-level window hears WM_GETMINMAXINFO even before WM_NCCREATE.
  if (FormRecord* creating = runtimeState.creating) {
    // The first unknown window to ask while a form is being created is taken to be that form's
    // window, and is bound to its record here.
    creating->window = w;
    // Cleared at once, so that a second unknown window cannot take over the same record.
    runtimeState.creating = nullptr;
    return creating;
  }
  return nullptr;
}

const ControlRecord* controlFor(HWND w, FormRecord** owner) {
  for (const auto& form : runtimeState.forms) {
    if (const ControlRecord* c = form->control(w)) {
      // `owner` is written only when a control is found; otherwise the caller's variable keeps its
      // value.
      if (owner != nullptr) *owner = form.get();
      return c;
    }
  }
  return nullptr;
}

bool createControls(FormRecord& form) {
  // Entry 0 describes the form's own window, so the controls start at 1.
  std::size_t next = 1;
  if (!createChildren(form, form.window, form.entry().children, next)) return false;
  // The tab walk goes by tab index, whatever the creation order.
  form.tabOrder.clear();
  // Positions, not pointers, into `controls`, which stays in creation order.
  for (int i = 0; i < static_cast<int>(form.controls.size()); ++i) form.tabOrder.push_back(i);
  // Tab indexes 2, 0, 1 in creation order give the tab order 1, 2, 0. The sort is stable, so
  // controls with equal tab indexes keep their creation order.
  std::stable_sort(form.tabOrder.begin(), form.tabOrder.end(), [&form](int a, int b) {
    return form.controls[a].entry->tabIndex < form.controls[b].entry->tabIndex;
  });
  return true;
}

void moveFocus(const FormRecord& form, HWND from, bool backwards) {
  // Built in step with tabOrder, so a position here is also a position in tabOrder.
  std::vector<TabCandidate> candidates;
  // Stays -1 when `from` is null or no control of this form, as when createForm sets the first
  // focus.
  int at = -1;
  for (int i : form.tabOrder) {
    const ControlRecord& c = form.controls[i];
    if (c.window == from) at = static_cast<int>(candidates.size());
    // IsWindowVisible also looks at the parents, so a control inside a hidden group box counts as
    // hidden.
    candidates.push_back({c.entry->tabStop != 0, ::IsWindowVisible(c.window) != FALSE,
                          ::IsWindowEnabled(c.window) != FALSE});
  }
  const int next = nextTabStop(candidates.data(), candidates.size(), at, backwards);
  // `next` goes through tabOrder to reach the control. A negative result leaves the focus where it
  // is.
  if (next >= 0) ::SetFocus(form.controls[form.tabOrder[next]].window);
}

HWND createForm(const FormDescription* description, HWND parent, void* context) {
  if (description == nullptr || description->count == 0 || !runtimeState.classesRegistered) {
    return nullptr;
  }
  const FormEntry& entry = description->entries[0];
  if (entry.kind != FormKind::Window || entry.coordinateUnit != 0) return nullptr;

  auto owned = std::make_unique<FormRecord>();
  FormRecord& form = *owned;
  form.description = description;
  form.font = fontFor(entry);
  // The vector owns the record through a pointer, so `form` stays valid when other forms are added
  // and the vector moves its elements.
  runtimeState.forms.push_back(std::move(owned));

  // The stored size is the outer size, frame, caption and menu bar included.
  PixelPoint at{entry.left, entry.top};
  if (entry.startPosition == form::kCentreOnWorkArea) {
    RECT work = {};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    at = centreOnWorkArea({work.left, work.top, work.right - work.left, work.bottom - work.top},
                          entry.width, entry.height);
  }
  HMENU menu =
      entry.menu != 0 ? ::LoadMenuA(application.instance, MAKEINTRESOURCEA(entry.menu)) : nullptr;
  // Shown only once its procedure has had WM_CREATE.
  const DWORD style = styleFor(entry) & ~static_cast<DWORD>(WS_VISIBLE);
  // CreateWindowExA sends messages before it returns the handle; formFor uses this pointer to
  // match those first messages to the record.
  runtimeState.creating = &form;
  HWND window = ::CreateWindowExA(entry.exStyle, runtimeState.formClass.c_str(), entry.text, style,
                                  at.x, at.y, entry.width, entry.height, parent, menu,
                                  application.instance, context);
  // If creation failed before any message arrived, the pointer is still set and would tie the next
  // unknown window to a record about to be erased.
  runtimeState.creating = nullptr;
  if (window == nullptr) {
    // A window that got as far as its menu destroyed it with itself.
    if (menu != nullptr && ::IsMenu(menu)) ::DestroyMenu(menu);
    // Found by address rather than taken from the end, since the form's procedure may have run
    // during creation and added other forms. This destroys the record, so `form` must not be used
    // afterwards.
    runtimeState.forms.erase(
        std::find_if(runtimeState.forms.begin(), runtimeState.forms.end(),
                     [&form](const std::unique_ptr<FormRecord>& f) { return f.get() == &form; }));
    return nullptr;
  }
  if (entry.visible) {
    ::ShowWindow(window, showCommandFor(entry.windowState));
    ::UpdateWindow(window);
  }
  // Activation normally gave the first tab stop the focus already; a form shown inactive has none.
  if (form.control(::GetFocus()) == nullptr) moveFocus(form, nullptr, false);
  return window;
}
