// Identifiers of Window1's controls (1000 + tab index), its menu command and its resources.
// Shared by the resource script and the code; plain #defines so windres can read them.
#pragma once

#define IDC_LINE_FIELD 1000        // inputLinie: line number
#define IDC_BTN_STOP_COM 1001      // btnStopCom "!": close the serial link
#define IDC_BTN_SET_COM 1002       // btnSetCom ">": open the serial link
#define IDC_BTN_TEST 1003          // btnTest "Test port": no action
#define IDC_STEP_DELAY_FIELD 1004  // Edit4: step delay in milliseconds
#define IDC_INPUT_COM 1005         // inputCom: serial port name, at most 5 characters
#define IDC_Z_FIELD 1006           // Edit3: Z
#define IDC_Y_FIELD 1007           // Edit2: Y
#define IDC_X_FIELD 1008           // Edit1: X

#define IDM_ABOUT 40000  // menu item "About\tF1" and the F1 accelerator

#define IDR_ACCELERATORS 100
#define IDR_MENU 101

#define IDR_VERSION 1   // the version block (RT_VERSION)
#define IDR_MANIFEST 1  // the application manifest (RT_MANIFEST, 24)
