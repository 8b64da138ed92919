// Where the motion core reports that it closed the serial link itself, so that the window's
// buttons can say so.
#pragma once

// Told once the link has been closed because its device did not take a step's byte. The motion
// core knows nothing of what shows the link; the program's window is the one implementation.
class LinkSink {
 public:
  virtual void linkClosed() = 0;

 protected:
  ~LinkSink() = default;
};
