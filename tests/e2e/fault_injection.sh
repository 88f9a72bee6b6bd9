#!/bin/bash
# zolpack create with each of its file-system calls and allocations failing
# in turn (the test build of the platform layer: ZOL_FAIL_AT=N makes the Nth
# call fail, see src/platform/fault_injection.h). A run that fails ends with
# an error message and leaves neither an output nor a temporary file; a run
# the failure did not stop makes a complete, sound archive. Skipped (77) when
# zolpack is not the test build.
# Env: ZOL_SRC, ZOL_BIN (zolpack of the test build).
set -u
source "$(dirname "$0")/lib/common.sh"
[ -x "$zolpack" ] || { echo "no zolpack in $ZOL_BIN"; exit 1; }

in="$work/in"
mkdir -p "$in/docs/deep" "$in/empty"
printf 'hello\n' > "$in/readme.txt"
head -c 30000 /dev/urandom > "$in/docs/deep/random.bin"
for i in $(seq 1 300); do echo "line $i of a text that compresses"; done > "$in/docs/text.txt"
printf 'question\n' > "$in/docs/a?b.txt"
printf 'a password for the fault runs\n' > "$work/pw"

out="$work/out"
create() {  # runs zolpack create into a fresh $out; output in $work/run.txt
  rm -rf "$out"; mkdir "$out"
  "$zolpack" create -q --solid --method lz --threads 1 --password-file "$work/pw" --volume-size 20k \
    -o "$out/set.zol" -C "$in" . >"$work/run.txt" 2>&1
}

ZOL_FAIL_AT=1 create
grep -q 'fault injected at call 1 ' "$work/run.txt" || { echo "skipped: zolpack is not the test build"; exit 77; }

expect_code "without a fault" 0 create
ls "$out" > "$work/volumes.txt"
check "the archive has two or more volumes" test "$(wc -l < "$work/volumes.txt")" -ge 2
first="$out/$(head -1 "$work/volumes.txt")"

n=1
failed=0
absorbed=0
sites=""
while [ "$n" -le 5000 ]; do
  ZOL_FAIL_AT=$n create; code=$?
  line=$(grep -m1 'fault injected at call' "$work/run.txt")
  [ -n "$line" ] || break
  site=$(printf '%s' "$line" | sed 's/.*(\(.*\)).*/\1/')
  sites="$sites $site"
  if [ "$code" = 0 ]; then
    absorbed=$((absorbed + 1))
    first="$out/$(ls "$out" | head -1)"
    rm -rf "$work/x"; mkdir "$work/x"
    if ! "$zolpack" extract "$first" -C "$work/x" < "$work/pw" >/dev/null 2>&1 || ! same_content "$in" "$work/x"; then
      echo "FAILED: call $n ($site) failed, exit 0, but the archive is not complete"; fail=1
    fi
  else
    failed=$((failed + 1))
    if [ -n "$(ls -A "$out")" ]; then
      echo "FAILED: call $n ($site): exit $code and left: $(ls -A "$out" | tr '\n' ' ')"; fail=1
    fi
    if [ -z "$(grep -v 'fault injected at call' "$work/run.txt")" ]; then
      echo "FAILED: call $n ($site): exit $code without a message"; fail=1
    fi
  fi
  n=$((n + 1))
done
total=$((n - 1))
check "calls failed in turn: $total (runs that failed $failed, runs that went on $absorbed)" test "$total" -gt 20
echo "sites:$(printf '%s\n' $sites | sort | uniq -c | awk '{printf " %s %s", $2, $1}')"
exit $fail
