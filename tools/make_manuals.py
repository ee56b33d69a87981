#!/usr/bin/env python3
"""Makes the manual pages and the bash completion from the programs' own help texts.

Usage: make_manuals.py BUILT_PROGRAM_FOLDER OUTPUT_FOLDER

The help texts are the one source: the pages and the completion are made from what
`vitacard-cli --help`, `vitacard-cli help <command>` and `vitacard-app --help` print, so they cannot
say other than the programs do. (help2man reads one --help only and knows nothing of subcommands.)
"""

import datetime
import os
import re
import subprocess
import sys


def run(program, *arguments):
    result = subprocess.run([program, *arguments], check=True, capture_output=True, text=True,
                            env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    return result.stdout


def roff(text):
    """Text as roff: backslashes and leading dots or quotes made harmless, hyphens kept as minus signs."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\n".join(("\\&" + line if line.startswith((".", "'")) else line) for line in text.split("\n"))


def sections(help_text):
    """The help text's blocks: a heading line ending in ':' followed by indented lines."""
    blocks, current, name = {}, [], None
    for line in help_text.splitlines():
        heading = re.fullmatch(r"([A-Z][A-Za-z ]*):", line)
        if heading:
            name, current = heading.group(1), []
            blocks[name] = current
        elif name is not None and (line.startswith(" ") or not line.strip()):
            current.append(line)
        else:
            name = None
            blocks.setdefault("", []).append(line)
    return blocks


def entries(lines):
    """'  name   text' lines (a text may go on over the following, more indented lines) as pairs."""
    pairs = []
    for line in lines:
        if not line.strip():
            continue
        match = re.match(r"  (\S.*?)(?:\s{2,}(.*))?$", line)
        if match and not line.startswith("   "):
            pairs.append([match.group(1), match.group(2) or ""])
        elif pairs:
            pairs[-1][1] += " " + line.strip()
    return pairs


def option_names(help_text):
    names = []
    for option, _ in entries(sections(help_text).get("Options", [])):
        for part in option.split(","):
            word = part.strip().split(" ")[0]
            if word.startswith("-"):
                names.append(word)
    return names


def tagged(pairs):
    return "".join(f".TP\n.B {roff(name)}\n{roff(text)}\n" for name, text in pairs)


def header(name, date, version, summary):
    return (f'.TH {name.upper()} 1 "{date}" "Vitacard {version}" "User Commands"\n.nh\n'
            f".SH NAME\n{roff(name)} \\- {roff(summary)}\n")


def cli_manual(cli, date):
    overview = run(cli, "--help")
    version = run(cli, "--version").split()[-1]
    blocks = sections(overview)
    intro = [line for line in blocks.get("", []) if line.strip() and not line.startswith("Usage:")]
    commands = entries(blocks["Commands"])
    page = header("vitacard-cli", date, version, "the command-line companion of Vitacard")
    page += ".SH SYNOPSIS\n.B vitacard\\-cli\n[\\fB\\-\\-folder\\fR \\fIdir\\fR] \\fIcommand\\fR [\\fIoptions\\fR]\n"
    page += ".SH DESCRIPTION\n" + roff(intro[0]) + "\n"
    page += ".SH COMMANDS\n"
    for name, _ in commands:
        help_text = run(cli, "help", name)
        command_blocks = sections(help_text)
        lines = [line for line in command_blocks.get("", []) if line.strip()]
        usage = lines[0].removeprefix("Usage: ")
        page += f".SS {roff(name)}\n.B {roff(usage)}\n.PP\n" + roff(" ".join(lines[1:])) + "\n"
        # --folder and --help are the same for every command: they are told once, under OPTIONS.
        own = [(option, text) for option, text in entries(command_blocks.get("Options", []))
               if not option.startswith(("--folder", "-h, --help"))]
        page += tagged(own)
        page += tagged(entries(command_blocks.get("Arguments", [])))
    page += ".SH OPTIONS\n" + tagged(entries(blocks["Options"]))
    page += ".SH EXIT STATUS\n" + tagged(entries(blocks["Exit codes"]))
    page += files_section()
    page += ".SH SEE ALSO\n.BR vitacard\\-app (1)\n"
    return page, commands


def app_manual(app, date):
    help_text = run(app, "--help")
    version = run(app, "--version").split()[-1]
    blocks = sections(help_text)
    text = [line for line in blocks.get("", []) if line.strip() and not line.startswith("Usage:")]
    page = header("vitacard-app", date, version, "personal profile cards behind a sign-in")
    page += ".SH SYNOPSIS\n.B vitacard\\-app\n[\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR]\n"
    page += ".SH DESCRIPTION\n" + "\n.PP\n".join(roff(line) for line in text) + "\n"
    page += ".SH OPTIONS\n" + tagged(entries(blocks["Options"]))
    page += files_section()
    page += ".SH SEE ALSO\n.BR vitacard\\-cli (1)\n"
    return page


def files_section():
    files = [
        ("vitacard.db", "the encrypted database of the cards and accounts, in the program folder"),
        ("vitacard.ini", "the setting: the database key, or the database server (readable by you only)"),
        ("vitacard/", "the page folder: the pages the program writes"),
        ("vitacard.lock", "while the program, or a command that must run alone, works on the folder"),
    ]
    return ".SH FILES\n" + tagged(files)


def completion(cli, commands):
    """A bash completion of the commands and of each command's options."""
    cases = []
    for name, _ in commands:
        options = " ".join(option_names(run(cli, "help", name)))
        cases.append(f"        {name}) opts='{options}' ;;")
    top = " ".join(option_names(run(cli, "--help")))
    names = " ".join(name for name, _ in commands) + " help"
    return f"""# bash completion for vitacard-cli (made from its help texts)
_vitacard_cli()
{{
    local cur prev command="" i opts
    cur="${{COMP_WORDS[COMP_CWORD]}}"
    prev="${{COMP_WORDS[COMP_CWORD-1]}}"
    for ((i = 1; i < COMP_CWORD; i++)); do
        case "${{COMP_WORDS[i]}}" in
            --folder) ((i++)) ;;
            -*) ;;
            *) command="${{COMP_WORDS[i]}}"; break ;;
        esac
    done
    case "$prev" in
        --folder) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W 'vcard csv' -- "$cur")); return ;;
        --output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    esac
    if [[ -z "$command" ]]; then
        COMPREPLY=($(compgen -W '{names} {top}' -- "$cur"))
        return
    fi
    case "$command" in
{chr(10).join(cases)}
        help) COMPREPLY=($(compgen -W '{" ".join(name for name, _ in commands)}' -- "$cur")); return ;;
        *) opts='' ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}}
complete -o filenames -F _vitacard_cli vitacard-cli
"""


def main():
    folder, output = sys.argv[1], sys.argv[2]
    suffix = ".exe" if os.name == "nt" else ""
    cli = os.path.join(folder, "vitacard-cli" + suffix)
    app = os.path.join(folder, "vitacard-app" + suffix)
    # A fixed date keeps the build reproducible: the one of the sources' last change, when given.
    stamp = int(os.environ.get("SOURCE_DATE_EPOCH", "0")) or None
    date = (datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc) if stamp
            else datetime.datetime.now(datetime.timezone.utc)).strftime("%Y-%m-%d")
    os.makedirs(output, exist_ok=True)
    cli_page, commands = cli_manual(cli, date)
    with open(os.path.join(output, "vitacard-cli.1"), "w", encoding="utf-8") as f:
        f.write(cli_page)
    with open(os.path.join(output, "vitacard-app.1"), "w", encoding="utf-8") as f:
        f.write(app_manual(app, date))
    with open(os.path.join(output, "vitacard-cli.bash"), "w", encoding="utf-8") as f:
        f.write(completion(cli, commands))


if __name__ == "__main__":
    main()
