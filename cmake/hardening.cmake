# SPDX-License-Identifier: MIT
# Release builds are hardened as Debian hardens its packages: fortified C library calls, the
# strong stack protector, a position-independent executable, and relocations made read-only
# and bound at start. Sanitizer and fuzzing builds stay as their tools want them.
if(NOT FBWIDTH_SANITIZE AND NOT FBWIDTH_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(fbwidth_release_build "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  # -U first: a compiler that fortifies by default would otherwise see the macro redefined.
  add_compile_options(
    "$<${fbwidth_release_build}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
  add_link_options("$<${fbwidth_release_build}:LINKER:-z,relro,-z,now>")
endif()
