#!/usr/bin/python3
"""`tavrello sheets`, `render` and `compare` of FreeCAD documents, through the built-in
host, which starts FreeCAD's command-line program without a display.

usage: test_freecad_cli.py TAVRELLO_EXE WORK_DIR   (exit 77: FreeCAD is not installed)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

import freecad_support as fs

TAVRELLO = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "tavrello"
WORK = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp()
FIX = os.path.join(WORK, "fixtures")


def run(*args, env=None):
    return subprocess.run([TAVRELLO, *args], capture_output=True, text=True, timeout=120,
                          env=env or fs.tavrello_env(WORK), cwd=WORK)


def fixture(name):
    return os.path.join(FIX, name + ".FCStd")


def centre(box):
    return (box[0] + box[2]) / 2, (box[1] + box[3]) / 2


class FreecadDocuments(unittest.TestCase):
    def results(self, name):
        folder = tempfile.mkdtemp(dir=WORK)
        return os.path.join(folder, name)

    def compare(self, *args):
        r = run("compare", *args, "--json")
        self.assertIn(r.returncode, (0, 1), r.stderr)
        return r.returncode, json.loads(r.stdout)

    def assertNear(self, point, expected, what):
        self.assertTrue(abs(point[0] - expected[0]) < 2 and abs(point[1] - expected[1]) < 2,
                        "%s at %s mm, expected near %s" % (what, point, expected))

    def test_sheets_are_the_pages_by_label_with_the_paper_size(self):
        r = run("sheets", fixture("plate_A"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "Plate drawing\t420 x 297 mm\t(current)\n")
        r = run("sheets", "--json", fixture("two_pages"))
        self.assertEqual(r.returncode, 0, r.stderr)
        sheets = json.loads(r.stdout)["sheets"]
        self.assertEqual([(s["name"], s["current"], s["name_made_up"]) for s in sheets],
                         [("Plate drawing", False, False), ("Plate details", True, False)],
                         "the page the GUI had open is current")

    def test_revisions_differ_where_the_hole_moved(self):
        text = run("compare", fixture("plate_A"), fixture("plate_B"), "--results", self.results("ab"))
        self.assertEqual(text.returncode, 1, text.stderr)
        m = re.search(r"(\d+) additions, (\d+) removals", text.stdout)
        self.assertTrue(m and int(m.group(1)) > 0 and int(m.group(2)) > 0, text.stdout)

        status, report = self.compare(fixture("plate_A"), fixture("plate_B"), "--results", self.results("ab2"))
        regions = report["sheets"][0]["regions"]
        removed = [r for r in regions if r["removals"] and not r["additions"]]
        added = [r for r in regions if r["additions"] and not r["removals"]]
        self.assertEqual((len(removed), len(added), len(regions)), (1, 1, 2), regions)
        self.assertNear(centre(removed[0]["unit_box"]), fs.hole_on_paper(30), "the removal")
        self.assertNear(centre(added[0]["unit_box"]), fs.hole_on_paper(60), "the addition")

    def test_a_document_against_itself_has_no_differences(self):
        r = run("compare", fixture("plate_A"), fixture("plate_A"), "--results", self.results("aa"))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("0 additions, 0 removals", r.stdout)

    def test_detached_compare_recomputes_the_document(self):
        status, report = self.compare("--detached", fixture("plate_stale"), "--results", self.results("stale"))
        self.assertEqual(status, 1, "the recompute moved the hole, the picture must show it")
        regions = report["sheets"][0]["regions"]
        self.assertEqual(sorted((bool(r["additions"]), bool(r["removals"])) for r in regions),
                         [(False, True), (True, False)], regions)
        added = next(r for r in regions if r["additions"])
        self.assertNear(centre(added["unit_box"]), fs.hole_on_paper(70), "the recomputed hole")
        status, _ = self.compare("--detached", fixture("plate_A"), "--results", self.results("same"))
        self.assertEqual(status, 0, "a document in step with its model does not change by a recompute")

    def test_batch_pairs_freecad_documents_of_two_folders(self):
        old, new = (tempfile.mkdtemp(dir=WORK) for _ in range(2))
        shutil.copy(fixture("plate_A"), os.path.join(old, "plate.FCStd"))
        shutil.copy(fixture("plate_B"), os.path.join(new, "plate.FCStd"))
        r = run("batch", old, new, "--results", self.results("batch"), "--json")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("plate.FCStd", r.stdout)
        self.assertRegex(r.stdout, r'"additions": *[1-9]')

    def test_a_newer_document_with_missing_addons_opens_and_renders(self):
        r = run("sheets", fixture("foreign"))
        self.assertEqual((r.returncode, r.stdout), (0, "Plate drawing\t420 x 297 mm\t(current)\n"), r.stderr)
        out = os.path.join(WORK, "foreign.bmp")
        r = run("render", fixture("foreign"), "--size", "1000x750", "-o", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        with Image.open(out) as image:
            dark = sum(image.convert("L").point(lambda v: 255 if v < 128 else 0).histogram()[255:])
        self.assertGreater(dark, 1000, "the page is drawn")
        r = run("compare", fixture("foreign"), fixture("plate_A"), "--results", self.results("fa"))
        self.assertEqual(r.returncode, 0, "the same page as plate_A: " + r.stdout + r.stderr)

    def test_documents_that_cannot_be_drawn_fail_with_the_reason(self):
        junk = os.path.join(WORK, "junk.FCStd")
        with open(junk, "w") as f:
            f.write("not a FreeCAD document\n")
        no_freecad = fs.tavrello_env(WORK, PATH="/nonexistent")
        cases = [
            ("not a document", junk, None, r"FreeCAD cannot open .*junk\.FCStd"),
            ("no pages", fixture("no_pages"), None, r"no_pages\.FCStd has no TechDraw pages"),
            ("no FreeCAD", fixture("plate_A"), no_freecad, r"plate_A\.FCStd: FreeCAD documents need FreeCAD"),
        ]
        for what, path, env, message in cases:
            with self.subTest(what):
                r = run("sheets", path, env=env)
                self.assertEqual(r.returncode, 2, r.stdout)
                self.assertRegex(r.stderr, message)

    def test_the_path_reaches_freecad_as_data(self):
        odd = os.path.join(WORK, "odd ' \" ); import os; os._exit(3) #\n.FCStd")
        shutil.copy(fixture("plate_A"), odd)
        r = run("sheets", odd)
        self.assertEqual((r.returncode, r.stdout), (0, "Plate drawing\t420 x 297 mm\t(current)\n"), r.stderr)

    def test_freecad_loads_no_macro_or_addon_of_the_user(self):
        home = tempfile.mkdtemp(dir=WORK)
        marker = os.path.join(home, "user-code-ran")
        for mod in (os.path.join(home, "Mod"), os.path.join(home, ".FreeCAD", "Mod"),
                    os.path.join(home, ".local", "share", "FreeCAD", "Mod")):
            os.makedirs(os.path.join(mod, "Intruder"))
            with open(os.path.join(mod, "Intruder", "Init.py"), "w") as f:
                f.write("open(%r, 'w').close()\n" % marker)
        user_env = fs.freecad_env(home)
        # The trap works: FreeCAD run in the user's own set-up runs the add-on.
        probe = os.path.join(home, "probe.py")
        with open(probe, "w") as f:
            f.write("import os\nos._exit(0)\n")
        subprocess.run([fs.freecad_program(), probe], env=user_env, cwd=home, capture_output=True, timeout=60)
        self.assertTrue(os.path.exists(marker), "FreeCAD did not load the add-on of this set-up at all")
        os.remove(marker)
        env = fs.tavrello_env(WORK, **{k: v for k, v in user_env.items() if k.startswith(("HOME", "FREECAD", "XDG"))})
        env["XDG_CONFIG_HOME"] = os.path.join(WORK, "config")
        r = run("sheets", fixture("plate_A"), env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(marker), "FreeCAD ran the user's add-on while Tavrello read a document")


if __name__ == "__main__":
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    fs.require_freecad(WORK, "freecad_cli")
    fs.make_fixtures(FIX)
    unittest.main(argv=[sys.argv[0], "-v"])
