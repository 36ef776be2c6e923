# Fails when a source names a header by a path that climbs out of its folder ("../effect/panel.h"): the
# compiler would find it next to the source, past the include folders that keep the layers apart.
#   cmake -DSOURCES_FILE=<file holding the sources as a list> -DSTAMP=<file> -P relative_includes.cmake
file(READ ${SOURCES_FILE} SOURCES)
set(climbing "")
foreach(source IN LISTS SOURCES)
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
  foreach(line IN LISTS includes)
    string(STRIP "${line}" line)
    string(APPEND climbing "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(climbing)
  message(FATAL_ERROR "includes that climb out of their folder; name the header from the source tree's top:"
                      "${climbing}")
endif()
file(TOUCH ${STAMP})
