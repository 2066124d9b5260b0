# SPDX-License-Identifier: MIT
# Formats the manual page PAGE with GROFF as man(1) does, all warnings on; any warning or
# error fails.
execute_process(COMMAND ${GROFF} -man -ww -z -Tutf8 ${PAGE} RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "groff reports on ${PAGE} (status ${status}):\n${output}")
endif()
