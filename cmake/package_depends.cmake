# SPDX-License-Identifier: MIT
# Run by cpack once the package's files are staged, before the Debian package is made: its
# Depends are what dpkg-shlibdeps finds the staged binary needs, each library's package
# with the version that the symbols the binary takes from it came in (a library linked in
# statically is needed by none). A cross build's libraries are those of Debian's cross
# packages under the toolchain's root, whose lists name the target's packages with their
# architecture ("libc6:i386"); the package is of that architecture itself, so the name goes
# without it.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
if(NOT CPACK_FBWIDTH_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "the Debian package's dependencies are found by dpkg-shlibdeps, which "
                      "is not installed (scripts/install-deps package)")
endif()

set(fbwidth_binary ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_FBWIDTH_PACKAGED_BINARY})
# dpkg-shlibdeps wants a source package's control file in the folder it runs in.
set(fbwidth_work ${CPACK_TOPLEVEL_DIRECTORY}/fbwidth-depends)
file(REMOVE_RECURSE ${fbwidth_work})
file(WRITE ${fbwidth_work}/debian/control "")
set(fbwidth_search)
foreach(directory IN LISTS CPACK_FBWIDTH_LIBRARY_DIRS)
  list(APPEND fbwidth_search -l${directory})
endforeach()
execute_process(COMMAND ${CPACK_FBWIDTH_DPKG_SHLIBDEPS} -O ${fbwidth_search} ${fbwidth_binary}
                WORKING_DIRECTORY ${fbwidth_work} RESULT_VARIABLE fbwidth_status
                OUTPUT_VARIABLE fbwidth_output ERROR_VARIABLE fbwidth_errors)
file(REMOVE_RECURSE ${fbwidth_work})
if(NOT fbwidth_status EQUAL 0 OR NOT fbwidth_output MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps (status ${fbwidth_status}) found no dependencies of "
                      "${fbwidth_binary}:\n${fbwidth_output}${fbwidth_errors}")
endif()
string(REGEX REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}( |,|$)" "\\1"
                     CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
message(STATUS "fbwidth depends on ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
