#!/bin/bash
# zolpack create as a command: exit codes, nothing half-written on errors,
# reproducible output, salts that change between runs.
set -u
zp="$ZOL_BIN/zolpack"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
cd "$work"
mkdir -p in/sub in/empty
printf 'hello\n' > in/a.txt
head -c 70000 /dev/zero | tr '\0' 'z' > in/sub/b.txt

"$zp" create --help >/dev/null || fail "--help"
"$zp" create -q -o out.zol in || fail "plain create"
[ -s out.zol ] || fail "no output"
"$zp" create -q -o out2.zol in && cmp -s out.zol out2.zol || fail "two runs differ"

# Errors: non-zero exit, no output and no temporary file left behind.
check_error() {  # name, args...
  local what="$1"; shift
  rm -f err.zol* err.part*
  if "$zp" create -q "$@" 2>/dev/null; then fail "$what: exit code 0"; fi
  ls err.zol* err.part* >/dev/null 2>&1 && fail "$what: left files: $(ls err.zol* err.part* 2>/dev/null)"
}
check_error "missing input" -o err.zol in missing
check_error "volume too small" --volume-size 40 -o err.zol in
check_error "unknown option" --frobnicate -o err.zol in
check_error "headers without password" --encrypt-headers -o err.zol in
check_error "bad crypt version" --crypt-version 30 -o err.zol in
check_error "model memory past 256 MB" --method ppm --ppm-memory 257 -o err.zol in
# The memory byte holds 1..256 MB; the largest heap is only reserved for this small input.
"$zp" create -q --method ppm --ppm-memory 256 -o big-model.zol in && "$zp" test big-model.zol >/dev/null 2>&1 || fail "256 MB model"
if "$zp" create -q -o "$work/no/such/dir/x.zol" in 2>/dev/null; then fail "unwritable output: exit 0"; fi
# Security descriptors and streams of the inputs exist only on Windows.
for opt in --save-security --save-streams; do
  check_error "$opt here" "$opt" -o err.zol in
  "$zp" create -q "$opt" -o err.zol in 2>&1 | grep -q "not supported on this platform" || fail "$opt: no clear message"
done

# The listing counts files and folders apart: in, in/sub, in/empty.
"$zp" list out.zol | tail -1 | grep -q " 2 files, 3 folders$" || fail "list totals: $("$zp" list out.zol | tail -1)"

# An existing output is replaced only when the new one is complete.
printf 'old' > keep.zol
"$zp" create -q -o keep.zol in missing 2>/dev/null
[ "$(cat keep.zol)" = old ] || fail "a failed run changed the existing output"

# Salts: fixed with --test-salt (identical bytes), random otherwise.
ZOLPACK_PASSWORD=pw "$zp" create -q --encrypt-headers --test-salt 0102030405060708 -o s1.zol in || fail "salted 1"
ZOLPACK_PASSWORD=pw "$zp" create -q --encrypt-headers --test-salt 0102030405060708 -o s2.zol in || fail "salted 2"
cmp -s s1.zol s2.zol || fail "fixed salts differ"
printf 'pw\n' > pw.txt
"$zp" create -q --password-file pw.txt -o r1.zol in || fail "random 1"
"$zp" create -q --password-file pw.txt -o r2.zol in || fail "random 2"
cmp -s r1.zol r2.zol && fail "random salts repeat"
grep -q "a.txt" r1.zol || fail "file headers should be readable without --encrypt-headers"
grep -q "a.txt" s1.zol && fail "encrypted headers show a name"

# Volumes in both naming styles.
"$zp" create -q --volume-size 20k -o vol.exe in || fail "new-style volumes"
[ -f vol.part1.exe ] && [ -f vol.part2.zol ] && [ -f vol.part4.zol ] || fail "new-style names: $(ls vol*)"
"$zp" create -q --volume-size 20k --volume-naming old -o old.zol in || fail "old-style volumes"
[ -f old.zol ] && [ -f old.z00 ] && [ -f old.z02 ] || fail "old-style names: $(ls old*)"
for v in vol.* old.*; do
  [ "$(stat -c %s "$v")" -le 20480 ] || fail "$v is larger than the volume size"
done
exit $status
