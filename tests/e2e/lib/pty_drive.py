#!/usr/bin/env python3
"""Runs a program on a new pseudo-terminal and plays a dialogue with it.

Usage: pty_drive.py COLS ROWS CWD STEPS LOG PROGRAM [ARGS...]
The program gets this script's environment. STEPS is a file of lines:
  expect REGEX   wait for the pattern in the output not yet matched
  send TEXT      type TEXT; \n is the Enter key
  stop / go      XOFF / XON: the program's output waits / goes on
  intr           the interrupt key (SIGINT to the program)
  term           SIGTERM to the program
Prints "exit=N" (or "signal=N") and "echo=0|1" (the terminal's echo flag after
the program ended). A step that waits in vain prints the transcript and exits 2;
the waits are only a guard against a hung program, not a measurement.
"""
import fcntl
import os
import re
import select
import signal
import struct
import sys
import termios
import time

GUARD_SECONDS = 120


def main():
    cols, rows, cwd, steps_file, log_file = sys.argv[1:6]
    argv = sys.argv[6:]
    steps = []
    for line in open(steps_file, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line.strip():
            continue
        kind, _, arg = line.partition(" ")
        if kind == "send":
            arg = arg.replace("\\n", "\n")
        steps.append((kind, arg))
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", int(rows), int(cols), 0, 0))
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.close(master)
        if slave > 2:
            os.close(slave)
        os.chdir(cwd)
        os.execv(argv[0], argv)
    os.close(slave)  # the output ends when the program's side is closed
    output = bytearray()
    matched = 0
    ended = False

    def pump(timeout):
        nonlocal ended
        if ended:
            return
        ready, _, _ = select.select([master], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(master, 65536)
        except OSError:
            data = b""
        if not data:
            ended = True
        output.extend(data)

    def fail(message):
        sys.stdout.write("FAILED step: %s\n--- transcript ---\n%s\n---\n" % (message, output.decode("utf-8", "replace")))
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
        sys.exit(2)

    for kind, arg in steps:
        if kind == "expect":
            pattern = re.compile(arg.encode("utf-8"), re.S)
            deadline = time.monotonic() + GUARD_SECONDS
            while True:
                found = pattern.search(output, matched)
                if found:
                    matched = found.end()
                    break
                if ended or time.monotonic() > deadline:
                    fail("expect %r" % arg)
                pump(0.2)
        elif kind == "send":
            os.write(master, arg.encode("utf-8"))
        elif kind == "stop":
            os.write(master, b"\x13")
        elif kind == "go":
            os.write(master, b"\x11")
        elif kind == "intr":
            os.write(master, b"\x03")
        elif kind == "term":
            os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + GUARD_SECONDS
    while not ended and time.monotonic() < deadline:
        pump(0.2)
    if not ended:
        fail("the program did not end")
    # The terminal's settings as the program left them (shared by both ends).
    echo = 1 if termios.tcgetattr(master)[3] & termios.ECHO else 0
    _, status = os.waitpid(pid, 0)
    os.close(master)
    with open(log_file, "wb") as log:
        log.write(output)
    if os.WIFEXITED(status):
        print("exit=%d" % os.WEXITSTATUS(status))
    else:
        print("signal=%d" % os.WTERMSIG(status))
    print("echo=%d" % echo)


if __name__ == "__main__":
    main()
