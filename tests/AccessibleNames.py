# AccessibleNames.py: reads the running Tarvik window as a screen reader does, through AT-SPI:
# the window is a frame named by its caption, each field is named by its label, and the
# status line says what a write did. Run by Accessibility.sh with Debian's python3
# (python3-pyatspi).
import sys
import time

import pyatspi


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(what, find, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    fail(f"no {what}")


def tarvik():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Tarvik":
            return app
    return None


def descendants(node):
    for child in node:
        if child is not None:
            yield child
            yield from descendants(child)


app = wait_for("application named Tarvik", tarvik)
window = wait_for("window", lambda: next(iter(app), None))
# A screen reader takes an application's top-level objects for its windows, named by title.
caption = "Tarvik: User EEPROM access for Zonbrel devices"
if window.getRole() != pyatspi.ROLE_FRAME or window.name != caption:
    fail(f"the top level reads as {window.getRoleName()!r} named {window.name!r}, "
         f"not as a frame named {caption!r}")
controls = list(descendants(window))
fields = [c.name for c in controls if c.getRole() == pyatspi.ROLE_TEXT and c.name]
for name in ("EEPROM Address to read/write (0 to 1FF):", "Data to Write"):
    if name not in fields:
        fail(f"no field named {name!r}; the named fields are {fields}")

button = next((c for c in controls if c.getRole() == pyatspi.ROLE_PUSH_BUTTON), None)
status = next((c for c in controls if c.getRole() == pyatspi.ROLE_STATUS_BAR), None)
if button is None or status is None:
    fail("no write button or no status line")
actions = button.queryAction()
press = next(i for i in range(actions.nActions) if actions.getName(i) == "Press")
actions.doAction(press)
written = "Data written to EEPROM: 01 D0 01 61 "
wait_for(f"status {written!r} (it reads {status.name!r})", lambda: status.name == written)
print(f"accessible: a {window.getRoleName()} named {window.name!r}; fields {fields}; after Press the status line reads {status.name!r}")
