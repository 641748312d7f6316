#!/usr/bin/env bash
# Side by side: what one run of tarnquist costs against the other ways to a machine identifier
# and against starting a process at all. Builds the release program, then measures in one go:
#
#   wall time       hyperfine, ROUNDS rounds in which every command takes its turn (RUNS runs
#                   each), the median over all runs of all rounds
#   instructions    valgrind's callgrind, user-space instructions of the whole run, children
#                   included (node-machine-id starts a shell)
#   system calls    strace -c -f, all calls of the whole run
#
# and prints a table of medians with their ratios to `cat /etc/machine-id`, to /bin/true and to
# a static program that does nothing (bench/static_noop.c), then where tarnquist's instructions go (callgrind's inclusive counts of a few places; the full
# listings are kept in build/compare/). A benchmark, never a test: nothing here fails on a number.
#
#   bench/compare.sh            (make compare)
#   ROUNDS=5 RUNS=200 bench/compare.sh
#   BEFORE=/tmp/tarnquist-old bench/compare.sh    (another build of the program, measured in the
#                                                  same rounds as "tarnquist before")
#   PROGRAM_ONLY=1 ROUNDS=30 bench/compare.sh      (the program, its BEFORE, the static no-op,
#                                                  /bin/true and cat only: short rounds, many of
#                                                  them, for the ratios to the no-op)
set -uo pipefail
cd "$(dirname "$0")/.."

rounds=${ROUNDS:-5}
runs=${RUNS:-100}
out=build/compare
mkdir -p "$out"

# ---- Tools: installed with apt-get as root, named otherwise ----
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v valgrind >/dev/null || missing+=(valgrind)
command -v strace >/dev/null || missing+=(strace)
command -v hostid >/dev/null || missing+=(coreutils)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "compare: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; } ||
      echo "compare: could not install ${missing[*]}" >&2
  else
    echo "compare: missing ${missing[*]} (apt-get install ${missing[*]}); their columns stay empty" >&2
  fi
fi

cmake --preset release >/dev/null && cmake --build --preset release >/dev/null || exit 1
program=build/release/tarnquist

names=("tarnquist (host mode)" "tarnquist (adapter mode)")
commands=("$program" "$program -m")
if [ -n "${BEFORE:-}" ]; then
  if [ -x "$BEFORE" ]; then
    names+=("tarnquist before (host mode)" "tarnquist before (adapter mode)")
    commands+=("$BEFORE" "$BEFORE -m")
  else
    echo "compare: BEFORE=$BEFORE is not an executable program; left out" >&2
  fi
fi
program_only=${PROGRAM_ONLY:-}
if [ -z "$program_only" ]; then
  names+=("tarnquist -m, 100,000 args")
  commands+=("bench/many_arguments.sh $program")
fi
names+=("cat /etc/machine-id" "/bin/true")
commands+=("cat /etc/machine-id" "/bin/true")
if [ -z "$program_only" ]; then
  names+=("hostid")
  commands+=("hostid")
fi
# The floor of any static program here: one that starts and ends, built as the program is linked.
noop_command=""
if cc -O2 -static bench/static_noop.c -o "$out/static_noop" 2>"$out/static_noop.log"; then
  noop_command="$out/static_noop"
  names+=("static no-op")
  commands+=("$noop_command")
else
  echo "compare: the static no-op did not build (a static C library is missing); see $out/static_noop.log" >&2
fi

# node-machine-id, from the npm registry into bench/node/.
if [ -n "$program_only" ]; then
  :
elif command -v node >/dev/null && command -v npm >/dev/null; then
  if [ ! -d bench/node/node_modules/node-machine-id ]; then
    npm install --prefix bench/node --no-audit --no-fund --no-package-lock --silent >/dev/null 2>&1 ||
      echo "compare: npm install in bench/node failed" >&2
  fi
  if [ -d bench/node/node_modules/node-machine-id ]; then
    names+=("node-machine-id")
    commands+=("node bench/node/machine_id.js")
  fi
else
  echo "compare: node-machine-id skipped, Node.js and npm are missing (apt-get install nodejs npm)" >&2
fi

echo "compare: what each command prints"
for i in "${!commands[@]}"; do
  printf '  %-32s %s\n' "${names[$i]}" "$(${commands[$i]} 2>&1 | head -1)"
done

