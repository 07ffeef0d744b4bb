#!/usr/bin/env python3
"""The real program's windows against the screens they open on (Xvfb with the openbox window
manager): on a first start the main window shows every toolbar button and stands wholly inside the
work area, and the compact browser, whether the program starts with it or F4 brings it, stands
wholly inside the work area at its bottom-right corner, frame and title bar included. Each on a
screen of 1280 by 800 at scale 1 and of 1920 by 1080 at scale 2 (QT_SCALE_FACTOR), where the
program's pixels are not the screen's. The frames are measured as the window manager drew them
(_NET_FRAME_EXTENTS around the window), not as the program believes them to be.

    screen_fit.py PROGRAM

Exits 0 when every check holds, 1 on the first that does not, 77 (skipped) when Xvfb, openbox,
xdotool or the x11-utils are missing or Xvfb cannot start."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_music  # noqa: E402
import xserver  # noqa: E402
from main_window import Failure, Program, check, skip, tunelet, wait_for  # noqa: E402

TOOLBAR_BUTTONS = 11
SCREENS = [("1280x800", 1), ("1920x1080", 2)]


def x_output(env, *argv):
    return subprocess.run(list(argv), env=env, capture_output=True, text=True).stdout


def work_area(env):
    """The work area of the first desktop, in the screen's pixels: x, y, width, height."""
    numbers = [int(v) for v in re.findall(r"-?\d+", x_output(env, "xprop", "-root", "_NET_WORKAREA"))]
    return numbers[:4]


def framed_rect(env, window):
    """The window with the frame its window manager drew around it, in the screen's pixels, or
    None while it has no frame yet."""
    info = x_output(env, "xwininfo", "-id", window)
    extents = re.findall(r"\d+", x_output(env, "xprop", "-id", window, "_NET_FRAME_EXTENTS").split("=")[-1])
    fields = {}
    for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"),
                      ("h", "Height")):
        found = re.search(name + r":\s+(-?\d+)", info)
        if not found:
            return None
        fields[key] = int(found.group(1))
    if len(extents) != 4 or "Map State: IsViewable" not in info:
        return None
    left, right, top, bottom = (int(v) for v in extents)
    return [fields["x"] - left, fields["y"] - top, fields["w"] + left + right, fields["h"] + top + bottom]


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + w <= ax + aw and y + h <= ay + ah


def visible_window(env, name):
    ids = x_output(env, "xdotool", "search", "--onlyvisible", "--name", name).split()
    return ids[0] if ids else None


def run_on_screen(program, work, size, scale, music):
    """Every check on one screen; the X server and the window manager are its own."""
    started = []
    env = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "QT_SCALE_FACTOR"):
        env.pop(name, None)
    try:
        xvfb = xserver.start_xvfb(env, size)
        if xvfb is None:
            skip("Xvfb could not start here")
        started.append(xvfb)
        env["LANG"] = "en_US.UTF-8"
        env["QT_SCALE_FACTOR"] = str(scale)
        home = os.path.join(work, size)
        env["XDG_CONFIG_HOME"] = os.path.join(home, "config")
        env["XDG_CACHE_HOME"] = os.path.join(home, "cache")
        env["XDG_RUNTIME_DIR"] = os.path.join(home, "runtime")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(wm)
        wait_for("the window manager", lambda: subprocess.run(
            ["wmctrl", "-m"], env=env, capture_output=True).returncode == 0)
        ini = os.path.join(home, "melodrome.ini")
        where = "%s at scale %d" % (size, scale)

        def start(settings):
            # A settings file with no window size: what a first start finds.
            with open(ini, "w") as out:
                out.write("[MP3]\nFilePath=%s\n[User settings]\n%s" % (music, settings))
            env["MELODROME_INI"] = ini
            app = Program([program, "--dump-on-signal", "-Embedding", music], env)
            started.insert(0, app)
            return app

        def compact_browser_in_corner(app, how):
            # The window first: the program answers its dump signal once it is up.
            compact = wait_for("the compact browser's window", lambda: visible_window(env, "^Tunelet"))
            wait_for("the compact browser", lambda: (tunelet(app.state()) or (False,))[0])
            def at_corner():
                rect, area = framed_rect(env, compact), work_area(env)
                if rect is None or len(area) < 4 or not inside(rect, area):
                    return None
                x, y, w, h = rect
                # A frame pixel of the program's may be half a pixel of the screen's at scale 2.
                return abs(x + w - (area[0] + area[2])) <= scale and abs(y + h - (area[1] + area[3])) <= scale

            wait_for("the compact browser's frame at the work area's corner", at_corner)
            time.sleep(0.5)  # nothing moves it out again
            check(at_corner(), "%s: %s, the compact browser stands wholly inside the work area, at its "
                  "bottom-right corner (%s in %s)" % (where, how, framed_rect(env, compact), work_area(env)))

        # 1. A first start: the whole toolbar, the whole window on the screen; then F4.
        app = start("")
        window = wait_for("the main window", lambda: visible_window(env, "m e l o d r o m e"))
        wait_for("the main window framed", lambda: framed_rect(env, window))
        buttons = wait_for("the toolbar", lambda: app.state().get("button"))
        check(len(buttons) == TOOLBAR_BUTTONS,
              "%s: a first start shows all %d toolbar buttons (%d shown)" % (where, TOOLBAR_BUTTONS, len(buttons)))
        rect, area = framed_rect(env, window), work_area(env)
        check(inside(rect, area), "%s: the first window stands wholly inside the work area (%s in %s)"
              % (where, rect, area))
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env, capture_output=True)
        subprocess.run(["xdotool", "key", "F4"], env=env, capture_output=True)
        compact_browser_in_corner(app, "after F4")
        app.stop()
        started.remove(app)

        # 2. A program that starts in the compact browser.
        app = start("ShowMiniMelodrome=1\n")
        compact_browser_in_corner(app, "at start-up")
        app.stop()
        started.remove(app)

        # 3. The same with the window manager starting after it (a session still opening, a window
        # manager started again): the frame comes around a window already placed.
        wm.terminate()
        wm.wait(timeout=5)
        app = start("ShowMiniMelodrome=1\n")
        wait_for("the compact browser's window", lambda: visible_window(env, "^Tunelet"))
        wait_for("the compact browser", lambda: (tunelet(app.state()) or (False,))[0])
        started.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        compact_browser_in_corner(app, "framed by a window manager started after it")
        app.stop()
        started.remove(app)
    finally:
        for process in started:
            if isinstance(process, Program):
                process.stop()
                errors = process.process.stderr.read() if process.process.stderr else ""
                if errors.strip():
                    print("program's standard error:\n" + errors)
            elif process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()


def main():
    program = sys.argv[1]
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "wmctrl"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed (scripts/install-deps installs it)")
    work = tempfile.mkdtemp(prefix="melodrome-screens-")
    try:
        music = os.path.join(work, "Musique")
        make_music.main_for(music)
        for size, scale in SCREENS:
            run_on_screen(program, work, size, scale, music)
        return 0
    except Failure as failure:
        print("FAIL " + str(failure))
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
