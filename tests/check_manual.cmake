# Renders one manual page with every groff warning on and fails on any
# output: cmake -DGROFF=groff -DPAGE=page.1 -P check_manual.cmake
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "${PAGE} does not render cleanly (status ${status}):\n${out}")
endif()
