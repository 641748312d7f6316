# The project's identity, in one place: every package reads its name, summary, licence, author
# and maintainer from here (CMakeLists.txt's project(), cmake/packaging.cmake's CPack fields,
# cmake/windows.cmake's version resources; scripts/identity.sh for the scripts, which fill in the
# .nuspec and check Cargo.toml). The version is project()'s in CMakeLists.txt, which
# cmake/library.cmake checks against the header's TARNQUIST_VERSION; the scripts read the header's.
# There is no public home yet, so no package names a home page or a repository.
#
# One `set(NAME "value")` a line: scripts/identity.sh reads the plain values with sed, and refuses
# one that refers to another (which only CMake expands).
set(TARNQUIST_IDENTITY_NAME "tarnquist")
set(TARNQUIST_IDENTITY_SUMMARY "Stable machine identifier")
# An SPDX licence expression; LICENSE at the root holds its text.
set(TARNQUIST_IDENTITY_LICENSE "MIT")
set(TARNQUIST_IDENTITY_AUTHOR "tarnquist developers")
set(TARNQUIST_IDENTITY_COPYRIGHT_YEAR "2026")
# A reserved placeholder address (example.org): replace it with a real one before publishing.
set(TARNQUIST_IDENTITY_MAINTAINER "tarnquist developers <tarnquist@example.org>")
# The copyright line as the Windows version resources show it.
set(TARNQUIST_IDENTITY_COPYRIGHT
  "Copyright (c) ${TARNQUIST_IDENTITY_COPYRIGHT_YEAR} ${TARNQUIST_IDENTITY_AUTHOR}; ${TARNQUIST_IDENTITY_LICENSE} licence")
