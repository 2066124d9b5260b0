# SPDX-License-Identifier: MIT
# Installs the build in BUILD_DIR into the empty prefix PREFIX and checks what arrived: the
# manual page, the bash completion, the documentation folder and lintian's overrides, each
# where man, bash, Debian and lintian look for them, the compressed ones readable; and
# bin/fbwidth, which runs (without options it refuses its command line, exit status 2) and
# scans the example board it came with.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

foreach(path bin/fbwidth share/man/man1/fbwidth.1.gz share/bash-completion/completions/fbwidth
        share/doc/fbwidth/copyright share/doc/fbwidth/changelog.gz
        share/doc/fbwidth/README.md.gz share/doc/fbwidth/examples/board/BBS/SYSTEM.DEF
        share/lintian/overrides/fbwidth)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "${path} was not installed:\n${output}")
  endif()
endforeach()

# Each compressed file unpacks to what it was made from: the manual page, the changelog
# entry of this version, the README.
foreach(check "share/man/man1/fbwidth.1.gz|\n\\.TH FBWIDTH 1 "
        "share/doc/fbwidth/changelog.gz|^fbwidth \\([0-9.]+\\) unstable; urgency=medium\n"
        "share/doc/fbwidth/README.md.gz|^# fbwidth\n")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 path)
  list(GET check 1 pattern)
  execute_process(COMMAND gzip -dc ${PREFIX}/${path} RESULT_VARIABLE status
                  OUTPUT_VARIABLE text ERROR_VARIABLE text)
  if(NOT status EQUAL 0 OR NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${path} does not unpack to its text (status ${status}):\n${text}")
  endif()
endforeach()

# The copyright file is in Debian's machine-readable form, with the licence text in full.
file(READ ${PREFIX}/share/doc/fbwidth/copyright copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
   OR NOT copyright MATCHES "\nLicense: Expat\n Permission is hereby granted"
   OR NOT copyright MATCHES "\n \\.\n THE SOFTWARE IS PROVIDED \"AS IS\""
   OR NOT copyright MATCHES " OTHER DEALINGS IN THE\n SOFTWARE\\.\n$")
  message(FATAL_ERROR "the copyright file is not in its form:\n${copyright}")
endif()

execute_process(COMMAND ${PREFIX}/bin/fbwidth RESULT_VARIABLE status OUTPUT_VARIABLE screen
                ERROR_VARIABLE screen)
if(NOT status EQUAL 2 OR NOT screen MATCHES "Command line incomplete, see below\\.")
  message(FATAL_ERROR "the installed bin/fbwidth did not run (status ${status}):\n${screen}")
endif()

# The installed example board, copied where a report may be written, scans as the source
# tree's does: every file of it arrived. The screens differ only in their clock texts.
function(scan_board board result)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env FBWIDTH_DRIVE_C=${board}
                          ${PREFIX}/bin/fbwidth "-iC:\\BBS" "-oC:\\REPORT.TXT"
                  RESULT_VARIABLE status OUTPUT_VARIABLE screen ERROR_QUIET)
  string(REGEX REPLACE "[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]  [0-9][0-9]:[0-9][0-9]:[0-9][0-9]"
                       "DATE TIME" screen "${screen}")
  string(REGEX REPLACE "Elapsed time: [0-9]+" "Elapsed time: E" screen "${screen}")
  set(${result} "status ${status}\n${screen}" PARENT_SCOPE)
endfunction()
file(COPY ${PREFIX}/share/doc/fbwidth/examples/board DESTINATION ${PREFIX}/installed)
file(COPY ${SOURCE_DIR}/examples/board DESTINATION ${PREFIX}/source)
file(REMOVE ${PREFIX}/source/board/report.txt)
scan_board(${PREFIX}/installed/board installed)
scan_board(${PREFIX}/source/board source)
if(NOT installed STREQUAL source OR NOT installed MATCHES "^status 0\n.*All done folks!")
  message(FATAL_ERROR "the installed example board scans as\n${installed}\n"
                      "and the source tree's as\n${source}")
endif()
file(REMOVE_RECURSE ${PREFIX})
