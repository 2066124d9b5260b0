# SPDX-License-Identifier: MIT
# Cross build for IBM Z, big-endian (Debian s390x), with g++-s390x-linux-gnu; its tests run
# under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(FBWIDTH_TRIPLE s390x-linux-gnu)
set(FBWIDTH_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
