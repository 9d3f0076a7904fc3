"""desktop-probe.py: what desktop-window.sh reads of the game and of the screen.

  window LOG         the game's newest toplevel, from its Wayland log (WAYLAND_DEBUG=client),
                     once it has committed a size: "count surface width height opaque_top
                     closed title", opaque_top where the opaque part of what it drew starts
  keyboard LOG       the surface that has the keyboard now, if any
  keys LOG CODE      how many presses of the evdev key CODE reached the game
  presses LOG        the times (ms) of the left-button presses that reached the game
  area REF SHOT X Y  "x y width height" of what differs between the screenshots REF and SHOT
                     (binary PPM files), less the pointer's corner at X Y
  uniform SHOT       succeeds when the screenshot SHOT is of one colour only
"""
import re
import sys

# A message as libwayland logs it: "[time] {queue} -> object@id.request(args)" for a request,
# without the arrow for an event; Debian 12's libwayland writes no queue and "@" for "#".
LINE = re.compile(r"^\[\s*[0-9.]+\]\s+(?:\{[^}]*\}\s+)?(-> )?([A-Za-z0-9_]+)[@#]([0-9]+)\.([A-Za-z0-9_]+)\((.*)\)\s*$")


def messages(path):
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            m = LINE.match(line)
            if m:
                yield m.group(1) is not None, m.group(2), int(m.group(3)), m.group(4), m.group(5)


def ids(args, kind):
    return [int(i) for i in re.findall(kind + r"[@#]([0-9]+)", args)]


def window(path):
    surfaces, regions, pending, made = {}, {}, {}, []
    for request, kind, obj, name, args in messages(path):
        if not request:
            continue
        if kind == "xdg_wm_base" and name == "get_xdg_surface":
            surfaces[ids(args, "xdg_surface")[0]] = ids(args, "wl_surface")[0]
        elif kind == "xdg_surface" and name == "get_toplevel":
            made.append({"xdg": obj, "top": ids(args, "xdg_toplevel")[0], "surface": surfaces.get(obj),
                         "size": None, "opaque": None, "closed": 0, "title": ""})
        elif kind == "xdg_toplevel" and name == "set_title":
            for w in reversed(made):
                if w["top"] == obj:
                    w["title"] = args.strip('"')
                    break
        elif kind == "xdg_toplevel" and name == "destroy":
            for w in reversed(made):
                if w["top"] == obj:
                    w["closed"] = 1
                    break
        elif kind == "xdg_surface" and name == "set_window_geometry":
            for w in reversed(made):
                if w["xdg"] == obj:
                    w["size"] = [int(v) for v in args.split(", ")[2:4]]
                    break
        elif kind == "wl_compositor" and name == "create_region":
            regions.pop(ids(args, "wl_region")[0], None)
        elif kind == "wl_region" and name == "add":
            y = int(args.split(", ")[1])
            regions[obj] = min(y, regions.get(obj, y))
        elif kind == "wl_surface" and name == "set_opaque_region":
            region = ids(args, "wl_region")
            pending[obj] = regions.get(region[0], 0) if region else 0
        elif kind == "wl_surface" and name == "commit":
            # The opaque region is the surface's state from its next commit on.
            for w in reversed(made):
                if w["surface"] == obj:
                    w["opaque"] = pending.get(obj)
                    break
    if not made or made[-1]["size"] is None or made[-1]["opaque"] is None:
        return 1
    w = made[-1]
    print(len(made), w["surface"], w["size"][0], w["size"][1],
          w["opaque"], w["closed"], w["title"])
    return 0


def keyboard(path):
    on = None
    for request, kind, _, name, args in messages(path):
        if not request and kind == "wl_keyboard" and name in ("enter", "leave"):
            on = ids(args, "wl_surface")[0] if name == "enter" else None
    if on is None:
        return 1
    print(on)
    return 0


def keys(path, code):
    print(sum(1 for request, kind, _, name, args in messages(path)
              if not request and kind == "wl_keyboard" and name == "key"
              and args.split(", ")[2:4] == [code, "1"]))
    return 0


def presses(path):
    for request, kind, _, name, args in messages(path):
        if not request and kind == "wl_pointer" and name == "button" and args.split(", ")[2:4] == ["272", "1"]:
            print(args.split(", ")[1])
    return 0


def ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", path
    return int(fields[1]), int(fields[2]), data[at + 1:]


def area(ref_path, shot_path, px, py):
    width, height, ref = ppm(ref_path)
    w2, h2, shot = ppm(shot_path)
    if (w2, h2) != (width, height):
        return 1
    px, py = int(px), int(py)
    rows, cols = [], set()
    stride = width * 3
    for y in range(height):
        a, b = ref[y * stride:(y + 1) * stride], shot[y * stride:(y + 1) * stride]
        if a == b:
            continue
        xs = [x for x in range(width)
              if max(abs(a[3 * x + c] - b[3 * x + c]) for c in range(3)) > 24
              and not (abs(x - px) < 40 and abs(y - py) < 40)]
        if xs:
            rows.append(y)
            cols.update((xs[0], xs[-1]))
    if not rows:
        return 1
    print(min(cols), rows[0], max(cols) - min(cols) + 1, rows[-1] - rows[0] + 1)
    return 0


def uniform(shot_path):
    _, _, pixels = ppm(shot_path)
    return 0 if pixels == pixels[:3] * (len(pixels) // 3) else 1


def main(argv):
    commands = {"window": window, "keyboard": keyboard, "keys": keys, "presses": presses, "area": area,
                "uniform": uniform}
    if len(argv) < 2 or argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        return 2
    return commands[argv[1]](*argv[2:])


sys.exit(main(sys.argv))
