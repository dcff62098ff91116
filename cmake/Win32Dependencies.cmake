# The Windows edition's dependencies: static libraries built for mingw by
# scripts/build-win.sh under LOTVANE_WIN_PREFIX (from Debian's source
# packages), and Windows' own libraries. Included from Dependencies.cmake.
if(NOT LOTVANE_WIN_PREFIX)
  message(FATAL_ERROR "The Windows build takes its libraries from LOTVANE_WIN_PREFIX; run scripts/build-win.sh")
endif()
set(p ${LOTVANE_WIN_PREFIX})

find_package(Threads REQUIRED)
# The static zlib, not the import library of zlib1.dll beside it (FindZLIB
# prefers the latter).
find_library(LOTVANE_WIN_ZLIB NAMES libz.a REQUIRED)
find_path(LOTVANE_WIN_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${LOTVANE_WIN_ZLIB}
  INTERFACE_INCLUDE_DIRECTORIES ${LOTVANE_WIN_ZLIB_INCLUDE})

include(${CMAKE_CURRENT_LIST_DIR}/Httplib.cmake)

function(lotvane_static_lib name file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing; run scripts/build-win.sh")
  endif()
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${file}
    INTERFACE_INCLUDE_DIRECTORIES ${p}/include)
endfunction()

lotvane_static_lib(lotvane_w_sqlitecpp ${p}/lib/libSQLiteCpp.a)
lotvane_static_lib(lotvane_w_sqlite3 ${p}/lib/libsqlite3.a)
lotvane_static_lib(lotvane_w_zip ${p}/lib/libzip.a)
lotvane_static_lib(lotvane_w_expat ${p}/lib/libexpat.a)
lotvane_static_lib(lotvane_w_pugixml ${p}/lib/libpugixml.a)
lotvane_static_lib(lotvane_w_xlsxwriter ${p}/lib/libxlsxwriter.a)
set_target_properties(lotvane_w_expat PROPERTIES INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
set_target_properties(lotvane_w_zip PROPERTIES INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;bcrypt;advapi32")

add_library(lotvane_deps INTERFACE)
target_include_directories(lotvane_deps INTERFACE ${p}/include)
# Windows 10 API level; the header-only fmt; lean windows.h without min/max.
target_compile_definitions(lotvane_deps INTERFACE
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE FMT_HEADER_ONLY)
target_link_libraries(lotvane_deps INTERFACE
  lotvane_httplib lotvane_w_sqlitecpp lotvane_w_sqlite3 lotvane_w_zip lotvane_w_xlsxwriter lotvane_w_expat lotvane_w_pugixml ZLIB::ZLIB
  Threads::Threads ws2_32 bcrypt ole32 oleaut32 uuid shell32 shlwapi comctl32 user32 gdi32 advapi32)
# One executable with no DLL of ours or of the compiler's.
target_link_options(lotvane_deps INTERFACE -static -static-libgcc -static-libstdc++)

if(LOTVANE_BUILD_TESTS OR LOTVANE_BUILD_BENCH)
  lotvane_static_lib(lotvane_w_gtest ${p}/lib/libgtest.a)
  lotvane_static_lib(lotvane_w_gtest_main ${p}/lib/libgtest_main.a)
  lotvane_static_lib(lotvane_w_gmock ${p}/lib/libgmock.a)
  add_library(lotvane_test_deps INTERFACE)
  target_link_libraries(lotvane_test_deps INTERFACE
    lotvane_w_gtest_main lotvane_w_gmock lotvane_w_gtest ZLIB::ZLIB)
  # The tests' own sources unoptimised: the cross compiler takes several times
  # longer over them at -O2, and they check behaviour, not speed.
  target_compile_options(lotvane_test_deps INTERFACE -O0)
endif()
