#!/bin/bash
# An entry above 4 GiB end to end with the release build: a sparse file of
# 4 GiB and a little more, with distinct bytes near its start, across the
# 4 GiB boundary and at its end. zolpack create (asked for --method lz; a
# file this large is stored, so the packed size needs its high word too),
# list, test and extract, and the extracted file compared with the input.
# Skipped (77) without the release build or with less than 12 GB free.
set -u
rel="${ZOL_REL_DIR:-}"
zp="$rel/zolpack"
if [ -z "$rel" ] || [ ! -x "$zp" ]; then
  echo "SKIP: no release build (ZOL_REL_DIR)"
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/zollarge.XXXXXX")"
trap 'rm -rf "$work"' EXIT
free_kb=$(df -Pk "$work" | awk 'NR==2 {print $4}')
if [ "${free_kb:-0}" -lt $((12 * 1024 * 1024)) ]; then
  echo "SKIP: less than 12 GB free in $work"
  exit 77
fi
status=0
fail() { echo "FAIL: $*"; status=1; }
now() { date +%s.%N; }
took() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }
cd "$work"
mkdir in
size=$(( (1 << 32) + 65536 + 7 ))
put() {  # offset, text
  printf '%s' "$2" | dd of=in/big.bin bs=1 seek="$1" conv=notrunc status=none
}
truncate -s "$size" in/big.bin
put 100 "start of the file"
put $(( (1 << 32) - 5 )) "across 4 GiB"
put $(( size - 4 )) "END!"
[ "$(stat -c %s in/big.bin)" = "$size" ] || fail "the input is $(stat -c %s in/big.bin) bytes"
printf 'a small file beside it\n' > in/small.txt

t=$(now)
"$zp" create --method lz --level 1 -o big.zol in 2>create.err || fail "create: $(cat create.err)"
echo "create: $(took "$t") ($(stat -c %s big.zol) bytes)"
grep -q "big.bin is stored" create.err || fail "no note that the large file is stored: $(cat create.err)"

"$zp" list big.zol > list.txt || fail "list"
grep -Eq "^ +$size +$size .* in.big\.bin$" list.txt || fail "list does not show $size bytes packed and unpacked: $(cat list.txt)"
grep -q " 2 files, 1 folder$" list.txt || fail "list totals: $(tail -1 list.txt)"

t=$(now)
"$zp" test big.zol > test.txt 2>&1 || fail "test: exit $? $(tail -5 test.txt)"
echo "test: $(took "$t")"

# A changed byte at the file's end, beyond 4 GiB of data, is a CRC error.
at=$(tail -c 512 big.zol | grep -abo 'END!' | head -1 | cut -d: -f1)
if [ -n "$at" ]; then
  at=$(( $(stat -c %s big.zol) - 512 + at ))
  printf 'e' | dd of=big.zol bs=1 seek="$at" conv=notrunc status=none
  "$zp" test big.zol > /dev/null 2>&1; code=$?
  [ "$code" = 3 ] || fail "test of a damaged archive: exit $code, expected 3"
  printf 'E' | dd of=big.zol bs=1 seek="$at" conv=notrunc status=none
else
  fail "the end of the large file is not at the end of the archive"
fi

t=$(now)
"$zp" extract big.zol -C out > extract.txt 2>&1 || fail "extract: exit $? $(tail -5 extract.txt)"
echo "extract: $(took "$t")"
rm -f big.zol

t=$(now)
cmp in/big.bin out/in/big.bin || fail "the extracted file differs"
cmp in/small.txt out/in/small.txt || fail "the small file differs"
echo "compare: $(took "$t")"
exit $status
