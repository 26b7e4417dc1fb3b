#!/usr/bin/env bash
# Replays every fuzz corpus (fuzz/corpus/NAME/) through its target in a
# coverage build (the sanitizer build with clang -fprofile-instr-generate
# -fcoverage-mapping, made by scripts/test.sh --coverage) and prints, per
# library, the covered regions, functions and lines of the files linked into
# the targets (llvm-cov-14 report). The per-file report is left in
# BUILD/coverage/report.txt.
#
#   scripts/fuzz_coverage.sh BUILD
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz_coverage.sh BUILD}
out="$build/coverage"
rm -rf "$out"
mkdir -p "$out"

# As the sanitizer build's replay in CTest.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
objects=()
status=0
for corpus in "$top"/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  target="$build/fuzz/$name"
  [ -x "$target" ] || continue
  if ! LLVM_PROFILE_FILE="$out/$name-%p.profraw" "$target" -runs=0 "$corpus" \
      >"$out/$name.log" 2>&1; then
    echo "coverage: replay of $name failed (see $out/$name.log)" >&2
    status=1
  fi
  objects+=("$target")
done
[ "${#objects[@]}" -gt 0 ] || { echo "coverage: no fuzz target in $build/fuzz" >&2; exit 1; }

# Targets share names (LLVMFuzzerTestOneInput): their mismatch warnings go to
# merge.log.
llvm-profdata-14 merge -sparse "$out"/*.profraw -o "$out/fuzz.profdata" 2>"$out/merge.log"
args=(-instr-profile="$out/fuzz.profdata" "${objects[0]}")
for object in "${objects[@]:1}"; do args+=(-object="$object"); done

llvm-cov-14 report "${args[@]}" -ignore-filename-regex='^/usr/' >"$out/report.txt" 2>>"$out/merge.log"
# Per-file rows: name regions missed cover functions missed executed lines
# missed cover ...; summed by the library folder that holds the file.
awk -v top="$top/" '
  BEGIN { n = split("runtime url_database markup_tokenizer engine service module", libs, " ") }
  NR > 2 && $1 != "TOTAL" && NF >= 10 {
    name = $1
    if (index(name, top) == 1) name = substr(name, length(top) + 1)
    split(name, parts, "/")
    lib = parts[1]
    r[lib] += $2; rm[lib] += $3; f[lib] += $5; fm[lib] += $6; l[lib] += $8; lm[lib] += $9
  }
  function pct(total, missed) { return total ? sprintf("%.1f%%", 100 * (total - missed) / total) : "-" }
  END {
    printf "%-18s %9s %7s %9s %7s %9s %7s\n", "library", "regions", "cover", "functions", "cover", "lines", "cover"
    for (i = 1; i <= n; ++i) {
      lib = libs[i]
      if (!(lib in r)) continue
      printf "%-18s %9d %7s %9d %7s %9d %7s\n", lib, r[lib], pct(r[lib], rm[lib]), f[lib], pct(f[lib], fm[lib]), l[lib], pct(l[lib], lm[lib])
      R += r[lib]; RM += rm[lib]; F += f[lib]; FM += fm[lib]; L += l[lib]; LM += lm[lib]
    }
    printf "%-18s %9d %7s %9d %7s %9d %7s\n", "(libraries)", R, pct(R, RM), F, pct(F, FM), L, pct(L, LM)
  }' "$out/report.txt"
echo "per-file report: $out/report.txt"
exit "$status"
