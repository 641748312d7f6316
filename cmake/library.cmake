# libtarnquist: the core, the format and this system's platform layer behind the C interface of
# include/tarnquist/tarnquist.h, as a static library and a shared one. Compiled once more from
# the same sources, position-independent and with everything hidden but the interface, so the
# program keeps its own static, non-PIC build.
#
# The shared library's ABI version moves on its own: a compatible change keeps it, a break bumps
# it (and the abidiff baseline in abi/ with it).
set(TARNQUIST_LIBRARY_VERSION 1.0.0)
set(TARNQUIST_SOVERSION 1)

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Where the library, its pkg-config file and its CMake package go: on Debian and its derivatives
# the folder of the architecture built for (lib/x86_64-linux-gnu, lib/aarch64-linux-gnu), as the
# compiler names it, where the system's own libraries are: the amd64 and arm64 packages then
# install side by side, and a cross build's pkg-config finds the target's file. A libdir given
# to CMake is kept. Read back by the tests from the cache.
set(tarnquist_libdir ${CMAKE_INSTALL_LIBDIR})
if(NOT WIN32 AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-multiarch
    OUTPUT_VARIABLE tarnquist_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0 AND tarnquist_multiarch MATCHES "^[a-z0-9_]+-linux-gnu[a-z0-9_]*$")
    set(tarnquist_libdir lib/${tarnquist_multiarch})
  endif()
endif()
set(TARNQUIST_INSTALL_LIBDIR ${tarnquist_libdir} CACHE INTERNAL "where the library is installed, below the prefix")

