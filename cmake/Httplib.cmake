# cpp-httplib in its single-header form, from Debian's source package
# (scripts/fetch-httplib.sh puts it in a cache folder), so that the request
# limits, compile-time constants of the library, can be set here.
# The Windows build puts the same header among its cross-built libraries.
if(WIN32)
  set(LOTVANE_HTTPLIB_DIR "${LOTVANE_WIN_PREFIX}/include")
else()
  set(LOTVANE_DEPS_CACHE "$ENV{LOTVANE_DEPS_CACHE}")
  if(NOT LOTVANE_DEPS_CACHE)
    if(DEFINED ENV{XDG_CACHE_HOME})
      set(LOTVANE_DEPS_CACHE "$ENV{XDG_CACHE_HOME}/lotvane-deps")
    else()
      set(LOTVANE_DEPS_CACHE "$ENV{HOME}/.cache/lotvane-deps")
    endif()
  endif()
  set(LOTVANE_HTTPLIB_DIR "${LOTVANE_DEPS_CACHE}/cpp-httplib"
    CACHE PATH "Folder holding cpp-httplib's single header httplib.h")
  if(NOT EXISTS "${LOTVANE_HTTPLIB_DIR}/httplib.h")
    message(FATAL_ERROR "httplib.h not found in ${LOTVANE_HTTPLIB_DIR}: run scripts/install-deps.sh "
                        "(or scripts/fetch-httplib.sh), or set LOTVANE_HTTPLIB_DIR")
  endif()
endif()
# The header is used with the changes of cmake/httplib.patch: header values
# taken as sent (not URL-decoded), the header block bounded in lines (100),
# bytes (64 KiB) and time (10 s), the request line in bytes and time, the
# connections waiting for a head bounded (slow senders cut; a worker waits in
# slices and ends when its socket was cut), and an unreadable Range ignored
# instead of answered before the service's checks.
# The patched copy is rewritten only when it changes, so that a new
# configuration does not rebuild everything.
set(httplib_patch "${CMAKE_SOURCE_DIR}/cmake/httplib.patch")
set(httplib_patched "${CMAKE_BINARY_DIR}/httplib")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${LOTVANE_HTTPLIB_DIR}/httplib.h" "${httplib_patch}")
find_program(LOTVANE_PATCH patch REQUIRED)
file(MAKE_DIRECTORY "${httplib_patched}/work")
file(COPY_FILE "${LOTVANE_HTTPLIB_DIR}/httplib.h" "${httplib_patched}/work/httplib.h")
execute_process(
  COMMAND "${LOTVANE_PATCH}" --quiet --no-backup-if-mismatch -r - "${httplib_patched}/work/httplib.h"
          "${httplib_patch}"
  RESULT_VARIABLE httplib_patch_status OUTPUT_VARIABLE httplib_patch_out ERROR_VARIABLE httplib_patch_out)
if(NOT httplib_patch_status EQUAL 0)
  message(FATAL_ERROR "cmake/httplib.patch does not apply to ${LOTVANE_HTTPLIB_DIR}/httplib.h: "
                      "${httplib_patch_out}")
endif()
file(COPY_FILE "${httplib_patched}/work/httplib.h" "${httplib_patched}/httplib.h" ONLY_IF_DIFFERENT)

add_library(lotvane_httplib INTERFACE)
target_include_directories(lotvane_httplib BEFORE INTERFACE "${httplib_patched}")
target_compile_definitions(lotvane_httplib INTERFACE
  # Request line (query string included) and urlencoded body: 1 MiB, room
  # for a record of 64 Ki Chinese characters percent-encoded (9 bytes each).
  # http::Server::kMaxFormBody must match.
  CPPHTTPLIB_REQUEST_URI_MAX_LENGTH=1048576
  CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH=1048576
  # Answers are compressed for clients that accept gzip.
  CPPHTTPLIB_ZLIB_SUPPORT)
target_link_libraries(lotvane_httplib INTERFACE ZLIB::ZLIB Threads::Threads)
# The name under which the compiled library was linked before (bench/ uses it).
add_library(PkgConfig::HTTPLIB ALIAS lotvane_httplib)
