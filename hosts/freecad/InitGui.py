# Tavrello's FreeCAD add-on: FreeCAD runs this file when its window starts. The add-on
# connects Tavrello once the window is up (TavrelloAddon.py says how); the preference
# BaseApp/Preferences/Mod/Tavrello/ConnectAtStart (on unless set to false) turns it off.
def _tavrello_start():
    import FreeCAD

    if not FreeCAD.ParamGet("User parameter:BaseApp/Preferences/Mod/Tavrello").GetBool("ConnectAtStart", True):
        return
    try:
        import TavrelloAddon
    except ImportError as e:  # python3-dbus missing, for one
        FreeCAD.Console.PrintWarning("Tavrello: the add-on cannot start: %s\n" % e)
        return
    TavrelloAddon.start()


try:
    from PySide2 import QtCore as _tavrello_qtcore
except ImportError:
    from PySide import QtCore as _tavrello_qtcore
_tavrello_qtcore.QTimer.singleShot(0, _tavrello_start)
