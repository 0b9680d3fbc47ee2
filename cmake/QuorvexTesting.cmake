include(GoogleTest)

# qv_add_test(<name> SOURCES <files...> LIBS <targets...> [MEDIA] [QT] [TIMEOUT <s>]
#             [LABEL sanitize|sanitize-threads])
# One GoogleTest executable per subsystem. Every test runs with its own
# temporary data folder (see tests/support/TestMain.cpp). MEDIA makes the
# tests wait for the shared media fixtures that CTest generates once per run;
# QT runs them on the offscreen platform. LABEL puts the tests into the
# sanitizer runs' selections: "sanitize" for the address sanitizer run of CI
# (ctest -L sanitize, which takes both labels), "sanitize-threads" for that
# and the thread sanitizer run (ctest -L sanitize-threads). One label each,
# as gtest_discover_tests cannot carry a list.
# What the labelled runs need, to build just that much:
# qv_sanitize_tests (everything labelled) and qv_sanitize_threads_tests.
add_custom_target(qv_sanitize_tests)
add_custom_target(qv_sanitize_threads_tests)

function(qv_add_test name)
  cmake_parse_arguments(T "MEDIA;QT" "TIMEOUT;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qv_testmain qv_warnings)
  # gtest_discover_tests cannot carry a list-valued property (its semicolons
  # are split on the way), so each variable travels in a property of its own.
  set(props ENVIRONMENT "QUORVEX_FIXTURES_DIR=${QV_FIXTURES_DIR}")
  if(T_QT)
    list(APPEND props ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  endif()
  if(T_TIMEOUT)
    list(APPEND props TIMEOUT ${T_TIMEOUT})
  else()
    list(APPEND props TIMEOUT 600)
  endif()
  if(T_MEDIA)
    list(APPEND props FIXTURES_REQUIRED media)
  endif()
  if(T_LABEL)
    if(NOT T_LABEL MATCHES "^(sanitize|sanitize-threads)$")
      message(FATAL_ERROR "qv_add_test(${name}): unknown LABEL ${T_LABEL}")
    endif()
    list(APPEND props LABELS ${T_LABEL})
    add_dependencies(qv_sanitize_tests ${name})
    if(T_LABEL STREQUAL "sanitize-threads")
      add_dependencies(qv_sanitize_threads_tests ${name})
    endif()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
