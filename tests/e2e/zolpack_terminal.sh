#!/bin/bash
# zolpack on a terminal: passwords typed without echo (through a
# pseudo-terminal), names with control characters printed escaped, UTF-8
# names of Unix archives, usage texts, and no empty error lines.
set -u
zp="$ZOL_BIN/zolpack"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
cd "$work"
command -v python3 >/dev/null || { echo "skipped: no python3"; exit 77; }

# Archives built byte by byte: ENTRIES is a Python list of
# (name bytes, data, host system, attributes, version, method).
make_archive() {  # file, entries
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
def block(kind, flags, body):
    rest = struct.pack('<BHH', kind, flags, 7 + len(body)) + body
    return struct.pack('<H', zlib.crc32(rest) & 0xFFFF) + rest
out = b'Zol!\x1a\x07\x00' + block(0x73, 0, b'\0' * 6)
dos_time = (41 << 25) | (6 << 21) | (15 << 16)
for name, data, host, attributes, version, method in eval(sys.argv[2]):
    body = struct.pack('<IIBIIBBHI', len(data), len(data), host, zlib.crc32(data), dos_time, version, method,
                       len(name), attributes) + name
    out += block(0x74, 0x8000, body) + data
out += block(0x7B, 0, b'')
open(sys.argv[1], 'wb').write(out)
PY
}

# Runs a command on a pseudo-terminal, answers every password prompt with
# the given line (and interrupts instead when the answer is "^C" after
# typing "typed"), and prints the output; exits with the command's status
# (128 + signal when killed) and 99 when the terminal was left without echo.
on_terminal() {  # answer, command...
  python3 - "$@" <<'PY'
import os, pty, select, sys, termios
answer, argv = sys.argv[1], sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(argv[0], argv)
out, pending = b'', b''
while True:
    r, _, _ = select.select([fd], [], [], 120)
    if not r:  # a prompt that never came, or an answer that was lost
        os.kill(pid, 9)
        break
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
    pending += chunk
    if b'password' in pending.lower() and pending.rstrip().endswith(b':'):
        pending = b''
        if answer == '^C':
            os.write(fd, b'typed')
            os.write(fd, b'\x03')
        else:
            os.write(fd, answer.encode() + b'\n')
_, code = os.waitpid(pid, 0)
echo = termios.tcgetattr(fd)[3] & termios.ECHO
sys.stdout.buffer.write(out)
if os.WIFSIGNALED(code):
    sys.exit(128 + os.WTERMSIG(code))
sys.exit(99 if not echo else os.WEXITSTATUS(code))
PY
}

mkdir in
printf 'secret contents\n' > in/file.txt
ZOLPACK_PASSWORD='Pw-on-Screen-42' "$zp" create -q -o enc.zol in || fail "create enc.zol"
ZOLPACK_PASSWORD='Pw-on-Screen-42' "$zp" create -q --encrypt-headers -o hidden.zol in || fail "create hidden.zol"

# Passwords typed at zolpack extract's prompts (asked with --password, or
# by the extraction for an encrypted file) and at zolpack create's.
for args in "extract --password enc.zol -C out1" "extract enc.zol -C out2" "extract --password hidden.zol -C out3" \
            "test enc.zol" "list --password hidden.zol"; do
  on_terminal 'Pw-on-Screen-42' "$zp" $args > term.txt
  rc=$?
  [ $rc = 0 ] || fail "zolpack $args on a terminal: exit $rc: $(cat term.txt)"
  grep -q 'Pw-on-Screen' term.txt && fail "zolpack $args echoed the password: $(cat term.txt)"
done
cmp -s out1/in/file.txt in/file.txt && cmp -s out2/in/file.txt in/file.txt && cmp -s out3/in/file.txt in/file.txt ||
  fail "the typed passwords did not extract the files"
on_terminal 'Typed-Create-Pw' "$zp" create -q --password -o typed.zol in > term.txt || fail "create --password: $(cat term.txt)"
grep -q 'Typed-Create' term.txt && fail "create echoed the password"
ZOLPACK_PASSWORD='Typed-Create-Pw' "$zp" test typed.zol >/dev/null 2>&1 || fail "the typed create password does not open typed.zol"
# Interrupted at the prompt: the terminal gets its echo back.
on_terminal '^C' "$zp" extract --password enc.zol -C out4 > term.txt
rc=$?
[ $rc = 130 ] || fail "interrupt at the prompt: exit $rc (99: echo left off)"
grep -q 'typed' term.txt && fail "the interrupted entry was echoed"

