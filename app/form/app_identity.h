// The application's identity: handed to the visual runtime at start-up and written into the
// version block. Plain #defines so windres can read them.
#pragma once

#define APP_NAME "Project1"
#define APP_FILE_NAME "Project1.exe"
#define APP_DESCRIPTION "Redo-Velto Server: drives a CNC machine from a web browser"

// The release version, in the two forms the version block holds: the numbers of its fixed part
// and the text of its string table. scripts/package.sh names the release zip after the numbers.
#define APP_VERSION 1, 0, 0, 1
#define APP_VERSION_TEXT "1.00.0.0001"
