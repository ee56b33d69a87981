#!/usr/bin/python3
"""Reads an strace record of a program writing a file by "write a temporary, rename it into place", and
tells for every rename whether a power cut can still undo it once the program has reported the file
written.

Record:  strace -f -o TRACE -e trace=%file,fsync,fdatasync,rename,openat,write PROGRAM ...
Check:   tools/rename_durability.py TRACE

A rename is on the disk only once the folder that holds it is synced (fsync on a descriptor of the
folder); the renamed file's bytes only once the file is synced before the rename. The replay takes every
moment of the record as a possible crash and keeps of the renames only those whose folder was synced by
then: a rename still unsynced when the program ends is lost to a crash right after it.
"""
import os
import re
import sys

LINE = re.compile(r'^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)')
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def events(path):
    pending = {}
    for raw in open(path, errors="replace"):
        raw = raw.rstrip("\n")
        pid = raw.split(None, 1)[0] if raw else ""
        if raw.endswith("<unfinished ...>"):
            pending[pid] = raw[: -len("<unfinished ...>")]
            continue
        resumed = re.match(r'^(\d+)\s+<\.\.\. \w+ resumed>(.*)$', raw)
        if resumed and resumed.group(1) in pending:
            raw = pending.pop(resumed.group(1)) + resumed.group(2)
        match = LINE.match(raw)
        if match:
            yield match.group(1), match.group(2), match.group(3), match.group(4)


def main():
    fds = {}  # (pid, fd) -> the file (an object number) or folder it stands for
    names = {}  # path -> object number of the file under that name
    objects = [0]
    record = []  # ("write"|"sync", object) or ("dirsync", folder) or ("rename", object, old, new)

    def new_object():
        objects[0] += 1
        return objects[0]

    for pid, call, args, result in events(sys.argv[1]):
        strings = STRING.findall(args)
        if call in ("openat", "open", "creat") and result.isdigit() and strings:
            path = os.path.normpath(strings[0])
            if "O_TMPFILE" in args:
                fds[(pid, result)] = ("file", new_object())
            elif "O_DIRECTORY" in args or os.path.isdir(path):
                fds[(pid, result)] = ("folder", path)
            else:
                if path not in names:
                    names[path] = new_object()
                fds[(pid, result)] = ("file", names[path])
        elif call in ("fsync", "fdatasync", "write"):
            what = fds.get((pid, args.split(",")[0].strip()))
            if what is None or (call == "write" and not (result.isdigit() and int(result) > 0)):
                continue
            if what[0] == "folder":
                if call != "write":
                    record.append(("dirsync", what[1]))
            else:
                record.append(("write" if call == "write" else "sync", what[1]))
        elif call in ("rename", "renameat", "renameat2", "link", "linkat") and result == "0" \
                and len(strings) >= 2:
            old, new = os.path.normpath(strings[0]), os.path.normpath(strings[1])
            fd = re.match(r"/proc/self/fd/(\d+)$", old)
            obj = fds.get((pid, fd.group(1)), ("file", None))[1] if fd else names.get(old)
            if obj is None:
                obj = new_object()
            names[new] = obj
            if call.startswith("rename"):
                names.pop(old, None)
            record.append(("rename", obj, old, new))
    if not any(e[0] == "rename" for e in record):
        print("no rename in the record")
        return 1
    lost = 0
    for i, event in enumerate(record):
        if event[0] != "rename":
            continue
        obj, old, new = event[1], event[2], event[3]
        folder = os.path.dirname(new)
        last_write = max([j for j in range(i) if record[j] == ("write", obj)], default=-1)
        data_synced = any(record[j] == ("sync", obj) for j in range(last_write + 1, i))
        folder_sync = next((j for j in range(i + 1, len(record)) if record[j] == ("dirsync", folder)), None)
        # Every moment after the rename until its folder is synced (or the end) is a crash that undoes it.
        undone = (folder_sync if folder_sync is not None else len(record)) - i
        print(f"{'link' if old.startswith('/proc/') else 'rename'} {old} -> {new}")
        print(f"  file synced before: {'yes' if data_synced else 'NO' if last_write >= 0 else 'nothing written'}")
        if folder_sync is None:
            lost += 1
            print(f"  folder synced after: NO; all {undone} crash states from it to the end undo it, the last "
                  f"one after the program reported success")
        else:
            print(f"  folder synced after: yes, {folder_sync - i} events later; {undone} crash state(s) before "
                  f"that undo it, none after the report")
    print(f"{lost} rename(s) a crash after the end can undo")
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
