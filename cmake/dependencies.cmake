# Every library comes from the system through pkg-config or CMake's own modules.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS url)
find_package(nlohmann_json 3 REQUIRED)
if(TV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
