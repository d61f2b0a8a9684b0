"""Makes the FreeCAD documents the FreeCAD tests compare, with FreeCAD's own Python.

Run by freecadcmd (which imports the file it is given) with TAVRELLO_FIXTURE_DIR naming
the folder to write into:

  plate_A.FCStd      a plate 100 x 60 x 20 mm with a hole of 16 mm at x = 30 mm; an A3
                     page "Plate drawing" (ISO 7200 template) with a front and a top
                     view at scale 1.5 and a dimension of the plate's length
  plate_B.FCStd      the same with the hole at x = 60 mm
  plate_stale.FCStd  plate_A whose hole was moved to x = 70 mm without a recompute:
                     opened as saved the views show the hole at 30, recomputed at 70
  two_pages.FCStd    plate_A with a second page "Plate details" holding the front
                     view, and a GUI record that says the second page was open
  foreign.FCStd      plate_A as a newer FreeCAD (0.21) with add-ons would save it: its
                     version, an object of an add-on type this FreeCAD lacks and a
                     Python feature whose module is not installed
  no_pages.FCStd     the plate without any page
"""

import os
import shutil
import sys
import tempfile
import zipfile

import FreeCAD as App

OUT = os.environ["TAVRELLO_FIXTURE_DIR"]
TEMPLATE = os.path.join(App.getResourceDir(), "Mod", "TechDraw", "Templates", "A3_Landscape_ISO7200TD.svg")
# Where the hole's centre lies on the page, in mm from the paper's bottom-left corner,
# for a hole at x on the part: the top view's centre is at (120, 90) and the plate's
# centre (50, 30) sits there at scale 1.5.
SCALE = 1.5
TOP_VIEW = (120.0, 90.0)


def add_plate(doc, hole_x):
    box = doc.addObject("Part::Box", "Block")
    box.Length, box.Width, box.Height = 100, 60, 20
    hole = doc.addObject("Part::Cylinder", "Hole")
    hole.Radius, hole.Height = 8, 40
    hole.Placement.Base = App.Vector(hole_x, 30, -10)
    plate = doc.addObject("Part::Cut", "Plate")
    plate.Base, plate.Tool = box, hole
    return plate, hole


def add_view(doc, page, name, source, direction, x, y):
    view = doc.addObject("TechDraw::DrawViewPart", name)
    page.addView(view)
    view.Source = [source]
    view.Direction = direction
    view.X, view.Y, view.Scale = x, y, SCALE
    return view


def add_page(doc, name, label):
    page = doc.addObject("TechDraw::DrawPage", name)
    page.Label = label
    template = doc.addObject("TechDraw::DrawSVGTemplate", name + "Template")
    template.Template = TEMPLATE
    page.Template = template
    return page


def add_length_dimension(doc, page, view):
    """A horizontal distance over the view's first horizontal straight edge."""
    doc.recompute()
    for i in range(len(view.getVisibleEdges())):
        edge = view.getEdgeByIndex(i)
        ends = edge.Vertexes
        if len(ends) == 2 and abs(ends[0].Point.y - ends[1].Point.y) < 1e-6:
            break
    else:
        raise RuntimeError("the top view has no horizontal edge")
    dim = doc.addObject("TechDraw::DrawViewDimension", "Length")
    dim.Type = "DistanceX"
    dim.References2D = [(view, "Edge%d" % i)]
    page.addView(dim)
    return dim


def plate_document(name, hole_x):
    doc = App.newDocument(name)
    plate, hole = add_plate(doc, hole_x)
    page = add_page(doc, "Page", "Plate drawing")
    add_view(doc, page, "Front", plate, App.Vector(0, -1, 0), TOP_VIEW[0], 180)
    top = add_view(doc, page, "Top", plate, App.Vector(0, 0, 1), TOP_VIEW[0], TOP_VIEW[1])
    add_length_dimension(doc, page, top)
    doc.recompute()
    return doc, hole


def save(doc, name):
    path = os.path.join(OUT, name)
    doc.saveAs(path)
    App.closeDocument(doc.Name)
    return path


