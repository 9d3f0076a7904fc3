"""A GTK 3 entry on the accessibility bus, for the text questions' answers to be held against:
one window with one Gtk.Entry, whose text the caller sets over the bus. Ends on SIGTERM."""

import signal

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="gtk entry")
window.add(Gtk.Entry())
window.show_all()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
Gtk.main()
