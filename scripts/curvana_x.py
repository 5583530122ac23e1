"""Driving the real Curvana window in a private X server: the pieces that the whole-program
test (scripts/xvfb-test) and the start-up measurements (scripts/bench-processes) share.

Needs Debian's python3 with python3-xlib, Xvfb and xdotool (scripts/install-deps installs them).
"""

import os
import subprocess
import time

from Xlib import X, display, protocol

# The window's caption, and where it puts its diagram and controls in client-area pixels (left,
# top, width, height): set by use_window_facts from the window's own code.
WINDOW_TITLE = None
DIAGRAM_ORIGIN = DIAGRAM_SIZE = None
FUNCTION_FIELD = PRINT_BUTTON = SAVE_BUTTON = DERIVATIVE_BUTTON = None


class WindowFacts:
    """What window_facts prints (see tests/window/window_facts.cpp): the settings file below
    the configuration folder, the plot area in diagram pixels, the axes' overhangs, the caption,
    the controls' places and the stored fields' first-run texts by settings key. A line missing
    or unknown is an error."""

    WANTED = {"settings", "plot-area", "axis-overhang", "title", "control", "field"}

    def __init__(self, program):
        printed = subprocess.run([program], check=True, capture_output=True, text=True).stdout
        self.controls = {}
        self.fields = {}
        single = {}
        for line in printed.splitlines():
            key, _, value = line.partition(" ")
            if key not in self.WANTED:
                raise RuntimeError(f"{program} printed an unknown line: {line!r}")
            if key == "control":
                name, *place = value.split()
                self.controls[name] = tuple(int(v) for v in place)
            elif key == "field":
                name, _, default = value.partition(" ")
                self.fields[name] = default
            else:
                single[key] = value
        if set(single) != self.WANTED - {"control", "field"} or not self.controls or not self.fields:
            raise RuntimeError(f"{program} left out facts: {printed!r}")
        self.settings = single["settings"]
        self.title = single["title"]
        self.left, self.top, self.right, self.bottom = (int(v) for v in single["plot-area"].split())
        self.overhang_x, self.overhang_y = (int(v) for v in single["axis-overhang"].split())


def use_window_facts(program):
    """Reads the facts from the window_facts program and sets this module's caption and
    control places from them; returns the facts."""
    global WINDOW_TITLE, DIAGRAM_ORIGIN, DIAGRAM_SIZE
    global FUNCTION_FIELD, PRINT_BUTTON, SAVE_BUTTON, DERIVATIVE_BUTTON
    facts = WindowFacts(program)
    WINDOW_TITLE = facts.title
    diagram = facts.controls["DiagramImage1"]
    DIAGRAM_ORIGIN, DIAGRAM_SIZE = diagram[:2], diagram[2:]
    FUNCTION_FIELD = facts.controls["Edit1"]
    PRINT_BUTTON = facts.controls["Button1"]
    SAVE_BUTTON = facts.controls["Button2"]
    DERIVATIVE_BUTTON = facts.controls["Button3"]
    return facts

RED = (255, 0, 0)
BLUE = (0, 0, 255)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GRAY = (128, 128, 128)


