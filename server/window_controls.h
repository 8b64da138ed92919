// What the window's own routes reach of Window1: its port name field and its link buttons, as
// the operator at the window sees and presses them. The control server knows no control
// identifiers; the program's window implements this.
#pragma once

#include <string>

// What the window shows of the link, read from its controls.
struct WindowFacts {
  std::string portName;       // inputCom as ">" takes it: at most its first 5 characters
  bool openEnabled = false;   // ">" (btnSetCom) takes a click
  bool closeEnabled = false;  // "!" (btnStopCom) takes a click
};

class WindowControls {
 public:
  virtual ~WindowControls() = default;
  virtual WindowFacts facts() = 0;
  // Puts `name` into inputCom as if the operator had typed it there.
  virtual void typePortName(const char* name) = 0;
  // What a click on ">" does: opens the link with the name in inputCom and shows the result box,
  // returning once that box is closed.
  virtual void pressOpenLink() = 0;
  // What a click on "!" does: closes the link.
  virtual void pressCloseLink() = 0;
};
