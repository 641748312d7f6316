# The Windows files as users download them: each .exe and .dll carries a version resource,
# each program a manifest; all are linked relocatable with high-entropy ASLR and DEP, and
# stripped at link time, so that what is built, signed (make sign) and zipped is one file.

if(NOT WIN32)
  return()
endif()

enable_language(RC)

# Relocatable, loaded anywhere in the 64-bit address space, data never executable; stripped
# here rather than by CPack, which would break a signature made before packaging.
set(TARNQUIST_WINDOWS_LINK_OPTIONS
  -Wl,--dynamicbase -Wl,--nxcompat -s
  # No link time in the header (ld would write SOURCE_DATE_EPOCH or the clock): the same sources
  # give the same bytes whenever they are linked, and a tree built before the last commit still
  # matches a fresh build of it.
  -Wl,--no-insert-timestamp)
# High-entropy ASLR is a PE32+ flag: a 32-bit image (the windows32 preset) has no room for it.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  list(APPEND TARNQUIST_WINDOWS_LINK_OPTIONS -Wl,--high-entropy-va)
endif()

# tarnquist_windows_image(<target> <description>): the version resource (and, for a program,
# the manifest and the terminal-server flag) and the link options above, for a shipped target.
function(tarnquist_windows_image target description)
  get_target_property(type ${target} TYPE)

  set(TARNQUIST_RC_DESCRIPTION "${description}")
  # The file's own name, prefix and suffix included, as the generator settles them.
  set(TARNQUIST_RC_INTERNAL_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
  set(TARNQUIST_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(TARNQUIST_RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(TARNQUIST_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(TARNQUIST_RC_COMPANY "${TARNQUIST_IDENTITY_AUTHOR}")
  set(directory ${CMAKE_CURRENT_BINARY_DIR}/windows-resources/${target})

  if(type STREQUAL "EXECUTABLE")
    set(TARNQUIST_RC_FILE_TYPE VFT_APP)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${directory}/program.manifest.in @ONLY)
    file(GENERATE OUTPUT ${directory}/program.manifest INPUT ${directory}/program.manifest.in)
    # Resource 1 of type 24: the manifest Windows reads when it creates the process.
    set(TARNQUIST_RC_MANIFEST_LINE "1 24 \"program.manifest\"")
    target_link_options(${target} PRIVATE -Wl,--tsaware)
    set_property(SOURCE ${directory}/version.rc TARGET_DIRECTORY ${target} APPEND PROPERTY
      OBJECT_DEPENDS ${directory}/program.manifest)
  else()
    set(TARNQUIST_RC_FILE_TYPE VFT_DLL)
    set(TARNQUIST_RC_MANIFEST_LINE "")
    # A DLL takes its C++ runtime in, as the programs do (the toolchain file): the runtime's
    # DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) are no KnownDLLs, and Windows would
    # look for them first in whatever folder the DLL was unpacked to.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in ${directory}/version.rc.in @ONLY)
  file(GENERATE OUTPUT ${directory}/version.rc INPUT ${directory}/version.rc.in)
  target_sources(${target} PRIVATE ${directory}/version.rc)
  # windres finds the manifest beside the script, by a relative name.
  set_property(SOURCE ${directory}/version.rc TARGET_DIRECTORY ${target} APPEND PROPERTY
    COMPILE_OPTIONS "--include-dir=${directory}")
  target_link_options(${target} PRIVATE ${TARNQUIST_WINDOWS_LINK_OPTIONS})
endfunction()

tarnquist_windows_image(tarnquist "Prints this computer's Computer ID")
tarnquist_windows_image(tarnquist-check "Checks a Computer ID")
tarnquist_windows_image(tarnquist-explain "Explains this computer's Computer ID")
tarnquist_windows_image(tarnquist_shared "Computes this computer's Computer ID in-process")

# The steps for the person who was asked for the identifier, beside the programs in the .zip,
# with the line ends that Notepad on every Windows version shows correctly.
configure_file(${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
# The licence beside it, with the same line ends.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE DESTINATION . COMPONENT programs)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE DESTINATION . COMPONENT development)
