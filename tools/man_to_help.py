#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the text of --help from the manual page's source, so that the two cannot drift.

The help is the manual page's NAME, SYNOPSIS, OPTIONS, KEYS and EXIT STATUS sections as plain
text at 80 columns; the longer sections stay in the manual page alone. The output is C++ for
the program to include (src/host/command_line/help_text.cpp): the text before the options,
each entry of OPTIONS as its tag ("--at T", "--quiet, -q") and its text, not yet wrapped, and
the text after the options. The program lists the entries in the order of its table of
options and wraps them, and a test holds the entries and the table to each other.

  man_to_help.py MANUAL OUTPUT
"""
import re
import sys
import textwrap

WIDTH = 80
WIDEST_TAG_COLUMN = 26  # where an entry's text starts at the most; a longer tag has a line of its own
SHOWN_SECTIONS = ("NAME", "SYNOPSIS", "OPTIONS", "KEYS", "EXIT STATUS")
FONT_MACROS = {".B": " ", ".I": " ", ".BR": "", ".RB": "", ".IR": "", ".RI": "", ".BI": "",
               ".IB": ""}
PARAGRAPH_MACROS = (".PP", ".LP", ".P", ".br")
NO_BREAK = "\0"  # a space the text is not broken at, a plain space once wrapped
ESCAPES = {"\\fB": "", "\\fI": "", "\\fR": "", "\\fP": "", "\\&": "", "\\-": "-",
           "\\(em": "--", "\\e": "\\", "\\ ": NO_BREAK, "\\~": NO_BREAK}
ESCAPE = re.compile(r"\\\(..|\\f.|\\.")


class Paragraph:
    def __init__(self, tagged):
        self.tagged = tagged
        self.tag = None
        self.parts = []

    def text(self):
        return " ".join(self.parts)


def plain(text):
    for escape in ESCAPE.findall(text):
        if escape not in ESCAPES:
            sys.exit(f"man_to_help: an escape this script does not know: {escape} in {text!r}")
    return ESCAPE.sub(lambda found: ESCAPES[found.group(0)], text)


def macro_text(macro, arguments):
    words = [quoted if quoted or bare == "" else bare
             for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', arguments)]
    return plain(FONT_MACROS[macro].join(words))


def read_sections(lines):
    """The manual page as {section: [Paragraph]}, in order."""
    sections = {}
    paragraphs = None
    current = None
    wants_tag = False
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\n")
        if line.startswith(".\\\"") or line == ".":
            continue
        if line.startswith("."):
            macro, _, arguments = line.partition(" ")
            if macro == ".TH":
                continue
            if macro == ".SH":
                paragraphs = sections.setdefault(arguments.strip('"'), [])
                current = None
                continue
            if macro == ".TP":
                current = Paragraph(tagged=True)
                paragraphs.append(current)
                wants_tag = True
                continue
            if macro in PARAGRAPH_MACROS:
                current = None
                continue
            if macro not in FONT_MACROS:
                sys.exit(f"man_to_help: line {number}: a macro this script does not know: {macro}")
            text = macro_text(macro, arguments)
        else:
            text = plain(line)
        if current is None:
            current = Paragraph(tagged=False)
            paragraphs.append(current)
        if wants_tag:
            current.tag = text
            wants_tag = False
        else:
            current.parts.append(text)
    return sections


def wrap(text, indent="", first=None):
    lines = textwrap.fill(text, WIDTH, initial_indent=indent if first is None else first,
                          subsequent_indent=indent, break_on_hyphens=False,
                          break_long_words=False)
    return lines.replace(NO_BREAK, " ")


def tagged_entries(paragraphs):
    """Tagged paragraphs as "  TAG   text", the texts in one column; untagged ones below."""
    tags = [p.tag for p in paragraphs if p.tagged]
    column = min(max(len(tag) for tag in tags) + 4, WIDEST_TAG_COLUMN) if tags else 2
    out = []
    for paragraph in paragraphs:
        if not paragraph.tagged:
            out.append(wrap(paragraph.text(), "  "))
        elif len(paragraph.tag) + 4 > column:
            out.append("  " + paragraph.tag + "\n" + wrap(paragraph.text(), " " * column))
        else:
            out.append(wrap(paragraph.text(), " " * column,
                            "  " + paragraph.tag.ljust(column - 2)))
    return "\n".join(out)


def c_string(text):
    """A C++ string literal of the text, a space the text is not broken at as \\037."""
    escaped = (text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
               .replace(NO_BREAK, "\\037"))
    if any(ord(c) < 32 or ord(c) == 127 for c in escaped):
        sys.exit(f"man_to_help: a control character in {text!r}")
    return '"' + escaped + '"'


def help_parts(sections):
    """The help before the options' entries, the entries as (tag, text), and the help after."""
    name = sections["NAME"][0].text()
    program, _, summary = name.partition(" - ")
    usage = [p.text() for p in sections["SYNOPSIS"]]
    head = [
        "\n".join(wrap(line, " " * 15, "Usage: " if i == 0 else " " * 7)
                  for i, line in enumerate(usage)),
        wrap(summary[:1].upper() + summary[1:] + "."),
        "Options:\n",
    ]
    entries = []
    for paragraph in sections["OPTIONS"]:
        if not paragraph.tagged:
            sys.exit("man_to_help: OPTIONS holds text outside an entry: " + paragraph.text())
        entries.append((paragraph.tag.replace(NO_BREAK, " "), paragraph.text()))
    tail = [
        "",
        "Keys:\n" + "\n\n".join(wrap(p.text(), "  ") for p in sections["KEYS"]),
        "Exit status:\n" + tagged_entries(sections["EXIT STATUS"]),
    ]
    if any(section not in SHOWN_SECTIONS for section in sections):
        tail.append(f"The manual page, man {program}, says more.")
    return "\n\n".join(head), entries, "\n\n".join(tail) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    manual_path, output_path = sys.argv[1], sys.argv[2]
    with open(manual_path, encoding="utf-8") as manual:
        sections = read_sections(manual)
    head, entries, tail = help_parts(sections)
    too_wide = [line for line in (head + tail).splitlines() if len(line) > WIDTH]
    if too_wide:
        sys.exit("man_to_help: lines wider than %d columns:\n%s" % (WIDTH, "\n".join(too_wide)))
    lines = ["// Made from " + manual_path.rsplit("/", 1)[-1] +
             " by tools/man_to_help.py when the program is configured: edit the manual page.",
             "constexpr std::string_view kManualHead = " + c_string(head) + ";",
             "constexpr ManualEntry kManualOptions[] = {"]
    lines += ["    {%s, %s}," % (c_string(tag), c_string(text)) for tag, text in entries]
    lines += ["};", "constexpr std::string_view kManualTail = " + c_string(tail) + ";", ""]
    with open(output_path, "w", encoding="utf-8") as output:
        output.write("\n".join(lines))


if __name__ == "__main__":
    main()
