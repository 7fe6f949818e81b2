#!/usr/bin/env python3
"""Prints the pinned-release rows of src/catalog/components.cpp for review.

Reads checksum lists (files or https addresses) and finds the official
Windows x64 file of each component in them:

  tools/pinned_rows.py --node 22.23.5 --git 2.56.1 --python 3.13.17 LIST...

A list may be
  - a sha256sum-style list ("HASH  NAME"), as Node.js publishes SHASUMS256.txt
    (also inside its signed release announcement);
  - a release-note table ("NAME | HASH"), as each Git for Windows release and
    its announcement mail have; any line that names the file (alone, quoted
    or as the last part of an address) and carries one hash counts;
  - a winget manifest (InstallerUrl / InstallerSha256);
  - a JSON document whose objects name the file ("url", "name",
    "browser_download_url", "downloadLocation", "fileName") beside its hash
    ("hash", "sha256", "sha256_sum", "digest": "sha256:...", a {"sha256": ...}
    object, or SPDX "checksums"): Scoop manifests, GitHub's release data,
    Python's SBOM (FILE.spdx.json);
  - a Sigstore bundle of the file (saved as FILE.sigstore, as Python
    publishes one beside each installer): its message digest is the file's
    SHA-256.

Sizes are read from the same lists: "size" / "filesize" beside the file in a
JSON document (GitHub's release data lists each asset's size), or, on a line
naming the file, a number of bytes ("29,941,280 bytes") or a table cell
holding only digits.

A row is printed when the lists that name the file agree on its hash, with a
warning when only one list names it; when none does, or they disagree, the
script says so and exits with status 1. The size goes into the row when the
lists that give one agree; otherwise the row gets 0 and the note to set the
row's byte limit (maxBytes) instead. Each site's path follows the layout the
table already uses for that component.
Nothing here runs in the tests: a maintainer runs it when a new release is
pinned and compares its output with the table.
"""

import argparse
import base64
import binascii
import json
import os
import re
import sys
import urllib.request

HEX64 = re.compile(r"\b[0-9a-fA-F]{64}\b")
# Digits with optional thousands separators, followed by a byte unit.
BYTES = re.compile(r"\b(\d{1,3}(?:[ ,_.]\d{3})+|\d{4,})\s*(?:bytes|Bytes|B)\b")
CELL_DIGITS = re.compile(r"^\d{4,}$")
# A file is named by a word of a line, alone, quoted, or as an address's end.
WORDS = re.compile(r"[\s|\"'`<>=()\[\],;]+")
QUOTES = "*:."


def node_file(v):
    return f"node-v{v}-x64.msi"


def git_file(v):
    return f"PortableGit-{v}-64-bit.7z.exe"


def python_file(v):
    return f"python-{v}-amd64.exe"


def node_paths(v):
    return [("NPMMirror", f"node/v{v}/{node_file(v)}"),
            ("CloudMirror", f"nodejs/v{v}/{node_file(v)}"),
            ("Publisher", f"v{v}/{node_file(v)}")]


def git_tag(v):
    # 2.47.1 -> v2.47.1.windows.1; a Windows-only follow-up 2.47.1.2 -> v2.47.1.windows.2
    parts = v.split(".")
    if len(parts) == 4:
        return f"v{'.'.join(parts[:3])}.windows.{parts[3]}"
    return f"v{v}.windows.1"


def git_paths(v):
    tag = git_tag(v)
    return [("NPMMirror", f"git-for-windows/{tag}/{git_file(v)}"),
            ("CloudMirror", f"git-for-windows/{tag}/{git_file(v)}"),
            ("Publisher", f"{tag}/{git_file(v)}")]


def python_paths(v):
    return [("NPMMirror", f"python/{v}/{python_file(v)}"),
            ("CloudMirror", f"python/{v}/{python_file(v)}"),
            ("Publisher", f"{v}/{python_file(v)}")]


