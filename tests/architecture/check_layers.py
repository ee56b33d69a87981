#!/usr/bin/env python3
"""Checks that each folder of src/ includes only from the layers below it (and itself).

Usage: check_layers.py SOURCE_DIR

The layers, lowest first (the README's picture for developers shows the same):
  data            storage: the database (file or server), record sets, settings; QtCore only
  formats         the card formats (vCard, CSV), on data's schema; QtCore only
  pages           writing a profile page, on the data layer
  ui              the toolkit layer the windows stand on
  accounts, profiles   the windows, each on the toolkit layer, never on each other
  app             the program: main window, start-up, the windows' registry
  cli             the command-line program, on data and formats only (no widgets)
The build's targets follow the same lines; this check also catches an include that happens to link.
"""
import pathlib
import re
import sys

ALLOWED = {
    "data": set(),
    "formats": {"data"},
    "pages": {"data"},
    "ui": {"data", "pages"},
    "accounts": {"data", "ui"},
    "profiles": {"data", "pages", "ui"},
    "app": {"data", "pages", "ui", "accounts", "profiles"},
    "cli": {"data", "formats"},
}
# Qt modules a layer may use: the lower layers stay free of widgets and of the web engine.
QT_WIDGETS = re.compile(r"#include <(QtWidgets/|QtWebEngine|QWebEngine|QWidget|QApplication|QMessageBox|"
                        r"QDialog|QMainWindow|QLineEdit|QPushButton|QLabel)")
NO_WIDGETS = {"data", "formats", "pages", "cli"}

INCLUDE = re.compile(r'#include "([a-z_]+)/')


def main():
    src = pathlib.Path(sys.argv[1]) / "src"
    faults = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in ALLOWED:
            faults.append(f"src/{folder}/ is no layer this check knows: add it to ALLOWED with what it may use")
            continue
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in {".h", ".cpp"}:
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line.strip())
                where = f"{path.relative_to(src.parent)}:{number}"
                if match:
                    used = match.group(1)
                    if used != folder and used not in ALLOWED[folder]:
                        faults.append(f"{where}: src/{folder}/ includes from src/{used}/, a layer it may not use")
                if folder in NO_WIDGETS and QT_WIDGETS.match(line.strip()):
                    faults.append(f"{where}: src/{folder}/ uses widgets or the web engine: {line.strip()}")
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print(f"layers kept: {', '.join(folders)}")


if __name__ == "__main__":
    main()
