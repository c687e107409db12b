#!/usr/bin/python3
"""Reads Vorla's windows the way a screen reader does: over the AT-SPI bus, with pyatspi.

Usage: atspi_tree_test.py <atspi_target binary> <scene>

Starts a private X display (Xvfb) and the target program on it with the accessibility
bridge on, finds the program on the accessibility bus by its process id and checks what a
screen reader is told. Exits 77 (skipped) when there is no session bus, no accessibility
bus, no pyatspi or no Xvfb. Every wait has a deadline: a test fails, it never hangs.
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
DEADLINE = 30.0


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    skip("no D-Bus session bus")
if not shutil.which("Xvfb"):
    skip("no Xvfb")
try:
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
    import pyatspi
except (ImportError, ValueError) as error:
    skip("no pyatspi: %s" % error)


def a11y_bus_available():
    try:
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
             "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return answer.returncode == 0 and "unix:" in answer.stdout


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def wait_for(predicate, what, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        pump()
        try:
            value = predicate()
        except Exception:  # the tree may change under us while a window opens
            value = None
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


# What a screen reader reads of one object.

def role(node):
    return node.getRoleName()


def states(node):
    return node.getState()


def showing(node):
    return states(node).contains(pyatspi.STATE_SHOWING)


def children(node):
    result = []
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            result.append(child)
    return result


def walk(node, only_showing=True):
    """Every object under node, depth first, skipping hidden branches when asked."""
    if node is None:
        return
    if only_showing and role(node) not in ("application",) and not showing(node):
        return
    yield node
    for child in children(node):
        yield from walk(child, only_showing)


def labels(node):
    """The names of the objects that label node (what Orca says before a control)."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for index in range(relation.getNTargets()):
                names.append(relation.getTarget(index).name)
    return names


def value_of(node):
    """What a screen reader reads as a control's value."""
    if role(node) == "combo box":
        return node.name
    interfaces = pyatspi.listInterfaces(node)
    if "Value" in interfaces:
        return node.description or str(node.queryValue().currentValue)
    if "Text" in interfaces:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    return ""


def speech(node):
    """One line of what is announced for a control: label, name, role, value."""
    parts = []
    label = " ".join(labels(node))
    if label and label != node.name:
        parts.append(label)
    if node.name:
        parts.append(node.name)
    parts.append(role(node))
    if states(node).contains(pyatspi.STATE_CHECKABLE) or role(node) in (
            "check box", "radio button", "toggle button"):
        parts.append("checked" if states(node).contains(pyatspi.STATE_CHECKED)
                     else "not checked")
    value = value_of(node)
    if value and value != node.name:
        parts.append(value)
    elif node.description and node.description != node.name:
        parts.append(node.description)
    return ", ".join(parts)


def find(root, predicate, what):
    return wait_for(lambda: next((n for n in walk(root) if predicate(n)), None), what)


def find_all(root, predicate):
    return [n for n in walk(root) if predicate(n)]


