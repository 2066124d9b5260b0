# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM (Debian arm64), with g++-aarch64-linux-gnu; its tests run
# under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(FBWIDTH_TRIPLE aarch64-linux-gnu)
set(FBWIDTH_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