# The header's version macros are what a caller compiles against; they must name this release.
file(STRINGS include/tarnquist/tarnquist.h TARNQUIST_HEADER_VERSION REGEX "^#define TARNQUIST_VERSION \"")
if(NOT TARNQUIST_HEADER_VERSION STREQUAL "#define TARNQUIST_VERSION \"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "include/tarnquist/tarnquist.h says ${TARNQUIST_HEADER_VERSION}; the project is ${PROJECT_VERSION}")
endif()

# The shared code's objects (CMakeLists.txt), with the library's stand-ins in place of the
# program's own parts (its options, environment, streams and console).
add_library(tarnquist_shared SHARED ${TARNQUIST_LIBRARY_OBJECTS})

# The static archive defines no global symbol but the interface's: a vendor's program that
# defines option_index, diagnostic_level or IdMode of its own (or, with -fcommon, only declares
# one) links beside it and keeps its own. The toolchain's own tools, as CMake knows them, so
# that cross builds use theirs.
if(WIN32)
  # The library's objects, rewritten by cmake/windows_static_object.cmake (which says why they
  # are not partially linked as on Linux).
  set(TARNQUIST_STATIC_OBJECT_DIR ${PROJECT_BINARY_DIR}/tarnquist_static_objects)
  set(TARNQUIST_STATIC_OBJECTS)
  foreach(source IN LISTS TARNQUIST_CORE_SOURCES TARNQUIST_INTERFACE_SOURCES TARNQUIST_LIBRARY_ONLY_SOURCES
                          TARNQUIST_FORMAT_SOURCES TARNQUIST_PLATFORM_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${source}")
    list(APPEND TARNQUIST_STATIC_OBJECTS ${TARNQUIST_STATIC_OBJECT_DIR}/${source}${CMAKE_CXX_OUTPUT_EXTENSION})
  endforeach()
  add_custom_command(OUTPUT ${TARNQUIST_STATIC_OBJECTS}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${TARNQUIST_STATIC_OBJECT_DIR}
    COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY} -DOBJDUMP=${CMAKE_OBJDUMP} -DNM=${CMAKE_NM}
      -DOUTPUT_DIR=${TARNQUIST_STATIC_OBJECT_DIR}
      "-DOBJECTS=$<JOIN:${TARNQUIST_LIBRARY_OBJECTS},|>"
      -P ${PROJECT_SOURCE_DIR}/cmake/windows_static_object.cmake
    DEPENDS ${TARNQUIST_LIBRARY_OBJECT_TARGETS} ${TARNQUIST_LIBRARY_OBJECTS}
      ${PROJECT_SOURCE_DIR}/cmake/windows_static_object.cmake
    VERBATIM)
else()
  # One object, partially linked from the library's objects, in which every symbol but the
  # interface's is local.
  set(TARNQUIST_STATIC_OBJECTS ${PROJECT_BINARY_DIR}/tarnquist_static.o)
  add_custom_command(OUTPUT ${TARNQUIST_STATIC_OBJECTS}
    COMMAND ${CMAKE_CXX_COMPILER} -r -nostdlib -o ${TARNQUIST_STATIC_OBJECTS}.partial
      ${TARNQUIST_LIBRARY_OBJECTS}
    COMMAND ${CMAKE_OBJCOPY} --wildcard --keep-global-symbol=tarnquist_*
      ${TARNQUIST_STATIC_OBJECTS}.partial ${TARNQUIST_STATIC_OBJECTS}
    COMMAND ${CMAKE_COMMAND} -E remove ${TARNQUIST_STATIC_OBJECTS}.partial
    DEPENDS ${TARNQUIST_LIBRARY_OBJECT_TARGETS} ${TARNQUIST_LIBRARY_OBJECTS}
    COMMAND_EXPAND_LISTS VERBATIM)
endif()
set_source_files_properties(${TARNQUIST_STATIC_OBJECTS} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
add_library(tarnquist_static STATIC ${TARNQUIST_STATIC_OBJECTS})
set_target_properties(tarnquist_static PROPERTIES LINKER_LANGUAGE CXX)
foreach(target tarnquist_shared tarnquist_static)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
set_target_properties(tarnquist_shared PROPERTIES
  OUTPUT_NAME tarnquist EXPORT_NAME tarnquist
  VERSION ${TARNQUIST_LIBRARY_VERSION} SOVERSION ${TARNQUIST_SOVERSION})
set_target_properties(tarnquist_static PROPERTIES OUTPUT_NAME tarnquist EXPORT_NAME tarnquist_static)
target_link_libraries(tarnquist_shared PRIVATE tarnquist_sanitizers)

if(WIN32)
  # tarnquist.dll with the import library libtarnquist.dll.a beside the static libtarnquist.a;
  # the .def file lists the undecorated exports, and nothing else leaves the DLL. Its version
  # resource, hardening flags and static C++ runtime come with the programs' (windows.cmake).
  # IPHLPAPI is loaded at run time from System32, never imported.
  target_sources(tarnquist_shared PRIVATE ${PROJECT_SOURCE_DIR}/src/lib/tarnquist.def)
  set_target_properties(tarnquist_shared PROPERTIES PREFIX "" IMPORT_PREFIX lib IMPORT_SUFFIX .dll.a)
  target_link_libraries(tarnquist_shared PRIVATE ws2_32 advapi32)
  target_link_libraries(tarnquist_static INTERFACE ws2_32 advapi32)
  set(TARNQUIST_PC_LIBS_PRIVATE "-lws2_32 -ladvapi32 -lstdc++")
else()
  target_link_options(tarnquist_shared PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/lib/tarnquist.map)
  set_property(TARGET tarnquist_shared APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/lib/tarnquist.map)
  if(NOT TARNQUIST_SANITIZE)
    # Every symbol resolved at link time, and the C++ runtime inside: the library needs only
    # the C library and the system's unwinder, libgcc_s.so.1 (there on every glibc system: glibc
    # loads it itself to cancel threads). That unwinder carries a caller's log sink's exception
    # through the library; linked in, it would need glibc 2.35's _dl_find_object. The
    # sanitizers' runtime comes from the program that loads it.
    target_link_options(tarnquist_shared PRIVATE -Wl,--no-undefined -static-libstdc++)
  endif()
  # Full RELRO: every relocation is applied when the library is loaded, and the tables it
  # wrote are then read-only for the rest of the host process's life.
  target_link_options(tarnquist_shared PRIVATE -Wl,-z,relro -Wl,-z,now)
  # Shipped stripped; its debug information goes into libtarnquist.so.1.0.0.debug beside it,
  # which the stripped file names (.gnu_debuglink) so that a debugger finds it. The ABI check
  # reads the interface's types from that file.
  set(TARNQUIST_SHARED_DEBUG_NAME libtarnquist.so.${TARNQUIST_LIBRARY_VERSION}.debug)
  add_custom_command(TARGET tarnquist_shared POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:tarnquist_shared> ${TARNQUIST_SHARED_DEBUG_NAME}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded --add-gnu-debuglink=${TARNQUIST_SHARED_DEBUG_NAME}
      $<TARGET_FILE:tarnquist_shared>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:tarnquist_shared>
    VERBATIM)
  # A static link takes the C++ runtime's exception support, which carries a log sink's
  # exception through the library's call.
  set(TARNQUIST_PC_LIBS_PRIVATE "-lstdc++ -lpthread")
endif()

if(WIN32)
  # For vendors who build with Microsoft's tools: the export list and an import library in
  # their format (tarnquist.lib), made from the same .def file by LLVM's dlltool. MinGW's
  # libtarnquist.dll.a serves the GNU toolchains.
  find_program(TARNQUIST_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED
    DOC "LLVM's dlltool, for the MSVC import library (Debian package llvm)")
  # For 32-bit x86 the functions keep their undecorated names: they are cdecl, which MSVC does
  # not decorate either.
  set(tarnquist_dlltool_machine i386:x86-64)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(tarnquist_dlltool_machine i386)
  endif()
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/tarnquist.lib
    COMMAND ${TARNQUIST_LLVM_DLLTOOL} -m ${tarnquist_dlltool_machine} -d ${PROJECT_SOURCE_DIR}/src/lib/tarnquist.def
      -D tarnquist.dll -l ${PROJECT_BINARY_DIR}/tarnquist.lib
    DEPENDS ${PROJECT_SOURCE_DIR}/src/lib/tarnquist.def
    VERBATIM)
  add_custom_target(tarnquist_msvc_import_library ALL DEPENDS ${PROJECT_BINARY_DIR}/tarnquist.lib)
  install(FILES ${PROJECT_BINARY_DIR}/tarnquist.lib ${PROJECT_SOURCE_DIR}/src/lib/tarnquist.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

  # The C example as a vendor's program, linked against the DLL: the Wine tests run it. Built
  # in a folder of its own, and never shipped.
  add_executable(tarnquist_example ${PROJECT_SOURCE_DIR}/examples/computer_id.c)
  target_link_libraries(tarnquist_example PRIVATE tarnquist_shared)
  set_target_properties(tarnquist_example PROPERTIES OUTPUT_NAME computer_id
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/examples)
endif()

# ---- Installation: header, libraries, pkg-config file, CMake package, Python binding ----------
if(WIN32)
  set(TARNQUIST_LIBRARY_RUNTIME_DIR .)
  set(TARNQUIST_PYTHON_DIR python)
else()
  set(TARNQUIST_LIBRARY_RUNTIME_DIR ${CMAKE_INSTALL_BINDIR})
  set(TARNQUIST_PYTHON_DIR lib/python3/dist-packages)
endif()
install(TARGETS tarnquist_shared EXPORT tarnquistTargets
  RUNTIME DESTINATION ${TARNQUIST_LIBRARY_RUNTIME_DIR} COMPONENT library
  LIBRARY DESTINATION ${TARNQUIST_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${TARNQUIST_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS tarnquist_static EXPORT tarnquistTargets
  ARCHIVE DESTINATION ${TARNQUIST_INSTALL_LIBDIR} COMPONENT development)
if(NOT WIN32)
  # In the .debug folder beside the library, where debuggers look for the file it names.
  install(FILES $<TARGET_FILE_DIR:tarnquist_shared>/${TARNQUIST_SHARED_DEBUG_NAME}
    DESTINATION ${TARNQUIST_INSTALL_LIBDIR}/.debug COMPONENT debug)
endif()
install(FILES include/tarnquist/tarnquist.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnquist
  COMPONENT development)

# The pkg-config file finds its prefix from where it lies, so an install with --prefix works.
file(RELATIVE_PATH TARNQUIST_PC_PREFIX_FROM_PCDIR
  /prefix/${TARNQUIST_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TARNQUIST_PC_PREFIX_FROM_PCDIR "${TARNQUIST_PC_PREFIX_FROM_PCDIR}")
configure_file(cmake/templates/tarnquist.pc.in ${PROJECT_BINARY_DIR}/tarnquist.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarnquist.pc DESTINATION ${TARNQUIST_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

set(TARNQUIST_CMAKE_DIR ${TARNQUIST_INSTALL_LIBDIR}/cmake/tarnquist)
install(EXPORT tarnquistTargets NAMESPACE tarnquist:: DESTINATION ${TARNQUIST_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/templates/tarnquistConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarnquistConfig.cmake INSTALL_DESTINATION ${TARNQUIST_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarnquistConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarnquistConfig.cmake ${PROJECT_BINARY_DIR}/tarnquistConfigVersion.cmake
  DESTINATION ${TARNQUIST_CMAKE_DIR} COMPONENT development)

install(FILES python/tarnquist/__init__.py DESTINATION ${TARNQUIST_PYTHON_DIR}/tarnquist COMPONENT python)
