# Every external dependency is found here, from the system's (Debian's) packages.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/Win32Dependencies.cmake)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
find_package(EXPAT REQUIRED)
find_package(pugixml REQUIRED)

pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
if(NOT WIN32)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Httplib.cmake)

add_library(lotvane_deps INTERFACE)
target_link_libraries(lotvane_deps INTERFACE
  lotvane_httplib PkgConfig::LIBZIP PkgConfig::XLSXWRITER
  SQLiteCpp SQLite::SQLite3 nlohmann_json::nlohmann_json fmt::fmt
  EXPAT::EXPAT pugixml::pugixml ZLIB::ZLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
if(NOT WIN32)
  target_link_libraries(lotvane_deps INTERFACE PkgConfig::GTK3 PkgConfig::WEBKIT)
endif()

if(LOTVANE_BUILD_TESTS OR LOTVANE_BUILD_BENCH)
  find_package(GTest REQUIRED)
  add_library(lotvane_test_deps INTERFACE)
  target_link_libraries(lotvane_test_deps INTERFACE GTest::gtest GTest::gtest_main GTest::gmock)
endif()
if(LOTVANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
