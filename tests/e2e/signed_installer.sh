#!/bin/bash
# A Windows installer signed after it was made (osslsigncode, a throwaway
# self-signed certificate): the signature goes after the archive and the PE
# security directory points at it. The signed installer still finds its
# archive: zolpack lists, tests and extracts it, and run with /s under Wine
# it installs the same tree.
# Env: ZOL_SRC, ZOL_BIN (zolpack), ZOL_WIN32_DIR (the 32-bit zolsfx.exe; or
# ZOL_WIN_DIR, see lib/common.sh). Skipped without a Windows module, openssl
# or osslsigncode (./dev.sh setup installs them).
set -u
source "$(dirname "$0")/lib/common.sh"
[ -x "$zolpack" ] || { echo "no zolpack in $ZOL_BIN"; exit 1; }
for tool in osslsigncode openssl; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
winmodule=""
if [ -n "$win_dir" ]; then
  winmodule="$win_dir/zolsfx.exe"
elif [ -n "${ZOL_WIN32_DIR:-}" ] && [ -f "$ZOL_WIN32_DIR/zolsfx.exe" ]; then
  winmodule="$ZOL_WIN32_DIR/zolsfx.exe"  # zolpack checks only
fi
[ -n "$winmodule" ] || { echo "skipped: no Windows module (ZOL_WIN32_DIR, ZOL_WIN_DIR)"; exit 77; }

# Little-endian unsigned number of $3 bytes at offset $2 of file $1.
le() { od -An -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '; }

# ---- the source tree and a test certificate -----------------------------------
src="$work/src"
mkdir -p "$src/docs/deep" "$src/empty dir"
printf 'hello\n' > "$src/readme.txt"
head -c 300000 /dev/urandom > "$src/docs/deep/random.bin"
printf 'locked\n' > "$src/docs/readonly.txt"
touch -d '2019-03-04 05:06:08' "$src/readme.txt" "$src/docs/readonly.txt" "$src/empty dir"
chmod a-w "$src/docs/readonly.txt"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zol installer test signer" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
check "test certificate made" test -s "$work/cert.pem"

for method in lz store; do
  echo "== --method $method"
  setup="$work/setup-$method.exe" signed="$work/signed-$method.exe"
  "$zolpack" create -q --sfx="$winmodule" --method "$method" -o "$setup" -C "$src" readme.txt docs "empty dir"
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Zol test installer" \
    -in "$setup" -out "$signed" >"$work/sign.txt" 2>&1
  check "osslsigncode signs it" test -s "$signed"

  # Signing changes the PE headers (checksum, security directory) and
  # appends the signature after the archive, where the security directory
  # (data directory 4) points.
  size=$(stat -c %s "$setup") total=$(stat -c %s "$signed")
  pe=$(le "$signed" 60 4)
  magic=$(le "$signed" $((pe + 24)) 2)
  headers=$(le "$signed" $((pe + 24 + 60)) 4)
  check "module and archive unchanged after the headers" \
    cmp -s -i "$headers:$headers" -n $((size - headers)) "$setup" "$signed"
  dirs=$((pe + 24 + (magic == 523 ? 112 : 96)))
  at=$(le "$signed" $((dirs + 32)) 4) length=$(le "$signed" $((dirs + 36)) 4)
  check "security directory after the archive ($at >= $size)" test "$at" -ge "$size"
  check "security directory ends the file ($at + $length = $total)" test $((at + length)) = "$total"
  osslsigncode verify -CAfile "$work/cert.pem" -in "$signed" >"$work/verify.txt" 2>&1
  check "osslsigncode verify accepts it" grep -q "Signature verification: ok" "$work/verify.txt"

  expect_code "zolpack list" 0 "$zolpack" list "$signed"
  check "list names the files" grep -q "random.bin" "$work/out.txt"
  expect_code "zolpack test" 0 "$zolpack" test "$signed"
  mkdir "$work/zx-$method"
  expect_code "zolpack extract" 0 "$zolpack" extract "$signed" -C "$work/zx-$method"
  check "zolpack extract tree identical" same_tree "$src" "$work/zx-$method"

  if have_wine_build; then
    chmod +x "$signed"
    run_wine_in "$work/wine-$method" "$signed" /s; code=$?
    check "Wine silent run exits 0 (got $code)" test "$code" = 0
    check "Wine tree identical" same_tree "$src" "$work/wine-$method"
  else
    echo "skip: Wine run (no Windows build Wine runs here, or no xvfb-run)"
  fi
done

exit $fail
