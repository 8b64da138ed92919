// The application's identity: handed to the visual runtime at start-up and written into the
// version block. Plain #defines so windres can read them.
#pragma once

#define APP_NAME "Project1"
#define APP_FILE_NAME "Project1.exe"
#define APP_DESCRIPTION "Redo-Velto Server: drives a CNC machine from a web browser"
