#!/usr/bin/env python3
"""Fails, naming the file and line, on any include in src/ that runs up the
stack of folders: each folder may include only folders below it, so that a
lower layer never knows a higher one.

  check_includes.py [SRC]      checks SRC (default: the src/ of this tree)
  check_includes.py --self-test
"""
import os
import re
import sys
import tempfile

# From the bottom up. Folders on one row are siblings: they may not include
# each other, and meet only in a folder above them.
STACK = [
    ["platform"],             # the System, InputSource and OutputStream interfaces
    ["encoding"],
    # The processor-specific kernels, under everything that reads bytes in
    # bulk; the settings of a run, which every layer above may read.
    ["simd", "core"],
    ["read"],
    ["tags", "replace", "recognise"],
    ["rules"],
    ["findings"],
    # The fix run's outcomes, the least-change engine and the text guard:
    # the passes call the repairs on every breach and every plain run, so
    # they sit beneath the passes, as the rules do.
    ["repair"],
    ["scan"],
    ["render", "export"],
    ["driver", "posix"],      # the shared front end; the POSIX implementation of the interfaces
    ["cli"],
    ["lsp"],
]
# The replace engine and the recogniser are libraries of the front ends
# and the platform: no pass or renderer calls them.
REACHED_ONLY_FROM = {
    "replace": {"driver", "posix", "cli", "lsp"},
    "recognise": {"driver", "posix", "cli", "lsp"},
}
# A file in src/ itself (main.cc) stands above every folder.
TOP = len(STACK)

RANK = {folder: rank for rank, row in enumerate(STACK) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]*"')


def faults_in(src):
    faults = []
    for directory, folders, files in os.walk(src):
        folders.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cc")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, src)
            parts = relative.split(os.sep)
            folder = parts[0] if len(parts) > 1 else None
            if folder is not None and folder not in RANK:
                faults.append(f"{relative}: the folder {folder}/ has no place in the stack")
                continue
            rank = RANK[folder] if folder is not None else TOP
            with open(path, encoding="latin-1") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match or match.group(1) == folder:
                        continue
                    target = match.group(1)
                    if target not in RANK:
                        faults.append(f"{relative}:{number}: includes {target}/, which has no place in the stack")
                    elif RANK[target] > rank:
                        faults.append(f"{relative}:{number}: {folder}/ includes {target}/, which stands above it")
                    elif RANK[target] == rank:
                        faults.append(f"{relative}:{number}: {folder}/ includes its sibling {target}/")
                    elif folder is not None and folder not in REACHED_ONLY_FROM.get(target, {folder}):
                        faults.append(f"{relative}:{number}: {folder}/ includes {target}/, "
                                      f"which only the front ends and the platform use")
    return faults


def self_test():
    # Each case: files of a tree (path: text) and the faults expected, by
    # the start of their text.
    cases = [
        ("a lower folder includes a higher one",
         {"read/scan_state.h": '#pragma once\n#include "findings/finding.h"\n'},
         ["read/scan_state.h:2: read/ includes findings/"]),
        ("a pass includes a renderer",
         {"scan/run.cc": '#include "scan/run.h"\n#include "render/classic_report.h"\n'},
         ["scan/run.cc:2: scan/ includes render/"]),
        ("the repairs include a renderer",
         {"repair/diff.cc": '#include "render/text.h"\n'},
         ["repair/diff.cc:1: repair/ includes render/, which stands above it"]),
        ("siblings include each other",
         {"render/html.cc": '#include "export/document_tree.h"\n'},
         ["render/html.cc:1: render/ includes its sibling export/"]),
        ("a pass uses the replace engine",
         {"scan/x.cc": '#include "replace/replacer.h"\n'},
         ["scan/x.cc:1: scan/ includes replace/, which only"]),
        ("the decoders use a kernel",
         {"encoding/decoder.cc": '#include "simd/kernels.h"\n'},
         ["encoding/decoder.cc:1: encoding/ includes simd/, which stands above it"]),
        ("a folder the stack does not know",
         {"extra/x.h": '#include "read/place.h"\n'},
         ["extra/x.h: the folder extra/ has no place"]),
        ("an include of a folder the stack does not know",
         {"driver/x.cc": '#include "extra/y.h"\n'},
         ["driver/x.cc:1: includes extra/"]),
        ("includes that run down, into the own folder, of the system and of no folder",
         {"findings/finding.h": '#pragma once\n#include <vector>\n#include "read/place.h"\n'
                                '#include "findings/sink.h"\n#include "version.h"\n',
          "driver/driver.cc": '#include "replace/replacer.h"\n#include "driver/run_sequence.h"\n',
          "main.cc": '#include "lsp/server.h"\n#include "posix/posix_system.h"\n',
          "read/char_reader.cc": '#include "simd/kernels.h"\n#include "core/settings.h"\n',
          "read/notes.txt": '#include "driver/driver.h"\n'},
         []),
    ]
    failed = 0
    for title, files, expected in cases:
        with tempfile.TemporaryDirectory() as src:
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
                with open(os.path.join(src, path), "w") as out:
                    out.write(text)
            got = faults_in(src)
        if len(got) != len(expected) or not all(g.startswith(e) for g, e in zip(got, expected)):
            failed += 1
            print(f"FAIL {title}: expected {expected}, got {got}")
    print(f"{len(cases) - failed} of {len(cases)} cases passed")
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    faults = faults_in(src)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} faults of the stack")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
