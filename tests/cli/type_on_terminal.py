#!/usr/bin/python3
"""Runs a command on a pseudo-terminal and types lines into it, the way a user at a terminal does.

Usage: type_on_terminal.py LINES_FILE COMMAND [ARGUMENT...]

Each line of LINES_FILE is typed once the command has turned the terminal's echo off for it (or after three
seconds when it never does, as a program that echoes a secret would), and the next one after the echo came
back. Prints the exit code and everything the terminal showed (terminal_session.report).
"""
import os
import sys
import time

import terminal_session


def main():
    with open(sys.argv[1], "rb") as lines_file:
        lines = lines_file.read().splitlines()
    process, master = terminal_session.start(sys.argv[2:], start_new_session=True)
    shown = bytearray()

    def read_for(seconds, until=None):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if until is not None and until():
                return
            chunk = terminal_session.read(master, 0.02)
            if chunk is None:
                return
            shown.extend(chunk)

    for line in lines:
        read_for(3, lambda: not terminal_session.echo_on(master))
        os.write(master, line + b"\n")
        read_for(1, lambda: terminal_session.echo_on(master))
    while process.poll() is None:
        read_for(0.1)
    read_for(0.2)
    terminal_session.report(process.returncode, shown)


if __name__ == "__main__":
    main()
