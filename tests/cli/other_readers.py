#!/usr/bin/python3
"""Reads vitacard-cli's export with programs that no one here wrote and checks every field of every card
against what the database holds, as far as each program shows it; prints a table per reader.

Usage: other_readers.py READER EXPECTED.json CARDS.vcf VDIR [EXTRA]
READER: ez-vcard | belcard (EXTRA: the reader program) | kcontacts | libebook | khard | radicale (EXTRA: a scratch
folder) | writers (EXTRA: the folder to write ez-vcard's, KContacts' and khard's files to)
EXPECTED.json: a list of cards, each [name, age, address, phone, email, sex, who] with null for Null.
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

FIELDS = ["name", "age", "address", "phone", "email", "sex", "who"]
HERE = os.path.dirname(os.path.abspath(__file__))


def readable(text):
    """What a vCard text carries for readers that ignore X-VITACARD-EXACT: each line break a newline, other
    control characters but the tab left out."""
    text = text.replace("\r\n", "\n").replace("\r", "\n")
    return re.sub("[\x00-\x08\x0b-\x1f\x7f]", "", text)


def expected_view(card):
    """The card as a reader should see it: FN always (empty for no name), other fields only when not
    empty, GENDER as M, F or ;text."""
    name, age, address, phone, email, sex, who = card
    view = {"name": readable(name or "")}
    for key, value in (("age", age), ("address", address), ("phone", phone), ("email", email), ("who", who)):
        view[key] = readable(value) if value else None
    view["gender"] = {"Male": "M", "Female": "F"}.get(sex, ";" + sex) if sex else None
    return view


# What a reader is known to lose by its own doing, whatever the file: {(card, field): (what it gives, why)}.
# The test fails on any other difference, and on these if they change.
KNOWN_LOSSES = {
    "kcontacts": {
        # "back\\slash \\\\n \\\\\\," in the file: KContacts undoes "\n" before "\\", so the escaped
        # backslash before an "n" becomes a backslash and a line break.
        (7, "name"): ("back\\slash \\\n \\,", "KContacts unescapes \\n before \\\\"),
        # KContacts makes every phone number one line.
        (9, "phone"): ("555 1", "KContacts puts a space for a line break in a phone number"),
    },
    # Evolution's EVCard splits every value at an unescaped ";", as if every property were compound, and
    # hands over the first part. RFC 6350's grammar has no "\\;" in a single text, and belcard refuses a
    # card with one, so the export writes ";" there as it stands: Evolution loses what follows it.
    "libebook": {
        (6, "name"): ("a", "EVCard splits single text at \";\""),
        (6, "phone"): ("555", "EVCard splits single text at \";\""),
        (6, "email"): ("semi", "EVCard splits single text at \";\""),
        (6, "age"): ("2", "EVCard splits single text at \";\""),
        (6, "who"): ("a", "EVCard splits single text at \";\""),
    },
}


def compare(reader, got_cards, expected, shown_fields, out, known=None):
    """Prints the reader's table row and its losses; returns True when every card was read right."""
    known = known or {}
    lost = []
    known_lost = []
    warnings = 0
    right = 0
    if got_cards is None:
        print(f"| {reader} | refused the file | | |", file=out)
        return False
    if len(got_cards) != len(expected):
        lost.append(f"{len(got_cards)} cards read of {len(expected)}")
    for i, (got, want) in enumerate(zip(got_cards, expected)):
        view = expected_view(want)
        ok = True
        for field in shown_fields:
            g = got.get(field)
            if g == "" and field != "name":
                g = None
            if (i, field) in known:
                given, why = known[(i, field)]
                if g == given:
                    known_lost.append(f"card {i} {field}: {g!r} instead of {view[field]!r} ({why})")
                    ok = False
                    continue
            if g != view[field]:
                lost.append(f"card {i} {field}: {g!r} instead of {view[field]!r}")
                ok = False
        if not (got.get("uid") or "").startswith("urn:uuid:"):
            lost.append(f"card {i} UID: {got.get('uid')!r}")
            ok = False
        warnings += len(got.get("warnings", []))
        for w in got.get("warnings", []):
            lost.append(f"card {i} warning: {w}")
        right += ok
    print(f"| {reader} | {right} of {len(expected)} read right | "
          f"{len([l for l in lost if 'warning' not in l]) + len(known_lost)} fields lost "
          f"({len(known_lost)} by the reader's own doing) | {warnings} warnings | "
          f"fields compared: {', '.join(shown_fields)} |", file=out)
    for line in known_lost:
        print("  known: " + line, file=out)
    for line in lost:
        print("  " + line, file=out)
    return not lost


