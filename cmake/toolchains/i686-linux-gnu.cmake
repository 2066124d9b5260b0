# SPDX-License-Identifier: MIT
# Cross build for 32-bit x86 (Debian i386), with g++-i686-linux-gnu; its binaries run on
# this 64-bit kernel with the i386 C library (libc6-i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FBWIDTH_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
