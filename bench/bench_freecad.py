#!/usr/bin/python3
"""FreeCAD documents, the two ways a TechDraw page becomes Tavrello's picture, measured
on the A3 page of tests/freecad/make_fixtures.py (plate_A, plate_B) at 2000 x 1500:

  command line (the built-in host): freecadcmd exports the page as DXF and its template
      as SVG, no display; `tavrello render plate_A.FCStd`
  FreeCAD's window (the add-on): TechDrawGui.exportPageAsSvg of the shown page, drawn by
      `tavrello render page.svg`; needs a display (Xvfb here)

Time: whole-process wall times, medians of RUNS (5). Fidelity: the window's SVG export
is what FreeCAD itself shows, so the command line's picture is held against it: pixels
that differ, and the share of each picture's ink that has ink of the other within 2
pixels. Then the host's SaveBMP against FreeCAD's own SVG export plus the SVG render
(target <= 1.5 x), and whole comparisons against FreeCAD's document open times (target:
at most their sum plus 1 s).

usage (under dbus-run-session): bench_freecad.py BUILD_DIR
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import dbus
from PIL import Image, ImageChops, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "freecad"))
import freecad_support as fs  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
TAVRELLO = os.path.join(BUILD, "bin", "tavrello")
ADDON = os.path.join(BUILD, "freecad", "Mod", "Tavrello")
RUNS = int(os.environ.get("FREECAD_BENCH_RUNS", "5"))
SIZE = (2000, 1500)

GUI_SCRIPT = r"""
import json, os, sys, time
import FreeCAD as App, FreeCADGui as Gui, TechDrawGui
out = {}
t = time.perf_counter(); doc = App.openDocument(os.environ["BENCH_DOC"]); out["open"] = time.perf_counter() - t
page = doc.getObject("Page")
t = time.perf_counter(); page.ViewObject.show(); Gui.updateGui(); out["show"] = time.perf_counter() - t
exports = []
for i in range(int(os.environ["BENCH_RUNS"])):
    t = time.perf_counter(); TechDrawGui.exportPageAsSvg(page, os.environ["BENCH_SVG"]); exports.append(time.perf_counter() - t)
