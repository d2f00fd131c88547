#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the text of --help from the manual page's source, so that the two cannot drift.

The help is the manual page's NAME, SYNOPSIS, OPTIONS, KEYS and EXIT STATUS sections as plain
text at 80 columns; the longer sections stay in the manual page alone. The output is a C++
raw string literal for the program to include.

  man_to_help.py MANUAL OUTPUT [--entries TAG...]

With --entries it writes only the options' entries with those tags, each exactly as the manual
page has it ("--at T", "--quiet, -q"), for a program that takes a few of the options and says
the rest itself.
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


def entries_text(sections, tags):
    options = [p for p in sections["OPTIONS"] if p.tagged and p.tag in tags]
    missing = set(tags) - {p.tag for p in options}
    if missing:
        sys.exit("man_to_help: no such option in the manual page: " + ", ".join(sorted(missing)))
    return tagged_entries(options) + "\n"


def help_text(sections):
    options = sections["OPTIONS"]
    name = sections["NAME"][0].text()
    program, _, summary = name.partition(" - ")
    blocks = []
    usage = [p.text() for p in sections["SYNOPSIS"]]
    blocks.append("\n".join(wrap(line, " " * 15, "Usage: " if i == 0 else " " * 7)
                            for i, line in enumerate(usage)))
    blocks.append(wrap(summary[:1].upper() + summary[1:] + "."))
    blocks.append("Options:\n" + tagged_entries(options))
    blocks.append("Keys:\n" + "\n\n".join(wrap(p.text(), "  ") for p in sections["KEYS"]))
    blocks.append("Exit status:\n" + tagged_entries(sections["EXIT STATUS"]))
    if any(section not in SHOWN_SECTIONS for section in sections):
        blocks.append(f"The manual page, man {program}, says more.")
    return "\n\n".join(blocks) + "\n"


def main():
    if len(sys.argv) < 3 or (len(sys.argv) > 3 and sys.argv[3] != "--entries"):
        sys.exit(__doc__)
    manual_path, output_path, tags = sys.argv[1], sys.argv[2], sys.argv[4:]
    with open(manual_path, encoding="utf-8") as manual:
        sections = read_sections(manual)
    text = entries_text(sections, tags) if len(sys.argv) > 3 else help_text(sections)
    too_wide = [line for line in text.splitlines() if len(line) > WIDTH]
    if too_wide:
        sys.exit("man_to_help: lines wider than %d columns:\n%s" % (WIDTH, "\n".join(too_wide)))
    if ")help\"" in text:
        sys.exit("man_to_help: the text holds the literal's closing )help\"")
    literal = ("// Made from " + manual_path.rsplit("/", 1)[-1] +
               " by tools/man_to_help.py when the program is configured: edit the manual"
               " page.\nR\"help(" + text + ")help\"\n")
    with open(output_path, "w", encoding="utf-8") as output:
        output.write(literal)


if __name__ == "__main__":
    main()
