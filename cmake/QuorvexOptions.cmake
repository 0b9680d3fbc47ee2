# Compiler warnings, sanitizers and ccache for every target of the project.

set(QV_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (address + undefined) or 'thread'")
set_property(CACHE QV_SANITIZE PROPERTY STRINGS "" address thread)
# libFuzzer builds (clang only) of the targets in fuzz/, with address and
# undefined behaviour checks; see scripts/fuzz.
option(QV_FUZZ "Build the libFuzzer targets" OFF)
if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(QV_SANITIZE address CACHE STRING "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-qual
  -Wno-missing-field-initializers)

if(QV_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QV_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(NOT QV_SANITIZE STREQUAL "")
  # The loader keeps unloaded libraries mapped in these builds (FFmpegLoader.h).
  add_compile_definitions(QV_SANITIZER_BUILD)
endif()
