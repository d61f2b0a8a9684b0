"""The TechDraw pages of a FreeCAD document, as Tavrello draws them.

Two users share this file. Tavrello's drawing host runs it with FreeCAD's command-line
program (freecadcmd) to read a .FCStd without a window: the job comes as a JSON file
named by the environment variable TAVRELLO_FREECAD_JOB, never as Python source, and
the answer is a JSON file in the job's folder. The FreeCAD add-on imports it for the
page list and the current page of a document that is open in the GUI.

Job: {"action": "export", "document": PATH, "recompute": BOOL, "folder": DIR}
     {"action": "version", "folder": DIR}
Answer, DIR/result.json:
     {"freecad": "0.20.2", "pages": [PAGE...], "current": INDEX, "warnings": [TEXT...]}
     PAGE: {"name", "object", "width", "height" (mm; 0 without a template),
            "template" (file in DIR or null), "dxf" (file in DIR), "views"}
     or, when the document can't be read: {"freecad": ..., "error": TEXT,
     "kind": "damaged" | "no-pages" | "failed"}
"""

import json
import os
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

# GuiDocument.xml is read only to find the page that was open; a larger one is not.
MAX_GUI_DOCUMENT_BYTES = 64 << 20


def freecad_version():
    import FreeCAD

    return ".".join(str(part) for part in FreeCAD.Version()[0:3])


def document_pages(doc):
    """The document's TechDraw pages in the document's order."""
    return [o for o in doc.Objects if o.isDerivedFrom("TechDraw::DrawPage")]


def page_names(pages):
    """Each page's label; a label met again gets " (2)", " (3)", ..."""
    seen = {}
    names = []
    for page in pages:
        label = page.Label or page.Name
        count = seen.get(label, 0) + 1
        seen[label] = count
        names.append(label if count == 1 else "%s (%d)" % (label, count))
    return names


def _visible_page_objects(fcstd_path):
    """Names of the page objects the GUI had open when the file was saved, from the
    Visibility of their view providers in GuiDocument.xml; empty when the file holds
    no GUI record (documents saved by freecadcmd) or it can't be read."""
    try:
        with zipfile.ZipFile(fcstd_path) as archive:
            info = archive.getinfo("GuiDocument.xml")
            if info.file_size > MAX_GUI_DOCUMENT_BYTES:
                return set()
            root = ElementTree.fromstring(archive.read(info))
    except (OSError, KeyError, zipfile.BadZipFile, ElementTree.ParseError, RuntimeError):
        return set()
    shown = set()
    for provider in root.iter("ViewProvider"):
        for prop in provider.iter("Property"):
            if prop.get("name") == "Visibility":
                value = prop.find("Bool")
                if value is not None and value.get("value") == "true":
                    shown.add(provider.get("name"))
    return shown


def current_page_index(fcstd_path, pages):
    """The page that was open in the GUI when the document was saved, else the first."""
    shown = _visible_page_objects(fcstd_path) if fcstd_path else set()
    for i, page in enumerate(pages):
        if page.Name in shown:
            return i
    return 0


def page_size_mm(page):
    """The paper's width and height in millimetres: the template's; (0, 0) without one."""
    template = getattr(page, "Template", None)
    if template is None:
        return 0.0, 0.0
    try:
        return float(template.Width.getValueAs("mm")), float(template.Height.getValueAs("mm"))
    except (AttributeError, ValueError):
        return 0.0, 0.0


def template_svg(page):
    """The page's template as SVG text with its editable texts filled in, or None."""
    template = getattr(page, "Template", None)
    if template is None or not template.isDerivedFrom("TechDraw::DrawSVGTemplate"):
        return None
    result = getattr(template, "PageResult", "")
    if not result or not os.path.isfile(result):
        return None
    with open(result, "rb") as f:
        return f.read()


def recompute(doc):
    """What a rebuild is: every object of the document, the pages and their views too,
    computed again whether or not FreeCAD thinks they changed."""
    doc.recompute(None, True, True)


def export_pages(doc, fcstd_path, folder, warnings):
    """Writes each page's DXF and template into `folder`; returns the page records."""
    import TechDraw

    pages = document_pages(doc)
    records = []
    for i, (page, name) in enumerate(zip(pages, page_names(pages)), start=1):
        width, height = page_size_mm(page)
        svg = template_svg(page)
        template_file = None
        if svg is not None:
            template_file = "page%d-template.svg" % i
            with open(os.path.join(folder, template_file), "wb") as f:
                f.write(svg)
        elif getattr(page, "Template", None) is not None:
            warnings.append("%s: the template is not an SVG template and is not drawn" % name)
        dxf_file = "page%d.dxf" % i
        TechDraw.writeDXFPage(page, os.path.join(folder, dxf_file))
        records.append({
            "name": name,
            "object": page.Name,
            "width": width,
            "height": height,
            "template": template_file,
            "dxf": dxf_file,
            "views": len(page.Views),
        })
    return records, current_page_index(fcstd_path, pages) if pages else 0


def _write_result(folder, result):
    # Written beside and renamed, so that a result is whole or absent.
    path = os.path.join(folder, "result.json")
    with open(path + ".part", "w", encoding="utf-8") as f:
        json.dump(result, f)
        f.flush()
        os.fsync(f.fileno())
    os.replace(path + ".part", path)


def run_job(job):
    folder = job["folder"]
    result = {"freecad": freecad_version()}
    if job.get("action") == "version":
        _write_result(folder, result)
        return
    import FreeCAD

    path = job["document"]
    warnings = []
    try:
        doc = FreeCAD.openDocument(path)
    except Exception as e:  # FreeCAD raises OSError, RuntimeError, Base.FreeCADError
        result.update(error="FreeCAD cannot open %s: %s" % (path, e), kind="damaged")
        _write_result(folder, result)
        return
    try:
        if not document_pages(doc):
            result.update(error="%s has no TechDraw pages" % path, kind="no-pages")
        else:
            if job.get("recompute"):
                recompute(doc)
            pages, current = export_pages(doc, path, folder, warnings)
            result.update(pages=pages, current=current, warnings=warnings)
    except Exception as e:
        result.update(error="FreeCAD failed on %s: %s" % (path, e), kind="failed")
    _write_result(folder, result)


def main():
    try:
        with open(os.environ["TAVRELLO_FREECAD_JOB"], encoding="utf-8") as f:
            job = json.load(f)
        run_job(job)
        status = 0
    except Exception as e:
        sys.stderr.write("TavrelloExport: %s\n" % e)
        status = 1
    sys.stdout.flush()
    sys.stderr.flush()
    # FreeCAD 0.20 can crash while it tears down; the answer is written by now.
    os._exit(status)


# freecadcmd imports the file it is given rather than running it; the drawing host
# writes this file as tavrello_job.py, and so it runs the job under that name only.
if __name__ in ("__main__", "tavrello_job"):
    main()
