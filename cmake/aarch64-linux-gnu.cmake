# Cross build for 64-bit ARM Linux (a Raspberry Pi or a small arm64 board) with Debian's
# g++-aarch64-linux-gnu. Libraries of the target come from Debian's multiarch packages
# (libgpiod-dev:arm64 in /usr/lib/aarch64-linux-gnu, its header in /usr/include), so "/" is a
# search root beside the cross libc's own. Test programs run under qemu-user, which is how ctest
# and GoogleTest's discovery start them here.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -L gives qemu the cross libc's loader; what is not under it (the multiarch libgpiod.so.2) qemu
# finds at its own path.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
