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
# Compressed by default, on one thread or several alike.
[ "$(stat -c %s out.zol)" -lt 10000 ] || fail "not compressed by default: $(stat -c %s out.zol) bytes"
"$zp" create -q --threads 1 -o out1.zol in && cmp -s out.zol out1.zol || fail "one thread and several differ"
"$zp" create -q --no-solid -o apart.zol in && "$zp" create -q --no-solid --threads 1 -o apart1.zol in &&
  cmp -s apart.zol apart1.zol || fail "--no-solid: one thread and several differ"
"$zp" create -q --level 5 --threads 3 -o best3.zol in && "$zp" create -q --level 5 --threads 1 -o best1.zol in &&
  cmp -s best3.zol best1.zol || fail "--level 5: one thread and several differ"
# Solid by default, not with --no-solid.
"$zp" list out.zol | grep -q '^solid' || fail "not solid by default"
"$zp" list apart.zol | grep -q '^solid' && fail "--no-solid made a solid archive"
mkdir default-out && "$zp" extract out.zol -C default-out >/dev/null && diff -r in default-out/in >/dev/null ||
  fail "the default method does not extract to the input"
# `auto` without --level codes its LZ regions at the best level (level 5);
# --level still chooses.
mkdir words
python3 -c 'import random; random.seed(7); w = ["%s%d" % (c, i) for i in range(300) for c in "ab"]
print(" ".join(random.choice(w) for _ in range(30000)))' > words/w.txt
"$zp" create -q --method auto -o auto.zol words && "$zp" create -q --method auto --level 5 -o auto5.zol words &&
  "$zp" create -q --method auto --level 3 -o auto3.zol words || fail "auto archives"
cmp -s auto.zol auto5.zol || fail "auto without --level is not auto --level 5"
cmp -s auto.zol auto3.zol && fail "auto --level 3 is the same as level 5 here: the check above shows nothing"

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
"$zp" create -q --method store --volume-size 20k -o vol.exe in || fail "new-style volumes"
[ -f vol.part1.exe ] && [ -f vol.part2.zol ] && [ -f vol.part4.zol ] || fail "new-style names: $(ls vol*)"
"$zp" create -q --method store --volume-size 20k --volume-naming old -o old.zol in || fail "old-style volumes"
[ -f old.zol ] && [ -f old.z00 ] && [ -f old.z02 ] || fail "old-style names: $(ls old*)"
for v in vol.* old.*; do
  [ "$(stat -c %s "$v")" -le 20480 ] || fail "$v is larger than the volume size"
done

# Entries that are neither files nor folders never block and are named when
# skipped; a link out of the input is named with what is stored for it.
mkdir -p fifo-only odd/sub
printf 'data\n' > fifo-only/a.txt
mkfifo fifo-only/b.fifo
timeout 60 "$zp" create -q -o fifo-only.zol fifo-only 2> fifo-only.err
rc=$?
[ $rc = 124 ] && fail "create blocked on a FIFO"
[ $rc = 0 ] && grep -q "fifo-only/b.fifo: a FIFO" fifo-only.err || fail "FIFO not skipped with a message: exit $rc: $(cat fifo-only.err)"
ls -a | grep -q 'fifo-only.zol.*zoltmp' && fail "a temporary file was left beside fifo-only.zol"
printf 'data\n' > odd/sub/file.txt
printf 'outside\n' > outside.txt
mkfifo odd/fifo "odd/esc$(printf '\033')[31mfifo"
ln -s /dev/null odd/null-link
ln -s "$work/outside.txt" odd/out-link
ln -s .. odd/sub/loop
ln -s "$work/missing" odd/broken
python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' odd/sock
timeout 120 "$zp" create -q -o odd.zol odd 2> odd.err
rc=$?
[ $rc = 124 ] && fail "create blocked on the FIFO"
[ $rc = 0 ] || fail "create with special entries: exit $rc: $(cat odd.err)"
grep -q "odd/fifo: a FIFO" odd.err || fail "no message for the FIFO: $(cat odd.err)"
grep -qF 'odd/esc\x1b[31mfifo: a FIFO' odd.err || fail "a name with an escape character is not shown escaped: $(cat -v odd.err)"
grep -q "odd/sock: a socket" odd.err || fail "no message for the socket"
grep -q "odd/null-link: a character device" odd.err || fail "no message for the device"
grep -q "odd/broken: a broken link" odd.err || fail "no message for the broken link"
grep -q "odd/sub/loop: a link to a folder that contains it" odd.err || fail "no message for the loop"
grep -q "odd/out-link: a link to $work/outside.txt outside the input; the file it points to is stored as odd/out-link" odd.err ||
  fail "no message for the link out of the input: $(cat odd.err)"
