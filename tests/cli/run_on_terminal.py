#!/usr/bin/python3
"""Runs a command with its stderr on a pseudo-terminal, the way a user at a terminal sees it.

Usage: run_on_terminal.py STDIN_FILE COMMAND [ARGUMENT...]

The command reads STDIN_FILE on its stdin and writes its stdout into a pipe; its stderr is the terminal.
Prints one JSON object: the exit code, and the stdout and the terminal's output in base64.
"""
import base64
import json
import os
import pty
import subprocess
import sys
import threading


def main():
    stdin_file, command = sys.argv[1], sys.argv[2:]
    master, slave = pty.openpty()
    with open(stdin_file, "rb") as stdin:
        process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    # The stdout pipe is read beside the terminal, so that neither fills up while the other is read.
    stdout = []
    reader = threading.Thread(target=lambda: stdout.append(process.stdout.read()))
    reader.start()
    terminal = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every writer of the terminal has closed it
            break
        if not chunk:
            break
        terminal += chunk
    reader.join()
    code = process.wait()
    os.close(master)
    print(json.dumps({"code": code, "stdout": base64.b64encode(stdout[0]).decode(),
                      "terminal": base64.b64encode(bytes(terminal)).decode()}))


if __name__ == "__main__":
    main()
