#!/usr/bin/env bash
# One run of the program given as $1 in adapter mode with 100,000 long arguments, each of which
# the driver removes before the option scanner runs. make compare times it beside a plain run:
# the difference is what removing them costs.
set -euo pipefail
program=$1
mapfile -t arguments < <(yes -- --unknown | head -n 100000)
exec "$program" -m "${arguments[@]}"
