# The Debian package: `cpack -G DEB` in the build folder (scripts/check-package
# builds and checks it). The conversion libraries are loaded at run time, so
# dpkg-shlibdeps cannot see them: their packages are named here from the
# major versions the program was built against.
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvex developers")
set(CPACK_PACKAGE_CONTACT "The Quorvex developers <support@quorvex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video and audio converter")
set(CPACK_PACKAGE_DESCRIPTION
  "Converts video and audio files to MP4, MPEG, AVI, WMV, DV, MP3, AAC, M4A, WMA, WAV, Ogg Vorbis and AC-3, in batches, from a window or from the command line, with trimming, cropping, colour adjustment and watermarks.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QV_WEBSITE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

pkg_check_modules(QV_POSTPROC QUIET libpostproc)
set(qv_runtime_packages)
foreach(lib avutil swresample swscale postproc avcodec avformat avfilter)
  if(lib STREQUAL "postproc")
    set(version ${QV_POSTPROC_VERSION})
  else()
    set(version ${QV_LIBAV_lib${lib}_VERSION})
  endif()
  if(NOT version MATCHES "^([0-9]+)\\.")
    message(FATAL_ERROR "No version of lib${lib} for the package's dependencies")
  endif()
  list(APPEND qv_runtime_packages lib${lib}${CMAKE_MATCH_1})
endforeach()
list(APPEND qv_runtime_packages libsdl2-2.0-0)
list(JOIN qv_runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The watermarks' default font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")

include(CPack)
