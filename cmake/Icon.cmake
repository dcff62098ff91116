# Embeds the program's icon (resources/lotvane-icon.png) into the executable:
# at build time the picture becomes a byte array in a generated source, listed
# in LOTVANE_ICON_SOURCES. Without the picture the array is empty and the
# window falls back to the theme's application icon.
#
# Included from CMakeLists.txt; also runs as a script
# (cmake -DICON_IN=... -DICON_OUT=... -P Icon.cmake) to write the source.

function(lotvane_write_icon_source in out)
  set(bytes "0")
  set(size 0)
  if(in AND EXISTS "${in}")
    file(READ "${in}" hex HEX)
    string(LENGTH "${hex}" hexlen)
    math(EXPR size "${hexlen} / 2")
    if(size GREATER 0)
      # 16 bytes a line, each as 0xNN.
      string(REGEX REPLACE "(................................)" "\\1\n  " bytes "${hex}")
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
    endif()
  endif()
  file(CONFIGURE OUTPUT "${out}" @ONLY CONTENT
"// Generated from resources/lotvane-icon.png by cmake/Icon.cmake; do not edit.
#include \"platform/icon.h\"

namespace platform {
const unsigned char kProgramIcon[] = {
  ${bytes}
};
const std::size_t kProgramIconSize = ${size};
}  // namespace platform
")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  lotvane_write_icon_source("${ICON_IN}" "${ICON_OUT}")
  return()
endif()

set(LOTVANE_ICON_FILE ${CMAKE_SOURCE_DIR}/resources/lotvane-icon.png)
set(LOTVANE_ICON_SOURCES ${CMAKE_BINARY_DIR}/generated/program_icon.cpp)
if(EXISTS ${LOTVANE_ICON_FILE})
  add_custom_command(
    OUTPUT ${LOTVANE_ICON_SOURCES}
    COMMAND ${CMAKE_COMMAND} -DICON_IN=${LOTVANE_ICON_FILE} -DICON_OUT=${LOTVANE_ICON_SOURCES}
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${LOTVANE_ICON_FILE} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Embedding the program icon"
    VERBATIM)
else()
  lotvane_write_icon_source("" ${LOTVANE_ICON_SOURCES})
endif()
