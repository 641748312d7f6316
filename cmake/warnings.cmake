# Warnings for every target of the project; the code is kept clean of them.
add_library(tarnquist_warnings INTERFACE)
target_compile_options(tarnquist_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wcast-qual -Wold-style-cast -Wnon-virtual-dtor -Wundef)
if(TARNQUIST_WERROR)
  target_compile_options(tarnquist_warnings INTERFACE -Werror)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer for the dev preset.
add_library(tarnquist_sanitizers INTERFACE)
if(TARNQUIST_SANITIZE)
  target_compile_options(tarnquist_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tarnquist_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# ThreadSanitizer for the tsan preset, which builds the library's thread tests alone.
if(TARNQUIST_SANITIZE_THREAD)
  if(TARNQUIST_SANITIZE)
    message(FATAL_ERROR "TARNQUIST_SANITIZE_THREAD cannot be combined with TARNQUIST_SANITIZE")
  endif()
  target_compile_options(tarnquist_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tarnquist_sanitizers INTERFACE -fsanitize=thread)
endif()
