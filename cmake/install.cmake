# SPDX-License-Identifier: MIT
# Installing fbwidth like any Linux tool: the binary (installed by the top CMakeLists.txt),
# its manual page, its bash completion and its documentation folder (the README, the
# licence as a Debian copyright file, the changelog, the example board); a Debian package
# of them all with lintian's overrides (`cpack` or the `package` target in the build
# directory); and tests that the installation, the manual page and the completion are sound.

set(FBWIDTH_MAINTAINER "fbwidth developers <fbwidth@users.noreply.github.com>")
set(fbwidth_top ${CMAKE_CURRENT_LIST_DIR}/..)
set(fbwidth_doc_build ${CMAKE_BINARY_DIR}/doc)

# The package is the version that the changelog names last: the two cannot part.
file(STRINGS ${fbwidth_top}/packaging/changelog fbwidth_changelog_head LIMIT_COUNT 1)
if(NOT fbwidth_changelog_head MATCHES "^fbwidth \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins \"${fbwidth_changelog_head}\": "
                      "it needs an entry for version ${PROJECT_VERSION}")
endif()

# The copyright file in Debian's machine-readable form. Its licence text is that of LICENSE
# (the paragraphs after the copyright line), each line indented, each blank line a " .".
file(READ ${fbwidth_top}/LICENSE fbwidth_license)
string(REGEX REPLACE "^.*Copyright \\(c\\)[^\n]*\n" "" fbwidth_license "${fbwidth_license}")
string(STRIP "${fbwidth_license}" fbwidth_license)
string(REPLACE "\n\n" "\n.\n" fbwidth_license "${fbwidth_license}")
string(REPLACE "\n" "\n " FBWIDTH_LICENSE_TEXT " ${fbwidth_license}")
configure_file(${fbwidth_top}/packaging/copyright.in ${fbwidth_doc_build}/copyright @ONLY)

# The manual page, the changelog and the README are installed compressed, as Debian wants
# them: gzip -9, without a name or a time stamp, so that every build gives the same bytes.
find_program(FBWIDTH_GZIP gzip REQUIRED)
set(fbwidth_gzipped)
foreach(source doc/fbwidth.1 packaging/changelog README.md)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${fbwidth_doc_build}/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${fbwidth_top}/${source}
                             ${fbwidth_doc_build}/${name}
                     COMMAND ${FBWIDTH_GZIP} -9nf ${fbwidth_doc_build}/${name}
                     DEPENDS ${fbwidth_top}/${source} VERBATIM)
  list(APPEND fbwidth_gzipped ${fbwidth_doc_build}/${name}.gz)
endforeach()
add_custom_target(fbwidth_docs ALL DEPENDS ${fbwidth_gzipped})

# A stripped install (`cmake --install --strip`, and the package) also drops the compiler's
# version notes from the binary, as Debian's own packages are stripped.
if(CMAKE_OBJCOPY)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/fbwidth\")
  endif()")
endif()

install(FILES ${fbwidth_doc_build}/fbwidth.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${fbwidth_doc_build}/copyright ${fbwidth_doc_build}/changelog.gz
              ${fbwidth_doc_build}/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${fbwidth_top}/completion/fbwidth.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME fbwidth)
# The example board, file by file (a report.txt that ./scripts/example wrote into the source
# tree stays out), uncompressed under the documentation folder, as Debian keeps examples.
foreach(file BBS/SYSTEM.DEF BBS/SYSTEM01.DAT BBS/SYSTEM02.DAT BBS/SYSTEM03.DAT BBS/SYSTEM04.DAT
        BBS/SYSTEM05.DAT FILES/GAMES/FILES.BBS FILES/UPLOADS/README FILES/UTILS/FILES.BBS)
  get_filename_component(folder ${file} DIRECTORY)
  install(FILES ${fbwidth_top}/examples/board/${file}
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/board/${folder})
endforeach()
# What lintian says of the package and why it is so (read by lintian from the package).
install(FILES ${fbwidth_top}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME fbwidth)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fbwidth)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "finds the file entries of a bulletin board's FILES.BBS lists that are too wide")
# The extended description, in lines short enough for the package tools.
set(CPACK_PACKAGE_DESCRIPTION
    "fbwidth reads a DOS-era bulletin board's configuration (SYSTEM.BBS or
SYSTEM.DEF and the area files beside it), scans the FILES.BBS list of every
file area and shows each file entry longer than the line limit on a coloured
text screen. Each run appends a report block to a report file; nothing else
on the board is written.

