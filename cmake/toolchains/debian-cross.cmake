# SPDX-License-Identifier: MIT
# A build for another Debian architecture with Debian's cross compiler for it
# (g++-<triple>), set up by the toolchain file of that architecture: FBWIDTH_TRIPLE names
# the GNU triple, FBWIDTH_QEMU the qemu-user program that runs its binaries here (none when
# this machine runs them itself).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${FBWIDTH_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FBWIDTH_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${FBWIDTH_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C++ runtime linked in, so that every binary, the tests' too, needs only the target's
# C library at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
if(FBWIDTH_QEMU)
  # The tests (and their discovery) run under qemu-user with the target's libraries.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FBWIDTH_QEMU} -L /usr/${FBWIDTH_TRIPLE})
endif()
