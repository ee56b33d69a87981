"""What the terminal scripts share: a command on a pseudo-terminal, read as it writes, and the result.

A terminal script prints one JSON object: the command's exit code and, in base64, what the terminal showed
(and, where the command's stdout is a pipe beside the terminal, that stdout).
"""
import base64
import json
import os
import pty
import select
import subprocess
import termios


def start(command, **popen):
    """Starts `command` with whichever of stdin, stdout and stderr `popen` leaves unset on a new
    pseudo-terminal; returns the process and the terminal's master side."""
    master, slave = pty.openpty()
    for stream in ("stdin", "stdout", "stderr"):
        popen.setdefault(stream, slave)
    process = subprocess.Popen(command, **popen)
    os.close(slave)
    return process, master


def read(master, timeout=None):
    """What the terminal shows next: b"" when nothing came within `timeout` seconds (None waits), None once
    every writer of the terminal has closed it."""
    if timeout is not None:
        ready, _, _ = select.select([master], [], [], timeout)
        if not ready:
            return b""
    try:
        chunk = os.read(master, 65536)
    except OSError:  # EIO: every writer of the terminal has closed it
        return None
    return chunk or None


def echo_on(master):
    try:
        return bool(termios.tcgetattr(master)[3] & termios.ECHO)
    except termios.error:
        return True


def report(code, terminal, stdout=None):
    result = {"code": code, "terminal": base64.b64encode(bytes(terminal)).decode()}
    if stdout is not None:
        result["stdout"] = base64.b64encode(stdout).decode()
    print(json.dumps(result))