class XServer:
    """An Xvfb server on a display number of its own, for the life of a `with` block.

    The number is derived from the process id, so that tests started in parallel rarely meet;
    a number already taken is skipped. The server listens on its local socket only.
    """

    def __init__(self, width=1024, height=768):
        self.size = (width, height)
        self.process = None
        self.name = None

    def __enter__(self):
        first = 200 + os.getpid() % 700
        for number in range(first, first + 50):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            ready_read, ready_write = os.pipe()
            process = subprocess.Popen(
                ["Xvfb", f":{number}", "-nolisten", "tcp", "-screen", "0",
                 f"{self.size[0]}x{self.size[1]}x24", "-displayfd", str(ready_write)],
                pass_fds=(ready_write,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(ready_write)
            # Xvfb writes the display number once it accepts clients; an early end of the pipe
            # means it gave up (typically: the number was taken after all).
            with os.fdopen(ready_read, "rb") as ready:
                answer = ready.readline().strip()
            if answer == str(number).encode():
                self.process = process
                self.name = f":{number}"
                return self
            process.wait()
        raise RuntimeError("no free X display number found")

    def __exit__(self, *exc):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def environment(self, base=None):
        """A copy of the environment (or of base) that sends Qt programs to this server."""
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.name
        env["QT_QPA_PLATFORM"] = "xcb"
        env.pop("WAYLAND_DISPLAY", None)
        return env


def xdotool(server, *args, timeout=30):
    """Runs xdotool against the server; its standard output, stripped."""
    result = subprocess.run(["xdotool", *args], env=server.environment(), capture_output=True,
                            text=True, timeout=timeout, check=True)
    return result.stdout.strip()


def find_window(server, timeout=30):
    """The id of Curvana's visible main window, waiting for it up to timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            found = xdotool(server, "search", "--sync", "--onlyvisible", "--name",
                            "^" + WINDOW_TITLE.replace(".", r"\.") + "$",
                            timeout=max(1.0, deadline - time.monotonic()))
            ids = found.split()
            if ids:
                return int(ids[0])
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError):
            pass
        if time.monotonic() > deadline:
            raise AssertionError(f"no window named {WINDOW_TITLE!r} appeared within {timeout} s")
        time.sleep(0.05)


def visible_windows(server, name_pattern):
    """The ids of the visible windows whose name matches the pattern now; none is no error."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_pattern],
                            env=server.environment(), capture_output=True, text=True, timeout=30)
    return [int(found) for found in result.stdout.split()]


def client_origin(server, window):
    """The screen position of the window's client area (without a window manager the window
    has no frame, so it is the window's own position)."""
    fields = dict(line.split("=", 1) for line in
                  xdotool(server, "getwindowgeometry", "--shell", str(window)).splitlines())
    return int(fields["X"]), int(fields["Y"])


def click(server, window, x, y):
    """Moves the pointer to client pixel (x, y) of the window and clicks the left button."""
    xdotool(server, "mousemove", "--window", str(window), str(x), str(y))
    xdotool(server, "click", "1")


def click_centre(server, window, rect):
    left, top, width, height = rect
    click(server, window, left + width // 2, top + height // 2)


class Picture:
    """A screen rectangle as captured, with pixels as (red, green, blue) in its own coordinates."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def pixel(self, x, y):
        offset = (y * self.width + x) * 4  # 32 bits per pixel at depth 24: blue, green, red, pad
        return self.data[offset + 2], self.data[offset + 1], self.data[offset]

    def save_ppm(self, path):
        """Writes the picture as a binary PPM file, for a look at a failure."""
        with open(path, "wb") as out:
            out.write(b"P6 %d %d 255\n" % (self.width, self.height))
            for y in range(self.height):
                row = bytearray()
                for x in range(self.width):
                    row.extend(self.pixel(x, y))
                out.write(row)


def capture(server, left, top, width, height):
    """The screen's pixels in the rectangle, read straight from the server."""
    connection = display.Display(server.name)
    try:
        root = connection.screen().root
        image = root.get_image(left, top, width, height, X.ZPixmap, 0xFFFFFFFF)
        return Picture(width, height, bytes(image.data))
    finally:
        connection.close()


def capture_diagram(server, window):
    """The diagram as the screen shows it, in diagram pixels."""
    left, top = client_origin(server, window)
    return capture(server, left + DIAGRAM_ORIGIN[0], top + DIAGRAM_ORIGIN[1], *DIAGRAM_SIZE)


def request_close(server, window):
    """Asks the window to close as a window manager does when its close button is pressed:
    a WM_DELETE_WINDOW client message."""
    connection = display.Display(server.name)
    try:
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        target = connection.create_resource_object("window", window)
        message = protocol.event.ClientMessage(window=target, client_type=protocols,
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(message, event_mask=X.NoEventMask)
        # A round trip: the server may drop requests it has not read yet when a client
        # disconnects, so closing right after a flush can lose the message.
        connection.sync()
    finally:
        connection.close()


def _diagram_painted(connection, left, top):
    """True when the screen shows the diagram's red corners and the default curve, Sin(x),
    crossing plot column 300 near row 159."""
    root = connection.screen().root

    def pixels(x, y, width, height):
        image = root.get_image(left + DIAGRAM_ORIGIN[0] + x, top + DIAGRAM_ORIGIN[1] + y,
                               width, height, X.ZPixmap, 0xFFFFFFFF)
        return Picture(width, height, bytes(image.data))

    corner = pixels(0, 0, 1, 1).pixel(0, 0)
    far_corner = pixels(DIAGRAM_SIZE[0] - 1, DIAGRAM_SIZE[1] - 1, 1, 1).pixel(0, 0)
    if corner != RED or far_corner != RED:
        return False
    strip = pixels(300, 150, 1, 20)
    return any(strip.pixel(0, y) == BLUE for y in range(strip.height))


def launch_until_first_frame(server, command, env, timeout=30):
    """Starts command, whose window shows the first-run plot of Sin(x), and waits until that
    plot is on the screen. Returns (process, window id, seconds from the start of the launch
    to the first check that saw the painted plot). The server is watched through its events
    (the window's MapNotify) and then polled about every millisecond."""
    connection = display.Display(server.name)
    try:
        root = connection.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        connection.sync()
        start = time.monotonic()
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = start + timeout
        window = None
        while window is None:
            if time.monotonic() > deadline or process.poll() is not None:
                process.kill()
                process.wait()
                raise RuntimeError("the window did not appear")
            if not connection.pending_events():
                time.sleep(0.0005)
                continue
            event = connection.next_event()
            if event.type == X.MapNotify and event.window.get_wm_name() == WINDOW_TITLE:
                window = event.window
        geometry = window.get_geometry()
        while not _diagram_painted(connection, geometry.x, geometry.y):
            if time.monotonic() > deadline:
                process.kill()
                process.wait()
                raise RuntimeError("the window did not paint its plot")
            time.sleep(0.001)
        return process, window.id, time.monotonic() - start
    finally:
        connection.close()


def read_bmp(path):
    """A 24- or 32-bit uncompressed BMP file (as curvana-plot writes) as a Picture."""
    import struct
    with open(path, "rb") as source:
        data = source.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    step = bits // 8
    stride = (width * step + 3) // 4 * 4
    rows = abs(height)
    pixels = bytearray(width * rows * 4)
    for y in range(rows):
        source_row = rows - 1 - y if height > 0 else y  # positive heights are stored bottom-up
        start = offset + source_row * stride
        for x in range(width):
            blue, green, red = data[start + x * step:start + x * step + 3]
            pixels[(y * width + x) * 4:(y * width + x) * 4 + 3] = bytes((blue, green, red))
    return Picture(width, rows, bytes(pixels))


def plot_picture(plot_program, folder, function, xmin, xmax, ymin, ymax, derivative=False):
    """The picture curvana-plot draws for the texts, as the window draws them after Enter."""
    path = os.path.join(folder, "expected.bmp")
    command = [plot_program, "--function", function, "--xmin", xmin, "--xmax", xmax,
               "--ymin", ymin, "--ymax", ymax, "--output", path, "--format", "bmp"]
    if derivative:
        command.append("--derivative")
    subprocess.run(command, check=True)
    return read_bmp(path)


def same_picture(a, b):
    return a.width == b.width and a.height == b.height and all(
        a.pixel(x, y) == b.pixel(x, y) for y in range(a.height) for x in range(a.width))


def wheel(server, window, x, y, button):
    """Turns the wheel one notch with the pointer on client pixel (x, y): button 4 is forward
    (away from the user), 5 back."""
    xdotool(server, "mousemove", "--window", str(window), str(x), str(y))
    xdotool(server, "click", str(button))
