"""What the FreeCAD tests share: finding FreeCAD, skipping clearly without it, making the
fixture documents with FreeCAD's own Python, and a private environment per test."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests

PROBE = """import json, os, FreeCAD
with open(os.environ["TAVRELLO_PROBE_OUT"], "w") as f:
    json.dump(FreeCAD.Version()[0:3], f)
os._exit(0)
"""


def freecad_program():
    for name in ("freecadcmd", "FreeCADCmd"):
        path = shutil.which(name)
        if path:
            return path
    return None


def freecad_env(home, **extra):
    """FreeCAD's home and configuration in `home`, so no user macro or add-on loads."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("FREECAD_", "XDG_"))}
    env.update(HOME=home, FREECAD_USER_HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    env.update(extra)
    return env


def freecad_version(work):
    """FreeCAD's version as FreeCAD.Version() gives it in a script ("0.20.2"), or None:
    `freecadcmd --version` crashes on 0.20.2, so a script asks."""
    program = freecad_program()
    if not program:
        return None
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, "tavrello_probe.py"), "w") as f:
        f.write(PROBE)
    out = os.path.join(folder, "version.json")
    try:
        subprocess.run([program, "tavrello_probe.py"], cwd=folder, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60,
                       env=freecad_env(os.path.join(folder, "home"), TAVRELLO_PROBE_OUT=out))
        with open(out) as f:
            return ".".join(json.load(f))
    except (OSError, ValueError, subprocess.TimeoutExpired):
        return None


def require_freecad(work, test_name):
    """FreeCAD's version; without FreeCAD the test says so and ends as skipped."""
    version = freecad_version(work)
    if version is None:
        print("%s: SKIPPED: FreeCAD is not installed (no working freecadcmd on PATH); "
              "scripts/install-deps --freecad installs it" % test_name, flush=True)
        sys.exit(SKIP)
    print("%s: FreeCAD %s" % (test_name, version), flush=True)
    return version


def make_fixtures(folder):
    """The documents of make_fixtures.py, written into `folder`."""
    os.makedirs(folder, exist_ok=True)
    home = tempfile.mkdtemp(dir=folder)
    result = subprocess.run([freecad_program(), os.path.join(HERE, "make_fixtures.py")], cwd=home,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120,
                            env=freecad_env(home, TAVRELLO_FIXTURE_DIR=folder))
    shutil.rmtree(home, ignore_errors=True)
    missing = [n for n in ("plate_A", "plate_B", "plate_stale", "two_pages", "foreign", "no_pages")
               if not os.path.isfile(os.path.join(folder, n + ".FCStd"))]
    if result.returncode != 0 or missing:
        raise RuntimeError("make_fixtures.py failed (exit %d, missing %s): %s" %
                           (result.returncode, missing, result.stderr[-2000:]))


def tavrello_env(work, **extra):
    """A private settings folder and results folder, no display."""
    env = dict(os.environ)
    env.update(XDG_CONFIG_HOME=os.path.join(work, "config"), TEMP=work, QT_QPA_PLATFORM="offscreen")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update(extra)
    return env


# Where the hole's centre lies on the page (mm from the paper's top-left, as the change
# regions give it) for a hole at x on the part: make_fixtures.py puts the top view's
# centre at (120, 90) from the bottom-left and the part's centre (50, 30) there, at 1.5.
PAPER_HEIGHT = 297.0


def hole_on_paper(hole_x):
    return 120.0 + (hole_x - 50.0) * 1.5, PAPER_HEIGHT - 90.0
