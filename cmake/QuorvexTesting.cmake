include(GoogleTest)

# qv_add_test(<name> SOURCES <files...> LIBS <targets...> [MEDIA] [QT])
# One GoogleTest executable per subsystem. Every test runs with its own
# temporary data folder (see tests/support/TestMain.cpp). MEDIA makes the
# tests wait for the shared media fixtures that CTest generates once per run;
# QT runs them on the offscreen platform.
function(qv_add_test name)
  cmake_parse_arguments(T "MEDIA;QT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qv_testmain qv_warnings)
  set(env "QUORVEX_FIXTURES_DIR=${QV_FIXTURES_DIR}")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set(props ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_TIMEOUT)
    set(props ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_MEDIA)
    list(APPEND props FIXTURES_REQUIRED media)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
