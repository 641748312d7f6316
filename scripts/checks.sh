# The pass/fail bookkeeping of the test scripts (sourced): check WHAT COMMAND... runs the command
# and counts it as passed or failed under that name; finish prints the count and fails when
# anything failed.
passed=0
failed=0
pass() { echo "$check_prefix: ok: $1"; passed=$((passed + 1)); }
fail() { echo "$check_prefix: FAILED: $1" >&2; failed=$((failed + 1)); }
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
  echo "$check_prefix: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# Configures and builds a preset and installs its tree into a prefix, as a vendor's build finds it.
install_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  cmake --install "build/$1" --prefix "$2" >/dev/null
}
