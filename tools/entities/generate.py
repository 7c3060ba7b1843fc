#!/usr/bin/env python3
"""Writes the character tables of src/encoding/ from the published sources.

Run by hand when a source changes; the build only uses the checked-in output.

  apt-get install w3c-sgml-lib unicode-data
  python3 tools/entities/generate.py            # rewrites the three files
  python3 tools/entities/generate.py --check    # exit 1 if one differs, 77
                                                # without the sources

Sources:
  the ISO 8879 entity sets as the W3C publishes them with their code points
  (w3c-sgml-lib: REC-xml-entity-names-20100401/iso*.ent), the XHTML entity
  sets (w3c-sgml-lib: REC-xhtml-modularization-20100729/xhtml-*.ent) for the
  choice of names, and the Unicode Character Database (unicode-data:
  UnicodeData.txt, NameAliases.txt, DerivedNormalizationProps.txt).

Outputs:
  src/encoding/entity_table.cc        code point -> "&name;"
  src/encoding/unicode_names.cc       code point -> character name
  src/encoding/latin_compositions.cc  (letter, combining mark) -> letter

The entity table. Every set of ISO 8879 is read except ISOgrk4, whose bold
Greek lies outside the Basic Multilingual Plane under names with a dot.
Entities that stand for more than one code point, or for an ASCII one, are
left out: ASCII passes through unchanged. Where several names stand for one
code point, the first rule that leaves one name decides:
  1. the name the XHTML (HTML 4) sets give that same code point (rsquo, not
     rsquor; hellip, not mldr; alpha, not agr);
  2. the name from the set earliest in SET_PREFERENCE (hyphen of ISOnum, not
     dash of ISOpub; epsi of ISOgrk3, not egr of ISOgrk1);
  3. the shortest name (planck, not plankv);
  4. the first name in code-unit order.
"""

import argparse
import os
import re
import sys

ENTITY_DIR = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-xml-entity-names-20100401"
XHTML_DIR = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-xhtml-modularization-20100729"
UNICODE_DIR = "/usr/share/unicode"

# Every ISO 8879 set read, most preferred first (rule 2): the sets an ICADD
# text uses most, then Greek symbols before Greek letters as HTML does, then
# the remaining letters and the mathematical sets.
SET_PREFERENCE = [
    "isolat1", "isolat2", "isonum", "isopub", "isodia", "isogrk3", "isotech",
    "isogrk1", "isogrk2", "isocyr1", "isocyr2", "isobox",
    "isoamsa", "isoamsb", "isoamsc", "isoamsn", "isoamso", "isoamsr",
]
XHTML_SETS = ["xhtml-lat1", "xhtml-special", "xhtml-symbol"]

# Unicode names are kept for the blocks a text in a Latin, Greek or Cyrillic
# script is likely to hold; other characters are named by their code point.
NAMED_RANGES = [
    (0x0080, 0x052F),  # Latin-1 Supplement to Cyrillic Supplement
    (0x1E00, 0x1EFF),  # Latin Extended Additional
    (0x2000, 0x23FF),  # General Punctuation to Miscellaneous Technical
    (0x2460, 0x27BF),  # Enclosed Alphanumerics to Dingbats
    (0x2C60, 0x2C7F),  # Latin Extended-C
    (0xA720, 0xA7FF),  # Latin Extended-D
    (0xFB00, 0xFB06),  # Latin ligatures
    (0xFE00, 0xFE0F),  # Variation Selectors
    (0xFEFF, 0xFEFF),  # byte order mark
    (0xFFF9, 0xFFFD),  # Specials
]

# What --check returns when the sources are not installed, as a test that
# cannot run.
SKIPPED = 77

ENTITY_LINE = re.compile(r'<!ENTITY\s+([A-Za-z][A-Za-z0-9.\-]*)\s+"([^"]*)"\s*>')
REFERENCE = re.compile(r"&#x([0-9A-Fa-f]+);|&#([0-9]+);|(.)", re.S)


def code_points(value):
    # lt and amp are written escaped, as "&#38;#60;".
    value = value.replace("&#38;", "&")
    result = []
    for m in REFERENCE.finditer(value):
        if m.group(1):
            result.append(int(m.group(1), 16))
        elif m.group(2):
            result.append(int(m.group(2)))
        else:
            result.append(ord(m.group(3)))
    return result


def read_entities(path):
    with open(path, encoding="utf-8") as f:
        return [(name, code_points(value)) for name, value in ENTITY_LINE.findall(f.read())]


def build_entity_table():
    xhtml = {}
    for s in XHTML_SETS:
        for name, cps in read_entities(os.path.join(XHTML_DIR, s + ".ent")):
            xhtml[name] = cps
    names_of = {}
    for rank, s in enumerate(SET_PREFERENCE):
        entries = read_entities(os.path.join(ENTITY_DIR, s + ".ent"))
        if not entries:
            sys.exit(f"generate.py: no entities in {s}.ent")
        for name, cps in entries:
            if len(cps) != 1 or cps[0] < 0x80:
                continue
            names_of.setdefault(cps[0], []).append((name, rank))
    table = []
    for cp in sorted(names_of):
        candidates = names_of[cp]
        html = [c for c in candidates if xhtml.get(c[0]) == [cp]]
        if html:
            candidates = html
        # Rules 2 to 4 in one ordering.
        name = min(candidates, key=lambda c: (c[1], len(c[0]), c[0]))[0]
        table.append((cp, name))
    return table


