option(TV_BUILD_TESTS "Build the tests" ON)
option(TV_WERROR "Treat compiler warnings as errors (CI builds with it)" OFF)
option(TV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

find_program(TV_CCACHE ccache)
if(TV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TV_CCACHE})
endif()

# Warnings every target of ours is built with; kept at zero.
add_library(tv_warnings INTERFACE)
target_compile_options(tv_warnings INTERFACE -Wall -Wextra $<$<BOOL:${TV_WERROR}>:-Werror>)

if(TV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
