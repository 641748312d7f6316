# Installation and packages. `cmake --install` puts tarnquist, tarnquist-check and their manual
# pages in place; CPack makes a Debian package on Linux and a .zip on Windows (the windows
# preset's cross build). scripts/package-test.sh builds both and checks what they hold.
include(GNUInstallDirs)

set(TARNQUIST_MANUAL_PAGES docs/tarnquist.1 docs/tarnquist-check.1)

if(WIN32)
  # A .zip is unpacked anywhere and run from there: the programs sit at its top beside the
  # README, and the manual pages, which Windows cannot show, stay out.
  install(TARGETS tarnquist tarnquist-check RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS tarnquist tarnquist-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian installs manual pages compressed; man reads either form.
  find_program(TARNQUIST_GZIP gzip)
  if(TARNQUIST_GZIP)
    set(compressed_pages)
    foreach(page IN LISTS TARNQUIST_MANUAL_PAGES)
      get_filename_component(name ${page} NAME)
      set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
      add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND ${TARNQUIST_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${output}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${page}
        VERBATIM)
      list(APPEND compressed_pages ${output})
    endforeach()
    add_custom_target(tarnquist_manual_pages ALL DEPENDS ${compressed_pages})
    install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${TARNQUIST_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

set(CPACK_PACKAGE_NAME tarnquist)
set(CPACK_PACKAGE_VENDOR "tarnquist developers")
set(CPACK_PACKAGE_CONTACT "tarnquist developers <tarnquist@example.org>")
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
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The C and C++ runtimes the programs link, as dpkg-shlibdeps (package dpkg-dev) finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
