#!/usr/bin/env python3
"""Turns the Public Suffix List (public_suffix_list.dat) into the C++ table that net/PublicSuffix.hpp declares.

Usage: PublicSuffixTable.py LIST OUTPUT VERSION

Every rule of the list (its ICANN and its private section) becomes one entry, as the list writes
it ("com.cn", "*.ck", "!www.ck"), in small letters, each label of letters beyond ASCII in its
punycode form ("xn--..."), as host names reach the cookie store. The entries are sorted by their
bytes, so the program finds one by binary search. VERSION names the list's version (the Debian
package's) and goes into the file's first line with the list's SHA-256.
"""
import hashlib
import sys


def ascii_rule(rule: str) -> str:
    prefix = ""
    if rule.startswith("!"):
        prefix, rule = "!", rule[1:]
    labels = []
    for label in rule.lower().split("."):
        if label.isascii():
            labels.append(label)
        else:
            labels.append("xn--" + label.encode("punycode").decode("ascii"))
    return prefix + ".".join(labels)


def main() -> int:
    source, output, version = sys.argv[1], sys.argv[2], sys.argv[3]
    data = open(source, "rb").read()
    digest = hashlib.sha256(data).hexdigest()
    rules = set()
    for line in data.decode("utf-8").splitlines():
        # A rule is the line's first word; comments begin with "//".
        words = line.split()
        if not words or words[0].startswith("//"):
            continue
        rules.add(ascii_rule(words[0]))
    entries = sorted(rules, key=lambda r: r.encode("ascii"))
    with open(output, "w", encoding="ascii", newline="\n") as out:
        out.write(f"// Made by cmake/PublicSuffixTable.py from the Public Suffix List {version}"
                  f" (SHA-256 {digest}); not to be edited.\n")
        out.write('#include "net/PublicSuffix.hpp"\n\n')
        out.write("namespace tw::net {\n")
        out.write("namespace {\n\n")
        out.write("constexpr std::string_view kRules[] = {\n")
        for entry in entries:
            out.write(f'    "{entry}",\n')
        out.write("};\n\n")
        out.write("} // namespace\n\n")
        out.write("const std::span<const std::string_view> kPublicSuffixRules(kRules);\n")
        out.write(f'const std::string_view kPublicSuffixListVersion = "{version}";\n\n')
        out.write("} // namespace tw::net\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
