// The runtime's working state behind ApplicationRecord: identity, window classes, the forms it
// created and the GDI objects they use. Internal to runtime/.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/form_entry.h"

// One control the runtime created.
struct ControlRecord {
  HWND window;
  const FormEntry* entry;
  HFONT font;
};

// One form the runtime created.
struct FormRecord {
  HWND window = nullptr;  // 0 before WM_NCCREATE binds it and after WM_NCDESTROY
  const FormDescription* description = nullptr;
  HFONT font = nullptr;
  std::vector<ControlRecord> controls;  // in creation order
  std::vector<int> tabOrder;            // indices into controls, by tab index
  HWND lastFocus = nullptr;             // the control that had the focus last

  const FormEntry& entry() const { return description->entries[0]; }
  const ControlRecord* control(HWND w) const;
};

struct FontRecord {
  std::string face;
  std::int32_t points, bold, italic, underline, strikeOut;
  HFONT font;
};

struct BrushRecord {
  std::uint32_t colour;  // RGB
  HBRUSH brush;
};

struct RuntimeState {
  std::string name;      // application name, part of every class name
  std::string fileName;  // shown in the error report
  std::string formClass;
  std::string groupBoxClass;
  bool classesRegistered = false;
  WNDPROC buttonProc = nullptr;  // the "BUTTON" class's procedure, behind the group box class
  HWND runningCopy = nullptr;    // main window of a copy already running; nothing acts on it
  bool faultReported = false;
  UINT refocusMessage = 0;  // posted to a form whose focused control was disabled

  static constexpr int kFormSlots = 8;
  const FormDescription* formSlots[kFormSlots] = {};

  std::vector<std::unique_ptr<FormRecord>> forms;
  FormRecord* creating = nullptr;  // the form inside createForm, until its window is bound
  std::vector<FontRecord> fonts;
  std::vector<BrushRecord> brushes;  // solid brushes for RGB colours; system colours need none
};

extern RuntimeState runtimeState;

// The form whose window is `w`, binding the form being created to its first message.
FormRecord* formFor(HWND w);
// The record of a control the runtime created, on any form.
const ControlRecord* controlFor(HWND w, FormRecord** form = nullptr);

// GDI objects, created on first use and kept until clean-up.
HFONT fontFor(const FormEntry& entry);
COLORREF colourFor(std::uint32_t reference);
HBRUSH brushFor(std::uint32_t reference);

// Window procedures and behaviour of the runtime's classes.
LRESULT CALLBACK formWindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK groupBoxProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
// Gives an edit field or push button the form's keyboard behaviour.
void attachKeyboard(FormRecord& form, HWND control);
// Moves the focus from `from` (nullptr: from before the first) to the next or previous tab stop.
void moveFocus(const FormRecord& form, HWND from, bool backwards);
// Creates the form's controls under its window; false when one cannot be created.
bool createControls(FormRecord& form);
