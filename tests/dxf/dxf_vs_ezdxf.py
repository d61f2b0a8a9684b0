#!/usr/bin/python3
"""Renders real DXF drawings and the entity fixtures of tests/dxf/fixtures with our reader
and with ezdxf and measures how well the pictures agree: Model, and for the fixtures also
the sheet that is current when the drawing opens.

Ink is a pixel with any channel below 200. Before measuring, each picture's ink bounding
box is mapped onto the other's (scale and shift), since ezdxf fits its own idea of the
extents. Agreement A->B is the share of A's ink pixels that have B-ink within a Chebyshev
distance of 2 pixels. Targets, both ways: 0.97 for sheets without TEXT, MTEXT, ATTRIB or
DIMENSION, 0.85 for the others. A drawing ezdxf cannot read must give our clear error or
a picture, never a crash.

Fixtures left out of the comparison, because ezdxf 0.18.1 draws them otherwise by its own
choice, are listed in EZDXF_DIFFERS with the reason; the gtest suite checks them instead.

Exit status: 0 all targets met, 1 a target missed or a crash, 2 bad set-up.
"""

import argparse
import glob
import os
import subprocess
import sys
import types

SIZE = (1000, 750)
LIBRECAD_FILES = ["misc/screw.dxf", "misc/t-part.dxf", "misc/a3.dxf", "elektro/relay/tn_3ph.dxf"]
TEXT_TYPES = {"TEXT", "MTEXT", "ATTRIB", "DIMENSION", "MULTILEADER", "MLEADER", "ACAD_TABLE"}
FIXTURES = ["mleader.dxf", "mline.dxf", "mtext_columns.dxf", "viewports.dxf"]
EZDXF_DIFFERS = {
    "image.dxf": "ezdxf 0.18.1 draws no IMAGE",
    "mtext_styles.dxf": "ezdxf 0.18.1 draws MTEXT without its style's width factor and oblique angle",
    ("viewports.dxf", "Clipped"): "ezdxf's pillow backend clips viewports to their bounding box",
}


def librecad_library():
    base = os.environ.get("TAVRELLO_CACHE_DIR") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "tavrello")
    return os.path.join(base, "librecad-data", "usr", "share", "librecad", "library")


def have_matplotlib():
    try:
        import matplotlib  # noqa: F401
        return True
    except ImportError:
        return False


def sheet_has_text(path, sheet="Model"):
    """True when the sheet shows text or dimensions, directly, through blocks or through
    the viewports of a layout."""
    import contextlib  # ezdxf prints notes on what it repaired
    import io
    from ezdxf import recover
    try:
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
            doc, _ = recover.readfile(path)
    except Exception:
        return False  # ezdxf cannot read it; the check below says so
    seen = set()

    def walk(entities, depth):
        for e in entities:
            t = e.dxftype()
            if t in TEXT_TYPES:
                return True
            if t == "INSERT":
                if e.attribs:
                    return True
                name = e.dxf.name
                if depth < 16 and name not in seen and name in doc.blocks:
                    seen.add(name)
                    if walk(doc.blocks[name], depth + 1):
                        return True
        return False

    if sheet == "Model":
        return walk(doc.modelspace(), 0)
    layout = doc.layouts.get(sheet)
    if walk(layout, 0):
        return True
    return any(e.dxftype() == "VIEWPORT" for e in layout) and walk(doc.modelspace(), 0)


def current_sheet(tool, path):
    r = subprocess.run([tool, path, "--sheets"], capture_output=True, text=True, timeout=120)
    for line in r.stdout.splitlines():
        if line.startswith("*"):
            return line[1:].split("\t")[0]
    return "Model"


