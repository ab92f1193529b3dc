option(TV_BUILD_TESTS "Build the tests" ON)
option(TV_WERROR "Treat compiler warnings as errors (CI builds with it)" OFF)
# ON (or "address"): AddressSanitizer and UndefinedBehaviorSanitizer;
# "thread": ThreadSanitizer (it cannot be combined with the other two).
set(TV_SANITIZE OFF CACHE STRING "Build with sanitizers: OFF, ON/address (ASan and UBSan) or thread (TSan)")
set_property(CACHE TV_SANITIZE PROPERTY STRINGS OFF ON address thread)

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

if(TV_SANITIZE STREQUAL "thread")
  # gcc's ThreadSanitizer does not model std::atomic_thread_fence and warns
  # where one is used; Asio's handler fences are such a use, in headers the
  # project cannot change. What those fences order is also ordered by the
  # scheduler's locks, which ThreadSanitizer does see. Asio's reference
  # counts (of a strand's shared executor, say) are ordered by such a fence
  # alone: with std::atomic turned off in Asio they count with acquire-release
  # operations that ThreadSanitizer sees, so that a count dropped to zero on
  # another thread than the last use is not reported as a race.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_compile_definitions(BOOST_ASIO_DISABLE_STD_ATOMIC)
  add_link_options(-fsanitize=thread)
elseif(TV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