def rewrite(path, change):
    """Rewrites members of the archive at `path`: change(name, bytes) -> bytes or None
    (keep); extra members come from change(None, None) as a dict."""
    fd, temp = tempfile.mkstemp(dir=OUT, suffix=".FCStd")
    os.close(fd)
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            new = change(info.filename, data)
            dst.writestr(info, data if new is None else new)
        for name, data in (change(None, None) or {}).items():
            dst.writestr(name, data)
    os.chmod(temp, 0o644)
    os.replace(temp, path)


GUI_RECORD = """<?xml version='1.0' encoding='utf-8'?>
<Document SchemaVersion="1" HasExpansion="1">
    <ViewProviderData Count="2">
        <ViewProvider name="Page" expanded="0">
            <Properties Count="1" TransientCount="0">
                <Property name="Visibility" type="App::PropertyBool" status="9">
                    <Bool value="false"/>
                </Property>
            </Properties>
        </ViewProvider>
        <ViewProvider name="Page001" expanded="0">
            <Properties Count="1" TransientCount="0">
                <Property name="Visibility" type="App::PropertyBool" status="9">
                    <Bool value="true"/>
                </Property>
            </Properties>
        </ViewProvider>
    </ViewProviderData>
</Document>
"""

ADDON_MODULE = '''
class Screw:
    def __init__(self, obj):
        obj.Proxy = self
        obj.addProperty("App::PropertyLength", "Diameter", "Screw").Diameter = 6

    def execute(self, obj):
        import Part
        obj.Shape = Part.makeCylinder(obj.Diameter / 2, 20)
'''


def make_foreign():
    # The add-on exists only while the document is made, as on the machine that saved it.
    addon_dir = tempfile.mkdtemp(dir=OUT)
    with open(os.path.join(addon_dir, "tavrello_absent_addon.py"), "w") as f:
        f.write(ADDON_MODULE)
    sys.path.insert(0, addon_dir)
    try:
        import tavrello_absent_addon

        doc, _ = plate_document("foreign", 30)
        screw = doc.addObject("Part::FeaturePython", "Screw")
        tavrello_absent_addon.Screw(screw)
        doc.recompute()
        path = save(doc, "foreign.FCStd")
    finally:
        sys.path.remove(addon_dir)
        sys.modules.pop("tavrello_absent_addon", None)
        shutil.rmtree(addon_dir)

    def as_newer(name, data):
        if name != "Document.xml":
            return None
        text = data.decode("utf-8")
        text = text.replace('ProgramVersion="0.20R"', 'ProgramVersion="0.21.2R33771 (Git)"', 1)
        text = text.replace('<Object type="Part::FeaturePython" name="Screw"',
                            '<Object type="Fasteners::FSScrewObject" name="Bolt" />\n'
                            '        <Object type="Part::FeaturePython" name="Screw"', 1)
        return text.encode("utf-8")

    rewrite(path, as_newer)


def main():
    os.makedirs(OUT, exist_ok=True)
    doc, _ = plate_document("plate_A", 30)
    save(doc, "plate_A.FCStd")
    doc, _ = plate_document("plate_B", 60)
    save(doc, "plate_B.FCStd")

    doc, hole = plate_document("plate_stale", 30)
    hole.Placement.Base = App.Vector(70, 30, -10)  # no recompute: the views stay
    save(doc, "plate_stale.FCStd")

    doc, _ = plate_document("two_pages", 30)
    second = add_page(doc, "Page001", "Plate details")
    add_view(doc, second, "Front001", doc.getObject("Plate"), App.Vector(0, -1, 0), 210, 150)
    doc.recompute()
    path = save(doc, "two_pages.FCStd")
    rewrite(path, lambda name, data: {"GuiDocument.xml": GUI_RECORD} if name is None else None)

    make_foreign()

    doc = App.newDocument("no_pages")
    add_plate(doc, 30)
    doc.recompute()
    save(doc, "no_pages.FCStd")


try:
    main()
    status = 0
except Exception as e:
    sys.stderr.write("make_fixtures: %s: %s\n" % (type(e).__name__, e))
    status = 1
sys.stdout.flush()
sys.stderr.flush()
os._exit(status)
