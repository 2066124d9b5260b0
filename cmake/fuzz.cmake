# SPDX-License-Identifier: MIT
# libFuzzer targets, one per fuzz/*_fuzz.cc (-DFBWIDTH_FUZZ=ON, clang only). The system's
# libraries are built with coverage for the fuzzer and with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that a finding in them stops the fuzzer; scripts/fuzz
# builds and runs every target.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "FBWIDTH_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(fbwidth_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -g)

# Every library of the system, the binary included, with the sanitizers and the fuzzer's
# coverage; whatever links them gets the sanitizer runtime.
foreach(component IN LISTS fbwidth_components)
  get_target_property(fbwidth_fuzz_type fbwidth_${component} TYPE)
  if(NOT fbwidth_fuzz_type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(fbwidth_${component} PRIVATE ${fbwidth_fuzz_sanitizers}
                           -fsanitize=fuzzer-no-link)
  endif()
  target_link_options(fbwidth_${component} INTERFACE -fsanitize=address,undefined)
endforeach()
target_compile_options(fbwidth PRIVATE ${fbwidth_fuzz_sanitizers})

# The test doubles, for the targets that read through channels, built like the libraries.
add_library(fbwidth_fuzz_test_support STATIC ${fbwidth_test_support_sources})
target_include_directories(fbwidth_fuzz_test_support PUBLIC tests)
target_link_libraries(fbwidth_fuzz_test_support PUBLIC ${fbwidth_test_support_deps})
target_compile_options(fbwidth_fuzz_test_support PRIVATE ${fbwidth_fuzz_sanitizers}
                       -fsanitize=fuzzer-no-link)

set(fbwidth_fuzz_targets)
file(GLOB fbwidth_fuzz_sources CONFIGURE_DEPENDS fuzz/*_fuzz.cc)
foreach(source IN LISTS fbwidth_fuzz_sources)
  get_filename_component(target ${source} NAME_WE)
  add_executable(${target} ${source})
  target_include_directories(${target} PRIVATE fuzz)
  target_link_libraries(${target} PRIVATE fbwidth_run fbwidth_fuzz_test_support)
  target_compile_options(${target} PRIVATE ${fbwidth_fuzz_sanitizers} -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  list(APPEND fbwidth_fuzz_targets ${target})
endforeach()
# The screen's drawing is played on libvterm, a terminal emulator of its own.
find_library(fbwidth_vterm vterm REQUIRED)
target_link_libraries(screen_model_fuzz PRIVATE ${fbwidth_vterm})
add_custom_target(fuzz_targets DEPENDS ${fbwidth_fuzz_targets})
