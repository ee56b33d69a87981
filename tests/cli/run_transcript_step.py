#!/usr/bin/python3
"""Runs one command line of a terminal session the way a user at a terminal does.

Usage: run_transcript_step.py DIRECTORY PASSWORD COMMAND_LINE

COMMAND_LINE runs in bash, in DIRECTORY, with its stdin, stdout and stderr on one pseudo-terminal; each
time it asks "Password for <name>: ", PASSWORD is typed (with its echo off, as the program turns it off).
Prints the exit code and everything the terminal showed (terminal_session.report).
"""
import os
import re
import sys
import time

import terminal_session

PROMPT = re.compile(rb"(Password for [^\r\n]*|[Pp]assphrase[^\r\n]*|The same once more|New database key): ?$")


def main():
    directory, password, line = sys.argv[1], sys.argv[2], sys.argv[3]
    process, master = terminal_session.start(["bash", "--noprofile", "--norc", "-c", line], cwd=directory,
                                             start_new_session=True)
    terminal = bytearray()
    answered_up_to = 0
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        chunk = terminal_session.read(master, 0.1)
        if chunk is None:
            break
        terminal += chunk
        # A question waits at the end of what the terminal shows: the password is typed in.
        if chunk and PROMPT.search(bytes(terminal[answered_up_to:])):
            # Typed only once the program has turned the echo off: turning it off discards what was
            # typed before, as on a real terminal.
            wait_for_echo_off = time.monotonic() + 10
            while terminal_session.echo_on(master) and time.monotonic() < wait_for_echo_off:
                time.sleep(0.01)
            os.write(master, password.encode() + b"\n")
            answered_up_to = len(terminal)
    terminal_session.report(process.wait(), terminal)


if __name__ == "__main__":
    main()
