#!/usr/bin/python3
"""Runs a command on a pseudo-terminal and types lines into it, the way a user at a terminal does.

Usage: type_on_terminal.py LINES_FILE COMMAND [ARGUMENT...]

Each line of LINES_FILE is typed once the command has turned the terminal's echo off for it (or after three
seconds when it never does, as a program that echoes a secret would), and the next one after the echo came
back. Prints one JSON object: the exit code and everything the terminal showed, in base64.
"""
import base64
import json
import os
import pty
import select
import subprocess
import sys
import termios
import time


def echo_on(fd):
    try:
        return bool(termios.tcgetattr(fd)[3] & termios.ECHO)
    except termios.error:
        return True


def main():
    with open(sys.argv[1], "rb") as lines_file:
        lines = lines_file.read().splitlines()
    command = sys.argv[2:]
    master, slave = pty.openpty()
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    shown = bytearray()

    def read_for(seconds, until=None):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if until is not None and until():
                return
            ready, _, _ = select.select([master], [], [], 0.02)
            if ready:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    return
                if not chunk:
                    return
                shown.extend(chunk)

    for line in lines:
        read_for(3, lambda: not echo_on(master))
        os.write(master, line + b"\n")
        read_for(1, lambda: echo_on(master))
    while process.poll() is None:
        read_for(0.1)
    read_for(0.2)
    os.close(master)
    print(json.dumps({"code": process.returncode, "terminal": base64.b64encode(bytes(shown)).decode()}))


if __name__ == "__main__":
    main()
