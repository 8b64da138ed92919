// Window1's register fields: line number, step delay, X, Y and Z, as the motion core reports them.
#pragma once

#include <array>
#include <cstdint>

#include "motion/register_sink.h"
#include "platform/os.h"

// Shows each register's value as unsigned decimal text in its field of `window`, which is set once
// Window1 exists (on its WM_CREATE, before any request can arrive). A field that already shows
// the value is not set again: under Wine each setting costs about twenty wineserver round trips
// (the text, the edit control's repaint), and a motion request sets five fields.
class Window1Fields final : public RegisterSink {
 public:
  explicit Window1Fields(Os& os) : os_(os) {}
  void show(Register shown, std::uint32_t value) override;
  // The text of control `id` was changed by someone else (its EN_CHANGE: the operator typed
  // into it): it shows no known value until it is set again. Other controls are no fields.
  void edited(int id);

  WindowHandle window = 0;

 private:
  // What a field shows, as far as this record knows: `known` false before the first setting
  // and after the operator edited it.
  struct Shown {
    bool known = false;
    std::uint32_t value = 0;
  };
  Os& os_;
  std::array<Shown, 5> shown_{};  // by Register
};

// The field of Window1 that shows `shown`.
int fieldFor(Register shown);
