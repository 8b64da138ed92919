// Window1's register fields: line number, step delay, X, Y and Z, as the motion core reports them.
#pragma once

#include <cstdint>

#include "motion/register_sink.h"
#include "platform/os.h"

// Shows each register's value as unsigned decimal text in its field of `window`, which is set once
// Window1 exists (on its WM_CREATE, before any request can arrive).
class Window1Fields final : public RegisterSink {
 public:
  explicit Window1Fields(Os& os) : os_(os) {}
  void show(Register shown, std::uint32_t value) override;

  WindowHandle window = 0;

 private:
  Os& os_;
};

// The field of Window1 that shows `shown`.
int fieldFor(Register shown);