class Target:
    """The program under test on its own X display."""

    def __init__(self, binary):
        self.scratch = tempfile.mkdtemp(prefix="vorla-atspi-")
        self.display = None
        self.xvfb = None
        self.process = None
        self.binary = binary

    def start(self, attempts=3):
        """Starts a display and the program on it; a display that another one took from
        under us is given up for a fresh one."""
        for attempt in range(attempts):
            try:
                self.start_once()
                return
            except AssertionError:
                if attempt == attempts - 1:
                    raise
                self.stop_process()
                self.stop_display()

    def start_once(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.scratch, "xvfb.log"), "w"))
        os.close(write_end)
        # The server writes the number and then a line break, and dies when it cannot.
        number = b""
        end = time.monotonic() + DEADLINE
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, end - time.monotonic()))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                os.close(read_end)
                raise AssertionError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        env = dict(os.environ)
        for folder in ("home", "config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(self.scratch, folder), mode=0o700, exist_ok=True)
        env.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "VORLA_NO_CAMERA": "1",
            "HOME": os.path.join(self.scratch, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.scratch, "config"),
            "XDG_DATA_HOME": os.path.join(self.scratch, "data"),
            "XDG_CACHE_HOME": os.path.join(self.scratch, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.scratch, "runtime"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        env.pop("VORLA_DISCOGS_TOKEN", None)
        env.pop("VORLA_STORE", None)
        self.process = subprocess.Popen(
            [self.binary, os.path.join(self.scratch, "library")], env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        line = self.read_line()
        if line != "ready":
            with open(os.path.join(self.scratch, "xvfb.log")) as log:
                print("display %s: %s" % (self.display, log.read()))
            raise AssertionError("target did not start: %r" % line)

    def read_line(self):
        ready, _, _ = select.select([self.process.stdout], [], [], DEADLINE)
        if not ready:
            raise AssertionError("target did not answer")
        return self.process.stdout.readline().strip()

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        line = self.read_line()
        if line != "done":
            raise AssertionError("%s: %s" % (command, line))

    def application(self):
        pid = self.process.pid

        def found():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in children(desktop):
                try:
                    if app.get_process_id() == pid and app.childCount > 0:
                        return app
                except Exception:
                    pass
            return None
        return wait_for(found, "the program on the accessibility bus")

    def stop_process(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process = None

    def stop_display(self):
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        self.xvfb = None

    def stop(self):
        status = None
        if self.process:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.flush()
                status = self.process.wait(timeout=DEADLINE)
            except (OSError, subprocess.TimeoutExpired):
                self.stop_process()
        self.stop_display()
        shutil.rmtree(self.scratch, ignore_errors=True)
        return status


class Events:
    """Records the bus events a screen reader listens to. Listening starts before the program
    does, so that it knows from the start which events to send."""

    KINDS = ["object:property-change:accessible-name",
             "object:property-change:accessible-value",
             "object:property-change:accessible-description",
             "object:selection-changed",
             "object:value-changed",
             "object:state-changed:focused"]

    def __init__(self):
        self.seen = []
        self.pid = None
        for kind in self.KINDS:
            pyatspi.Registry.registerEventListener(self.heard, kind)

    def heard(self, event):
        # Other programs may share the bus (tests run side by side): keep only ours.
        try:
            if self.pid is not None and event.source.get_process_id() != self.pid:
                return
            self.seen.append((event.type, event.source.name, role(event.source),
                              event.detail1, event.source))
        except Exception:
            self.seen.append((event.type, None, None, None, None))

    def last_focus(self):
        for kind, _, _, detail, source in reversed(self.seen):
            if kind.startswith("object:state-changed:focused") and detail == 1:
                return source
        return None

    def clear(self):
        pump()
        self.seen = []

    def close(self):
        for kind in self.KINDS:
            pyatspi.Registry.deregisterEventListener(self.heard, kind)


events = None


def picker(root, label):
    return find(root, lambda n: role(n) == "combo box" and label in labels(n),
                "a picker labelled " + label)


def expect_picker(root, label, value):
    node = picker(root, label)
    check(node.name == value,
          "picker %s: expected value %r, read %r" % (label, value, node.name))
    items = [c.name for c in walk(node, only_showing=False) if role(c) == "list item"]
    check(value in items, "picker %s: its list %r lacks %r" % (label, items, value))
    return node


def expect_value_announced(target, root, label, name, index, expected):
    """Choosing another row of a picker changes what the screen reader reads, and says so."""
    events.clear()
    try:
        target.send("choose %s %d" % (name, index))
        wait_for(lambda: picker(root, label).name == expected,
                 "picker %s to read %r" % (label, expected))
        wait_for(lambda: any(e[0].startswith("object:property-change:accessible-name")
                             and e[1] == expected for e in events.seen),
                 "the change of %s to be announced" % label)
    except AssertionError as error:
        check(False, str(error))


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def inside(inner, outer):
    return (inner.width > 0 and inner.height > 0 and inner.x >= outer.x and inner.y >= outer.y
            and inner.x + inner.width <= outer.x + outer.width
            and inner.y + inner.height <= outer.y + outer.height)


def checked_items(menu):
    return [i.name for i in children(menu) if states(i).contains(pyatspi.STATE_CHECKED)]


def expect_readable_menu(menu, what, checked=None):
    """Every item of an open menu is showing, at its own place inside the menu, and says
    whether it is checked: what a screen reader needs to read it at all."""
    box = extents(menu)
    tops = []
    for item in children(menu):
        for state, word in ((pyatspi.STATE_SHOWING, "showing"),
                            (pyatspi.STATE_VISIBLE, "visible")):
            check(states(item).contains(state),
                  "%s: %r (%s) is not %s" % (what, item.name, role(item), word))
        place = extents(item)
        check(inside(place, box), "%s: %r at (%d, %d, %d, %d) is not inside the menu at "
              "(%d, %d, %d, %d)" % (what, item.name, place.x, place.y, place.width,
                                    place.height, box.x, box.y, box.width, box.height))
        tops.append(place.y)
    check(len(set(tops)) == len(tops) and tops == sorted(tops),
          "%s: its items are not each at a place of their own: %r" % (what, tops))
    if checked is not None:
        check(checked_items(menu) == checked,
              "%s: checked items %r, not %r" % (what, checked_items(menu), checked))


def open_menu(app, items):
    """The shown popup menu that holds all of items."""
    return wait_for(
        lambda: next((m for m in walk(app) if role(m) in ("popup menu", "menu")
                      and showing(m) and [i.name for i in children(m)
                                          if role(i) != "separator" and i.name]
                      and all(any(i.name == want for i in children(m)) for want in items)),
                     None),
        "a popup menu with %s" % items)


def close_menus(target, app):
    target.send("close-popup")
    wait_for(lambda: not any(role(m) in ("popup menu",) for m in walk(app)),
             "the menu to close")


def expect_menu(app, target, items, open_with, close=True, checked=None):
    """A popup menu is in the tree with its items while it is open, and a screen reader can
    read each of them."""
    open_with()
    menu = open_menu(app, items)
    names = [i.name for i in children(menu) if i.name]
    for want in items:
        check(want in names, "menu lacks %r: %r" % (want, names))
    expect_readable_menu(menu, "the menu with %s" % items[0], checked)
    if close:
        close_menus(target, app)
    return names


def press(node, action_name):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == action_name:
            action.doAction(index)
            return
    raise AssertionError("%s has no action %s" % (node.name, action_name))


def focused(root):
    return next((n for n in walk(root) if states(n).contains(pyatspi.STATE_FOCUSED)), None)


def tab_walk(target, window, limit=150):
    """Presses Tab in the window until the focus comes back round, and says what a screen
    reader says for each control the focus lands on."""
    lines = []
    first = None
    for _ in range(limit):
        events.clear()
        target.send("tab " + window.name)
        # The control the bus says took the focus, as a screen reader hears it; else the
        # focused one found in the tree.
        end = time.monotonic() + 1.0
        while events.last_focus() is None and time.monotonic() < end:
            pump()
            time.sleep(0.02)
        try:
            node = events.last_focus()
            line = speech(node)
        except Exception:  # an object that is gone again: read the tree instead
            node = focused(window)
            line = speech(node) if node is not None else None
        if node is None:
            lines.append("(focus on nothing the bus shows)")
            continue
        where = node.path
        if where == first:
            break
        if first is None:
            first = where
        lines.append(line)
    return lines


# The scenes.

def rating_of(root):
    return find(root, lambda n: n.name == "Rating" and "Value" in pyatspi.listInterfaces(n),
                "the rating")


def expect_rating(root, stars):
    node = rating_of(root)
    value = node.queryValue()
    check(value.currentValue == stars and value.minimumValue == 0 and value.maximumValue == 5,
          "rating reads %r of %r..%r" % (value.currentValue, value.minimumValue,
                                          value.maximumValue))
    check(node.description == "%d of 5 stars" % stars,
          "rating described as %r" % node.description)
    return node


def scene_main(target, app):
    window = top_window(app, "All Records")
    # The sidebar's rows say how many records each holds.
    sidebar = find(window, lambda n: n.name == "Sidebar", "the sidebar")
    rows = [n.name for n in walk(sidebar) if role(n) in ("list item", "tree item", "table cell")]
    check(any(r.startswith("All Records") and "8" in r for r in rows),
          "sidebar rows without counts: %r" % rows)
    # Tiles say which records are favourites.
    grid = find(window, lambda n: n.name == "Records" and role(n) == "list", "the grid")
    tiles = [n.name for n in children(grid)]
    check(any(t.endswith(", Favorite") for t in tiles), "no tile says Favorite: %r" % tiles)
    check(any(not t.endswith(", Favorite") for t in tiles), "every tile says Favorite")

    add = find(window, lambda n: is_button(n, "Add Record"), "the Add Record button")
    expect_menu(app, target, ["Scan Barcode", "Search", "Enter Manually",
                              "Import List of Records…", "Import Photos of Records…"],
                lambda: press(add, "ShowMenu"))
    sort = find(window, lambda n: is_button(n, "Sort"), "the Sort button")
    expect_menu(app, target, ["Artist", "Title", "Year", "Label", "Date Added", "Rating",
                              "Ascending", "Descending"],
                lambda: press(sort, "ShowMenu"))
    expect_menu(app, target, ["Edit…", "Refresh Metadata", "Delete…"],
                lambda: target.send("context-menu"))

    # The inspector's rating of the selected record.
    target.send("stage select")
    node = wait_for(lambda: next((n for n in walk(window) if n.name == "Rating"
                                  and "Value" in pyatspi.listInterfaces(n)), None),
                    "the inspector's rating")
    stars = int(node.queryValue().currentValue)
    expect_rating(window, stars)
    events.clear()
    try:
        wanted = 2 if stars != 2 else 3
        node.queryValue().currentValue = wanted
        wait_for(lambda: rating_of(window).description == "%d of 5 stars" % wanted,
                 "the rating to read %d stars" % wanted)
        wait_for(lambda: any(e[0].startswith("object:property-change:accessible-value")
                             and e[1] == "Rating" for e in events.seen),
                 "the rating change to be announced")
    except AssertionError as error:
        check(False, str(error))
    return window


SORT_ITEMS = ["Artist", "Title", "Year", "Label", "Date Added", "Rating", "Ascending",
              "Descending"]


def menu_bar_item(window, name):
    bar = find(window, lambda n: role(n) == "menu bar", "the menu bar")
    return find(bar, lambda n: n.name == name, "the menu bar's " + name)


def showing_popup(app):
    return any(role(m) == "popup menu" and showing(m) for m in walk(app))


def choose_from_menu(target, app, open_with, name, checked):
    """Picks an item of a menu the way a screen reader does; the open menu moves its check
    marks at once."""
    open_with()
    menu = open_menu(app, SORT_ITEMS)
    press(next(i for i in children(menu) if i.name == name), "Press")
    try:
        wait_for(lambda: checked_items(menu) == checked, "%s checked" % checked)
    except AssertionError as error:
        check(False, "after %s: %s, read %r" % (name, error, checked_items(menu)))
    if showing_popup(app):
        close_menus(target, app)


def scene_menus(target, app):
    window = top_window(app, "All Records")
    bar = find(window, lambda n: role(n) == "menu bar", "the menu bar")
    check([i.name for i in children(bar)] == ["File", "Edit", "View", "Help"],
          "the menu bar holds %r" % [i.name for i in children(bar)])
    for title, items, checked in (
            ("File", ["Scan Barcode…", "Import CSV…", "Close Window", "Quit"], None),
            ("Edit", ["Cut", "Copy", "Paste", "Select All", "Delete", "Find", "Settings…"],
             None),
            ("View", ["Grid", "List", "Sort By", "Inspector"], ["Grid", "Inspector"]),
            ("Help", ["About Vorla"], None)):
        expect_menu(app, target, items,
                    lambda: press(menu_bar_item(window, title), "ShowMenu"), checked=checked)

    # View > Sort By and the toolbar's Sort menu hold the same commands: each reads as its
    # own, whichever of them opened first, and both follow a choice made in the other.
    sort = find(window, lambda n: is_button(n, "Sort"), "the Sort button")

    def toolbar_sort():
        press(sort, "ShowMenu")

    def view_sort_by():
        press(menu_bar_item(window, "View"), "ShowMenu")
        view = open_menu(app, ["Sort By", "Inspector"])
        press(next(i for i in children(view) if i.name == "Sort By"), "ShowMenu")

    for open_with in (view_sort_by, toolbar_sort, view_sort_by):
        expect_menu(app, target, SORT_ITEMS, open_with, checked=["Artist", "Ascending"])
    choose_from_menu(target, app, toolbar_sort, "Year", ["Year", "Ascending"])
    expect_menu(app, target, SORT_ITEMS, view_sort_by, checked=["Year", "Ascending"])
    choose_from_menu(target, app, view_sort_by, "Descending", ["Year", "Descending"])
    expect_menu(app, target, SORT_ITEMS, toolbar_sort, checked=["Year", "Descending"])

    # The record context menu, of the grid and then of the table.
    items = ["Edit…", "Refresh Metadata", "Delete…"]
    expect_menu(app, target, items, lambda: target.send("context-menu"))
    press(menu_bar_item(window, "View"), "ShowMenu")
    press(next(i for i in children(open_menu(app, ["List"])) if i.name == "List"), "Press")
    if showing_popup(app):
        close_menus(target, app)
    find(window, lambda n: role(n) == "table", "the table")
    expect_menu(app, target, items, lambda: target.send("context-menu"))
    return window


def action_names(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def top_window(app, title):
    """A shown window or sheet of the program, by its title (or the start of it)."""
    return wait_for(
        lambda: next((w for w in children(app) if showing(w) and w.name.startswith(title)),
                     None),
        "the window " + title)


def group_segments(root, name):
    """The segments of the group that a hidden label names."""
    # The bridge gives a group the role "panel".
    group = find(root, lambda n: n.name == name and role(n) in ("grouping", "panel"),
                 "the group named " + name)
    return [c.name for c in walk(group) if role(c) == "radio button"]


def is_button(node, name):
    return node.name == name and role(node) in ("push button", "push button menu")


def scene_add_record(target, app):
    target.send("stage manual")
    sheet = top_window(app, "Add Record")
    expect_picker(sheet, "Media condition", "Not Graded")
    expect_picker(sheet, "Sleeve condition", "Not Graded")
    expect_value_announced(target, sheet, "Media condition", "mediaConditionPicker", 2,
                           "Near Mint (NM)")
    expect_rating(sheet, 0)
    return sheet


def scene_scan(target, app):
    target.send("stage scan")
    sheet = top_window(app, "Add Record")
    segments = group_segments(sheet, "Read")
    check(segments == ["Barcode", "Spine & Label Text"], "the Read group holds %r" % segments)
    return sheet


def scene_search(target, app):
    target.send("stage search")
    sheet = top_window(app, "Add Record")
    find(sheet, lambda n: n.name == "Search Discogs by artist, title, or catalog number"
         and role(n) == "text", "the search field")
    return sheet


def scene_editor(target, app):
    target.send("stage select")
    target.send("edit")
    sheet = top_window(app, "Edit")
    for label in ("Media condition", "Sleeve condition"):
        check(bool(picker(sheet, label).name), "the editor's %s reads nothing" % label)
    rating_of(sheet)
    return sheet


def one_picker_scene(command, title, label, name, shown, index, chosen):
    """A window whose one picker reads its label and choice, and announces a new choice."""
    def scene(target, app):
        target.send(command)
        window = top_window(app, title)
        expect_picker(window, label, shown)
        expect_value_announced(target, window, label, name, index, chosen)
        return window
    return scene


def scene_batch_review(target, app):
    target.send("stage batch-review")
    sheet = top_window(app, "Import Records")
    expect_picker(sheet, "Media", "—")
    expect_picker(sheet, "Sleeve", "—")
    expect_value_announced(target, sheet, "Media", "media", 2, "NM")
    pressings = find_all(sheet, lambda n: role(n) == "combo box"
                         and any(l.startswith("Pressing for ") for l in labels(n)))
    check(len(pressings) == 3, "%d Pressing pickers, not 3" % len(pressings))
    for node in pressings:
        check(bool(node.name), "pressing picker %r reads nothing" % labels(node))
    segments = group_segments(sheet, "Show")
    check(len(segments) == 5 and segments[0].startswith("All ("),
          "the Show group holds %r" % segments)
    clear = find(sheet, lambda n: is_button(n, "Clear"), "the Clear button")
    expect_menu(app, target, ["Clear Added & Skipped", "Clear Everything"],
                lambda: press(clear, "ShowMenu"))
    return sheet


SCENES = {
    "main": scene_main,
    "add-record": scene_add_record,
    "scan": scene_scan,
    "search": scene_search,
    "editor": scene_editor,
    "settings": one_picker_scene("settings", "Settings", "Currency", "currencyPicker",
                                 "USD — US Dollar", 1, "EUR — Euro"),
    "batch-review": scene_batch_review,
    "menus": scene_menus,
    "batch-input": one_picker_scene("stage batch", "Import Records", "Photos show",
                                    "photoLayout", "Detect Automatically", 1,
                                    "Shelf of Spines"),
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in SCENES:
        print(__doc__)
        return 2
    if not a11y_bus_available():
        skip("no accessibility bus on the session bus")
    global events
    events = Events()
    target = Target(sys.argv[1])
    status = None
    try:
        target.start()
        events.pid = target.process.pid
        app = target.application()
        window = SCENES[sys.argv[2]](target, app)
        if window is not None:
            print("Tab order of %s:" % window.name)
            for line in tab_walk(target, window):
                print("  " + line)
    except AssertionError as error:
        check(False, str(error))
    finally:
        status = target.stop()
    check(status == 0, "the target ended with status %r" % status)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