The board's DOS drives stand for host directories (FBWIDTH_DRIVE_C and the
other drive variables), and DOS names are found on the host ignoring case,
so a board copied from a DOS disk is scanned as it is.")
set(CPACK_PACKAGE_CONTACT ${FBWIDTH_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FBWIDTH_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The hints for a FILES.BBS saved by a Linux editor name unix2dos.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS dos2unix)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The package names the architecture the binary is built for, also in a cross build: Debian's
# name for the compiler's multiarch triple (i386-linux-gnu is i386, aarch64-linux-gnu
# arm64), else the target processor's. Left unset, the package would name the build host's.
separate_arguments(fbwidth_compile_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${fbwidth_compile_flags} -print-multiarch
                OUTPUT_VARIABLE fbwidth_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
find_program(FBWIDTH_DPKG_ARCHITECTURE dpkg-architecture)
if(FBWIDTH_DPKG_ARCHITECTURE AND fbwidth_multiarch)
  execute_process(COMMAND ${FBWIDTH_DPKG_ARCHITECTURE} -t ${fbwidth_multiarch} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|i.86)$" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "s390x")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE s390x)
  endif()
endif()
# The dependencies, with the versions the binary needs, are dpkg-shlibdeps's reading of the
# staged binary (cmake/package_depends.cmake); a cross build's libraries are searched under
# the toolchain's root (/usr/<triple>/lib), where Debian's cross packages put them.
find_program(FBWIDTH_DPKG_SHLIBDEPS dpkg-shlibdeps)
set(CPACK_FBWIDTH_DPKG_SHLIBDEPS ${FBWIDTH_DPKG_SHLIBDEPS})
set(CPACK_FBWIDTH_PACKAGED_BINARY ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/fbwidth)
set(CPACK_FBWIDTH_LIBRARY_DIRS)
if(CMAKE_CROSSCOMPILING)
  list(TRANSFORM CMAKE_FIND_ROOT_PATH APPEND /lib OUTPUT_VARIABLE CPACK_FBWIDTH_LIBRARY_DIRS)
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_depends.cmake)
include(CPack)

if(FBWIDTH_TESTS)
  enable_testing()
  # `cmake --install` into a fresh prefix puts the binary, the manual page, the completion
  # and the documentation in place.
  add_test(NAME install.into_a_prefix
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_BINARY_DIR}/install-test
                   -DSOURCE_DIR=${fbwidth_top}
                   -P ${CMAKE_CURRENT_LIST_DIR}/install_test.cmake)
  # The completion's replies for a table of command lines, and one completion typed into an
  # interactive bash (through tmux; skipped without it).
  foreach(mode replies typed)
    add_test(NAME completion.${mode}
             COMMAND bash ${fbwidth_top}/completion/fbwidth_test.bash ${mode}
                     ${fbwidth_top}/completion/fbwidth.bash)
    set_tests_properties(completion.${mode} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  endforeach()
  # scripts/install-deps, against stand-ins for dpkg-query, apt-get and id.
  add_test(NAME scripts.install_deps
           COMMAND bash ${fbwidth_top}/scripts/install-deps-test
                   ${fbwidth_top}/scripts/install-deps)
  # The Debian package passes lintian, every tag explained. Only a native build that is not
  # instrumented makes the package users get.
  find_program(FBWIDTH_LINTIAN lintian)
  if(FBWIDTH_LINTIAN AND NOT CMAKE_CROSSCOMPILING AND NOT FBWIDTH_SANITIZE)
    add_test(NAME install.package_passes_lintian
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                     -DOUT=${CMAKE_BINARY_DIR}/package-test -DLINTIAN=${FBWIDTH_LINTIAN}
                     -P ${CMAKE_CURRENT_LIST_DIR}/package_test.cmake)
    set_tests_properties(install.package_passes_lintian PROPERTIES TIMEOUT 900)
  endif()
  # Every package, a cross build's too, names its architecture and the least versions of the
  # libraries its binary needs (labelled "package": the cross builds run it under qemu-user's
  # unit tests too). An instrumented build's package is no one's.
  if(FBWIDTH_DPKG_SHLIBDEPS AND NOT FBWIDTH_SANITIZE)
    add_test(NAME install.package_fields
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                     -DOUT=${CMAKE_BINARY_DIR}/package-fields-test
                     -DARCHITECTURE=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
                     -P ${CMAKE_CURRENT_LIST_DIR}/package_fields.cmake)
    set_tests_properties(install.package_fields PROPERTIES LABELS package TIMEOUT 600)
  endif()
  # The manual page renders without a warning.
  find_program(FBWIDTH_GROFF groff)
  if(FBWIDTH_GROFF)
    add_test(NAME install.man_page_renders
             COMMAND ${CMAKE_COMMAND} -DGROFF=${FBWIDTH_GROFF}
                     -DPAGE=${CMAKE_CURRENT_LIST_DIR}/../doc/fbwidth.1
                     -P ${CMAKE_CURRENT_LIST_DIR}/man_page_test.cmake)
  endif()
endif()
