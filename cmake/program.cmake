# How the program is built when it ships. A run is short and does little, so what it costs is
# mostly what happens before main: with a static file there is no dynamic loader, no library to
# map and no relocation to apply. The program throws nothing and asks no type at run time, so
# the exception and RTTI machinery stays out; link-time optimisation lets the compiler see the
# whole run at once. (docs/performance.md has the measurements behind these choices.)
#
# Static linking cannot be combined with AddressSanitizer: these settings are for the program
# alone, never for a build with TARNQUIST_SANITIZE, and the tests and the library keep the shared
# code's build (CMakeLists.txt).

set(TARNQUIST_PROGRAM_COMPILE_OPTIONS -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -ffunction-sections -fdata-sections)
set(TARNQUIST_PROGRAM_LINK_OPTIONS -static -Wl,--gc-sections)

include(CheckIPOSupported)
check_ipo_supported(RESULT TARNQUIST_IPO_SUPPORTED OUTPUT TARNQUIST_IPO_MESSAGE LANGUAGES CXX)

# Applies the shipping settings to the targets given; the last one is the executable.
function(tarnquist_apply_program_settings executable)
  foreach(target IN LISTS ARGN ITEMS ${executable})
    target_compile_options(${target} PRIVATE ${TARNQUIST_PROGRAM_COMPILE_OPTIONS})
    if(TARNQUIST_IPO_SUPPORTED)
      set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
    endif()
  endforeach()
  target_link_options(${executable} PRIVATE ${TARNQUIST_PROGRAM_LINK_OPTIONS})
endfunction()

# A whole program of its own, compiled from the sources with the shipping settings and the
# optimisation level given (none: the build type's): the program as it ships, and the same at
# -O2, which the tests of the shipped programs scan for plain literal texts too, since each level
# of optimisation folds constants differently. The library's interface is not part of it: the
# program never calls it, and the exception machinery that its calls carry would come with it
# (the C++ runtime's emergency pool for exceptions, allocated before main, costs each run its
# pages).
function(tarnquist_add_shipping_program name optimisation)
  add_executable(${name} ${TARNQUIST_CORE_SOURCES} ${TARNQUIST_PROGRAM_SOURCES} ${TARNQUIST_FORMAT_SOURCES}
                 ${TARNQUIST_PLATFORM_SOURCES} ${TARNQUIST_PLATFORM_PROGRAM_SOURCES} ${PROJECT_SOURCE_DIR}/src/driver/main.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include
                             ${PROJECT_SOURCE_DIR}/${TARNQUIST_PLATFORM_DIR})
  target_link_libraries(${name} PRIVATE tarnquist_warnings)
  target_compile_options(${name} PRIVATE ${optimisation} -DNDEBUG)
  if(WIN32)
    target_link_libraries(${name} PRIVATE ws2_32 advapi32)
  endif()
  tarnquist_apply_program_settings(${name})
endfunction()
