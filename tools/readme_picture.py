#!/usr/bin/env python3
"""Makes the README's picture of the main window: the real program, in English, on an X server of
its own (Xvfb with the openbox window manager), opened on the favourite addresses holding a
generated music folder of plausible artists and albums (tests/scenario/make_music.py --library),
an artist chosen in the tree, one of its files selected and a playlist's entries shown; the window
is saved with its frame as the window manager drew it.

    readme_picture.py PROGRAM OUTPUT.png

Exits 0 with the picture written, 1 when it could not be made, 77 when Xvfb, openbox, xdotool or
ImageMagick's import is missing."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "scenario"))
import make_music  # noqa: E402
import xserver  # noqa: E402
from main_window import Failure, Program, centre, node, status, wait_for  # noqa: E402
from screen_fit import framed_rect, visible_window  # noqa: E402


def main():
    program, output = sys.argv[1], os.path.abspath(sys.argv[2])
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import"):
        if shutil.which(tool) is None:
            print("%s is not installed (scripts/install-deps installs it): no picture" % tool)
            return 77
    work = tempfile.mkdtemp(prefix="melodrome-")
    started = []
    env = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "QT_SCALE_FACTOR"):
        env.pop(name, None)
    try:
        xvfb = xserver.start_xvfb(env, "1280x800")
        if xvfb is None:
            raise Failure("Xvfb could not start")
        started.append(xvfb)
        env["LANG"] = "en_US.UTF-8"
        for name in ("CONFIG", "CACHE", "DATA"):
            env["XDG_%s_HOME" % name] = os.path.join(work, name.lower())
        env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        started.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)

        music = os.path.join(work, "Music")
        make_music.library_for(music)
        ini = os.path.join(work, "melodrome.ini")
        with open(ini, "w") as out:
            out.write("[MP3]\nFilePath=*\n[User settings]\nx=20\ny=20\ncx=1000\ncy=620\nFavoriteAddresses=%s\n"
                      % music)
        env["MELODROME_INI"] = ini

        def xdo(*args):
            subprocess.run(["xdotool", *[str(a) for a in args]], env=env, check=True, capture_output=True)

        def click(at):
            xdo("mousemove", at[0], at[1])
            time.sleep(0.1)
            xdo("click", 1)

        app = Program([program, "--dump-on-signal", "-Embedding"], env)
        started.insert(0, app)
        window = wait_for("the main window", lambda: visible_window(env, r" - \[ m e l o d r o m e \]$"), 30)
        xdo("windowactivate", "--sync", window)
        click(node(wait_for("the tree", app.state), "Miles Davis"))
        wait_for("the artist's files", lambda: status(app.state(), 3) == "5 file(s)")
        # The playlists pane from the keyboard (F6 goes on to the next pane, the file list, then
        # the playlists), its first playlist found under the working playlist; then a file of the
        # list, which the status line describes.
        xdo("key", "F6")
        xdo("key", "F6")
        xdo("key", "Down")
        wait_for("the playlist's entries", lambda: (status(app.state(), 0) or "").startswith("Evening"))
        click(centre(app.state()["row"][2][1:]))
        wait_for("a selected file", lambda: status(app.state(), 3) == "1 selected file")
        xdo("mousemove", 1270, 790)
        time.sleep(1.0)  # the last repaint
        rect = framed_rect(env, window)
        if rect is None:
            raise Failure("the window has no frame")
        x, y, w, h = rect
        shot = os.path.join(work, "screen.png")
        subprocess.run(["import", "-window", "root", shot], env=env, check=True)
        subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-strip", output], check=True)
        print(output)
        return 0
    except (Failure, subprocess.CalledProcessError) as failure:
        print("no picture: %s" % failure)
        return 1
    finally:
        for process in started:
            if isinstance(process, Program):
                process.stop()
            elif process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
