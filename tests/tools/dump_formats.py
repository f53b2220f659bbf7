"""Reads the three listings of one dump (TSV, CSV, JSON lines) with Python's own csv and json
modules and checks that they say the same, row by row and field by field, and that the CSV's
texts are the store's bytes (CP437) given in a fourth file: record, name and description in
hex, one record a line."""
import csv
import json
import sys


def escaped(text):
    # The TSV and CSV form of a text: control characters as \xNN, a backslash doubled.
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif code < 0x20 or code == 0x7F:
            out.append("\\x%02X" % code)
        else:
            out.append(ch)
    return "".join(out)


def main(tsv_path, csv_path, json_path, bytes_path):
    with open(tsv_path, encoding="utf-8", newline="") as f:
        tsv_rows = [line.rstrip("\n").split("\t") for line in f]
    with open(csv_path, encoding="utf-8", newline="") as f:
        csv_rows = list(csv.reader(f))
    with open(json_path, encoding="utf-8") as f:
        json_rows = [json.loads(line) for line in f]
    with open(bytes_path, encoding="ascii") as f:
        stored = {}
        for line in f:
            record, name, description = (line.rstrip("\n").split(" ") + [""])[:3]
            stored[record] = (bytes.fromhex(name), bytes.fromhex(description))

    header = ["record", "key", "area", "name", "flags", "offline", "marked", "description"]
    if tsv_rows[0] != header or csv_rows[0] != header:
        sys.exit("header rows differ: %r %r" % (tsv_rows[0], csv_rows[0]))
    if not (len(tsv_rows) == len(csv_rows) == len(json_rows) + 1):
        sys.exit("row counts differ: %d %d %d" % (len(tsv_rows), len(csv_rows), len(json_rows)))
    for number, (t, c, j) in enumerate(zip(tsv_rows[1:], csv_rows[1:], json_rows), start=1):
        if t != [escaped(field) for field in c]:
            sys.exit("row %d: TSV %r, CSV %r" % (number, t, c))
        name, description = stored[c[0]]
        if c[3].encode("cp437") != name or c[7].encode("cp437") != description:
            sys.exit("row %d: CSV %r %r, store %r %r" % (number, c[3], c[7], name, description))
        from_json = [str(j["record"]), escaped(j["key"]), str(j["area"]), escaped(j["name"]),
                     j["flags"], "yes" if j["offline"] else "no", "yes" if j["marked"] else "no",
                     escaped(j["description"])]
        if t != from_json:
            sys.exit("row %d: TSV %r, JSON %r" % (number, t, from_json))
    print("%d rows agree" % len(json_rows))


if __name__ == "__main__":
    main(*sys.argv[1:5])
