#!/usr/bin/python3
"""Runs the Python client example of docs/automation.md against `tavrello serve` on the
session bus that dbus-run-session started for this test, on a small BMP pair.

usage: doc_python_example.py DOCS_AUTOMATION_MD TAVRELLO_EXE
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from PIL import Image


def example_of(markdown_path):
    text = open(markdown_path, encoding="utf-8").read()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    if not blocks:
        sys.exit("no python example in " + markdown_path)
    return blocks[0]


def bmp(path, black=(), red=()):
    image = Image.new("RGB", (8, 3), "white")
    for xy in black:
        image.putpixel(xy, (0, 0, 0))
    for xy in red:
        image.putpixel(xy, (255, 0, 0))
    image.save(path)


def main():
    docs, tavrello = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "compare.py")
        open(script, "w", encoding="utf-8").write(example_of(docs))
        # Positions from 0 here; the server reports them from 1.
        bmp(os.path.join(folder, "a.bmp"), black=[(2, 0)], red=[(4, 1)])
        bmp(os.path.join(folder, "b.bmp"), black=[(3, 0), (4, 1), (0, 2)])
        # The grace outlasts the start of the example under load: the probe below leaves
        # the bus, and a server whose last client left ends after its grace.
        server = subprocess.Popen([tavrello, "serve", "--grace", "3000"])
        try:
            for _ in range(200):
                probe = subprocess.run(["gdbus", "introspect", "--session", "--dest", "org.tavrello.Tavrello",
                                        "--object-path", "/org/tavrello/Tavrello"], capture_output=True)
                if probe.returncode == 0:
                    break
                time.sleep(0.05)
            run = subprocess.run([sys.executable, script, os.path.join(folder, "a.bmp"),
                                  os.path.join(folder, "b.bmp")], capture_output=True, text=True, timeout=60)
        finally:
            try:
                server.wait(timeout=10)  # it ends by itself once the example has left
            except subprocess.TimeoutExpired:
                server.kill()
                sys.exit("the server did not end after the example left the bus")
    expected = ["8 x 3: 2 additions, 1 removals", "added (4, 1)", "added (1, 3)", "removed (3, 1)"]
    if run.returncode != 0 or run.stdout.split("\n")[:4] != expected:
        sys.exit(f"example failed (exit {run.returncode}):\n{run.stdout}\n{run.stderr}")
    print(run.stdout, end="")


main()
