# SPDX-License-Identifier: MIT
# Checks a Debian package's fields against its binary: the package names the architecture
# ARCHITECTURE, and its Depends name each library package the binary needs at run time, with
# the least version it needs, and nothing else (no library linked in statically).
#
#   cmake -DPACKAGE=fbwidth_1.2_i386.deb -DARCHITECTURE=i386 -P package_fields.cmake
#   cmake -DBUILD_DIR=build -DOUT=folder -DARCHITECTURE=amd64 -P package_fields.cmake
#
# With BUILD_DIR the package of that build is made first, into the empty folder OUT.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(READELF readelf REQUIRED)
if(BUILD_DIR)
  file(REMOVE_RECURSE ${OUT})
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -G DEB
                          -B ${OUT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(GLOB PACKAGE ${OUT}/fbwidth_*.deb)
  if(NOT status EQUAL 0 OR NOT PACKAGE)
    message(FATAL_ERROR "cpack made no package (status ${status}):\n${output}")
  endif()
endif()
get_filename_component(unpacked ${PACKAGE} DIRECTORY)
set(unpacked ${unpacked}/fields-check)

function(field name result)
  execute_process(COMMAND ${DPKG_DEB} -f ${PACKAGE} ${name} RESULT_VARIABLE status
                  OUTPUT_VARIABLE value ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot read the field ${name} of ${PACKAGE}:\n${errors}")
  endif()
  set(${result} "${value}" PARENT_SCOPE)
endfunction()

field(Architecture architecture)
if(NOT architecture STREQUAL ARCHITECTURE)
  message(FATAL_ERROR "${PACKAGE} names the architecture \"${architecture}\", "
                      "not \"${ARCHITECTURE}\"")
endif()

# The libraries the packaged binary is linked against, and the packages that hold them.
file(REMOVE_RECURSE ${unpacked})
execute_process(COMMAND ${DPKG_DEB} -x ${PACKAGE} ${unpacked} RESULT_VARIABLE status
                ERROR_VARIABLE errors)
execute_process(COMMAND ${READELF} -d ${unpacked}/usr/bin/fbwidth RESULT_VARIABLE elf_status
                OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${unpacked})
if(NOT status EQUAL 0 OR NOT elf_status EQUAL 0)
  message(FATAL_ERROR "the binary of ${PACKAGE} cannot be read:\n${errors}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed "${dynamic}")
set(libraries)
set(wanted)
foreach(entry IN LISTS needed)
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" library "${entry}")
  list(APPEND libraries ${library})
  # The C library's own, its mathematics and the dynamic loader (ld-linux*.so, s390x's
  # ld64.so) are all the package libc6.
  if(library MATCHES "^(libc|libm|ld-linux[^.]*|ld64)\\.so\\.")
    list(APPEND wanted libc6)
  elseif(library STREQUAL "libstdc++.so.6")
    list(APPEND wanted libstdc++6)
  elseif(library STREQUAL "libgcc_s.so.1")
    list(APPEND wanted libgcc-s1)
  else()
    message(FATAL_ERROR "the binary of ${PACKAGE} needs ${library}, which no package of "
                        "this list holds: is it meant to?")
  endif()
endforeach()
list(REMOVE_DUPLICATES wanted)
list(SORT wanted)

# Each dependency with its version, and the packages they name are those the binary needs.
field(Depends depends)
string(REPLACE ", " ";" depends_list "${depends}")
set(named)
foreach(dependency IN LISTS depends_list)
  if(NOT dependency MATCHES "^([a-z0-9][a-z0-9.+-]+) \\(>= [0-9][^)]*\\)$")
    message(FATAL_ERROR "${PACKAGE} depends on \"${dependency}\" without the least version "
                        "that its binary needs (Depends: ${depends})")
  endif()
  list(APPEND named ${CMAKE_MATCH_1})
endforeach()
list(SORT named)
if(NOT named STREQUAL wanted)
  string(REPLACE ";" ", " libraries "${libraries}")
  string(REPLACE ";" ", " wanted "${wanted}")
  message(FATAL_ERROR "${PACKAGE} depends on ${depends}; its binary needs ${libraries}, "
                      "which are the packages ${wanted}")
endif()
message(STATUS "${PACKAGE}: ${architecture}, Depends: ${depends}")
if(BUILD_DIR)
  file(REMOVE_RECURSE ${OUT})
endif()
