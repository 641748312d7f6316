# Run by cpack after it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS): each package is
# unpacked and built again with dpkg-deb, for what CPack's DEB generator cannot say.
#  - The ldconfig calls it writes into postinst and postrm are dropped: the library's package
#    activates the ldconfig trigger instead (its DEBIAN/triggers), which runs ldconfig once for
#    every library unpacked in a dpkg run.
#  - Multi-Arch (CPACK_TARNQUIST_MULTI_ARCH, PACKAGE=VALUE): the library's packages are "same",
#    each architecture's files in a folder of its own and the rest identical, so that the amd64
#    and arm64 ones install side by side; the programs "foreign", serving any architecture.
# dpkg-deb stamps the archive, and clamps every file's time, with SOURCE_DATE_EPOCH: the
# release's time when the build names none, so that the same sources give the same bytes.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  set(epoch ${CPACK_TARNQUIST_RELEASE_EPOCH})
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${errors}")
  endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(name "${deb}" NAME_WE)
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/repack/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  run(dpkg-deb --raw-extract "${deb}" "${tree}")
  foreach(script postinst postrm)
    if(EXISTS "${tree}/DEBIAN/${script}")
      file(READ "${tree}/DEBIAN/${script}" text)
      if(text MATCHES "ldconfig")
        file(REMOVE "${tree}/DEBIAN/${script}")
      endif()
    endif()
  endforeach()
  file(STRINGS "${tree}/DEBIAN/control" package REGEX "^Package: ")
  string(REPLACE "Package: " "" package "${package}")
  foreach(entry IN LISTS CPACK_TARNQUIST_MULTI_ARCH)
    if(entry MATCHES "^${package}=(.+)$")
      set(value ${CMAKE_MATCH_1})
      # One paragraph: the field goes before the blank line that ends CPack's.
      file(READ "${tree}/DEBIAN/control" control)
      string(STRIP "${control}" control)
      file(WRITE "${tree}/DEBIAN/control" "${control}\nMulti-Arch: ${value}\n")
    endif()
  endforeach()
  run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
    dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}")
  file(REMOVE_RECURSE "${tree}")
endforeach()