EZDXF_WITHOUT_MATPLOTLIB = r'''
import sys, types
# ezdxf's pillow backend imports its text renderer from matplotlib even when text is
# not drawn; this stand-in lets it draw everything else (text mode 0).
mod = types.ModuleType("ezdxf.addons.drawing.mpl_text_renderer")
from ezdxf.tools.fonts import MonospaceFont
class MplTextRenderer:
    def __init__(self, *a, **k): pass
    def get_font_properties(self, font): return None
    def get_font_measurements(self, props): return MonospaceFont(1.0).measurements
    def get_text_line_width(self, text, cap_height, font=None): return MonospaceFont(cap_height).text_width(text)
    def get_scale(self, cap_height, props): return cap_height
    def get_ezdxf_path(self, text, props):
        import ezdxf.path
        return ezdxf.path.Path()
mod.MplTextRenderer = MplTextRenderer
sys.modules[mod.__name__] = mod
from ezdxf.__main__ import main
sys.argv = ["ezdxf"] + sys.argv[1:]
main()
'''


def render_ezdxf(path, out, size, text_mode, sheet="Model"):
    # ezdxf puts the extents' right and bottom edges one pixel beyond its picture, so a
    # border line there vanishes; a one-pixel margin (two pixels more in size) keeps it.
    args = ["pillow", "-l", sheet, "-i", "%dx%d" % (size[0] + 2, size[1] + 2), "-b", "FFFFFF", "-r", "1", "-m", "1",
            "-t", str(text_mode), "-o", out, path]
    if have_matplotlib():
        cmd = ["/usr/bin/python3", "-m", "ezdxf"] + args
    else:
        cmd = ["/usr/bin/python3", "-c", EZDXF_WITHOUT_MATPLOTLIB] + args
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    return r.returncode == 0 and os.path.exists(out), (r.stderr or r.stdout).strip().splitlines()[-1:] or [""]


def render_ours(tool, path, out, size, sheet="Model"):
    r = subprocess.run([tool, path, out, "%dx%d" % size, sheet], capture_output=True, text=True, timeout=600)
    return r.returncode, r.stderr.strip()