# (component, title, file name, site paths, constant prefix of its table entries)
COMPONENTS = [
    ("node", "Node.js", node_file, node_paths, "kNode"),
    ("git", "Git for Windows", git_file, git_paths, "kGit"),
    ("python", "Python", python_file, python_paths, "kPython"),
]


def read(source):
    if source.startswith("https://"):
        with urllib.request.urlopen(source, timeout=60) as r:  # noqa: S310 (https only)
            return r.read().decode("utf-8", "replace")
    with open(source, encoding="utf-8", errors="replace") as f:
        return f.read()


def last_part(address):
    """The file name an address or path ends in ("…/a.exe#/setup.exe" -> "a.exe")."""
    return address.split("#")[0].split("?")[0].rstrip("/").split("/")[-1]


def names_file(word, name):
    return last_part(word.strip(QUOTES)) == name


def sha256_of(value):
    """A SHA-256 written as hex, "sha256:hex" or {"sha256": hex}; None otherwise."""
    if isinstance(value, dict):
        for k, v in value.items():
            if k.lower() in ("sha256", "sha-256", "sha2_256"):
                return sha256_of(v)
        return None
    if not isinstance(value, str):
        return None
    algo, _, digest = value.rpartition(":")
    if algo and algo.lower() not in ("sha256", "sha-256"):
        return None  # Scoop's "md5:…" and the like
    return digest.lower() if HEX64.fullmatch(digest) else None


def size_of(value):
    if isinstance(value, int) and not isinstance(value, bool) and value > 0:
        return value
    if isinstance(value, str) and value.isdigit():
        return int(value)
    return None


def line_facts(text, name):
    """Hashes and sizes on the lines that name the file."""
    hashes, sizes = set(), set()
    # Quoted-printable mail (a "=" at a line end) is joined first.
    joined = re.sub(r"=\r?\n(> ?)?", "", text)
    for line in joined.splitlines():
        if name not in line:
            continue
        if not any(names_file(w, name) for w in WORDS.split(line)):
            continue
        hashes.update(h.lower() for h in HEX64.findall(line))
        without_hashes = HEX64.sub(" ", line)
        for m in BYTES.finditer(without_hashes):
            sizes.add(int(re.sub(r"\D", "", m.group(1))))
        if "|" in without_hashes:
            for cell in without_hashes.split("|"):
                if CELL_DIGITS.match(cell.strip()):
                    sizes.add(int(cell.strip()))
    return hashes, sizes


def yaml_facts(text, name):
    """winget: the hash line that follows the file's address."""
    hashes = set()
    for m in re.finditer(r"InstallerUrl:\s*(\S+)\s*\n\s*InstallerSha256:\s*([0-9a-fA-F]{64})", text):
        if last_part(m.group(1)) == name:
            hashes.add(m.group(2).lower())
    return hashes


NAME_KEYS = ("url", "name", "browser_download_url", "downloadLocation", "fileName",
             "packageFileName")
HASH_KEYS = ("hash", "sha256", "sha256_sum", "digest")
SIZE_KEYS = ("size", "filesize")


def json_facts(text, name):
    """Objects of a JSON document that name the file beside its hash or size."""
    hashes, sizes = set(), set()
    try:
        doc = json.loads(text)
    except ValueError:
        return hashes, sizes

    def names(node):
        for k in NAME_KEYS:
            v = node.get(k)
            if isinstance(v, str) and last_part(v) == name:
                return True
        return False

    def walk(node):
        if isinstance(node, dict):
            urls, found = node.get("url"), node.get("hash")
            # Scoop: a list of addresses with the list of their hashes.
            if isinstance(urls, list) and isinstance(found, list):
                for u, h in zip(urls, found):
                    if isinstance(u, str) and last_part(u) == name and sha256_of(h):
                        hashes.add(sha256_of(h))
            if names(node):
                for k in HASH_KEYS:
                    if sha256_of(node.get(k)):
                        hashes.add(sha256_of(node.get(k)))
                for c in node.get("checksums") or []:  # SPDX
                    if isinstance(c, dict) and str(c.get("algorithm", "")).upper() == "SHA256":
                        if sha256_of(c.get("checksumValue")):
                            hashes.add(sha256_of(c.get("checksumValue")))
                for k in SIZE_KEYS:
                    if size_of(node.get(k)):
                        sizes.add(size_of(node.get(k)))
            for v in node.values():
                walk(v)
        elif isinstance(node, list):
            for v in node:
                walk(v)

    walk(doc)
    return hashes, sizes


