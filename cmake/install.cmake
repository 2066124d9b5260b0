# Installing fbwidth like any Linux tool: the binary (installed by the top CMakeLists.txt)
# and its manual page, a Debian package of both (`cpack` or the `package` target in the
# build directory), and tests that the installation and the manual page are sound.

install(FILES ${CMAKE_CURRENT_LIST_DIR}/../doc/fbwidth.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fbwidth)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "finds the file entries of a bulletin board's FILES.BBS lists that are too wide")
set(CPACK_PACKAGE_CONTACT "fbwidth project")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "fbwidth project")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The libraries the binary links against, found by dpkg-shlibdeps where it is installed.
find_program(FBWIDTH_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(FBWIDTH_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)

if(FBWIDTH_TESTS)
  enable_testing()
  # `cmake --install` into a fresh prefix puts the binary and the manual page in place.
  add_test(NAME install.into_a_prefix
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_BINARY_DIR}/install-test
                   -P ${CMAKE_CURRENT_LIST_DIR}/install_test.cmake)
  # The manual page renders without a warning.
  find_program(FBWIDTH_GROFF groff)
  if(FBWIDTH_GROFF)
    add_test(NAME install.man_page_renders
             COMMAND ${CMAKE_COMMAND} -DGROFF=${FBWIDTH_GROFF}
                     -DPAGE=${CMAKE_CURRENT_LIST_DIR}/../doc/fbwidth.1
                     -P ${CMAKE_CURRENT_LIST_DIR}/man_page_test.cmake)
  endif()
endif()
