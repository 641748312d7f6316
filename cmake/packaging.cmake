# Installation and packages. `cmake --install` puts tarnquist, tarnquist-check and their manual
# pages in place; CPack makes a Debian package on Linux and a .zip on Windows (the windows
# preset's cross build). scripts/package-test.sh builds both and checks what they hold.
include(GNUInstallDirs)

# Pages of section 1 go with the programs, the library's page of section 3 with its header.
set(TARNQUIST_MANUAL_PAGES docs/tarnquist.1 docs/tarnquist-check.1 docs/tarnquist.3)

function(tarnquist_install_manual_page page section)
  set(component programs)
  if(section STREQUAL "3")
    set(component development)
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

if(WIN32)
  # A .zip is unpacked anywhere and run from there: the programs sit at its top beside the
  # README, and the manual pages, which Windows cannot show, stay out.
  install(TARGETS tarnquist tarnquist-check RUNTIME DESTINATION . COMPONENT programs)
  # The developer's README goes to vendors, with the SDK; the user's README.txt is the programs'.
  install(FILES README.md DESTINATION . COMPONENT development)
else()
  install(TARGETS tarnquist tarnquist-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
  # Debian installs manual pages compressed; man reads either form.
  find_program(TARNQUIST_GZIP gzip)
  if(TARNQUIST_GZIP)
    set(compressed_pages)
    foreach(page IN LISTS TARNQUIST_MANUAL_PAGES)
      get_filename_component(name ${page} NAME)
      get_filename_component(section ${page} LAST_EXT)
      string(SUBSTRING ${section} 1 -1 section)
      set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
      add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND ${TARNQUIST_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${output}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${page}
        VERBATIM)
      list(APPEND compressed_pages ${output})
      tarnquist_install_manual_page(${output} ${section})
    endforeach()
    add_custom_target(tarnquist_manual_pages ALL DEPENDS ${compressed_pages})
  else()
    foreach(page IN LISTS TARNQUIST_MANUAL_PAGES)
      get_filename_component(section ${page} LAST_EXT)
      string(SUBSTRING ${section} 1 -1 section)
      tarnquist_install_manual_page(${page} ${section})
    endforeach()
  endif()
endif()

set(CPACK_PACKAGE_NAME tarnquist)
set(CPACK_PACKAGE_VENDOR "${TARNQUIST_IDENTITY_AUTHOR}")
set(CPACK_PACKAGE_CONTACT "${TARNQUIST_IDENTITY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "tarnquist prints a stable identifier of the machine it runs on, made from the network\n"
  "adapters' hardware addresses, the first disk's serial number and the processor\n"
  "identification. tarnquist-check tells whether an identifier is well formed and which\n"
  "sources its parts come from.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_OUTPUT_FILE_PREFIX packages)
# The Windows files are stripped when they are linked (cmake/windows.cmake): stripping them
# again here would break the signature that make sign puts on them before packing.
if(NOT WIN32)
  set(CPACK_STRIP_FILES ON)
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Two downloads: the person asked for their Computer ID gets the programs, README.txt and the
  # licence alone; a vendor gets the SDK: the DLL, the import and static libraries, the header,
  # pkg-config and CMake files and the Python module, with the licence too.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs library development python)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  # Each unpacks into one folder, named for the release.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows)
  set(CPACK_COMPONENT_PROGRAMS_GROUP x64)
  foreach(component library development python)
    string(TOUPPER ${component} component)
    set(CPACK_COMPONENT_${component}_GROUP sdk)
  endforeach()
  set(CPACK_ARCHIVE_X64_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
  set(CPACK_ARCHIVE_SDK_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-sdk)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Debian's name of the architecture built for, which a cross build does not share with the
  # machine that builds it (dpkg --print-architecture, CPack's own guess); and in the name of the
  # .tar.gz of the install tree (cpack -G TGZ).
  if(TARNQUIST_ARCH STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  endif()
  set(CPACK_SYSTEM_NAME Linux-${TARNQUIST_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The C and C++ runtimes the programs link, as dpkg-shlibdeps (package dpkg-dev) finds them;
  # in a cross build from the cross sysroot, at cpack time (cmake/cross-depends.cmake.in).
  if(CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/cross-depends.cmake.in ${PROJECT_BINARY_DIR}/cross-depends.cmake @ONLY)
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cross-depends.cmake)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  # Split the Debian way: the programs; the shared library alone, named for its soname, so that
  # programs built against it keep working across upgrades; what building against it needs; and
  # the Python binding.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs library development python debug)
  set(tarnquist_exact "(= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tarnquist)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtarnquist${TARNQUIST_SOVERSION})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "The Computer ID in-process: shared library\nlibtarnquist computes the identifier that tarnquist prints, inside the calling program.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarnquist-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtarnquist${TARNQUIST_SOVERSION} ${tarnquist_exact}")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "The Computer ID in-process: development files\nThe header, the static library, the pkg-config file, the CMake package and the manual page.")
  # The shared library's debug information, apart from the stripped library, for reading a
  # crash in a program that loads it.
  set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME libtarnquist${TARNQUIST_SOVERSION}-dbg)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "libtarnquist${TARNQUIST_SOVERSION} ${tarnquist_exact}")
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_COMPONENT_DEBUG_DESCRIPTION
    "The Computer ID in-process: debug information\nThe shared library's debug information, which debuggers find through the library's debug link.")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tarnquist)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # Python text over the library that libtarnquist1 brings: the same package on every architecture.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, libtarnquist${TARNQUIST_SOVERSION} ${tarnquist_exact}")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "The Computer ID in-process: Python binding\nThe tarnquist module: computer_id, verify and compare over libtarnquist.")
endif()

include(CPack)
