#!/usr/bin/python3
"""The "skipped" report of `tavrello sheets` and `tavrello render`: a sheet whose picture
leaves DXF entities out says which and how many, as JSON from `sheets --json` and as a
line on standard error from `render`; a complete picture says nothing.

Usage: skipped_report.py TAVRELLO SOURCE_TREE. Exit 0 when every check holds."""

import json
import os
import subprocess
import sys
import tempfile

BODIES = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n10\n" \
         "0\n3DSOLID\n8\n0\n0\n3DSOLID\n8\n0\n0\nREGION\n8\n0\n0\nENDSEC\n0\nEOF\n"


def run(tool, args, env):
    return subprocess.run([tool] + args, capture_output=True, text=True, timeout=120, env=env)


def main():
    tool, source = sys.argv[1], sys.argv[2]
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), QT_QPA_PLATFORM="offscreen")
        bodies = os.path.join(work, "bodies.dxf")
        with open(bodies, "w") as f:
            f.write(BODIES)
        image = os.path.join(source, "tests", "dxf", "fixtures", "image.dxf")
        complete = os.path.join(source, "tests", "dxf", "fixtures", "mleader.dxf")

        r = run(tool, ["sheets", bodies, "--json"], env)
        sheets = json.loads(r.stdout)["sheets"] if r.returncode == 0 else []
        check(r.returncode == 0 and sheets[0]["skipped"] == {"3DSOLID": 2, "REGION": 1},
              "sheets --json counts the bodies by type: %s" % r.stdout.strip())
        r = run(tool, ["sheets", image, "--json"], env)
        sheets = json.loads(r.stdout)["sheets"] if r.returncode == 0 else []
        check(r.returncode == 0 and sheets[0]["skipped"] == {"IMAGE": 1}, "a missing picture is an IMAGE skipped")
        check(r.returncode == 0 and all("skipped" not in s for s in sheets[1:]),
              "sheets that skip nothing have no skipped field")
        r = run(tool, ["sheets", bodies], env)
        check("skipped 3DSOLID 2, REGION 1" in r.stdout, "the text list says so too: %s" % r.stdout.strip())

        out = os.path.join(work, "out.bmp")
        r = run(tool, ["render", bodies, "--size", "100x100", "-o", out], env)
        check(r.returncode == 0 and os.path.exists(out), "render still writes the picture")
        check("leaves out 3DSOLID 2, REGION 1" in r.stderr, "render names what it left out: %s" % r.stderr.strip())
        r = run(tool, ["render", complete, "--size", "100x100", "-o", out], env)
        check(r.returncode == 0 and r.stderr.strip() == "", "a complete picture is rendered silently")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
