#!/usr/bin/python3
"""Runs one command line of a terminal session the way a user at a terminal does.

Usage: run_transcript_step.py DIRECTORY PASSWORD COMMAND_LINE

COMMAND_LINE runs in bash, in DIRECTORY, with its stdin, stdout and stderr on one pseudo-terminal; each
time it asks "Password for <name>: ", PASSWORD is typed (with its echo off, as the program turns it off).
Prints one JSON object: the exit code and, in base64, everything the terminal showed.
"""
import base64
import json
import os
import pty
import re
import select
import subprocess
import sys
import termios
import time

PROMPT = re.compile(rb"(Password for [^\r\n]*|[Pp]assphrase[^\r\n]*|The same once more|New database key): ?$")


def main():
    directory, password, line = sys.argv[1], sys.argv[2], sys.argv[3]
    master, slave = pty.openpty()
    process = subprocess.Popen(["bash", "--noprofile", "--norc", "-c", line], cwd=directory, stdin=slave,
                               stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    terminal = bytearray()
    answered_up_to = 0
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every writer of the terminal has closed it
            break
        if not chunk:
            break
        terminal += chunk
        # A question waits at the end of what the terminal shows: the password is typed in.
        if PROMPT.search(bytes(terminal[answered_up_to:])):
            # Typed only once the program has turned the echo off: turning it off discards what was
            # typed before, as on a real terminal.
            wait_for_echo_off = time.monotonic() + 10
            while termios.tcgetattr(master)[3] & termios.ECHO and time.monotonic() < wait_for_echo_off:
                time.sleep(0.01)
            os.write(master, password.encode() + b"\n")
            answered_up_to = len(terminal)
    code = process.wait()
    os.close(master)
    print(json.dumps({"code": code, "terminal": base64.b64encode(bytes(terminal)).decode()}))


if __name__ == "__main__":
    main()
