# Third-party packages. The FFmpeg libraries are compiled against but never
# linked by product code: qv_ffmpeg_headers carries their include paths only,
# and the runtime layer loads the shared objects by name. Test support code
# may link them directly through qv_ffmpeg_linked.

find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_LIBAV REQUIRED IMPORTED_TARGET
  libavutil>=57 libavcodec>=59 libavformat>=59 libavfilter>=8
  libswscale>=6 libswresample>=4 libavdevice>=59)
pkg_check_modules(QV_SDL2 REQUIRED IMPORTED_TARGET sdl2)

add_library(qv_ffmpeg_headers INTERFACE)
target_include_directories(qv_ffmpeg_headers SYSTEM INTERFACE ${QV_LIBAV_INCLUDE_DIRS} ${QV_SDL2_INCLUDE_DIRS})
target_compile_definitions(qv_ffmpeg_headers INTERFACE __STDC_CONSTANT_MACROS)

add_library(qv_ffmpeg_linked INTERFACE)
target_link_libraries(qv_ffmpeg_linked INTERFACE PkgConfig::QV_LIBAV)

find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