out["export"] = sorted(exports)[len(exports) // 2]
with open(os.environ["BENCH_OUT"], "w") as f:
    json.dump(out, f)
os._exit(0)
"""

OPEN_SCRIPT = r"""
import json, os, time
import FreeCAD as App
t = time.perf_counter(); App.openDocument(os.environ["BENCH_DOC"]); t = time.perf_counter() - t
with open(os.environ["BENCH_OUT"], "w") as f:
    json.dump({"open": t}, f)
os._exit(0)
"""


def wall(args, ok=(0,), **kw):
    t = time.perf_counter()
    r = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)
    t = time.perf_counter() - t
    if r.returncode not in ok:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr.decode()))
    return t


def median(f, runs=RUNS):
    f()  # warm-up
    return statistics.median(f() for _ in range(runs))


def gui_env(home, **extra):
    env = fs.freecad_env(home, **extra)
    env.pop("QT_QPA_PLATFORM", None)
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return env


def run_script(work, script, gui, **extra):
    """Runs a script in FreeCAD (the window on Xvfb, or freecadcmd); its JSON answer and
    the process's wall time."""
    import json

    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, "bench_script.py"), "w") as f:
        f.write(script)
    out = os.path.join(folder, "out.json")
    env = (gui_env if gui else fs.freecad_env)(os.path.join(folder, "home"), BENCH_OUT=out, **extra)
    args = (["xvfb-run", "-a", "freecad"] if gui else [fs.freecad_program()]) + [os.path.join(folder, "bench_script.py")]
    t = time.perf_counter()
    subprocess.run(args, env=env, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    t = time.perf_counter() - t
    with open(out) as f:
        return json.load(f), t


def ink(path):
    """The picture as a mask: 255 where it is dark."""
    return Image.open(path).convert("L").point(lambda v: 255 if v < 128 else 0)


def near_share(a, b, r=2):
    """Share of a's ink pixels that have ink of b within r pixels, and a's ink count."""
    grown = b.filter(ImageFilter.MaxFilter(2 * r + 1))
    total = a.histogram()[255]
    both = ImageChops.multiply(a, grown).histogram()[255]
    return (both / total if total else 1.0), total


def start_host(work):
    home = tempfile.mkdtemp(dir=work)
    os.makedirs(os.path.join(home, "Mod"))
    os.symlink(ADDON, os.path.join(home, "Mod", "Tavrello"))
    env = gui_env(home, XDG_CONFIG_HOME=os.path.join(work, "config"), TEMP=work)
    p = subprocess.Popen(["xvfb-run", "-a", "freecad"], env=env, cwd=home, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=open(os.path.join(work, "host.log"), "wb"), start_new_session=True)
    words = []
    for line in p.stdout:
        words = line.decode("utf-8", "replace").split()
        if len(words) == 3 and words[1] == "/org/tavrello/FreeCAD/Application":
            break
    if len(words) != 3 or words[2] != "connected":
        os.killpg(p.pid, 9)
        p.wait()
        raise RuntimeError("the FreeCAD host did not connect: %s" % words)
    return p, words


def main():
    work = tempfile.mkdtemp()
    try:
        if fs.freecad_version(work) is None or not shutil.which("xvfb-run") or not shutil.which("freecad"):
            print("bench_freecad: skipped: FreeCAD (freecadcmd, freecad) or xvfb-run is not installed")
            return
        fixtures = os.path.join(work, "fixtures")
        fs.make_fixtures(fixtures)
        a, b = (os.path.join(fixtures, n + ".FCStd") for n in ("plate_A", "plate_B"))
        size = "%dx%d" % SIZE
        env = fs.tavrello_env(work)

        # The command line.
        cli_bmp = os.path.join(work, "cli.bmp")
        cli = median(lambda: wall([TAVRELLO, "render", a, "--size", size, "-o", cli_bmp], env=env))
        cmd_open = [run_script(work, OPEN_SCRIPT, False, BENCH_DOC=d) for d in (a, b)]
        compare_cli = median(lambda: wall([TAVRELLO, "compare", a, b, "--results", os.path.join(work, "ab")], ok=(1,),
                                          env=env))

        # FreeCAD's window.
        svg = os.path.join(work, "page.svg")
        gui, gui_wall = run_script(work, GUI_SCRIPT, True, BENCH_DOC=a, BENCH_SVG=svg, BENCH_RUNS=str(RUNS))
        gui_bmp = os.path.join(work, "gui.bmp")
        svg_render = median(lambda: wall([TAVRELLO, "render", svg, "--size", size, "-o", gui_bmp], env=env))
        gui_open_b, _ = run_script(work, GUI_SCRIPT, True, BENCH_DOC=b, BENCH_SVG=svg + "b", BENCH_RUNS="1")

        # The add-on as host.
        host, (name, path, _) = start_host(work)
        try:
            bus = dbus.SessionBus()
            app = dbus.Interface(bus.get_object(name, path), "org.corvane.Application")
            ref, errors, _ = app.OpenDoc6(a, 3, 3, "", 0, 0)
            doc = dbus.Interface(bus.get_object(ref[0], ref[1]), "org.corvane.Document")
            host_bmp = os.path.join(work, "host.bmp")

            def save():
                t = time.perf_counter()
                doc.SaveBMP(host_bmp, SIZE[0], SIZE[1], timeout=120)
                return time.perf_counter() - t

            save_bmp = median(save)
            app.CloseDoc(doc.GetTitle())
            factory = bus.get_object("org.tavrello.Tavrello", "/org/tavrello/Tavrello")
            addin = dbus.Interface(bus.get_object("org.tavrello.Tavrello", factory.CreateObject(
                "Tavrello.Application", dbus_interface="org.tavrello.Tavrello.ClassFactory")),
                "org.tavrello.Tavrello.Application")

            def compare_host():
                t = time.perf_counter()
                addin.CompareDrawings(a, b, os.path.join(work, "hostab"), 2, timeout=300)
                return time.perf_counter() - t

            compare_via_host = median(compare_host)
            app.ExitApp()
            host.wait(60)
        finally:
            if host.poll() is None:
                os.killpg(host.pid, 9)

        cli_ink, gui_ink = ink(cli_bmp), ink(gui_bmp)
        differing = ImageChops.difference(cli_ink, gui_ink).histogram()[255]
        cli_near, cli_total = near_share(cli_ink, gui_ink)
        gui_near, gui_total = near_share(gui_ink, cli_ink)
        opens_cmd = [t for _, t in cmd_open]
        opens_gui = [gui["open"], gui_open_b["open"]]

        print("FreeCAD documents, A3 page at %s, medians of %d" % (size, RUNS))
        print("  command line: tavrello render .FCStd              %.3f s" % cli)
        print("  window: FreeCAD start + open + show + export      %.3f s (open %.3f, show %.3f, export %.3f)"
              % (gui_wall, gui["open"], gui["show"], gui["export"]))
        print("  window: tavrello render page.svg                  %.3f s" % svg_render)
        print("  fidelity: %d pixels differ; ink within 2 px: command line %.1f %% of %d, window %.1f %% of %d"
              % (differing, 100 * cli_near, cli_total, 100 * gui_near, gui_total))
        ref = gui["export"] + svg_render
        print("  host SaveBMP %.3f s against export + SVG render %.3f s: ratio %.2f (target <= 1.5)"
              % (save_bmp, ref, save_bmp / ref))
        print("  compare on the command line %.3f s; freecadcmd opening both (whole processes) %.3f s + 1 s = %.3f s"
              % (compare_cli, sum(opens_cmd), sum(opens_cmd) + 1))
        print("  CompareDrawings through the host %.3f s; FreeCAD's window opening both %.3f s + 1 s = %.3f s"
              % (compare_via_host, sum(opens_gui), sum(opens_gui) + 1))
    finally:
        if os.environ.get("FREECAD_BENCH_KEEP"):
            print("bench_freecad: kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
