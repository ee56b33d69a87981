#!/usr/bin/python3
"""Runs a command with its stderr on a pseudo-terminal, the way a user at a terminal sees it.

Usage: run_on_terminal.py STDIN_FILE COMMAND [ARGUMENT...]

The command reads STDIN_FILE on its stdin and writes its stdout into a pipe; its stderr is the terminal.
Prints the exit code, the stdout and the terminal's output (terminal_session.report).
"""
import subprocess
import sys
import threading

import terminal_session


def main():
    stdin_file, command = sys.argv[1], sys.argv[2:]
    with open(stdin_file, "rb") as stdin:
        process, master = terminal_session.start(command, stdin=stdin, stdout=subprocess.PIPE)
    # The stdout pipe is read beside the terminal, so that neither fills up while the other is read.
    stdout = []
    reader = threading.Thread(target=lambda: stdout.append(process.stdout.read()))
    reader.start()
    terminal = bytearray()
    while (chunk := terminal_session.read(master)) is not None:
        terminal += chunk
    reader.join()
    terminal_session.report(process.wait(), terminal, stdout[0])


if __name__ == "__main__":
    main()
