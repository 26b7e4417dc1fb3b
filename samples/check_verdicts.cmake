# Runs rzk-host over the sample storage with the sample URLs on standard
# input and compares its output with expected_verdicts.txt.
#   cmake -DHOST=... -DMODULE=... -DSTORAGE=... -DSAMPLES=... -P check_verdicts.cmake
execute_process(COMMAND ${HOST} --module ${MODULE} --hosts ${SAMPLES}/hosts.txt ${STORAGE}
                INPUT_FILE ${SAMPLES}/urls.txt
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rzk-host exited with ${status}:\n${errors}${output}")
endif()
file(READ ${SAMPLES}/expected_verdicts.txt expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "rzk-host printed\n${output}\nexpected\n${expected}\n${errors}")
endif()