# Packing on a terminal shows a progress line (share and file, the name
# escaped) that is cleared before the closing lines; none with -q or when
# standard error is no terminal.
mkdir -p prog/sub
printf 'x' > "prog/a"$'\x1b'"[31mred.txt"
head -c 3000000 /dev/urandom > prog/sub/large.bin
on_terminal '' "$zp" create -o progress.zol prog > progress.txt || fail "create on a terminal: $(cat -v progress.txt)"
python3 - progress.txt <<'PY' || fail "no progress line, or not cleared: $(cat -v progress.txt)"
import re, sys
d = open(sys.argv[1], 'rb').read()
lines = re.findall(rb'\r( *\d+%[^\r\n]*)', d)
named = any(rb'prog/a\x1b[31mred.txt' in l or b'large.bin' in l for l in lines)
last = d.rfind(b'%')
clear = re.search(rb'\r( +)\r', d[last:])
wrote = d.find(b'zolpack: wrote', last)
ok = lines and named and b'\x1b' not in d and clear and wrote > last + clear.start()
sys.exit(0 if ok and len(clear.group(1)) >= len(lines[-1].rstrip()) else 1)
PY
on_terminal '' "$zp" create -q -o progress-q.zol prog > progress-q.txt || fail "create -q on a terminal"
grep -q '%' progress-q.txt && fail "a progress line with -q: $(cat -v progress-q.txt)"
"$zp" create -o progress-pipe.zol prog 2> progress-pipe.txt || fail "create with standard error in a file"
grep -q '%' progress-pipe.txt && fail "a progress line without a terminal: $(cat -v progress-pipe.txt)"

# Control characters in names are printed as escapes by list, test and
# extract; nothing reaches the terminal raw.
make_archive hostile.zol "[(b'evil\x1b]0;pwned\x07\rX\x1b[2J.txt', b'x', 2, 0x20, 29, 0x30),
                          (b'tab\tname\x9b31m.txt', b'y', 2, 0x20, 29, 0x30)]"
for cmd in list test extract replace; do
  # replace: extracting again asks about each existing file.
  if [ $cmd = replace ]; then
    (cd x-extract && printf 'n\nn\n' | "$zp" extract ../hostile.zol > ../hostile-$cmd.txt 2>&1)
    grep -q 'already exists: evil' hostile-$cmd.txt || fail "no replace question: $(cat -v hostile-$cmd.txt)"
  else
    mkdir -p "x-$cmd" && (cd "x-$cmd" && "$zp" $cmd ../hostile.zol > ../hostile-$cmd.txt 2>&1)
  fi
  python3 - "hostile-$cmd.txt" <<'PY' || fail "zolpack $cmd printed control characters raw: $(cat -v hostile-$cmd.txt)"
import sys
data = open(sys.argv[1], 'rb').read()
bad = [b for b in data if (b < 32 and b not in (9, 10)) or b == 0x7F]
text = data.decode('utf-8', 'replace')
bad += [c for c in text if 0x80 <= ord(c) <= 0x9F]
sys.exit(1 if bad or b'\\x1b]0;pwned\\x07\\rX\\x1b[2J.txt' not in data else 0)
PY
done

# A Unix archive's narrow UTF-8 name: extracted under that name and printed
# as UTF-8 by every command.
make_archive unix.zol "[('日本/ファイル.txt'.encode(), b'jp', 3, 0o100644, 29, 0x30)]"
mkdir -p unix-out && (cd unix-out && "$zp" extract ../unix.zol > ../unix-extract.txt 2>&1) || fail "extract unix.zol: $(cat unix-extract.txt)"
[ "$(cat unix-out/日本/ファイル.txt 2>/dev/null)" = jp ] || fail "the UTF-8 name was not used: $(find unix-out)"
grep -q 'Extracting 日本.ファイル\.txt$' unix-extract.txt || fail "extract line: $(cat unix-extract.txt)"
"$zp" list unix.zol | grep -q ' 日本.ファイル\.txt$' || fail "list: $("$zp" list unix.zol)"
"$zp" test unix.zol 2>&1 | grep -q 'Testing 日本.ファイル\.txt$' || fail "test: $("$zp" test unix.zol 2>&1)"
# Names from Windows archives with characters of the ANSI code page come out
# as UTF-8 too (not as single bytes).
make_archive latin.zol "[(b'caf\x82.txt', b'l', 2, 0x20, 29, 0x30)]"
"$zp" list latin.zol | grep -q ' café\.txt$' || fail "list of an OEM name: $("$zp" list latin.zol | cat -v)"

# Messages without text leave no empty error line ("Unknown method" leaves
# nothing extracted, whose message has no text).
make_archive unknown.zol "[(b'old.txt', b'zz', 2, 0x20, 20, 0x33)]"
mkdir -p unknown-out && (cd unknown-out && "$zp" extract ../unknown.zol > ../unknown.txt 2>&1)
[ $? = 1 ] || fail "unknown method: exit code"
grep -q '^Error: Unknown method in old.txt$' unknown.txt || fail "no unknown-method line: $(cat unknown.txt)"
grep -Eq '^Error: ?$' unknown.txt && fail "an empty error line: $(cat -A unknown.txt)"

# Usage texts.
for cmd in list test extract; do
  "$zp" $cmd --help > help.txt 2>&1 || fail "zolpack $cmd --help: exit $?"
  grep -q "^Usage: zolpack $cmd ARCHIVE" help.txt || fail "zolpack $cmd --help: $(cat help.txt)"
  "$zp" $cmd --frobnicate x.zol >/dev/null 2>&1
  [ $? = 2 ] || fail "zolpack $cmd with an unknown option: not exit 2"
done
exit $status
