#!/usr/bin/env bash
# The main job: installs what is missing, builds, and categorizes URLs with
# the sample databases through the command-line host rzk-host.
#
#   scripts/run.sh                 the sample URLs (samples/urls.txt)
#   scripts/run.sh URL...          the given URLs
#   scripts/run.sh --json [URL...] one JSON object per URL
#
# The build's own output goes to standard error; standard output holds one
# verdict per URL.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"

"$top/scripts/setup.sh" "$build" >&2

urls=0
for argument in "$@"; do
  case "$argument" in
    -*) ;;
    *) urls=$((urls + 1)) ;;
  esac
done

host=("$build/tests/support/host/tools/rzk-host" --hosts "$top/samples/hosts.txt"
      "$build/samples/storage")
if [ "$urls" -eq 0 ]; then
  exec "${host[@]}" "$@" < "$top/samples/urls.txt"
fi
exec "${host[@]}" "$@"