def sigstore_facts(source, text, name):
    """A Sigstore bundle names no file: it is the file's when saved as FILE.sigstore."""
    if last_part(source) != name + ".sigstore":
        return set()
    try:
        digest = json.loads(text)["messageSignature"]["messageDigest"]
    except (ValueError, KeyError, TypeError):
        return set()
    if str(digest.get("algorithm", "")).upper() != "SHA2_256":
        return set()
    try:
        raw = base64.b64decode(digest.get("digest", ""), validate=True)
    except (binascii.Error, ValueError):
        return set()
    return {raw.hex()} if len(raw) == 32 else set()


def facts_in(source, text, name):
    """Every SHA-256 and size the text gives for the file `name`."""
    try:
        json.loads(text)
        # A JSON document is read by its structure only: one of its lines may
        # hold every file's hash.
        hashes, sizes = set(), set()
    except ValueError:
        hashes, sizes = line_facts(text, name)
    hashes |= yaml_facts(text, name)
    jh, js = json_facts(text, name)
    hashes |= jh
    sizes |= js
    hashes |= sigstore_facts(source, text, name)
    return hashes, sizes


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--node")
    ap.add_argument("--git")
    ap.add_argument("--python")
    ap.add_argument("lists", nargs="+", help="checksum lists: files or https addresses")
    args = ap.parse_args()
    texts = [(src, read(src)) for src in args.lists]
    status = 0
    for key, title, file_of, paths_of, const in COMPONENTS:
        version = getattr(args, key)
        if not version:
            continue
        name = file_of(version)
        seen, sized = {}, {}
        for src, text in texts:
            hashes, sizes = facts_in(src, text, name)
            for h in hashes:
                seen.setdefault(h, []).append(os.path.basename(src) if os.path.exists(src) else src)
            for s in sizes:
                sized.setdefault(s, []).append(os.path.basename(src) if os.path.exists(src) else src)
        print(f"// {title} {version}: {name}")
        for h, srcs in seen.items():
            for s in srcs:
                print(f"//   sha256 {h}  from {s}")
        for n, srcs in sized.items():
            for s in srcs:
                print(f"//   size {n}  from {s}")
        if len(seen) != 1:
            why = "no list names it" if not seen else "the lists disagree"
            print(f"//   NOT PINNED: {why}\n")
            status = 1
            continue
        (digest, srcs), = seen.items()
        if len(srcs) < 2:
            print("//   ONLY ONE LIST NAMES IT: pin it only after checking another record by hand")
        size = 0
        if len(sized) == 1:
            (size, size_srcs), = sized.items()
            if len(size_srcs) < 2:
                print("//   ONLY ONE LIST GIVES THE SIZE: check it against another record by hand")
        elif sized:
            print("//   THE SIZES DISAGREE: size left 0")
        if size == 0:
            print("//   no size: set the row's maxBytes to about twice the last known size")
        print(f"constexpr SitePath {const}Paths[] = {{")
        for site, path in paths_of(version):
            print(f'    {{Site::{site}, "{path}"}},')
        print("};")
        print(f'constexpr PinnedRelease {const}Pinned = {{"{title}", "{version}", "{name}",')
        print(f'    "{digest}", {size}, ...}};\n')
    return status


if __name__ == "__main__":
    sys.exit(main())
