# Every library comes from the system through pkg-config or CMake's own modules.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS url)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(TV_CURL REQUIRED IMPORTED_TARGET libcurl)
# International host names of page addresses to their ASCII form.
pkg_check_modules(TV_IDN2 REQUIRED IMPORTED_TARGET libidn2)
# The screen grab and the machine's monitors (X11, XRandR); JPEG encoding and
# scaling for screenshots (libjpeg-turbo, libyuv).
pkg_check_modules(TV_X11 REQUIRED IMPORTED_TARGET x11 xext xrandr xscrnsaver xtst)
pkg_check_modules(TV_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# libyuv ships no pkg-config file.
find_path(TV_YUV_INCLUDE libyuv.h REQUIRED)
find_library(TV_YUV_LIB yuv REQUIRED)
if(TV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
