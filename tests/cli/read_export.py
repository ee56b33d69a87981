#!/usr/bin/python3
"""Reads vitacard-cli's exports with real readers: Debian's python3-vobject for the vCard file and Python's
csv module for the CSV file, and checks that they give back the expected cards.

Usage: read_export.py EXPECTED.json CARDS.vcf CARDS.csv
EXPECTED.json: a list of cards, each [name, age, address, phone, email, sex, who] with null for Null.
"""
import base64
import csv
import json
import re
import sys

import vobject

FIELDS = ["name", "age", "address", "phone", "email", "sex", "who"]


def readable(text):
    """What a vCard text carries for readers that ignore X-VITACARD-EXACT: each line break a newline, other
    control characters but the tab left out."""
    text = text.replace("\r\n", "\n").replace("\r", "\n")
    return re.sub("[\x00-\x08\x0b-\x1f\x7f]", "", text)


def fail(message):
    print(message)
    sys.exit(1)


def check(what, got, want):
    if got != want:
        fail(f"{what}: {got!r} instead of {want!r}")


def property_of(component, name):
    items = component.contents.get(name.lower(), [])
    return items[0] if items else None


def check_vcard(path, expected):
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    cards = list(vobject.readComponents(text))
    check("vCard count", len(cards), len(expected))
    for i, (card, want) in enumerate(zip(cards, expected)):
        check(f"card {i} VERSION", property_of(card, "VERSION").value, "4.0")

        def text_of(name, value_of=lambda line: line.value):
            line = property_of(card, name)
            if line is None:
                return None
            exact = line.params.get("X-VITACARD-EXACT")
            if exact:
                return ("exact", base64.b64decode(exact[0]).decode("utf-8"), value_of(line))
            return value_of(line)

        nulls = property_of(card, "X-VITACARD-NULL")
        null_fields = nulls.value.split(" ") if nulls is not None else []
        for field, value in zip(FIELDS, want):
            check(f"card {i} {field} in X-VITACARD-NULL", field in null_fields, value is None)

        def expect(name, want_value, value_of=lambda line: line.value, shown=lambda v: v):
            got = text_of(name, value_of)
            if not want_value:
                # Null and the empty text alike: no property (no reader is given an empty value), but FN,
                # which every card has.
                check(f"card {i} {name}", got, "" if name == "FN" else None)
            elif isinstance(got, tuple):
                check(f"card {i} {name} (exact)", got[1], want_value)
                check(f"card {i} {name} (readable)", got[2], shown(readable(want_value)))
            else:
                check(f"card {i} {name}", got, shown(want_value))

        name, age, address, phone, email, sex, who = want
        check(f"card {i} UID", property_of(card, "UID").value.startswith("urn:uuid:"), True)
        expect("FN", name)
        expect("TEL", phone)
        expect("EMAIL", email)
        expect("ADR", address, lambda line: line.value.street)
        expect("X-VITACARD-AGE", age)
        expect("X-VITACARD-WHO", who)
        gender = {"Male": "M", "Female": "F"}
        expect("GENDER", sex, shown=lambda v: gender.get(v, ";" + v))


def check_csv(path, expected):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    check("CSV header", rows[0], FIELDS)
    check("CSV record count", len(rows) - 1, len(expected))
    for i, (row, want) in enumerate(zip(rows[1:], expected)):
        # Python's reader reads Null (an empty field) and the empty text ("") both as "".
        check(f"CSV record {i}", row, ["" if v is None else v for v in want])


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        expected = json.load(f)
    check_vcard(sys.argv[2], expected)
    check_csv(sys.argv[3], expected)
    print(f"{len(expected)} cards read back by vobject and csv")


main()