def read_ez_vcard(vcard_path):
    with tempfile.TemporaryDirectory() as classes:
        jars = "/usr/share/java/ez-vcard.jar:/usr/share/java/vinnie.jar"
        subprocess.run(["javac", "-cp", jars, "-d", classes, os.path.join(HERE, "readers", "ReadWithEzVcard.java")],
                       check=True)
        out = subprocess.run(["java", "-cp", jars + ":" + classes, "ReadWithEzVcard", vcard_path], check=True,
                             capture_output=True, text=True).stdout
    return json.loads(out)


def build_kcontacts(directory):
    """The KContacts program, built with g++ against Debian's libkf5contacts-dev (Qt 5)."""
    program = os.path.join(directory, "read_with_kcontacts")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt5Core", "Qt5Gui"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["g++", "-std=c++17", "-fPIC", os.path.join(HERE, "readers", "read_with_kcontacts.cpp"),
                    "-o", program, "-I/usr/include/KF5/KContacts", "-lKF5Contacts"] + flags, check=True)
    return program


def read_kcontacts(vcard_path):
    with tempfile.TemporaryDirectory() as directory:
        out = subprocess.run([build_kcontacts(directory), vcard_path], check=True, capture_output=True,
                             text=True).stdout
    return json.loads(out)


def read_libebook(vcard_path):
    """Evolution's vCard parser (EVCard in libebook-contacts, through GObject introspection), a card at a
    time as Evolution takes them."""
    import gi
    gi.require_version("EBookContacts", "1.2")
    from gi.repository import EBookContacts
    with open(vcard_path, encoding="utf-8", newline="") as f:
        text = f.read()
    cards = []
    for block in re.findall(r"BEGIN:VCARD\r\n.*?END:VCARD\r\n", text, re.S):
        contact = EBookContacts.Contact.new_from_vcard(block)

        def value(name, part=None):
            attribute = contact.get_attribute(name)
            if attribute is None:
                return None
            values = attribute.get_values()
            if part is not None:
                return values[part] if len(values) > part else None
            return ";".join(values) if name == "GENDER" else attribute.get_value()

        cards.append({"name": value("FN"), "phone": value("TEL"), "email": value("EMAIL"),
                      "address": value("ADR", 2), "gender": value("GENDER"), "age": value("X-VITACARD-AGE"),
                      "who": value("X-VITACARD-WHO"), "uid": value("UID"), "warnings": []})
    return cards


def read_belcard(program, vcard_path):
    out = subprocess.run([program, vcard_path], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def uids_in_order(vcard_path):
    with open(vcard_path, encoding="utf-8", newline="") as f:
        return re.findall(r"^UID:(.*)\r$", f.read(), re.M)


def first_value(entry):
    """khard shows one value of a kind as a text, several as a list, each kind under its type."""
    if not entry:
        return None
    values = []
    for value in entry.values():
        values.extend(value if isinstance(value, list) else [value])
    return values[0] if values else None


def read_khard(vdir, uids, scratch):
    from ruamel.yaml import YAML
    config = os.path.join(scratch, "khard.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write(f"[addressbooks]\n[[cards]]\npath = {vdir}\n[general]\neditor = /bin/false\n"
                "merge_editor = /bin/false\n[vcard]\nprivate_objects = VITACARD-AGE, VITACARD-WHO\n")
    cards = []
    for uid in uids:
        run = subprocess.run(["khard", "-c", config, "show", "--format", "yaml", "uid:" + uid],
                             capture_output=True, text=True)
        if run.returncode != 0:
            cards.append({"uid": uid, "warnings": [f"khard show: {run.stderr.strip()}"]})
            continue
        # khard's comment above the YAML repeats the name unquoted, so that a name of two lines breaks
        # its own output there: the YAML proper starts at "Formatted name:".
        text = run.stdout[run.stdout.find("Formatted name:"):]
        try:
            shown = YAML(typ="safe").load(text)
        except Exception as error:  # what khard printed is no YAML: shown as the warning
            cards.append({"uid": uid, "warnings": [f"khard show printed no YAML ({error}): {run.stdout[:300]!r}"]})
            continue
        address = first_value(shown.get("Address"))
        private = shown.get("Private") or {}
        cards.append({
            "name": shown.get("Formatted name") or "",
            "phone": first_value(shown.get("Phone")),
            "email": first_value(shown.get("Email")),
            "address": address.get("Street") if address else None,
            "age": private.get("VITACARD-AGE"),
            "who": private.get("VITACARD-WHO"),
            "uid": uid,
            "warnings": [line for line in run.stderr.splitlines() if line.strip()],
        })
    return cards


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(method, url, body=None, headers=None):
    req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=30) as response:
            return response.status
    except urllib.error.HTTPError as error:
        return error.code


