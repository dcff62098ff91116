# The Windows executable: Lotvane.exe, a GUI program (no console of its own;
# headless mode attaches one), with the icon, manifest and version resources.
# Included from CMakeLists.txt after the `lotvane` target is made.
set_target_properties(lotvane PROPERTIES OUTPUT_NAME Lotvane WIN32_EXECUTABLE ON)
target_sources(lotvane PRIVATE ${CMAKE_SOURCE_DIR}/resources/lotvane.rc)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/lotvane_version.rc.h CONTENT
"#define LOTVANE_VERSION_COMMA ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0
#define LOTVANE_VERSION_TEXT \"${PROJECT_VERSION}\"
")
target_include_directories(lotvane PRIVATE ${CMAKE_BINARY_DIR}/generated ${CMAKE_SOURCE_DIR}/resources)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/lotvane.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/lotvane.ico;${CMAKE_SOURCE_DIR}/resources/lotvane.manifest")

# The cross compiler reads the large headers once per target, not once per
# source: most sources include the HTTP library, and the Windows headers it
# pulls in are several times larger than on Linux.
set(lotvane_win_pch <httplib.h> <nlohmann/json.hpp> <fmt/format.h> <SQLiteCpp/SQLiteCpp.h>)
target_precompile_headers(lotvane_core PRIVATE ${lotvane_win_pch})
# The tests' sources likewise (their own header: they build at -O0). The test
# target is made after this file is read, hence the deferred call.
if(LOTVANE_BUILD_TESTS)
  cmake_language(DEFER CALL target_precompile_headers lotvane_tests PRIVATE ${lotvane_win_pch}
    <gtest/gtest.h>)
endif()

# The window check's probe (tests/windows/window_test.sh runs it beside the program).
if(LOTVANE_BUILD_TESTS)
  add_executable(window_probe ${CMAKE_SOURCE_DIR}/tests/windows/window_probe.cpp)
  target_compile_definitions(window_probe PRIVATE UNICODE _UNICODE)
  target_link_options(window_probe PRIVATE -static)
  target_link_libraries(window_probe PRIVATE user32 gdi32 advapi32)
endif()