# ---- Wall time ----
# hyperfine's JSON, as awk reads it: the times of each command's runs joined in times[command]
# (over all the files given), and the median of such a list, which leaves the list sorted in
# sorted[1..sorted_n].
rounds_awk='
  function median(list,    n, i, j, x, t) {
    n = split(list, t, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (t[j] < t[i]) { x = t[i]; t[i] = t[j]; t[j] = x }
    sorted_n = n
    for (i = 1; i <= n; i++) sorted[i] = t[i]
    return (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
  }
  /"command":/ { sub(/.*"command": "/, ""); sub(/",$/, ""); command = $0 }
  /"times":/   { in_times = 1; next }
  in_times && /\]/ { in_times = 0; next }
  in_times     { gsub(/[ ,]/, ""); times[command] = times[command] " " $0 }
'
declare -A wall
if command -v hyperfine >/dev/null; then
  rm -f "$out"/round-*.json
  # Each round starts one command further on: the command that runs right after the previous
  # round's last one (node-machine-id, which leaves the caches cold) changes from round to round.
  for round in $(seq "$rounds"); do
    first=$(( (round - 1) % ${#commands[@]} ))
    rotated=("${commands[@]:$first}" "${commands[@]:0:$first}")
    hyperfine -N --style none --warmup 10 --runs "$runs" --export-json "$out/round-$round.json" \
      "${rotated[@]}" >/dev/null 2>&1 || echo "compare: hyperfine round $round failed" >&2
  done
  # The median of every run of every round, per command.
  while IFS=$'\t' read -r command median; do
    wall["$command"]=$median
  done < <(awk "$rounds_awk"'
    END { for (c in times) printf "%s\t%.1f\n", c, median(times[c]) * 1000000 }' "$out"/round-*.json)
fi

# ---- Instructions and system calls ----
# The runs of tarnquist keep callgrind's profile (build/compare/<row>.callgrind) for the places below.
declare -A instructions calls profiles
for i in "${!commands[@]}"; do
  command=${commands[$i]}
  if command -v valgrind >/dev/null; then
    profile=/dev/null
    case ${names[$i]} in
      tarnquist*)
        profile=$out/$(echo "${names[$i]}" | tr -c 'a-z0-9\n' '-' | tr -s '-' | sed 's/-$//').callgrind
        rm -f "$profile"*
        profiles["${names[$i]}"]=$profile
        ;;
    esac
    instructions["$command"]=$(valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$profile" \
      $command 2>&1 >/dev/null | awk '/Collected :/ { sum += $NF } END { print sum + 0 }')
  fi
  if command -v strace >/dev/null; then
    calls["$command"]=$(strace -f -c -o "$out/strace.txt" $command >/dev/null 2>&1;
      awk '$NF == "total" { print ($4 ~ /^[0-9]+$/) ? $4 : $3 }' "$out/strace.txt")
  fi
done

# ---- The table ----
ratio() {  # value, reference: value / reference, or "-"
  awk -v v="$1" -v r="$2" 'BEGIN { if (v == "" || r == "" || r == 0) print "-"; else printf "%.2f", v / r }'
}
cat_command="cat /etc/machine-id"
true_command="/bin/true"
{
  printf '%s, %s, %d rounds of %d runs\n' "$(uname -srm)" "$(date -u +%Y-%m-%d)" "$rounds" "$runs"
  printf '%-32s %12s %8s %8s %8s %14s %8s %8s %9s\n' command "median us" "×cat" "×true" "×noop" instructions "×cat" \
    "×true" syscalls
  for i in "${!commands[@]}"; do
    c=${commands[$i]}
    printf '%-32s %12s %8s %8s %8s %14s %8s %8s %9s\n' "${names[$i]}" \
      "${wall[$c]:--}" "$(ratio "${wall[$c]:-}" "${wall[$cat_command]:-}")" \
      "$(ratio "${wall[$c]:-}" "${wall[$true_command]:-}")" \
      "$(ratio "${wall[$c]:-}" "${wall[${noop_command:-none}]:-}")" \
      "${instructions[$c]:--}" "$(ratio "${instructions[$c]:-}" "${instructions[$cat_command]:-}")" \
      "$(ratio "${instructions[$c]:-}" "${instructions[$true_command]:-}")" "${calls[$c]:--}"
  done
} | tee "$out/table.txt"

# ---- The rounds' ratios to the static no-op ----
# Each round's median of each command over the no-op's median of the same round, then the median
# of those ratios and the middle half of the rounds: a busy or noisy machine moves whole rounds,
# and a ratio taken within one round compares commands that ran side by side.
if [ -n "$noop_command" ] && ls "$out"/round-*.json >/dev/null 2>&1; then
  {
    printf '\n× static no-op, per round (%d rounds)   median    middle half\n' "$rounds"
    awk -v noop="$noop_command" "$rounds_awk"'
      function end_round(    c) {
        if (!(noop in times)) return
        base = median(times[noop])
        for (c in times) ratios[c] = ratios[c] " " median(times[c]) / base
        delete times
      }
      FNR == 1 && NR > 1 { end_round() }
      END {
        end_round()
        for (c in ratios) {
          if (c == noop) continue
          m = median(ratios[c])
          printf "%-38s %8.2f    %.2f to %.2f\n", c, m, sorted[int((sorted_n + 3) / 4)], sorted[int((3 * sorted_n + 3) / 4)]
        }
      }' "$out"/round-*.json | sort
  } | tee -a "$out/table.txt"
fi
# What one cpuid costs here: the C library's start-up executes dozens, the program five.
if [ "$(uname -m)" = x86_64 ] && cc -O2 bench/cpuid_cost.c -o "$out/cpuid_cost" 2>"$out/cpuid_cost.log"; then
  printf '\none cpuid instruction: %s µs\n' "$("$out/cpuid_cost")" | tee -a "$out/table.txt"
fi

# ---- Where tarnquist's instructions go ----
# From callgrind's inclusive counts, each place counted at its outermost functions (a function
# of a place called from another of the same place is already inside that one); the listings
# by function are kept beside each profile:
#   outside main      the C library's start-up and exit: all instructions less those of main
#   snprintf family   snprintf, printf, fprintf and vsnprintf with all they call
#   cipher            the scrambler: cfb8_* and rijndael_*, and the kept key's set-up and use
#   keyword filter    is_excluded, where the compiler kept it a function of its own
#   rest of main      everything else the run does itself: the platform layer, the fold, the
#                     digests' Base64 and copying, the processor's leaves
if command -v callgrind_annotate >/dev/null && [ ${#profiles[@]} -gt 0 ]; then
  {
    echo
    printf '%-32s %10s %12s %16s %10s %15s %13s\n' "where the instructions go" total "outside main" \
      "snprintf family" cipher "keyword filter" "rest of main"
    for i in "${!names[@]}"; do
      name=${names[$i]}
      profile=${profiles[$name]:-}
      [ -n "$profile" ] && [ -s "$profile" ] || continue
      callgrind_annotate --inclusive=yes --threshold=100 "$profile" >"${profile%.callgrind}.inclusive.txt" 2>/dev/null
      callgrind_annotate --inclusive=no --threshold=100 "$profile" >"${profile%.callgrind}.self.txt" 2>/dev/null
      callgrind_annotate --inclusive=yes --tree=caller --threshold=100 "$profile" 2>/dev/null | awk -v name="$name" '
        function count(text) { gsub(/,/, "", text); return text + 0 }
        function function_of(line) {
          sub(/^[^<*>]*[<*>] +[^:]*:/, "", line)
          sub(/ \[[^]]*\]$/, "", line)
          sub(/ \([0-9]+x\)$/, "", line)
          return line
        }
        function place(f) {
          if (f == "main") return "main"
          if (f ~ /^(snprintf|printf|fprintf|vsnprintf|__vsnprintf)$/) return "formatting"
          if (f ~ /^(cfb8_|rijndael_)/ || f ~ /^\(anonymous namespace\)::(kept_scrambler|keep_scrambler|build_scrambler|scramble_with)/) return "cipher"
          if (f ~ /^\(anonymous namespace\)::is_excluded/) return "keywords"
          return ""
        }
        /PROGRAM TOTALS/ { total = count($1) }
        /^$/ { delete callers; next }
        / < / { callers[function_of($0)] = 1; next }
        / \* / {
          f = function_of($0)
          p = place(f)
          if (p == "") next
          for (c in callers) if (place(c) == p) next
          sum[p] += count($1)
        }
        END {
          printf "%-32s %10d %12d %16d %10d %15d %13d\n", name, total, total - sum["main"], sum["formatting"],
            sum["cipher"], sum["keywords"], sum["main"] - sum["formatting"] - sum["cipher"] - sum["keywords"]
        }'
    done
  } | tee -a "$out/table.txt"
fi

# ---- In-process calls ----
# One call of the library in each mode, from a C program linked against the release build's
# shared library, and node-machine-id's machineIdSync() inside node: what a licence check costs
# per check when it runs in the vendor's own process.
calls=${CALLS:-1000}
{
  printf '\nin-process, median of %d calls\n' "$calls"
  printf '%-32s %12s\n' call "median us"
  if cc -O2 -Iinclude bench/library_call.c -o "$out/library_call" \
    -Lbuild/release -ltarnquist -Wl,-rpath,"$PWD/build/release" 2>"$out/library_call.log"; then
    "$out/library_call" "$calls" | while IFS=$'\t' read -r mode median status; do
      printf '%-32s %12s   (%s)\n' "tarnquist_computer_id, $mode" "$median" "$status"
    done
  else
    echo "compare: the library's benchmark did not build; see $out/library_call.log" >&2
  fi
  if [ -d bench/node/node_modules/node-machine-id ]; then
    printf '%-32s %12s\n' "machineIdSync() in node" "$(node bench/node/machine_id_inprocess.js 50)"
  fi
} | tee -a "$out/table.txt"