MKCOL_ADDRESSBOOK = b"""<?xml version="1.0" encoding="utf-8"?>
<D:mkcol xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">
  <D:set><D:prop><D:resourcetype><D:collection/><C:addressbook/></D:resourcetype></D:prop></D:set>
</D:mkcol>"""


def radicale(expected, vcard_path, vdir, scratch):
    """A CardDAV server on 127.0.0.1: one card PUT as a CardDAV client sends it; the whole vdir synced to
    it with vdirsyncer, synced back into a new vdir, and that read by khard."""
    os.makedirs(scratch, exist_ok=True)
    port = free_port()
    base = f"http://127.0.0.1:{port}/ann/"
    server = subprocess.Popen(["radicale", "--server-hosts", f"127.0.0.1:{port}", "--auth-type", "none",
                               "--storage-filesystem-folder", os.path.join(scratch, "collections"),
                               "--rights-type", "owner_only"],
                              stdout=subprocess.DEVNULL, stderr=open(os.path.join(scratch, "radicale.log"), "w"))
    ok = True
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        auth = {"Authorization": "Basic YW5uOng="}  # ann:x; the server takes any password
        request("PROPFIND", base, headers=auth)
        for book in ("one", "synced"):
            status = request("MKCOL", base + book + "/", MKCOL_ADDRESSBOOK, dict(auth, **{"Content-Type": "application/xml"}))
            if status != 201:
                print(f"MKCOL {book}: {status}")
                return False
        first = sorted(os.listdir(vdir))[0]
        with open(os.path.join(vdir, first), "rb") as f:
            status = request("PUT", base + "one/" + first, f.read(),
                             dict(auth, **{"Content-Type": "text/vcard; charset=utf-8", "If-None-Match": "*"}))
        print(f"| Radicale 3.1 | PUT of one card ({first}): {status} |")
        ok &= status == 201

        back = os.path.join(scratch, "back")
        os.makedirs(back)
        config = os.path.join(scratch, "vdirsyncer.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(f"""[general]
status_path = "{os.path.join(scratch, 'status')}"

[pair up]
a = "export"
b = "server"
collections = null

[pair down]
a = "back"
b = "server"
collections = null

[storage export]
type = "filesystem"
path = "{vdir}"
fileext = ".vcf"

[storage back]
type = "filesystem"
path = "{back}"
fileext = ".vcf"

[storage server]
type = "carddav"
url = "{base}synced/"
username = "ann"
password = "x"
""")
        for command in (["discover", "up"], ["discover", "down"], ["sync", "up"], ["sync", "down"]):
            run = subprocess.run(["vdirsyncer", "-c", config] + command, capture_output=True, text=True,
                                 input="")
            if run.returncode != 0:
                print(f"vdirsyncer {' '.join(command)}: {run.returncode}\n{run.stdout}\n{run.stderr}")
                return False
        synced = len([n for n in os.listdir(back) if n.endswith(".vcf")])
        print(f"| vdirsyncer 0.19 | {len(os.listdir(vdir))} files synced up to Radicale, {synced} synced back |")
        ok &= synced == len(expected)
        ok &= compare("khard 0.18 on the vdir synced back from Radicale",
                      read_khard(back, uids_in_order(vcard_path), scratch), expected,
                      ["name", "phone", "email", "address", "age", "who"], sys.stdout)
    finally:
        server.terminate()
        server.wait(timeout=30)
    return ok


def tsv_field(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def writers(expected, out):
    """Other programs write the awkward cards that have a name (khard makes none without one): ez-vcard a
    4.0 file, khard (from its YAML) a vdir. Writes what an import of each must store beside them."""
    os.makedirs(out, exist_ok=True)
    named = [card for card in expected if card[0]]
    stored = []
    for name, age, address, phone, email, sex, who in named:
        # What another program's card gives: its fields as it wrote them (each line break one "\n"), the
        # empty text for all it lacks, the sex values a card here knows.
        stored.append([readable(name), "", readable(address or ""), readable(phone or ""),
                       readable(email or ""), sex if sex in ("Male", "Female") else ""])
    with open(os.path.join(out, "expected-ez-vcard.json"), "w", encoding="utf-8") as f:
        json.dump(stored, f)
    with open(os.path.join(out, "expected-khard.json"), "w", encoding="utf-8") as f:
        json.dump([card[:5] + [""] for card in stored], f)  # khard's YAML has no sex

    tsv = os.path.join(out, "cards.tsv")
    with open(tsv, "w", encoding="utf-8") as f:
        for name, age, address, phone, email, sex, who in named:
            f.write("\t".join(tsv_field(v or "") for v in (name, address, phone, email, sex)) + "\n")
    with tempfile.TemporaryDirectory() as classes:
        jars = "/usr/share/java/ez-vcard.jar:/usr/share/java/vinnie.jar"
        subprocess.run(["javac", "-cp", jars, "-d", classes, os.path.join(HERE, "readers", "WriteWithEzVcard.java")],
                       check=True)
        subprocess.run(["java", "-cp", jars + ":" + classes, "WriteWithEzVcard", tsv,
                        os.path.join(out, "ez-vcard.vcf")], check=True)

    # KContacts as a writer: it escapes the backslash of its own "\;" once more ("Flat 2\\\\; 1 Road"), so
    # every reader sees a street ending in "\" and a town; and it makes a phone number one line.
    # It writes a CR LF as "\\r\\n", which import takes as the CR LF it was.
    kcontacts = [list(card) for card in stored]
    for card, original in zip(kcontacts, named):
        card[2] = original[2] or ""
        if ";" in card[2]:
            street, rest = card[2].split(";", 1)
            card[2] = street + "\\\n" + rest
        card[3] = card[3].replace("\n", " ")
    with open(os.path.join(out, "expected-kcontacts.json"), "w", encoding="utf-8") as f:
        json.dump(kcontacts, f)
    with tempfile.TemporaryDirectory() as directory:
        subprocess.run([build_kcontacts(directory), "write", tsv, os.path.join(out, "kcontacts.vcf")], check=True)

    from ruamel.yaml import YAML
    book = os.path.join(out, "khard")
    os.makedirs(book, exist_ok=True)
    config = os.path.join(out, "khard.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write(f"[addressbooks]\n[[cards]]\npath = {book}\n[general]\neditor = /bin/false\n"
                "merge_editor = /bin/false\n[vcard]\npreferred_version = 4.0\n")
    for name, age, address, phone, email, sex, who in named:
        contact = {"Formatted name": readable(name), "Last name": readable(name)}
        if phone:
            contact["Phone"] = {"cell": readable(phone)}
        if email:
            contact["Email"] = {"home": readable(email)}
        if address:
            contact["Address"] = {"home": {"Street": readable(address)}}
        path = os.path.join(out, "contact.yaml")
        with open(path, "w", encoding="utf-8") as f:
            YAML().dump(contact, f)
        run = subprocess.run(["khard", "-c", config, "new", "-a", "cards", "-i", path], capture_output=True,
                             text=True, input="")
        if run.returncode != 0:
            print(f"khard new: {run.returncode}: {run.stderr}")
            return False
    print(f"| writers | ez-vcard and KContacts wrote {len(named)} cards each, khard {len(os.listdir(book))} |")
    return True


def main():
    reader, expected_path, vcard_path, vdir = sys.argv[1:5]
    extra = sys.argv[5] if len(sys.argv) > 5 else None
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    everything = ["name", "phone", "email", "address", "gender", "age", "who"]
    if reader == "ez-vcard":
        ok = compare("ez-vcard 0.11 (parse + validate 4.0)", read_ez_vcard(vcard_path), expected, everything,
                     sys.stdout)
    elif reader == "belcard":
        ok = compare("belcard 5.1", read_belcard(extra, vcard_path), expected, everything, sys.stdout)
    elif reader == "kcontacts":
        ok = compare("KContacts 5.103 (KAddressBook's library)", read_kcontacts(vcard_path), expected, everything,
                     sys.stdout, KNOWN_LOSSES["kcontacts"])
    elif reader == "libebook":
        ok = compare("libebook-contacts 3.46 (Evolution's EVCard)", read_libebook(vcard_path), expected, everything,
                     sys.stdout, KNOWN_LOSSES["libebook"])
    elif reader == "khard":
        with tempfile.TemporaryDirectory() as scratch:
            ok = compare("khard 0.18 (vdir export)", read_khard(vdir, uids_in_order(vcard_path), scratch),
                         expected, ["name", "phone", "email", "address", "age", "who"], sys.stdout)
    elif reader == "writers":
        ok = writers(expected, extra)
    elif reader == "radicale":
        ok = radicale(expected, vcard_path, vdir, extra)
    else:
        print(f"unknown reader {reader}")
        ok = False
    sys.exit(0 if ok else 1)


main()
