// Which device a serial port name opens, on each platform: pure rules, tested natively.
#pragma once

#include <map>
#include <string>

// Windows: a name "COM" followed by digits, in any case, is opened as "\\.\" and the name, the
// only form in which Windows opens COM10 and above (COM1 to COM9 open the same either way).
// Other names are opened as typed.
std::string win32SerialPath(const std::string& name);

// The names the operator gave devices on the command line (--serial NAME=PATH): name: path.
using SerialNames = std::map<std::string, std::string>;

// POSIX: a name given on the command line opens its path; any other name of letters and digits,
// at most 5 of them (the port field's limit), opens /dev/tty<NAME> (USB0, ACM0, S0, AMA0). Any
// other name opens nothing: "" (so a typed "../x" never reaches another file).
std::string posixSerialPath(const SerialNames& names, const std::string& name);
