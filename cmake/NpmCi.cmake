# Runs `npm ci` in FRONTEND_DIR only when node_modules is missing or older
# than package-lock.json, then touches STAMP. Called by cmake/Assets.cmake.
set(marker ${FRONTEND_DIR}/node_modules/.lotvane-npm-ci)
set(need_ci FALSE)
if(NOT EXISTS ${marker})
  set(need_ci TRUE)
elseif(${FRONTEND_DIR}/package-lock.json IS_NEWER_THAN ${marker})
  set(need_ci TRUE)
endif()
if(need_ci)
  message(STATUS "npm ci in ${FRONTEND_DIR}")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${FRONTEND_DIR}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${rc})")
  endif()
  file(TOUCH ${marker})
endif()
file(TOUCH ${STAMP})