"$zp" list odd.zol > odd.list || fail "list of odd.zol"
grep -q 'odd.out-link$' odd.list || fail "the followed link is not stored"
grep -Eq 'fifo|sock|null-link|broken|loop' odd.list && fail "special entries stored: $(cat odd.list)"
"$zp" test odd.zol >/dev/null 2>&1 || fail "test of odd.zol"

# The temporary output is a new file with a random name: a link planted at
# the old fixed name, or at the output's name, leads nowhere.
printf 'precious\n' > victim
ln -s victim planted.zol.zoltmp
ln -s victim planted.zol
"$zp" create -q -o planted.zol in || fail "create beside planted links"
[ "$(cat victim)" = precious ] || fail "a planted link was followed"
[ -L planted.zol.zoltmp ] && [ "$(readlink planted.zol.zoltmp)" = victim ] || fail "the planted temporary link was touched"
[ -f planted.zol ] && [ ! -L planted.zol ] || fail "the output did not replace the link at its name"
ls -a | grep -v '^planted.zol.zoltmp$' | grep -q 'zoltmp' && fail "temporary files left: $(ls -a | grep zoltmp)"

# Permissions: archives as the umask allows, installers executable.
printf 'not really a module' > fake-module
(umask 022; "$zp" create -q --sfx=fake-module -o setup.bin in && "$zp" create -q -o plain.zol in) || fail "create for modes"
[ "$(stat -c %a setup.bin)" = 755 ] || fail "installer mode $(stat -c %a setup.bin)"
[ "$(stat -c %a plain.zol)" = 644 ] || fail "archive mode $(stat -c %a plain.zol)"
(umask 077; "$zp" create -q --sfx=fake-module -o setup-private.bin in) || fail "create with umask 077"
[ "$(stat -c %a setup-private.bin)" = 700 ] || fail "installer mode under umask 077: $(stat -c %a setup-private.bin)"

# Interrupted: the temporary output (owner-only while written) is removed.
# The signal goes out as soon as the temporary output appears (looked for
# every millisecond), while level 5 works through 24 MB of random data: that
# takes seconds here, thousands of times the wait for the signal.
head -c 24000000 /dev/urandom > big.bin
for sig in TERM INT; do
  rm -f slow.zol
  python3 - "$sig" "$zp" create -q --method lz --level 5 -o slow.zol big.bin <<'PY' > "interrupt-$sig.txt"
