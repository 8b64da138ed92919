// Window1, the program's one window, as data: its entry, then its 17 controls in creation order.
#pragma once

#include "runtime/form_entry.h"

extern const FormDescription window1Form;