def read_unicode_data():
    data = {}
    with open(os.path.join(UNICODE_DIR, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            data[int(fields[0], 16)] = fields
    return data


def unicode_version():
    with open(os.path.join(UNICODE_DIR, "DerivedNormalizationProps.txt"), encoding="utf-8") as f:
        m = re.match(r"# DerivedNormalizationProps-([0-9.]+)\.txt", f.readline())
    if not m:
        sys.exit("generate.py: no Unicode version in DerivedNormalizationProps.txt")
    return m.group(1)


def build_name_table(data):
    control_names = {}
    with open(os.path.join(UNICODE_DIR, "NameAliases.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cp, alias, kind = line.strip().split(";")
            if kind == "control":
                control_names.setdefault(int(cp, 16), alias)  # the first is the name
    table = []
    for cp in sorted(data):
        if not any(low <= cp <= high for low, high in NAMED_RANGES):
            continue
        name = data[cp][1]
        if name == "<control>":
            name = control_names.get(cp, "")
        if name and not name.startswith("<"):
            table.append((cp, name))
    return table


def build_composition_table(data):
    excluded = set()
    with open(os.path.join(UNICODE_DIR, "DerivedNormalizationProps.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split("#")[0].split(";")
            if len(fields) < 2 or fields[1].strip() != "Full_Composition_Exclusion":
                continue
            low, _, high = fields[0].strip().partition("..")
            excluded.update(range(int(low, 16), int(high or low, 16) + 1))
    table = []
    for cp, fields in data.items():
        parts = fields[5].split()
        if len(parts) != 2 or parts[0].startswith("<") or cp in excluded:
            continue
        if not fields[1].startswith("LATIN ") or not fields[2].startswith("L"):
            continue
        base, mark = int(parts[0], 16), int(parts[1], 16)
        if not data[mark][2].startswith("M"):
            continue
        table.append((base, mark, cp))
    table.sort()
    return table


def quoted(text):
    if not re.fullmatch(r"[A-Za-z0-9 ()&;.\-]*", text):
        sys.exit(f"generate.py: unexpected character in {text!r}")
    return '"' + text + '"'


HEADER = """\
// Generated by tools/entities/generate.py from
{source}.
// Do not edit: change the generator and run it again.
#include "encoding/tables.h"

namespace icaddlint {{
namespace {{

"""


def entity_file(table):
    out = [HEADER.format(source="// the W3C's ISO 8879 entity sets with code points\n"
                         "// (REC-xml-entity-names-20100401), one name per code point as the\n"
                         "// generator chooses it")]
    out.append("constexpr EntityEntry kEntities[] = {\n")
    for cp, name in table:
        out.append(f"    {{0x{cp:04X}, {quoted('&' + name + ';')}}},\n")
    out.append("};\n")
    out.append("static_assert(strictlyAscending(kEntities));\n\n")
    out.append("}  // namespace\n\n")
    out.append("std::span<const EntityEntry> entityTable() { return kEntities; }\n\n")
    out.append("}  // namespace icaddlint\n")
    return "".join(out)


def name_file(table, version):
    out = [HEADER.format(source=f"// the Unicode {version} character names (UnicodeData.txt; for controls\n"
                         "// the first alias of NameAliases.txt), for the blocks the generator lists")]
    out.append("constexpr NameEntry kNames[] = {\n")
    for cp, name in table:
        out.append(f"    {{0x{cp:04X}, {quoted(name)}}},\n")
    out.append("};\n")
    out.append("static_assert(strictlyAscending(kNames));\n\n")
    out.append("}  // namespace\n\n")
    out.append("std::span<const NameEntry> unicodeNameTable() { return kNames; }\n\n")
    out.append("}  // namespace icaddlint\n")
    return "".join(out)


def composition_file(table, version):
    out = [HEADER.format(source=f"// the Unicode {version} canonical decompositions (UnicodeData.txt) of\n"
                         "// Latin letters into a letter and one combining mark, less the\n"
                         "// composition exclusions")]
    out.append("constexpr CompositionEntry kCompositions[] = {\n")
    for base, mark, cp in table:
        out.append(f"    {{0x{base:04X}, 0x{mark:04X}, 0x{cp:04X}}},\n")
    out.append("};\n")
    out.append("static_assert(strictlyAscending(kCompositions));\n\n")
    out.append("}  // namespace\n\n")
    out.append("std::span<const CompositionEntry> latinCompositionTable() { return kCompositions; }\n\n")
    out.append("}  // namespace icaddlint\n")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the checked-in files instead of writing them")
    args = parser.parse_args()
    for path in (ENTITY_DIR, XHTML_DIR, UNICODE_DIR):
        if not os.path.isdir(path):
            print(f"generate.py: {path} is missing; install w3c-sgml-lib and unicode-data",
                  file=sys.stderr)
            return SKIPPED if args.check else 1

    data = read_unicode_data()
    version = unicode_version()
    outputs = {
        "entity_table.cc": entity_file(build_entity_table()),
        "unicode_names.cc": name_file(build_name_table(data), version),
        "latin_compositions.cc": composition_file(build_composition_table(data), version),
    }
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "encoding")
    stale = []
    for name, text in outputs.items():
        path = os.path.normpath(os.path.join(target, name))
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(path)
            except FileNotFoundError:
                stale.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        print("generate.py: out of date, run tools/entities/generate.py: " + ", ".join(stale),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
