#!/usr/bin/env python3
"""Includes point downwards only: ui -> app -> sessions -> files/logs/ras/config -> serial/platform.

check_layers.py SRC [PROGRAM...]: checks every #include "..." of SRC against the layer order,
that nothing below ui/ names a Qt Gui or Widgets header, and that no PROGRAM given links a Qt
Gui or Widgets library or libcurl. Exit 1 with one line per fault."""
import os, re, subprocess, sys

SRC = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
# What each folder may include besides itself.
MAY = {
    "ui": {"app", "modem", "ftp", "ras", "files", "logs", "config", "serial", "platform"},
    "app": {"modem", "ftp", "ras", "files", "logs", "config", "serial", "platform"},
    "modem": {"ras", "files", "logs", "config", "serial", "platform"},
    "ftp": {"ras", "files", "logs", "config", "serial", "platform"},
    "ras": {"logs", "config", "serial", "platform"},
    "files": {"logs", "config", "serial", "platform"},
    "logs": {"config", "platform"},
    "config": {"serial", "platform"},
    "serial": {"platform"},
    "platform": set(),
}
WIDGET_HEADERS = re.compile(r'^\s*#\s*include\s*<(Qt(Gui|Widgets)/|Q(Application|Widget|Dialog|MainWindow|'
                            r'Label|PushButton|LineEdit|ComboBox|MessageBox|TabWidget|PlainTextEdit|TextEdit|'
                            r'CheckBox|Painter|Font|Pixmap|Icon|Screen|GuiApplication|KeyEvent|Shortcut|Action|'
                            r'Clipboard|Palette|Color|Image|Window|Layout|GridLayout|HBoxLayout|VBoxLayout|'
                            r'GroupBox|RadioButton|SpinBox|ProgressBar|StyleFactory|Style|TextDocument)>)', re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

faults = []
for layer in sorted(os.listdir(SRC)):
    folder = os.path.join(SRC, layer)
    if not os.path.isdir(folder):
        continue
    if layer not in MAY:
        faults.append(f"src/{layer}: a folder outside the known layers")
        continue
    for name in sorted(os.listdir(folder)):
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(folder, name)
        text = open(path, encoding="utf-8", errors="replace").read()
        for inc in INCLUDE.findall(text):
            target = inc.split("/")[0] if "/" in inc else layer
            if target != layer and target not in MAY[layer]:
                faults.append(f"src/{layer}/{name}: includes {inc} ({target} is not below {layer})")
        if layer != "ui":
            for m in WIDGET_HEADERS.finditer(text):
                faults.append(f"src/{layer}/{name}: includes the widget header {m.group(1)}")
# The program for schedulers must not load the window libraries, nor the mail library at start.
for program in sys.argv[2:]:
    needed = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    for lib in re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", needed):
        if re.match(r"libQt6(Gui|Widgets|OpenGL|XcbQpa)", lib):
            faults.append(f"{os.path.basename(program)}: links {lib}")
        # Loaded when a mail goes: linked, it would cost every start its twenty libraries.
        if lib.startswith("libcurl"):
            faults.append(f"{os.path.basename(program)}: links {lib}")
for f in faults:
    print(f)
sys.exit(1 if faults else 0)
