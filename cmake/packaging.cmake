# Installation and packages. `cmake --install` puts tarnquist, tarnquist-check, tarnquist-explain and their manual
# pages in place; CPack makes a Debian package on Linux and a .zip on Windows (the windows
# preset's cross build). scripts/package-test.sh builds both and checks what they hold.
include(GNUInstallDirs)

# Pages of section 1 go with the programs, the library's page of section 3 with its header.
set(TARNQUIST_MANUAL_PAGES docs/tarnquist.1 docs/tarnquist-check.1 docs/tarnquist-explain.1 docs/tarnquist.3)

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
  install(TARGETS tarnquist tarnquist-check tarnquist-explain RUNTIME DESTINATION . COMPONENT programs)
  # The developer's README goes to vendors, with the SDK; the user's README.txt is the programs'.
  install(FILES README.md DESTINATION . COMPONENT development)
else()
  install(TARGETS tarnquist tarnquist-check tarnquist-explain RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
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

# The time of this release (the commit that set its version): it dates the Debian changelog,
# and every file in the Debian packages when SOURCE_DATE_EPOCH does not name another, so that
# a package never carries the time it was built at.
set(TARNQUIST_RELEASE_EPOCH 1797179065)
# The changelog's RFC 5322 date of it; string(TIMESTAMP) formats SOURCE_DATE_EPOCH's time.
set(build_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${TARNQUIST_RELEASE_EPOCH})
string(TIMESTAMP TARNQUIST_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${build_epoch}")

set(CPACK_PACKAGE_NAME tarnquist)
set(CPACK_PACKAGE_VENDOR "${TARNQUIST_IDENTITY_AUTHOR}")
# The maintainer of every package and of their changelog: cmake/identity.cmake's placeholder,
# to be replaced there before the packages are published.
set(CPACK_PACKAGE_CONTACT "${TARNQUIST_IDENTITY_MAINTAINER}")
# Each Debian package's description opens with its own synopsis; CPack would put this summary
# in front of every one of them unless it is CPack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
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
  # Packaged here, not by Debian: the first Debian revision of the upstream version, which makes
  # the changelog changelog.Debian.gz.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(TARNQUIST_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  set(tarnquist_exact "(= ${TARNQUIST_DEBIAN_VERSION})")
  set(library_package libtarnquist${TARNQUIST_SOVERSION})
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tarnquist)
  set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION [[
stable identifier of this machine - command-line programs
tarnquist prints a stable identifier of the machine it runs on, made from the
network adapters' hardware addresses, the first disk's serial number and the
processor identification. tarnquist-check tells whether an identifier is well
formed and which sources its parts come from. tarnquist-explain reports what
was read and decided on the way, the environment (virtual machine, container)
and how far the identifier can be trusted there.]])
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${library_package})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_COMPONENT_LIBRARY_DESCRIPTION [[
stable machine identifier in-process - shared library
libtarnquist computes the identifier that tarnquist prints inside the calling
program, and checks and compares identifiers, through a small C interface.]])
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarnquist-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${library_package} ${tarnquist_exact}")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION [[
stable machine identifier in-process - development files
The header, the static library, the pkg-config file, the CMake package and the
manual page, for building programs against libtarnquist.]])
  # The shared library's debug information, apart from the stripped library, for reading a
  # crash in a program that loads it.
  set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME ${library_package}-dbg)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "${library_package} ${tarnquist_exact}")
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_COMPONENT_DEBUG_DESCRIPTION [[
stable machine identifier in-process - debug information
The shared library's debug information, which debuggers find through the
library's debug link.]])
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tarnquist)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # Python text over the library that libtarnquist1 brings: the same package on every architecture.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, ${library_package} ${tarnquist_exact}")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION [[
stable machine identifier in-process - Python 3 binding
The tarnquist module computes the identifier that tarnquist prints through
libtarnquist, and checks and compares identifiers: computer_id, verify and
compare.]])

  # What Debian asks of every package beside its files: the copyright and the changelog in its
  # documentation folder, and the lintian tags it overrides, each with its reason (those of
  # cmake/debian/lintian-overrides, then the package's own). Installed only into the packages
  # (a plain cmake --install leaves them out).
  set(debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)
  configure_file(${debian_dir}/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
  set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/debian/changelog.Debian > ${changelog}
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    VERBATIM)
  add_custom_target(tarnquist_debian_changelog ALL DEPENDS ${changelog})
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${debian_dir}/copyright ${changelog}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
    set(overrides)
    foreach(file IN ITEMS ${debian_dir}/lintian-overrides ${debian_dir}/${package}.lintian-overrides)
      if(EXISTS ${file})
        file(READ ${file} text)
        string(APPEND overrides "${text}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
      endif()
    endforeach()
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/${package}/lintian-overrides CONTENT "${overrides}")
    install(FILES ${PROJECT_BINARY_DIR}/debian/${package}/lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()

  # The library's control files: the shlibs and the symbols file (cmake/debian/, the latter made
  # with dpkg-gensymbols; the packages test fails when the library's exports and it part),
  # through which programs built against it depend on a version that has every symbol they use;
  # the trigger that runs ldconfig once, after all packages are unpacked, in place of
  # maintainer scripts. The binding's prerm removes the byte-compiled files that Python
  # writes beside the module, which dpkg does not know of.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  foreach(component_file library:shlibs library:symbols library:triggers python:prerm)
    string(REPLACE ":" ";" component_file ${component_file})
    list(GET component_file 0 component)
    list(GET component_file 1 file)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    configure_file(${debian_dir}/${package}.${file} ${PROJECT_BINARY_DIR}/debian/${package}/${file} COPYONLY)
    list(APPEND CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/${package}/${file})
  endforeach()
  # CPack gives the library postinst and postrm scripts that run ldconfig, and has no field for
  # Multi-Arch (the library is in its architecture's folder, cmake/library.cmake): each package is unpacked and built again with dpkg-deb, with the time of the
  # release (or SOURCE_DATE_EPOCH) on every file, so that two builds give the same bytes.
  set(CPACK_TARNQUIST_RELEASE_EPOCH ${TARNQUIST_RELEASE_EPOCH})
  set(CPACK_TARNQUIST_MULTI_ARCH ${library_package}=same libtarnquist-dev=same ${library_package}-dbg=same
    tarnquist=foreign)
  set(CPACK_POST_BUILD_SCRIPTS ${debian_dir}/repack.cmake)
endif()

include(CPack)
