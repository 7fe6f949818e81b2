#!/usr/bin/env python3
"""Prints the pinned-release rows of src/catalog/components.cpp for review.

Reads checksum lists (files or https addresses) and finds the official
Windows x64 file of each component in them:

  tools/pinned_rows.py --node 22.11.0 --git 2.47.1 --python 3.12.10 LIST...

A list may be
  - a sha256sum-style list ("HASH  NAME"), as Node.js publishes SHASUMS256.txt;
  - a release-note table ("NAME | HASH"), as each Git for Windows release has;
  - a package manifest that names the file's address and its hash
    (InstallerUrl / InstallerSha256, or "url" / "hash" pairs of a JSON manifest).

A row is printed when the lists that name the file agree on its hash, with a
warning when only one list names it; when none does, or they disagree, the
script says so and exits with status 1.
Nothing here runs in the tests: a maintainer runs it when a new release is
pinned and compares its output with the table.
"""

import argparse
import json
import re
import sys
import urllib.request

HEX64 = re.compile(r"\b[0-9a-fA-F]{64}\b")


def node_file(v):
    return f"node-v{v}-x64.msi"


def git_file(v):
    return f"PortableGit-{v}-64-bit.7z.exe"


def python_file(v):
    return f"python-{v}-amd64.exe"


# (component, title, file name, constant prefix of its table entries)
COMPONENTS = [
    ("node", "Node.js", node_file, "kNode"),
    ("git", "Git for Windows", git_file, "kGit"),
    ("python", "Python", python_file, "kPython"),
]


def read(source):
    if source.startswith("https://"):
        with urllib.request.urlopen(source, timeout=60) as r:  # noqa: S310 (https only)
            return r.read().decode("utf-8", "replace")
    with open(source, encoding="utf-8", errors="replace") as f:
        return f.read()


def hashes_in(text, name):
    """Every SHA-256 the text gives for the file `name`."""
    found = set()
    # A line naming the file and one hash: sha256sum lists and release notes.
    # Quoted-printable mail (a "=" at a line end) is joined first.
    joined = re.sub(r"=\r?\n(> ?)?", "", text)
    for line in joined.splitlines():
        if name in line:
            words = line.replace("|", " ").split()
            if name in [w.lstrip("*") for w in words]:
                found.update(h.lower() for h in HEX64.findall(line))
    # YAML manifests: the hash line that follows the file's address.
    for m in re.finditer(r"InstallerUrl:\s*(\S+)\s*\n\s*InstallerSha256:\s*([0-9a-fA-F]{64})", text):
        if m.group(1).split("/")[-1].split("#")[0] == name:
            found.add(m.group(2).lower())
    # JSON manifests: "url" and "hash" of the same object.
    try:
        doc = json.loads(text)
    except ValueError:
        doc = None

    def walk(node):
        if isinstance(node, dict):
            url, h = node.get("url"), node.get("hash")
            if isinstance(url, str) and isinstance(h, str) and HEX64.fullmatch(h):
                if url.split("#")[0].split("/")[-1] == name:
                    found.add(h.lower())
            for v in node.values():
                walk(v)
        elif isinstance(node, list):
            for v in node:
                walk(v)

    walk(doc)
    return found


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--node")
    ap.add_argument("--git")
    ap.add_argument("--python")
    ap.add_argument("lists", nargs="+", help="checksum lists: files or https addresses")
    args = ap.parse_args()
    texts = [(src, read(src)) for src in args.lists]
    status = 0
    for key, title, file_of, const in COMPONENTS:
        version = getattr(args, key)
        if not version:
            continue
        name = file_of(version)
        seen = {}
        for src, text in texts:
            for h in hashes_in(text, name):
                seen.setdefault(h, []).append(src)
        print(f"// {title} {version}: {name}")
        for h, srcs in seen.items():
            for s in srcs:
                print(f"//   {h}  from {s}")
        if len(seen) != 1:
            why = "no list names it" if not seen else "the lists disagree"
            print(f"//   NOT PINNED: {why}\n")
            status = 1
            continue
        (digest, srcs), = seen.items()
        if len(srcs) < 2:
            print("//   ONLY ONE LIST NAMES IT: pin it only after checking another record by hand")
        print(f'constexpr PinnedRelease {const}Pinned = {{"{title}", "{version}", "{name}",')
        print(f'    "{digest}", 0, ...}};\n')
    return status


if __name__ == "__main__":
    sys.exit(main())
