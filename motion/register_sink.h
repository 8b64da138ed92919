// Where the motion core reports the registers it sets, so that they can be shown.
#pragma once

#include <cstdint>

// The registers a motion request sets and the operator sees.
enum class Register { LineNumber, StepDelay, X, Y, Z };

// Told each value as the register takes it, in the order the request's keys set them. The motion
// core knows nothing of what shows them; the program's window is the one implementation.
class RegisterSink {
 public:
  virtual void show(Register shown, std::uint32_t value) = 0;

 protected:
  ~RegisterSink() = default;
};
