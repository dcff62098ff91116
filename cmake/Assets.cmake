# The front-end's build output is embedded into the executable: every file of
# the output becomes one gzip member in a generated asset table
# (${CMAKE_BINARY_DIR}/generated/asset_table.cpp, made by tools/embed_assets.cpp).
#
# LOTVANE_BUILD_FRONTEND=ON: `npm ci` (only when node_modules is missing or the
# lock file changed) and `npm run build` (when a front-end source changed)
# into ${CMAKE_BINARY_DIR}/frontend-dist, then the table from that.
# OFF: the table holds whatever frontend/dist holds (empty when it is missing).

set(LOTVANE_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(LOTVANE_ASSET_TABLE ${CMAKE_BINARY_DIR}/generated/asset_table.cpp)

# A cross build gets the generator built for the build machine (LOTVANE_EMBED_TOOL).
if(LOTVANE_EMBED_TOOL)
  add_executable(lotvane_embed_assets IMPORTED)
  set_target_properties(lotvane_embed_assets PROPERTIES IMPORTED_LOCATION ${LOTVANE_EMBED_TOOL})
else()
add_executable(lotvane_embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_link_libraries(lotvane_embed_assets PRIVATE ZLIB::ZLIB)
target_compile_features(lotvane_embed_assets PRIVATE cxx_std_17)
endif()

if(LOTVANE_BUILD_FRONTEND)
  find_program(LOTVANE_NPM npm)
  find_program(LOTVANE_NODE node)
  if(NOT LOTVANE_NPM OR NOT LOTVANE_NODE)
    message(FATAL_ERROR "Building the front-end needs node and npm (scripts/install-deps.sh installs them), "
                        "or configure with -DLOTVANE_BUILD_FRONTEND=OFF")
  endif()

  set(fe ${LOTVANE_FRONTEND_DIR})
  set(fe_dist ${CMAKE_BINARY_DIR}/frontend-dist)
  set(fe_ci_stamp ${CMAKE_BINARY_DIR}/frontend-npm-ci.stamp)
  set(fe_build_stamp ${CMAKE_BINARY_DIR}/frontend-build.stamp)
  file(GLOB_RECURSE fe_sources CONFIGURE_DEPENDS
    ${fe}/src/* ${fe}/static/* ${fe}/build/*.js)
  list(APPEND fe_sources ${fe}/index.html)

  add_custom_command(
    OUTPUT ${fe_ci_stamp}
    COMMAND ${CMAKE_COMMAND} -DNPM=${LOTVANE_NPM} -DFRONTEND_DIR=${fe} -DSTAMP=${fe_ci_stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/NpmCi.cmake
    DEPENDS ${fe}/package.json ${fe}/package-lock.json ${CMAKE_SOURCE_DIR}/cmake/NpmCi.cmake
    COMMENT "Installing the front-end's npm packages (when needed)"
    VERBATIM)

  add_custom_command(
    OUTPUT ${fe_build_stamp}
    COMMAND ${CMAKE_COMMAND} -E env LOTVANE_FRONTEND_OUT=${fe_dist} ${LOTVANE_NPM} run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch ${fe_build_stamp}
    WORKING_DIRECTORY ${fe}
    DEPENDS ${fe_ci_stamp} ${fe_sources}
    COMMENT "Building the front-end"
    VERBATIM)

  set(asset_input ${fe_dist})
  set(asset_depends ${fe_build_stamp})
else()
  set(asset_input ${LOTVANE_FRONTEND_DIR}/dist)
  file(GLOB_RECURSE asset_depends CONFIGURE_DEPENDS ${asset_input}/*)
endif()

# String literals compile fast; MSVC caps their length, so it gets arrays.
set(embed_format "")
if(MSVC)
  set(embed_format --array)
endif()

add_custom_command(
  OUTPUT ${LOTVANE_ASSET_TABLE}
  COMMAND lotvane_embed_assets ${embed_format} ${asset_input} ${LOTVANE_ASSET_TABLE}
  DEPENDS lotvane_embed_assets ${asset_depends}
  COMMENT "Embedding the front-end's files"
  VERBATIM)

set(LOTVANE_ASSET_SOURCES ${LOTVANE_ASSET_TABLE})

# The front-end's unit tests (date formatting, query serialisation) run with
# node's own test runner; they need no npm packages.
find_program(LOTVANE_NODE_FOR_TESTS node)
if(LOTVANE_BUILD_TESTS AND LOTVANE_NODE_FOR_TESTS)
  enable_testing()
  add_test(NAME frontend_unit
    COMMAND ${LOTVANE_NODE_FOR_TESTS} --experimental-detect-module --test test/
    WORKING_DIRECTORY ${LOTVANE_FRONTEND_DIR})
  # tools/verify.html's re-check against tools/verify_draw.py on proof files
  # (node's own WebCrypto and DecompressionStream; python3 when present).
  add_test(NAME verify_page
    COMMAND ${LOTVANE_NODE_FOR_TESTS} --test tools/verify_page.test.mjs
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(frontend_unit verify_page PROPERTIES LABELS unit)
endif()

# The front-end's lint (ESLint with the Vue plugin and eslint-plugin-compat
# against .browserslistrc, IE 11 first): any finding fails it.
# It runs where the build installs the npm packages (LOTVANE_BUILD_FRONTEND).
if(LOTVANE_BUILD_TESTS AND LOTVANE_NODE_FOR_TESTS AND LOTVANE_BUILD_FRONTEND)
  add_test(NAME frontend_lint
    COMMAND ${LOTVANE_NODE_FOR_TESTS} node_modules/eslint/bin/eslint.js --max-warnings 0 --ext .js,.vue,.mjs .
    WORKING_DIRECTORY ${LOTVANE_FRONTEND_DIR})
  # The style check beside it: stylelint's no-unsupported-browser-features
  # over our own CSS (the .vue files' styles) against .browserslistrc (IE 11
  # first), and the built stylesheet (libraries' included) checked for `gap`,
  # CSS variables and `position: sticky` (build/check-css.js).
  add_test(NAME frontend_stylelint
    COMMAND ${LOTVANE_NODE_FOR_TESTS} node_modules/stylelint/bin/stylelint.mjs --max-warnings 0 src/**/*.{vue,css}
    WORKING_DIRECTORY ${LOTVANE_FRONTEND_DIR})
  add_test(NAME frontend_built_css
    COMMAND ${LOTVANE_NODE_FOR_TESTS} build/check-css.js ${CMAKE_BINARY_DIR}/frontend-dist
    WORKING_DIRECTORY ${LOTVANE_FRONTEND_DIR})
  set_tests_properties(frontend_lint frontend_stylelint frontend_built_css PROPERTIES LABELS check)
endif()
