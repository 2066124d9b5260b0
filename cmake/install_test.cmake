# Installs the build in BUILD_DIR into the empty prefix PREFIX and checks what arrived: the
# manual page share/man/man1/fbwidth.1, and bin/fbwidth, which runs (without options it
# refuses its command line, exit status 2).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

foreach(path bin/fbwidth share/man/man1/fbwidth.1)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "${path} was not installed:\n${output}")
  endif()
endforeach()

execute_process(COMMAND ${PREFIX}/bin/fbwidth RESULT_VARIABLE status OUTPUT_VARIABLE screen
                ERROR_VARIABLE screen)
if(NOT status EQUAL 2 OR NOT screen MATCHES "Command line incomplete, see below\\.")
  message(FATAL_ERROR "the installed bin/fbwidth did not run (status ${status}):\n${screen}")
endif()
file(REMOVE_RECURSE ${PREFIX})
