"""FreeCAD as Tavrello's host.

At FreeCAD's start the add-on serves the host's objects (org.corvane.Application,
.Document, .Sheet, .Frame; docs/automation.md) on a connection of its own to the session
bus, finds Tavrello's server or starts it, creates the add-in object
"Tavrello.Application" and connects it with ConnectToCorvane. Tavrello then adds its
menu items, which appear in a "Tavrello" menu of FreeCAD's menu bar; choosing one calls
the add-in back by the method name it gave. When FreeCAD quits, the add-on calls
DisconnectFromCorvane.

Tavrello's calls to the host are answered from FreeCAD's documents: sheets are the
TechDraw pages, SaveBMP exports the current page as SVG through TechDraw and draws it
with Tavrello's own SVG reader (`tavrello render`) into the BMP. Drawings FreeCAD has
no document for (PDF, SVG, DXF, pictures) are drawn by `tavrello render` as they are.

The add-on's own calls to Tavrello are asynchronous, waited for in a local event loop,
and made only from FreeCAD's event handlers, never from inside an answer to Tavrello:
Tavrello calls the host back while it handles them (ConnectToCorvane asks for the
revision, adds menu items, ...), and a blocking call would wait for itself.
"""

import json
import os
import shutil
import subprocess
import tempfile

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service

import FreeCAD as App
import FreeCADGui as Gui

try:
    from PySide2 import QtCore, QtWidgets
except ImportError:  # FreeCAD's own shim
    from PySide import QtCore, QtGui as QtWidgets

import TavrelloExport

SERVICE = "org.tavrello.Tavrello"
FACTORY_PATH = "/org/tavrello/Tavrello"
FACTORY = "org.tavrello.Tavrello.ClassFactory"
ADDIN = "org.tavrello.Tavrello.Application"
DISPATCH = "org.tavrello.Tavrello.Dispatch"
APPLICATION = "org.corvane.Application"
DOCUMENT = "org.corvane.Document"
SHEET = "org.corvane.Sheet"
FRAME = "org.corvane.Frame"
OUR_PATH = "/org/tavrello/FreeCAD"

# The revision of the host interface this add-on answers as, the same as Tavrello's
# built-in host: the add-in asks for one after "13", which FreeCAD's own 0.20.2 is not.
REVISION = "30.1"
COOKIE = 1
WATCH_HOST = 1  # preference 5009: Tavrello ends once FreeCAD has gone
DRAWING_TYPE = 3
NOTHING = dbus.Struct((dbus.String(""), dbus.ObjectPath("/")), signature="so")
LONG_CALL = 24 * 3600.0  # a user may hold one of Tavrello's message boxes open for long
SHORT_CALL = 10.0
RENDER_LIMIT = 300  # seconds `tavrello render` may take


class HostError(dbus.DBusException):
    """A failed host call; Tavrello takes it as the host's failure (E_FAIL) with this text."""
    _dbus_error_name = "org.tavrello.FreeCAD.Error.Failed"


def tavrello_program():
    try:
        import TavrelloConfig

        if os.access(TavrelloConfig.TAVRELLO, os.X_OK):
            return TavrelloConfig.TAVRELLO
    except (ImportError, AttributeError):
        pass
    return shutil.which("tavrello")


def log(text):
    App.Console.PrintLog("Tavrello: %s\n" % text)


def warn(text):
    App.Console.PrintWarning("Tavrello: %s\n" % text)


def wait_for(start, timeout):
    """Runs start(reply_handler, error_handler) and waits in a local event loop for its
    answer; returns the reply's values as a tuple, raises its error."""
    loop = QtCore.QEventLoop()
    box = {}

    def done(*values):
        box["values"] = values
        loop.quit()

    def failed(error):
        box["error"] = error
        loop.quit()

    start(done, failed)
    timer = QtCore.QTimer()
    timer.setSingleShot(True)
    timer.timeout.connect(loop.quit)
    timer.start(int(timeout * 1000))
    if not box:
        loop.exec_()
    timer.stop()
    if "error" in box:
        raise box["error"]
    if "values" not in box:
        raise TimeoutError("no answer within %g s" % timeout)
    return box["values"]


