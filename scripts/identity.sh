# The project's identity for the scripts (sourced): identity FIELD prints cmake/identity.cmake's
# TARNQUIST_IDENTITY_FIELD (NAME, SUMMARY, LICENSE, AUTHOR, MAINTAINER...), and fails when the
# file has no plain value under that name, so a script never fills a package in with nothing.
identity() {
  local file value
  file="$(dirname "${BASH_SOURCE[0]}")/../cmake/identity.cmake"
  value=$(sed -n "s/^set(TARNQUIST_IDENTITY_$1 \"\\([^\"]*\\)\")\$/\\1/p" "$file")
  if [ -z "$value" ] || [[ "$value" == *'${'* ]]; then
    echo "identity: no plain TARNQUIST_IDENTITY_$1 in cmake/identity.cmake" >&2
    return 1
  fi
  printf '%s\n' "$value"
}

# has_licence_line FILE...: each file's first line names the project's licence by its SPDX
# identifier, in whatever comment syntax the language has.
has_licence_line() {
  local licence file bad=""
  licence=$(identity LICENSE) || return 1
  for file in "$@"; do
    head -n 1 "$file" | grep -qE "^(/\\*|//|#) SPDX-License-Identifier: $licence( \\*/)?\$" || bad="$bad $file"
  done
  [ -z "$bad" ] || { echo "no SPDX-License-Identifier: $licence line at the top of:$bad" >&2; return 1; }
}