import os, re, signal, stat, subprocess, sys, time
sig = getattr(signal, "SIG" + sys.argv[1])
# The program gets SIGINT's default action back (a child of a script may start with it ignored).
child = subprocess.Popen(sys.argv[2:], preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
temp, deadline = None, time.monotonic() + 60
while temp is None and child.poll() is None and time.monotonic() < deadline:
    temp = next((n for n in os.listdir(".") if re.fullmatch(r"\.slow\.zol\..*\.zoltmp", n)), None)
    if temp is None:
        time.sleep(0.001)
if temp is None:
    print("no temporary output seen")
else:
    mode = stat.S_IMODE(os.stat(temp).st_mode)
    child.send_signal(sig)
    if mode != 0o600:
        print("temporary output mode %o" % mode)
code = child.wait()
if code != -sig:
    print("exit %d, want the signal" % code)
PY
  [ -s "interrupt-$sig.txt" ] && fail "SIG$sig: $(cat "interrupt-$sig.txt")"
  ls -a | grep -q '^\.slow\.zol\..*\.zoltmp$' && fail "SIG$sig left the temporary output"
  [ -e slow.zol ] && fail "SIG$sig left an output"
done

# A password from a pipe (no terminal): asked twice, no echo needed.
printf 'pipe-pw\npipe-pw\n' | "$zp" create -q --password -o piped.zol in 2>/dev/null || fail "password from a pipe"
ZOLPACK_PASSWORD=pipe-pw "$zp" test piped.zol >/dev/null 2>&1 || fail "test with the piped password"
ZOLPACK_PASSWORD=wrong "$zp" test piped.zol >/dev/null 2>&1 && fail "a wrong password passed"

# Unix modes are stored (host system Unix) and listed; Windows attributes on
# request. Both archives test and list cleanly.
mkdir -p modes/bin
printf '#!/bin/sh\n' > modes/bin/run.sh
chmod 755 modes/bin/run.sh
printf 'ro' > modes/ro.txt
chmod 444 modes/ro.txt
chmod 750 modes/bin
"$zp" create -q -o modes.zol modes || fail "create modes"
"$zp" list modes.zol > modes.list || fail "list modes"
grep -Eq ' drwxr-x--- +modes.bin$' modes.list || fail "folder mode not listed: $(cat modes.list)"
grep -Eq ' -rwxr-xr-x +modes.bin.run\.sh$' modes.list || fail "executable mode not listed"
grep -Eq ' -r--r--r-- +modes.ro\.txt$' modes.list || fail "read-only mode not listed"
"$zp" test modes.zol >/dev/null 2>&1 || fail "test of a Unix-mode archive"
"$zp" create -q --windows-attributes -o modes-win.zol modes || fail "create --windows-attributes"
"$zp" list modes-win.zol | grep -Eq ' .R..A +modes.ro\.txt$' || fail "Windows attributes: $("$zp" list modes-win.zol)"
"$zp" test modes-win.zol >/dev/null 2>&1 || fail "test of a Windows-attribute archive"
chmod -R u+w modes

# The translation block stands between the module and the archive, where the
# module's search finds it (within 64 reads of 8192 bytes that overlap by 16,
# stopping at the archive marker); larger blocks are refused.
printf 's\t\tExtracting %%s\tAuspacken %%s\n' > messages.txt
"$zp" create -q --sfx=fake-module --messages messages.txt -o translated.bin in || fail "create --messages"
python3 - translated.bin "$(stat -c %s fake-module)" <<'PY' || fail "the message block is not where the module looks"
import sys
data = open(sys.argv[1], 'rb').read()
module_size = int(sys.argv[2])
pos, found = 0, None
for _ in range(64):
    chunk = data[pos:pos + 8192]
    if len(chunk) < 16:
        break
    for i in range(len(chunk) - 15):
        if chunk[i:i + 13] == b'***messages**':
            found = pos + i
            break
        if chunk[i:i + 6] == b'Zol!\x1a\x07':
            sys.exit('marker before the block')
    if found is not None:
        break
    pos += len(chunk) - 16
if found != module_size:
    sys.exit('block found at %r, module ends at %d' % (found, module_size))
end = data.index(b'\0', found)
if data.find(b'Zol!\x1a\x07\x00', end) != end + 1:
    sys.exit('the archive does not follow the block')
PY
"$zp" test translated.bin >/dev/null 2>&1 || fail "test of the translated installer"
{ printf '***messages***\r\n'; head -c $((65535 - 16)) /dev/zero | tr '\0' x; } > block-max.txt
"$zp" create -q --sfx=fake-module --messages block-max.txt -o block-max.bin in || fail "a block of 65536 bytes with its terminator"
{ cat block-max.txt; printf x; } > block-big.txt
"$zp" create -q --sfx=fake-module --messages block-big.txt -o block-big.bin in 2>/dev/null
[ $? = 2 ] || fail "a block of 65537 bytes is not a usage error"
[ -e block-big.bin ] && fail "output written for a block too large"
printf '***messages***\r\nZol!\x1a\x07\r\n' > block-marker.txt
"$zp" create -q --sfx=fake-module --messages block-marker.txt -o block-marker.bin in 2>/dev/null
[ $? = 2 ] || fail "a block holding the archive marker is not refused"
head -c 523300 /dev/zero > big-module
"$zp" create -q --sfx=big-module --messages messages.txt -o late.bin in 2>/dev/null && fail "a block beyond the search accepted"
exit $status
