#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes kelmori's shell completions for bash and zsh from the program's table of options.

Usage: kelmori-tables options | make_completions.py BASH_FILE ZSH_FILE

The table comes as `kelmori-tables options` prints it: a header line, then one tab-separated
line for each form of each option (name, alias, kind, value, choices, range, default, places,
page, field). An option with choices completes them; --record completes files and folders,
and "-"; the other values (moments, sizes, numbers) have nothing to complete.
"""
import sys


def read_table(lines):
    """The options in the table's order: name -> {alias, kind, values, choices, range}."""
    options = {}
    header = None
    for line in lines:
        line = line.rstrip("\n")
        if not line:
            continue
        if line.startswith("# "):
            header = line[2:].split("\t")
            continue
        if header is None:
            sys.exit("make_completions: the table has no header line")
        cells = dict(zip(header, line.split("\t")))
        option = options.setdefault(cells["name"], {
            "alias": cells["alias"], "kind": cells["kind"], "values": [],
            "choices": cells["choices"], "range": cells["range"]})
        if cells["value"]:
            option["values"].append(cells["value"])
    if not options:
        sys.exit("make_completions: the table lists no options")
    return options


def choice_words(option):
    # A whole number's choices are the word it takes besides ("max").
    return [word for word in option["choices"].split("|") if word]


def what_it_takes(option):
    """A short description of the value, for zsh's message."""
    if option["range"]:
        return f"{'|'.join(option['values'])}, {option['range']}"
    return "|".join(option["values"]) or "value"


def bash_script(options):
    takes_value = [name for name, option in options.items() if option["kind"] != "flag"]
    words = []
    for name, option in options.items():
        words.append(name)
        if option["alias"]:
            words.append(option["alias"])
    cases = []
    for name, option in options.items():
        if option["kind"] == "flag":
            continue
        if name == "--record":
            cases.append(f'    {name})\n'
                         '      compopt -o filenames 2>/dev/null\n'
                         '      COMPREPLY=($(compgen -f -- "$cur") $(compgen -W "-" -- "$cur"))\n'
                         '      return ;;')
        elif choice_words(option):
            cases.append(f'    {name})\n'
                         f'      COMPREPLY=($(compgen -W "{" ".join(choice_words(option))}" -- "$cur"))\n'
                         '      return ;;')
    nothing = [name for name in takes_value
               if name != "--record" and not choice_words(options[name])]
    if nothing:
        cases.append(f'    {"|".join(nothing)})\n'
                     '      # A moment, a size or a number: nothing to complete.\n'
                     '      COMPREPLY=()\n'
                     '      return ;;')
    return f"""# bash completion for kelmori                              -*- shell-script -*-
# SPDX-License-Identifier: MIT
# Made from kelmori's table of options by tools/make_completions.py when kelmori is built.

_kelmori() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}}
  local prev=
  ((COMP_CWORD > 0)) && prev=${{COMP_WORDS[COMP_CWORD - 1]}}
  case $prev in
{chr(10).join(cases)}
  esac
  COMPREPLY=($(compgen -W "{" ".join(words)}" -- "$cur"))
}}
complete -F _kelmori kelmori
"""


def zsh_quote(text):
    # Inside the single quotes of one of _arguments' option descriptions: no quote, no brackets,
    # no colon.
    return (text.replace("'", "").replace("[", "(").replace("]", ")")
            .replace(":", " ").replace("\\", ""))


def zsh_script(options):
    specs = []
    for name, option in options.items():
        names = f"{{{option['alias']},{name}}}" if option["alias"] else name
        exclusive = f"'({option['alias']} {name})'" if option["alias"] else ""
        if option["kind"] == "flag":
            specs.append(f"    {exclusive}{names}'[{zsh_quote(name[2:].replace('-', ' '))}]'")
            continue
        if name == "--record":
            action = "_files"
        elif choice_words(option):
            action = "(" + " ".join(choice_words(option)) + ")"
        else:
            action = " "
        message = zsh_quote(what_it_takes(option))
        specs.append(f"    {exclusive}{names}'[{message}]:{zsh_quote(name[2:])}:{action}'")
    body = " \\\n".join(specs)
    return f"""#compdef kelmori
# SPDX-License-Identifier: MIT
# Made from kelmori's table of options by tools/make_completions.py when kelmori is built.

_arguments -s \\
{body}
"""


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    options = read_table(sys.stdin)
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write(bash_script(options))
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write(zsh_script(options))


if __name__ == "__main__":
    main()
