#!/usr/bin/env bash
# Builds the libFuzzer targets (build-fuzz/) and runs each for a bounded time, all at once. Fails
# when any of them finds a crash, a sanitizer report, a failed property, a time-out or a memory
# blow-up; the input that did it is kept in build-fuzz/artifacts/<target>/.
# Env: FUZZ_SECONDS per target (default 30), FUZZ_TIMEOUT per input in s (default 10),
#      FUZZ_RSS_MB (default 2048), FUZZ_TARGETS (default: every target built).
# Replay one input: build-fuzz/tests/fuzz/fuzz_<target> <file>
set -uo pipefail
cd "$(dirname "$0")/.."
if ! built=$(scripts/build.sh fuzz 2>&1); then
  printf '%s\n' "$built" | grep -v '^\[[0-9]*/[0-9]*\] ' >&2
  echo "fuzz: the fuzz build failed (above)" >&2
  exit 1
fi

seconds="${FUZZ_SECONDS:-30}"
timeout="${FUZZ_TIMEOUT:-10}"
rss="${FUZZ_RSS_MB:-2048}"
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for exe in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$exe" ] && [ -f "$exe" ] && targets+=("${exe##*/fuzz_}")
  done
fi

declare -A pid
for target in "${targets[@]}"; do
  # New inputs go to the build's own corpus; the seeds in the tree stay as they are. The
  # artifacts are this run's findings only.
  rm -rf "build-fuzz/artifacts/$target"
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target" build-fuzz/logs
  "build-fuzz/tests/fuzz/fuzz_$target" "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" \
    -dict=tests/fuzz/request.dict -max_len=2048 -max_total_time="$seconds" \
    -timeout="$timeout" -rss_limit_mb="$rss" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$target/" >"build-fuzz/logs/$target.log" 2>&1 &
  pid[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  wait "${pid[$target]}"
  code=$?
  log="build-fuzz/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cover=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  # A sanitizer report that did not end the run still fails it.
  if [ $code -ne 0 ] || grep -qE '^==[0-9]+==ERROR|runtime error:|property failed' "$log"; then
    echo "fuzz $target: FAILED (exit $code); log $log:"
    tail -40 "$log"
    status=1
  else
    echo "fuzz $target: ok, ${runs:-?} inputs in ${seconds} s, ${cover:-cov: ?}"
  fi
done
exit $status
