# Renders one manual page with every groff warning on and fails on any
# output, or when its title line names another version than the package's:
# cmake -DGROFF=groff -DPAGE=page.1 -DVERSION=x.y.z -P check_manual.cmake
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "${PAGE} does not render cleanly (status ${status}):\n${out}")
endif()
file(STRINGS ${PAGE} title REGEX "^\\.TH ")
if(NOT title MATCHES "\"bookmark tools ${VERSION}\"")
  message(FATAL_ERROR "${PAGE} names another version than ${VERSION}: ${title}")
endif()
