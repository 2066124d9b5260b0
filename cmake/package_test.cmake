# SPDX-License-Identifier: MIT
# Makes the Debian package of the build in BUILD_DIR into the empty folder OUT and has
# LINTIAN check it: no error or warning, and no tag of any level left without an override
# (an overridden tag shows as "O:" with its reason; a stale override is a warning).
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${OUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB package ${OUT}/fbwidth_*.deb)
if(NOT status EQUAL 0 OR NOT package)
  message(FATAL_ERROR "cpack made no package (status ${status}):\n${output}")
endif()
execute_process(COMMAND ${LINTIAN} -I --show-overrides --fail-on error,warning ${package}
                RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_QUIET)
if(NOT status EQUAL 0 OR tags MATCHES "(^|\n)[EWIPX]:")
  message(FATAL_ERROR "lintian (status ${status}) tells of ${package}:\n${tags}")
endif()
file(REMOVE_RECURSE ${OUT})