def run_tavrello(args):
    """Runs `tavrello ARGS...`; its standard output, or HostError with its message."""
    program = tavrello_program()
    if not program:
        raise HostError("the tavrello program is not installed")
    try:
        r = subprocess.run([program] + args, capture_output=True, text=True, timeout=RENDER_LIMIT,
                           stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise HostError("tavrello %s did not finish within %d s" % (args[0], RENDER_LIMIT))
    if r.returncode != 0:
        raise HostError(r.stderr.strip() or "tavrello %s ended with exit code %d" % (args[0], r.returncode))
    return r.stdout


class Sheet(dbus.service.Object):
    def __init__(self, host, name):
        self.name = name
        host.number += 1
        self.path = "%s/Sheet/%d" % (OUR_PATH, host.number)
        dbus.service.Object.__init__(self, host.bus, self.path)

    @dbus.service.method(SHEET, in_signature="", out_signature="s")
    def GetName(self):
        return self.name


class Document(dbus.service.Object):
    """A drawing open in the host: a FreeCAD document, or a drawing file Tavrello reads."""

    def __init__(self, host, path):
        self.host = host
        self.path_name = path
        host.number += 1
        self.path = "%s/Document/%d" % (OUR_PATH, host.number)
        self.current = None  # name of the current sheet; None: the document's own
        self.sheets = []  # handed out, kept until the document closes
        dbus.service.Object.__init__(self, host.bus, self.path)

    def ref(self):
        return dbus.Struct((dbus.String(self.host.bus.get_unique_name()), dbus.ObjectPath(self.path)), signature="so")

    def title(self):
        return os.path.basename(self.path_name)

    def close(self):
        for sheet in self.sheets:
            sheet.remove_from_connection()
        self.remove_from_connection()

    # What the kinds of document answer differently.
    def page_names(self):
        raise NotImplementedError

    def initial_page(self):
        return 0

    def rebuild(self):
        raise NotImplementedError

    def render(self, name, bmp, width, height):
        raise NotImplementedError

    def current_name(self):
        names = self.page_names()
        if self.current in names:
            return self.current
        if not names:
            raise HostError("%s has no sheets" % self.path_name)
        return names[min(self.initial_page(), len(names) - 1)]

    @dbus.service.method(DOCUMENT, in_signature="", out_signature="s")
    def GetPathName(self):
        return self.path_name

    @dbus.service.method(DOCUMENT, in_signature="", out_signature="b")
    def ForceRebuild(self):
        try:
            self.rebuild()
        except HostError:
            raise
        except Exception as e:
            raise HostError("FreeCAD could not recompute %s: %s" % (self.path_name, e))
        return True

    @dbus.service.method(DOCUMENT, in_signature="", out_signature="s")
    def GetTitle(self):
        return self.title()

    @dbus.service.method(DOCUMENT, in_signature="", out_signature="(so)")
    def GetCurrentSheet(self):
        sheet = Sheet(self.host, self.current_name())
        self.sheets.append(sheet)
        return dbus.Struct((dbus.String(self.host.bus.get_unique_name()), dbus.ObjectPath(sheet.path)),
                           signature="so")

    @dbus.service.method(DOCUMENT, in_signature="s", out_signature="b")
    def ActivateSheet(self, name):
        if name not in self.page_names():
            return False
        self.current = name
        return True

    @dbus.service.method(DOCUMENT, in_signature="ssddd", out_signature="b")
    def SelectByID(self, name, kind, x, y, z):
        return kind == "SHEET" and name in self.page_names()

    @dbus.service.method(DOCUMENT, in_signature="", out_signature="")
    def ViewZoomToSelection(self):
        pass

    @dbus.service.method(DOCUMENT, in_signature="", out_signature="")
    def GraphicsRedraw2(self):
        pass

    @dbus.service.method(DOCUMENT, in_signature="sii", out_signature="b")
    def SaveBMP(self, bmp, width, height):
        if width <= 0 or height <= 0:
            raise HostError("a picture of %d x %d pixels has no area" % (width, height))
        try:
            self.render(self.current_name(), bmp, width, height)
        except HostError:
            raise
        except Exception as e:
            raise HostError("FreeCAD could not draw %s: %s" % (self.path_name, e))
        return True

    @dbus.service.method(DOCUMENT, in_signature="", out_signature="i")
    def GetBlockingState(self):
        return 0

    @dbus.service.method(DOCUMENT, in_signature="", out_signature="i")
    def GetType(self):
        return DRAWING_TYPE

    @dbus.service.method(DOCUMENT, in_signature="", out_signature="(so)")
    def GetActiveSketch2(self):
        return NOTHING


class FreecadDocument(Document):
    """A FreeCAD document; its sheets are the TechDraw pages by label."""

    def __init__(self, host, path, doc, opened_here):
        Document.__init__(self, host, path)
        self.doc = doc
        self.opened_here = opened_here

    def alive(self):
        # A closed document's object raises on every use, and its name may be taken
        # again; hidden documents are missing from App.listDocuments().
        try:
            return App.getDocument(self.doc.Name) == self.doc
        except Exception:
            return False

    def pages(self):
        if not self.alive():
            raise HostError("%s is no longer open in FreeCAD" % self.path_name)
        pages = TavrelloExport.document_pages(self.doc)
        return pages, TavrelloExport.page_names(pages)

    def page_names(self):
        return self.pages()[1]

    def initial_page(self):
        # The page open in the GUI, else the first.
        pages, _ = self.pages()
        for i, page in enumerate(pages):
            view = getattr(page, "ViewObject", None)
            if view is not None and view.Visibility:
                return i
        return 0

    def rebuild(self):
        self.pages()
        TavrelloExport.recompute(self.doc)

    def render(self, name, bmp, width, height):
        import TechDrawGui

        pages, names = self.pages()
        page = pages[names.index(name)]
        view = page.ViewObject
        shown = view.Visibility
        folder = tempfile.mkdtemp(prefix="tavrello-freecad-")
        try:
            svg = os.path.join(folder, "page.svg")
            # TechDraw exports only a page whose window exists. A page of the user's is
            # hidden again; one of a document opened for Tavrello stays, since closing
            # the last window of a hidden document closes the document.
            if not shown:
                view.show()
                Gui.updateGui()
            try:
                TechDrawGui.exportPageAsSvg(page, svg)
            finally:
                if not shown and not self.opened_here:
                    view.hide()
            if not os.path.isfile(svg):
                raise HostError("TechDraw exported no SVG of page '%s' of %s" % (name, self.path_name))
            run_tavrello(["render", svg, "--size", "%dx%d" % (width, height), "-o", bmp])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class DrawingFile(Document):
    """A drawing FreeCAD has no document for, drawn by Tavrello's built-in host."""

    def __init__(self, host, path):
        Document.__init__(self, host, path)
        self.read()

    def read(self):
        listing = json.loads(run_tavrello(["sheets", "--json", self.path_name]))["sheets"]
        self.names = [s["name"] for s in listing]
        self.first = next((i for i, s in enumerate(listing) if s.get("current")), 0)

    def page_names(self):
        return self.names

    def initial_page(self):
        return self.first

    def rebuild(self):
        self.read()

    def render(self, name, bmp, width, height):
        run_tavrello(["render", self.path_name, "--sheet", name, "--size", "%dx%d" % (width, height), "-o", bmp])


class Frame(dbus.service.Object):
    def __init__(self, host):
        dbus.service.Object.__init__(self, host.bus, OUR_PATH + "/Frame")

    @dbus.service.method(FRAME, in_signature="", out_signature="i")
    def GetHWnd(self):
        return int(Gui.getMainWindow().winId()) & 0x7FFFFFFF

    @dbus.service.method(FRAME, in_signature="b", out_signature="")
    def EnableWindow(self, enable):
        Gui.getMainWindow().setEnabled(bool(enable))


def corvane_filter(text):
    """A Corvane file filter ("Name|*.a;*.b|Name|...") as Qt's ("Name (*.a *.b);;...");
    where it asks for Corvane's drawings, FreeCAD's documents and Tavrello's formats."""
    parts = text.split("|") if text else []
    filters = []
    for i in range(0, len(parts) - 1, 2):
        patterns = parts[i + 1].replace(";", " ")
        if "*.corvanedrw" in patterns.lower():
            filters.append("FreeCAD documents (*.FCStd)")
            filters.append("Drawings (*.FCStd *.pdf *.svg *.dxf *.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff)")
        else:
            filters.append("%s (%s)" % (parts[i], patterns))
    return ";;".join(filters or ["FreeCAD documents (*.FCStd)", "All files (*)"])


def freecad_language():
    name = App.ParamGet("User parameter:BaseApp/Preferences/General").GetString("Language", "English")
    special = {"chinese traditional": "chinese", "chinese simplified": "chinese-simplified",
               "portuguese, brazilian": "portuguese", "portuguese, portugal": "portuguese"}
    name = name.strip().lower()
    return special.get(name, name.split(" ")[0] or "english")


class Host(dbus.service.Object):
    """FreeCAD's application object towards Tavrello."""

    def __init__(self, bus):
        self.bus = bus
        self.number = 0
        self.documents = []
        self.menu_items = []  # (docType, text, callback, enableMethod)
        self.addin = None  # (bus name, path) of Tavrello's Application
        self.last_error = ""
        dbus.service.Object.__init__(self, bus, OUR_PATH + "/Application")
        self.frame = Frame(self)
        self.menu = None

    # Documents.
    def live_documents(self):
        kept = []
        for d in self.documents:
            if isinstance(d, FreecadDocument) and not d.alive():
                d.close()
            else:
                kept.append(d)
        self.documents = kept
        return kept

    def document_for(self, doc):
        for d in self.live_documents():
            if isinstance(d, FreecadDocument) and d.doc == doc:
                return d
        d = FreecadDocument(self, doc.FileName, doc, False)
        self.documents.append(d)
        return d

    @dbus.service.method(APPLICATION, in_signature="", out_signature="s")
    def RevisionNumber(self):
        return REVISION

    @dbus.service.method(APPLICATION, in_signature="i(so)i", out_signature="b", sender_keyword="sender")
    def SetAddinCallbackInfo(self, module, addin, cookie, sender=None):
        self.addin = (str(addin[0]), str(addin[1]))
        return True

    @dbus.service.method(APPLICATION, in_signature="iisisss", out_signature="b")
    def AddMenuItem(self, doc_type, cookie, item, position, callback, enable_method, hint):
        self.menu_items.append((int(doc_type), str(item), str(callback), str(enable_method)))
        QtCore.QTimer.singleShot(0, self.refresh_menu)
        return True

    @dbus.service.method(APPLICATION, in_signature="iss", out_signature="b")
    def RemoveMenuItem(self, doc_type, item, callback):
        for i, m in enumerate(self.menu_items):
            if m[0] == doc_type and m[1] == item and m[2] == callback:
                del self.menu_items[i]
                QtCore.QTimer.singleShot(0, self.refresh_menu)
                return True
        return False

    @dbus.service.method(APPLICATION, in_signature="iv", out_signature="v")
    def GetUserPreference(self, preference, value):
        if preference == 5009:
            return dbus.Int32(WATCH_HOST)
        return dbus.Int32(0)

    @dbus.service.method(APPLICATION, in_signature="", out_signature="i")
    def GetProcessID(self):
        return os.getpid()

    @dbus.service.method(APPLICATION, in_signature="", out_signature="(so)")
    def ActiveDoc(self):
        doc = App.ActiveDocument
        return self.document_for(doc).ref() if doc is not None else NOTHING

    @dbus.service.method(APPLICATION, in_signature="", out_signature="(so)")
    def Frame(self):
        return dbus.Struct((dbus.String(self.bus.get_unique_name()), dbus.ObjectPath(OUR_PATH + "/Frame")),
                           signature="so")

    @dbus.service.method(APPLICATION, in_signature="", out_signature="s")
    def GetCurrentLanguage(self):
        return freecad_language()

    @dbus.service.method(APPLICATION, in_signature="sii", out_signature="(so)i")
    def ActivateDoc2(self, file_name, option, errors):
        for d in self.live_documents():
            if d.title() == file_name:
                if isinstance(d, FreecadDocument):
                    App.setActiveDocument(d.doc.Name)
                return d.ref(), 0
        for doc in App.listDocuments().values():
            if doc.FileName and os.path.basename(doc.FileName) == file_name:
                App.setActiveDocument(doc.Name)
                return self.document_for(doc).ref(), 0
        return NOTHING, 2

    @dbus.service.method(APPLICATION, in_signature="siisii", out_signature="(so)ii")
    def OpenDoc6(self, path, kind, options, configuration, errors, warnings):
        self.last_error = ""
        path = str(path)
        for d in self.live_documents():
            if d.path_name == path:
                return d.ref(), 0, 0
        if not os.path.isfile(path):
            self.last_error = "file not found: " + path
            return NOTHING, 2, 0
        try:
            if path.lower().endswith(".fcstd"):
                for doc in App.listDocuments().values():
                    if doc.FileName == path:
                        d = FreecadDocument(self, path, doc, False)
                        break
                else:
                    d = FreecadDocument(self, path, App.openDocument(path, True), True)
            else:
                d = DrawingFile(self, path)
        except HostError as e:
            self.last_error = e.get_dbus_message()
            return NOTHING, 5, 0
        except Exception as e:
            self.last_error = "FreeCAD cannot open %s: %s" % (path, e)
            return NOTHING, 5, 0
        self.documents.append(d)
        return d.ref(), 0, 0

    @dbus.service.method(APPLICATION, in_signature="s", out_signature="b")
    def CloseDoc(self, title):
        for d in self.live_documents():
            if d.title() == title:
                if isinstance(d, FreecadDocument):
                    # A document with changes that are not saved stays open: closing it
                    # here would lose them without asking.
                    gui = Gui.getDocument(d.doc.Name)
                    if gui is not None and gui.Modified and not d.opened_here:
                        return False
                    App.closeDocument(d.doc.Name)
                self.documents.remove(d)
                d.close()
                return True
        return False

    @dbus.service.method(APPLICATION, in_signature="", out_signature="")
    def ExitApp(self):
        # After the answer: closing asks about unsaved documents.
        QtCore.QTimer.singleShot(0, Gui.getMainWindow().close)

    @dbus.service.method(APPLICATION, in_signature="sssiss", out_signature="siss")
    def GetOpenFileName(self, title, initial, filter_text, options, configuration, display_name):
        start = initial if initial else os.path.expanduser("~")
        chosen, _ = QtWidgets.QFileDialog.getOpenFileName(Gui.getMainWindow(), title, start,
                                                          corvane_filter(filter_text))
        return chosen or "", options, configuration, os.path.basename(chosen) if chosen else display_name

    @dbus.service.method(APPLICATION, in_signature="", out_signature="s")
    def LastErrorText(self):
        return self.last_error

    @dbus.service.method(APPLICATION, in_signature="", out_signature="b")
    def GetVisible(self):
        return Gui.getMainWindow().isVisible()

    @dbus.service.method(APPLICATION, in_signature="b", out_signature="")
    def SetVisible(self, value):
        Gui.getMainWindow().setVisible(bool(value))

    # Properties: Visible, and for tests and scripts, as `tavrello host` has them,
    # MainWindowEnabled and MenuBarItems (the items of the Tavrello menu, one a line).
    def property_value(self, name):
        if name == "Visible":
            return dbus.Boolean(Gui.getMainWindow().isVisible())
        if name == "MainWindowEnabled":
            return dbus.Boolean(Gui.getMainWindow().isEnabled())
        if name == "MenuBarItems":
            return dbus.String("\n".join(a.data() for a in self.menu_actions()))
        raise dbus.DBusException("no property " + name, name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.property_value(name)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {n: self.property_value(n) for n in ("Visible", "MainWindowEnabled", "MenuBarItems")}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        if name != "Visible":
            raise dbus.DBusException("%s is read-only" % name, name="org.freedesktop.DBus.Error.PropertyReadOnly")
        Gui.getMainWindow().setVisible(bool(value))

    @dbus.service.method(APPLICATION, in_signature="s", out_signature="", async_callbacks=("answer", "fail"))
    def ChooseMenuItem(self, text, answer, fail):
        for action in self.menu_actions():
            if action.data() == text:
                # After the answer, since the callback calls Tavrello, which may call back.
                answer()
                QtCore.QTimer.singleShot(0, action.trigger)
                return
        fail(HostError("no menu item " + text))

    # The menu in FreeCAD's menu bar.
    def menu_actions(self):
        if self.menu is None:
            return []
        bar = Gui.getMainWindow().menuBar()
        if self.menu.menuAction() not in bar.actions() or not self.menu.menuAction().isVisible():
            return []
        return [a for a in self.menu.actions() if a.data()]

    def place_menu(self, *unused):
        """Puts the menu into the menu bar again: FreeCAD rebuilds the bar when the
        workbench changes."""
        if self.menu is None:
            return
        bar = Gui.getMainWindow().menuBar()
        action = self.menu.menuAction()
        actions = bar.actions()
        if action not in actions:
            help_menu = next((a for a in actions if a.objectName() == "&Help" or a.text().replace("&", "") == "Help"),
                             None)
            if help_menu is not None:
                bar.insertMenu(help_menu, self.menu)
            else:
                bar.addMenu(self.menu)
        action.setVisible(True)

    def refresh_menu(self):
        if self.menu is None:
            self.menu = QtWidgets.QMenu("Tavrello", Gui.getMainWindow())
            self.menu.setObjectName("TavrelloMenu")
            self.menu.aboutToShow.connect(self.update_enabled)
            Gui.getMainWindow().workbenchActivated.connect(self.place_menu)
        self.menu.clear()
        shown = set()
        # One entry per item text: FreeCAD has no menus per document type.
        for _, text, callback, enable_method in self.menu_items:
            if text in shown:
                continue
            shown.add(text)
            action = self.menu.addAction(text.split("@")[-1] if "@" in text else text)
            action.setData(text)
            action.triggered.connect(lambda checked=False, c=callback: self.call_addin(c))
        self.place_menu()
        self.menu.menuAction().setVisible(bool(self.menu_items))

    def addin_method(self, name, timeout, *args):
        if self.addin is None:
            raise HostError("no add-in is connected")
        target = self.bus.get_object(self.addin[0], self.addin[1], introspect=False)
        method = target.get_dbus_method(name, ADDIN)
        return wait_for(lambda ok, err: method(*args, reply_handler=ok, error_handler=err, timeout=timeout), timeout)

    def call_addin(self, callback):
        try:
            self.addin_method(callback, LONG_CALL)
        except Exception as e:
            warn("%s failed: %s" % (callback, e))

    def update_enabled(self):
        for action in self.menu.actions():
            item = next((m for m in self.menu_items if m[1] == action.data()), None)
            if item is None or not item[3]:
                continue
            try:
                (state,) = self.addin_method(item[3], SHORT_CALL)
                action.setEnabled(int(state) == 1)
            except Exception:
                action.setEnabled(False)


class Connection:
    """The add-on's link to Tavrello, from FreeCAD's start until it quits."""

    def __init__(self):
        loop = dbus.mainloop.glib.DBusGMainLoop()
        self.bus = dbus.bus.BusConnection(dbus.bus.BUS_SESSION, mainloop=loop)
        self.host = Host(self.bus)
        self.application = None
        self.server = None

    def ensure_server(self):
        """Tavrello's server: running, startable by the bus, or started here."""
        if self.bus.name_has_owner(SERVICE) or SERVICE in self.bus.list_activatable_names():
            return
        program = tavrello_program()
        if not program:
            raise RuntimeError("the tavrello program is not installed")
        self.server = subprocess.Popen([program, "serve"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
        timer = QtCore.QElapsedTimer()
        timer.start()
        while not self.bus.name_has_owner(SERVICE):
            if self.server.poll() is not None:
                raise RuntimeError("tavrello serve ended with exit code %d" % self.server.returncode)
            if timer.elapsed() > 20000:
                raise RuntimeError("tavrello serve did not appear on the bus within 20 s")
            QtCore.QThread.msleep(20)
            QtWidgets.QApplication.processEvents()

    def call(self, path, interface, name, *args, timeout=LONG_CALL):
        target = self.bus.get_object(SERVICE, path, introspect=False)
        method = target.get_dbus_method(name, interface)
        return wait_for(lambda ok, err: method(*args, reply_handler=ok, error_handler=err, timeout=timeout), timeout)

    def connect(self):
        self.ensure_server()
        (self.application,) = self.call(FACTORY_PATH, FACTORY, "CreateObject", "Tavrello.Application")
        me = dbus.Struct((dbus.String(self.bus.get_unique_name()), dbus.ObjectPath(OUR_PATH + "/Application")),
                         signature="so")
        (connected,) = self.call(self.application, ADDIN, "ConnectToCorvane", me, dbus.Int32(COOKIE))
        return bool(connected)

    def disconnect(self):
        if self.application is None:
            return
        for interface, name in ((ADDIN, "DisconnectFromCorvane"), (DISPATCH, "Release")):
            try:
                self.call(self.application, interface, name, timeout=SHORT_CALL)
            except Exception as e:
                warn("%s failed: %s" % (name, e))
        self.application = None


_connection = None


def start():
    """Connects Tavrello to this FreeCAD; called once FreeCAD's window is up."""
    global _connection
    if _connection is not None:
        return
    connected = False
    try:
        _connection = Connection()
        connected = _connection.connect()
        if not connected:
            warn("Tavrello did not connect (ConnectToCorvane returned False)")
    except Exception as e:
        warn("cannot connect to Tavrello: %s" % e)
    QtWidgets.QApplication.instance().aboutToQuit.connect(stop)
    # For scripts and tests, as `tavrello host` does: where the host is, and whether the
    # add-in came.
    if _connection is not None:
        line = "%s %s %s\n" % (_connection.bus.get_unique_name(), OUR_PATH + "/Application",
                               "connected" if connected else "not-connected")
        log(line.strip())
        try:
            os.write(1, line.encode())
        except OSError:
            pass


def stop():
    if _connection is not None:
        _connection.disconnect()
