#!/bin/bash
# An entry above 4 GiB end to end with the release build: a sparse file of
# 4 GiB and a little more, with distinct bytes near its start, across the
# 4 GiB boundary and at its end. zolpack create (asked for --method lz; a
# file this large is stored, so the packed size needs its high word too),
# list, test (also of a copy damaged beyond 4 GiB) and extract, and the
# extracted file compared with the input. Prints the time of each step.
# Skipped (77) without the release build or with less than 12 GB free.
# Env: ZOL_SRC, ZOL_BIN, ZOL_REL_DIR (release zolpack).
set -u
source "$(dirname "$0")/lib/common.sh"
zp="${ZOL_REL_DIR:-}/zolpack"
[ -n "${ZOL_REL_DIR:-}" ] && [ -x "$zp" ] || { echo "skipped: no release build (ZOL_REL_DIR)"; exit 77; }
free_kb=$(df -Pk "$work" | awk 'NR==2 {print $4}')
[ "${free_kb:-0}" -ge $((12 * 1024 * 1024)) ] || { echo "skipped: less than 12 GB free in $work"; exit 77; }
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
check "the input has $size bytes" test "$(stat -c %s in/big.bin)" = "$size"
printf 'a small file beside it\n' > in/small.txt

t=$(now)
expect_code "create" 0 "$zp" create --method lz --level 1 -o big.zol in
echo "create: $(took "$t") ($(stat -c %s big.zol) bytes)"
check "a note tells that the large file is stored" grep -q "big.bin is stored" out.txt

"$zp" list big.zol > list.txt
check "list shows $size bytes packed and unpacked" grep -Eq "^ +$size +$size .* in.big\.bin$" list.txt
check "list totals: $(tail -1 list.txt)" grep -q " 2 files, 1 folder$" list.txt

t=$(now)
expect_code "test" 0 "$zp" test big.zol
echo "test: $(took "$t")"

# A changed byte at the file's end, beyond 4 GiB of data, is a CRC error.
at=$(tail -c 512 big.zol | grep -abo 'END!' | head -1 | cut -d: -f1)
check "the large file's end is at the archive's end" test -n "$at"
if [ -n "$at" ]; then
  at=$(( $(stat -c %s big.zol) - 512 + at ))
  printf 'e' | dd of=big.zol bs=1 seek="$at" conv=notrunc status=none
  expect_code "test of the damaged archive" 3 "$zp" test big.zol
  printf 'E' | dd of=big.zol bs=1 seek="$at" conv=notrunc status=none
fi

t=$(now)
expect_code "extract" 0 "$zp" extract big.zol -C out
echo "extract: $(took "$t")"
rm -f big.zol

t=$(now)
check "the extracted large file is the same" cmp -s in/big.bin out/in/big.bin
check "the small file is the same" cmp -s in/small.txt out/in/small.txt
echo "compare: $(took "$t")"
exit $fail
