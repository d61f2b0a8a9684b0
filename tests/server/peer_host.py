#!/usr/bin/python3
"""A host process for the peer-call tests: serves /peer on the session bus under the
name org.example.PeerHost and prints its unique name once it is ready.

CallBack()  calls the Tavrello server back (CreateObject, then GetWidth) before it
            answers, with the answer "width=<n>".
Leave()     ends the process without answering.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

IFACE = "org.corvane.Application"


class Peer(dbus.service.Object):
    @dbus.service.method(IFACE, in_signature="", out_signature="s")
    def CallBack(self):
        bus = dbus.SessionBus()
        factory = bus.get_object("org.tavrello.Tavrello", "/org/tavrello/Tavrello")
        path = factory.CreateObject("Tavrello.clsBitmap", dbus_interface="org.tavrello.Tavrello.ClassFactory")
        width = bus.get_object("org.tavrello.Tavrello", path).GetWidth(dbus_interface="org.tavrello.Tavrello.clsBitmap")
        return "width=%d" % width

    @dbus.service.method(IFACE, in_signature="", out_signature="")
    def Leave(self):
        os._exit(3)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.example.PeerHost", bus)
peer = Peer(bus, "/peer")
print(bus.get_unique_name(), flush=True)
GLib.MainLoop().run()
