# SPDX-License-Identifier: MIT
# Installs the build in BUILD_DIR into the empty prefix PREFIX and checks what arrived: the
# manual page, the bash completion and the documentation folder, each where man, bash and
# Debian look for them, the compressed ones readable; and bin/fbwidth, which runs (without
# options it refuses its command line, exit status 2).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

foreach(path bin/fbwidth share/man/man1/fbwidth.1.gz share/bash-completion/completions/fbwidth
        share/doc/fbwidth/copyright share/doc/fbwidth/changelog.gz
        share/doc/fbwidth/README.md.gz)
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
file(REMOVE_RECURSE ${PREFIX})
