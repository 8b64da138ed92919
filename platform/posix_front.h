// The POSIX front end's record of the window it has not got: the controls Window1's code reads
// and writes (the port name field, the link buttons, the registers' fields), the boxes up, and
// where the page files and the settings live. The panel shows all of it through the state answer.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/serial_names.h"

struct PosixControl {
  std::string text;
  bool enabled = true;
};

// A box shown as a state: the panel names it from the state answer and closes it with its OK.
struct PosixBox {
  std::string caption;
  bool closed = false;  // its OK has been given; its loop returns at its next turn
};

struct PosixFront {
  std::map<int, PosixControl> controls;  // by control identifier
  std::vector<PosixBox> boxes;           // open, outermost first
  std::string pagesFolder;               // where a, c and s live: the program's drive C
  std::string setupFile;                 // --setup; "" for the user's state folder
  SerialNames serialNames;               // --serial NAME=PATH
};
