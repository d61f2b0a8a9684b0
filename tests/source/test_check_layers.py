"""The layer check finds each kind of arrow in a small repository made for it, and
passes that repository once the arrows are gone."""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

TABLE = """| folder | what | uses | Qt |
|---|---|---|---|
| `low` | the bottom | – | none |
| `mid` | above low | `low` | Core |
| `top/sub` | nested | `mid`, `low` | none |
| `app` | anything | any | any |
"""

FILES = {
    "docs/architecture.md": TABLE,
    "low/Low.h": "#pragma once\n#include <vector>\n",
    "low/CMakeLists.txt": "add_library(t_low STATIC Low.cpp)\n",
    "mid/Mid.cpp": '#include "Mid.h"\n#include "low/Low.h"\n#include <QString>\n',
    "mid/CMakeLists.txt": "add_library(t_mid STATIC Mid.cpp)\ntarget_link_libraries(t_mid PUBLIC t_low Qt6::Core)\n",
    "top/sub/Sub.cpp": '#include "mid/Mid.h"\n',
    "app/Main.cpp": '#include "top/sub/Sub.h"\n#include <QApplication>\n',
}

ARROWS = {
    "low/Low.h": '#include "mid/Mid.h"\n',  # upwards
    "top/sub/Sub.cpp": "#include <QImage>\n",  # Qt where the table says none
    "low/CMakeLists.txt": "target_link_libraries(t_low PUBLIC Qt6::Gui)\n",  # Qt linked
}
EXPECTED = [
    "low/Low.h:3: low may not use mid (mid/Mid.h)",
    "top/sub/Sub.cpp:2: top/sub includes no Qt header (#include <QImage>)",
    "low/CMakeLists.txt: low links no Qt library (Qt6::Gui)",
]


def run(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def write(root, files, mode="w"):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), mode) as f:
            f.write(text)
    subprocess.run(["git", "-C", root, "add", "-A"], check=True)


with tempfile.TemporaryDirectory() as root:
    subprocess.run(["git", "init", "-q", root], check=True)
    write(root, FILES)
    clean = run(root)
    assert clean.returncode == 0, clean.stdout + clean.stderr
    write(root, ARROWS, mode="a")
    found = run(root)
    assert found.returncode == 1, found.stdout + found.stderr
    lines = found.stdout.splitlines()
    for expected in EXPECTED:
        assert expected in lines, f"missing: {expected}\nfound:\n{found.stdout}"
    assert len(lines) == len(EXPECTED), found.stdout
print("ok")