def ink_points(img):
    from PIL import Image
    img = img.convert("RGB")
    w, h = img.size
    r, g, b = img.split()
    # Ink where any channel < 200: the darkest channel decides.
    from PIL import ImageChops
    darkest = ImageChops.darker(ImageChops.darker(r, g), b)
    mask = darkest.point(lambda v: 255 if v < 200 else 0)
    data = mask.tobytes()
    pts = [(i % w, i // w) for i, v in enumerate(data) if v]
    return mask, pts


def bbox(pts):
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return min(xs), min(ys), max(xs), max(ys)


def agreement(pts_a, box_a, mask_b, box_b):
    """Share of A's ink that lands within Chebyshev distance 2 of B's ink."""
    from PIL import ImageFilter
    near = mask_b.filter(ImageFilter.MaxFilter(5))
    w, h = near.size
    data = near.tobytes()
    ax0, ay0, ax1, ay1 = box_a
    bx0, by0, bx1, by1 = box_b
    sx = (bx1 - bx0) / (ax1 - ax0) if ax1 > ax0 else 1.0
    sy = (by1 - by0) / (ay1 - ay0) if ay1 > ay0 else 1.0
    hit = 0
    for x, y in pts_a:
        u = int(round(bx0 + (x - ax0) * sx))
        v = int(round(by0 + (y - ay0) * sy))
        if 0 <= u < w and 0 <= v < h and data[v * w + u]:
            hit += 1
    return hit / len(pts_a)


def compare(args, path, sheet, size, full_text):
    """Compares one sheet; True when it meets its target, None when it is skipped."""
    from PIL import Image
    name = os.path.basename(path) + ("" if sheet == "Model" else " " + sheet)
    stem = os.path.splitext(os.path.basename(path))[0] + ("" if sheet == "Model" else "." + sheet)
    ours_png = os.path.join(args.work, stem + ".ours.png")
    ez_png = os.path.join(args.work, stem + ".ezdxf.png")
    has_text = sheet_has_text(path, sheet)
    target = 0.85 if has_text else 0.97
    if has_text and not full_text:
        print("%-40s %6s %8s %8s %6.2f  SKIPPED (text needs matplotlib)" % (name, "yes", "-", "-", target))
        return None
    rc, err = render_ours(args.render, path, ours_png, size, sheet)
    if rc < 0 or rc > 1:
        print("%-40s CRASH of our renderer (status %d): %s" % (name, rc, err))
        return False
    ok_ez, ez_err = render_ezdxf(path, ez_png, size, 3 if full_text else 0, sheet)
    if not ok_ez:
        good = rc == 0 or err.startswith("error ")
        print("%-40s ezdxf cannot draw it (%s); ours: %s" % (name, ez_err[0], "picture" if rc == 0 else err))
        return good
    if rc != 0:
        print("%-40s FAIL: ezdxf draws it, we refuse it: %s" % (name, err))
        return False
    mask_a, pts_a = ink_points(Image.open(ours_png))
    mask_b, pts_b = ink_points(Image.open(ez_png))
    if not pts_a or not pts_b:
        same = not pts_a and not pts_b
        print("%-40s %6s %8s %8s %6.2f  %s" % (name, "yes" if has_text else "no", "-", "-", target,
                                              "ok (both empty)" if same else "FAIL (one picture is empty)"))
        return same
    box_a, box_b = bbox(pts_a), bbox(pts_b)
    ab = agreement(pts_a, box_a, mask_b, box_b)
    ba = agreement(pts_b, box_b, mask_a, box_a)
    ok = ab >= target and ba >= target
    print("%-40s %6s %8.3f %8.3f %6.2f  %s" % (name, "yes" if has_text else "no", ab, ba, target,
                                              "ok" if ok else "FAIL"))
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--render", required=True, help="our dxf_render executable")
    ap.add_argument("--source", required=True, help="the repository (real drawings in tests/data/real)")
    ap.add_argument("--work", required=True, help="folder for the pictures")
    ap.add_argument("--size", default="%dx%d" % SIZE)
    args = ap.parse_args()
    size = tuple(int(v) for v in args.size.split("x"))
    try:
        import ezdxf  # noqa: F401
        from PIL import Image  # noqa: F401
    except ImportError as e:
        print("dxf_vs_ezdxf: set-up error: %s (install python3-ezdxf and python3-pil)" % e)
        return 2
    os.makedirs(args.work, exist_ok=True)

    real = os.path.join(os.path.abspath(args.source), "tests", "data", "real")
    files = sorted(glob.glob(os.path.join(real, "**", "*.dxf"), recursive=True))
    if not files:
        print("dxf_vs_ezdxf: no DXF files under %s" % real)
        return 2
    lib = librecad_library()
    missing = [f for f in LIBRECAD_FILES if not os.path.exists(os.path.join(lib, f))]
    if missing:
        print("SKIPPED librecad-data drawings (%s): not unpacked in %s; run scripts/install-deps"
              % (", ".join(missing), lib))
    files += [os.path.join(lib, f) for f in LIBRECAD_FILES if f not in missing]

    full_text = have_matplotlib()
    if not full_text:
        print("NOTE: matplotlib is missing, so ezdxf's pillow backend cannot draw text; drawings with "
              "text or dimensions are SKIPPED (install python3-matplotlib to check them)")

    fixtures = os.path.join(os.path.abspath(args.source), "tests", "dxf", "fixtures")
    cases = [(path, "Model") for path in files]
    for name in FIXTURES:
        path = os.path.join(fixtures, name)
        cases.append((path, "Model"))
        current = current_sheet(args.render, path)
        if current != "Model":
            cases.append((path, current))
    for what, why in EZDXF_DIFFERS.items():
        print("%-40s not compared: %s" % (what if isinstance(what, str) else "%s %s" % what, why))

    failures = 0
    passed = 0
    print("%-40s %6s %8s %8s %6s  %s" % ("drawing", "text", "us->ez", "ez->us", "target", "result"))
    for path, sheet in cases:
        ok = compare(args, path, sheet, size, full_text)
        if ok is None:
            continue
        passed += 1 if ok else 0
        failures += 0 if ok else 1
    print("%d passed, %d failed" % (passed, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
