#!/usr/bin/python3
"""The FreeCAD add-on as Tavrello's host: FreeCAD's window on a virtual display (Xvfb;
FreeCAD 0.20 aborts on Qt's offscreen platform), the add-on of the build tree in a
private FreeCAD set-up, Tavrello's server started by the add-on, all on the session bus
that dbus-run-session made for this test.

usage: test_freecad_addon.py TAVRELLO_EXE ADDON_DIR WORK_DIR   (exit 77: no FreeCAD)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import dbus
import dbus.mainloop.glib
from gi.repository import GLib
from PIL import Image

import freecad_support as fs

TAVRELLO = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "tavrello"
ADDON = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""
WORK = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp()
FIX = os.path.join(WORK, "fixtures")

SERVICE = "org.tavrello.Tavrello"
HOST_APP = "org.corvane.Application"
HOST_DOC = "org.corvane.Document"
ADDIN = "org.tavrello.Tavrello.Application"
MENU_ITEM = "Tavrello...@Compare drawings"


def fixture(name):
    return os.path.join(FIX, name + ".FCStd")


def pump(seconds):
    """Lets the bus deliver signals for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        context.iteration(False)
        time.sleep(0.01)


def wait_until(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        pump(0.05)
    return condition()


def ink_centre(image, colour):
    """Centre (x, y) of the pixels of one colour, or None."""
    xs, ys = [], []
    pixels = image.load()
    for y in range(image.height):
        for x in range(image.width):
            if pixels[x, y] == colour:
                xs.append(x)
                ys.append(y)
    return (sum(xs) / len(xs), sum(ys) / len(ys)) if xs else None


def page_to_pixels(image, point_mm):
    """Where a point of the A3 page (mm from its top-left) lies in a rendering."""
    s = min(image.width / 420.0, image.height / 297.0)
    return (image.width - 420.0 * s) / 2 + point_mm[0] * s, (image.height - 297.0 * s) / 2 + point_mm[1] * s, s


class FreecadAsHost(unittest.TestCase):
    """One FreeCAD for every case, in order (the names say the order)."""

    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(dir=WORK)
        os.makedirs(os.path.join(cls.home, "Mod"))
        os.symlink(ADDON, os.path.join(cls.home, "Mod", "Tavrello"))
        env = fs.freecad_env(cls.home, XDG_CONFIG_HOME=os.path.join(WORK, "config"), TEMP=WORK,
                             LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("QT_QPA_PLATFORM", None)
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"  # else FreeCAD's window ends at once as root
        cls.log = open(os.path.join(WORK, "freecad.log"), "w+b")
        cls.freecad = subprocess.Popen(["xvfb-run", "-a", "freecad"], env=env, cwd=cls.home, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=cls.log, start_new_session=True)
        cls.ready = None
        end = time.monotonic() + 120
        while time.monotonic() < end and cls.ready is None:
            line = cls.freecad.stdout.readline().decode("utf-8", "replace")
            if not line:
                break
            words = line.split()
            if len(words) == 3 and words[1] == "/org/tavrello/FreeCAD/Application":
                cls.ready = words
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        cls.bus = dbus.SessionBus()
        cls.task_done = []
        cls.bus.add_signal_receiver(lambda *a, path=None: cls.task_done.append(str(path)), signal_name="evtTaskDone",
                                    dbus_interface=ADDIN, path_keyword="path")

    @classmethod
    def tearDownClass(cls):
        if cls.freecad.poll() is None:
            os.killpg(cls.freecad.pid, 9)
            cls.freecad.wait()
        cls.log.close()

    def freecad_output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")[-3000:]

    def host(self):
        return dbus.Interface(self.bus.get_object(self.ready[0], self.ready[1]), HOST_APP)

    def host_property(self, name):
        return self.bus.get_object(self.ready[0], self.ready[1]).Get(HOST_APP, name,
                                                                     dbus_interface=dbus.PROPERTIES_IFACE)

    def application(self):
        factory = self.bus.get_object(SERVICE, "/org/tavrello/Tavrello")
        path = factory.CreateObject("Tavrello.Application", dbus_interface="org.tavrello.Tavrello.ClassFactory")
        return path, dbus.Interface(self.bus.get_object(SERVICE, path), ADDIN)

    def compare(self, first, second, options):
        path, app = self.application()
        base = os.path.join(tempfile.mkdtemp(dir=WORK), "job")
        self.assertEqual(app.CompareDrawings(first, second, base, options, timeout=120), 0)
        self.my_apps.add(str(path))
        files = [base + s for s in (".Original.BMP", ".Revised.BMP", ".Compare.BMP")]
        for f in files:
            self.assertTrue(os.path.isfile(f), "%s was not written; FreeCAD said: %s" % (f, self.freecad_output()))
        return files

    def assertNearPixel(self, image, colour, hole_x, what):
        found = ink_centre(image, colour)
        self.assertIsNotNone(found, "no %s at all" % what)
        x, y, s = page_to_pixels(image, fs.hole_on_paper(hole_x))
        self.assertTrue(abs(found[0] - x) < 3 * s and abs(found[1] - y) < 3 * s,
                        "%s centred at %s px, the hole at (%.0f, %.0f)" % (what, found, x, y))

    my_apps = set()

    def test_1_the_addon_connects_tavrello_which_it_started(self):
        self.assertIsNotNone(self.ready, "FreeCAD never said it was ready: " + self.freecad_output())
        self.assertEqual(self.ready[2], "connected", self.freecad_output())
        self.assertTrue(self.bus.name_has_owner(SERVICE), "no Tavrello server on the bus")

    def test_2_the_menu_items_appear_in_freecads_menu_bar_and_open_the_viewer(self):
        self.assertEqual(str(self.host_property("MenuBarItems")), MENU_ITEM)
        self.assertTrue(bool(self.host_property("MainWindowEnabled")))
        self.host().ChooseMenuItem(MENU_ITEM, timeout=30)
        pump(1.0)  # the add-on calls StartCompare after its answer
        # The viewer's closing at the disconnect (test 7) shows that it opened.

    def test_3_a_comparison_through_freecad_shows_where_the_hole_moved(self):
        original, revised, difference = self.compare(fixture("plate_A"), fixture("plate_B"), 2)
        with Image.open(difference) as image:
            image = image.convert("RGB")
            self.assertNearPixel(image, (0, 0, 255), 30, "the removals")
            self.assertNearPixel(image, (0, 255, 0), 60, "the additions")
        # The pictures are FreeCAD's: the host's own SaveBMP draws the same.
        with Image.open(original) as image:
            size = image.size
            expected = image.convert("RGB").tobytes()
        host = self.host()
        ref, errors, warnings = host.OpenDoc6(fixture("plate_A"), 3, 3, "", 0, 0)
        self.assertEqual(errors, 0, host.LastErrorText())
        doc = dbus.Interface(self.bus.get_object(ref[0], ref[1]), HOST_DOC)
        mine = os.path.join(WORK, "host.bmp")
        self.assertTrue(doc.SaveBMP(mine, size[0], size[1], timeout=60))
        self.assertTrue(host.CloseDoc(doc.GetTitle()))
        with Image.open(mine) as image:
            self.assertTrue(image.convert("RGB").tobytes() == expected, "the comparison did not render through FreeCAD")

    def test_4_a_detached_comparison_recomputes_in_freecad(self):
        _, _, difference = self.compare(fixture("plate_stale"), fixture("plate_stale"), 3)
        with Image.open(difference) as image:
            image = image.convert("RGB")
            self.assertNearPixel(image, (0, 0, 255), 30, "the hole before the recompute")
            self.assertNearPixel(image, (0, 255, 0), 70, "the hole after it")

    def test_5_a_document_freecad_cannot_read_fails_with_its_reason(self):
        junk = os.path.join(WORK, "junk.FCStd")
        with open(junk, "w") as f:
            f.write("not a document")
        ref, errors, _ = self.host().OpenDoc6(junk, 3, 3, "", 0, 0)
        self.assertEqual((str(ref[1]), errors), ("/", 5))
        self.assertIn("FreeCAD cannot open " + junk, str(self.host().LastErrorText()))

    def test_6_drawings_freecad_has_no_document_for_are_drawn_by_tavrello(self):
        examples = os.path.join(os.path.dirname(os.path.dirname(fs.HERE)), "examples")
        original, revised, difference = self.compare(os.path.join(examples, "bracket_A.svg"),
                                                     os.path.join(examples, "bracket_B.svg"), 2)
        with Image.open(difference) as image:
            colours = dict((c, n) for n, c in image.convert("RGB").getcolors(16))
        self.assertGreater(colours.get((0, 255, 0), 0), 0, "no additions")
        self.assertGreater(colours.get((0, 0, 255), 0), 0, "no removals")

    def test_7_freecad_quitting_disconnects_and_closes_the_viewer(self):
        self.task_done.clear()
        self.host().ExitApp()
        self.assertEqual(self.freecad.wait(60), 0, self.freecad_output())
        wait_until(lambda: self.task_done, 5)
        theirs = [p for p in self.task_done if p not in self.my_apps]
        self.assertEqual(len(theirs), 1, "evtTaskDone of the add-in's viewer: %s" % self.task_done)
        self.assertTrue(wait_until(lambda: not self.bus.name_has_owner(SERVICE), 15),
                        "Tavrello's server outlived its host")


if __name__ == "__main__":
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    fs.require_freecad(WORK, "freecad_addon")
    for program in ("xvfb-run", "freecad"):
        if not shutil.which(program):
            print("freecad_addon: SKIPPED: %s is not installed" % program, flush=True)
            sys.exit(fs.SKIP)
    fs.make_fixtures(FIX)
    unittest.main(argv=[sys.argv[0], "-v", "--failfast"])
