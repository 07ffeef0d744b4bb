#!/usr/bin/env python3
"""The real program on an X server (Xvfb with the openbox window manager), driven by xdotool as a
person drives it: typing addresses, resting on a toolbar button, clicking the tree, filtering the
file list by typed words, seeing a file copied in by cp appear, opening menus from the keyboard, switching to the compact browser and back, minimizing into the notification area
(a trayer panel) and losing that area.
What the window shows is read back through the program's --dump-on-signal hook.

    main_window.py PROGRAM

Exits 0 when every scenario holds, 1 on the first that does not, 77 (skipped) when Xvfb, openbox
or xdotool is missing or Xvfb cannot start."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_music  # noqa: E402
import xserver  # noqa: E402

SKIP = 77
PLAY, VIEW_STYLE = 32771, 32796
PLAYLIST_VIEW, LARGE_MODE = 32821, 32824


class Failure(Exception):
    pass


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok   " + what)


class Program:
    """The program under test, with its dump read from its standard output."""

    def __init__(self, argv, env):
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, encoding="utf-8", errors="replace")
        self.lines = []
        self.ready = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.ready:
                self.lines.append(line.rstrip("\n"))
                self.ready.notify_all()

    def state(self):
        """Asks for a dump and returns it as a dict of lists of field lists, by kind."""
        with self.ready:
            start = len(self.lines)
        self.process.send_signal(signal.SIGUSR1)
        deadline = time.time() + 5
        with self.ready:
            while "end" not in self.lines[start:]:
                if not self.ready.wait(timeout=max(0.0, deadline - time.time())):
                    raise Failure("the program did not answer its dump signal")
            block = self.lines[start:start + self.lines[start:].index("end")]
        state = {}
        for line in block:
            kind, *fields = line.split("\t")
            state.setdefault(kind, []).append(fields)
        return state

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()


def status(state, pane):
    for fields in state.get("status", []):
        if fields[0] == str(pane):
            return fields[1] if len(fields) > 1 else ""
    return None


def centre(fields):
    x, y, w, h = (int(v) for v in fields[:4])
    return x + w // 2, y + h // 2


def node(state, text):
    for fields in state.get("node", []):
        if fields[0] == text:
            return centre(fields[1:])
    raise Failure("no tree node " + text)


def button(state, command):
    for fields in state.get("button", []):
        if fields[0] == str(command):
            return centre(fields[1:]), fields[5] == "1"
    raise Failure("no toolbar button %d" % command)


def tunelet(state):
    """(shown, frame rectangle) of the compact browser, or None before it exists."""
    fields = state.get("tunelet")
    return (fields[0][0] == "1", [int(v) for v in fields[0][1:5]]) if fields else None


def tunelet_button(state, command):
    for fields in state.get("tbutton", []):
        if fields[0] == str(command):
            return centre(fields[1:])
    raise Failure("no compact browser button %d" % command)


def popup(state):
    return {fields[0]: fields[1] == "1" for fields in state.get("popup", [])}


# Generous: a loaded two-core machine can take seconds to map, move or repaint a window, and a probe
# that holds returns at once anyway.
def wait_for(what, probe, timeout=15.0):
    deadline = time.time() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.time() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


def main():
    program = sys.argv[1]
    for tool in ("Xvfb", "openbox", "xdotool", "wmctrl"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed (scripts/install-deps installs it)")

    work = tempfile.mkdtemp(prefix="melodrome-scenario-")
    started = []
    env = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"):
        env.pop(name, None)
    try:
        xvfb = xserver.start_xvfb(env)
        if xvfb is None:
            skip("Xvfb could not start here")
        started.append(xvfb)
        env["LANG"] = "en_US.UTF-8"
        env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        env["XDG_CACHE_HOME"] = os.path.join(work, "cache")
        env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        started.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        tray = None
        if shutil.which("trayer"):
            tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                     "--width", "120", "--height", "24"],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            started.append(tray)

        music = os.path.join(work, "Musique")
        other = os.path.join(work, "Autre")
        make_music.main_for(music)
        with open(os.path.join(music, "best.of.m3u"), "w") as out:
            out.write("04.mp3\n01.mp3\n")
        os.makedirs(other)
        ini = os.path.join(work, "melodrome.ini")
        with open(ini, "w") as out:
            out.write("[MP3]\nFilePath=%s\n[User settings]\nx=0\ny=0\ncx=900\ncy=560\nFavoriteAddresses=%s\n"
                      % (music, music))
        env["MELODROME_INI"] = ini

        def xdo(*args):
            if os.environ.get("SCENARIO_TRACE"):
                print("%.2f xdotool %s" % (time.time(), " ".join(str(a) for a in args)))
            subprocess.run(["xdotool", *[str(a) for a in args]], env=env, check=True, capture_output=True)

        def move(at):
            # (--sync would wait for a motion that never comes when the pointer is there already)
            xdo("mousemove", at[0], at[1])
            time.sleep(0.1)

        def click(at, button_number=1):
            move(at)
            xdo("click", button_number)

        wait_for("the window manager", lambda: subprocess.run(
            ["wmctrl", "-m"], env=env, capture_output=True).returncode == 0)
        if tray is not None:
            wait_for("the notification area", lambda: subprocess.run(
                ["xdotool", "search", "--class", "trayer"], env=env, capture_output=True).stdout.split())
        app = Program([program, "--dump-on-signal", "-Embedding", music], env)
        started.insert(0, app)
        window = wait_for("the main window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "m e l o d r o m e"], env=env,
            capture_output=True, text=True).stdout.split())[0]
        xdo("windowactivate", "--sync", window)

        def title():
            return app.state()["title"][0][0]

        # 1. Typing an address: a folder the history does not hold, then "*".
        state = app.state()
        address = centre(state["address"][0])
        for typed, expected in ((other, other + " - "), ("*", "My favourite addresses - ")):
            click(address)
            xdo("key", "ctrl+a")
            xdo("type", "--delay", "10", typed)
            xdo("key", "Return")
            wait_for("the title of " + typed, lambda: title().startswith(expected))
            check(True, "typed %s and Enter opens it" % typed)

        # 1b. A file another program copies in (cp, as a shell does) shows in the list a moment
        # later, and the status line says so.
        rows = len(app.state().get("row", []))
        subprocess.run(["cp", os.path.join(music, "01.mp3"), os.path.join(music, "99 copied.mp3")], check=True)
        wait_for("the copied file in the list", lambda: len(app.state().get("row", [])) == rows + 1)
        check(app.state()["disknotice"][0][0] == "1 file added", "a file copied in by cp appears in the list")
        os.remove(os.path.join(music, "99 copied.mp3"))
        wait_for("the removed file gone from the list", lambda: len(app.state().get("row", [])) == rows)
        check(app.state()["disknotice"][0][0] == "1 file removed", "and a file removed leaves it")

        # 2. After the pointer rested on a toolbar button, a tree node's click writes the status line.
        state = app.state()
        play, _ = button(state, PLAY)
        move(play)
        wait_for("the Play prompt", lambda: status(app.state(), 0) == "Play the selected file")
        click(node(state, "Debussy"))
        wait_for("Debussy in the status line", lambda: status(app.state(), 0) == "Debussy")
        check(status(app.state(), 3) == "2 file(s)", "after a toolbar hover the status line follows the tree")

        # 3. Ctrl+F and words typed filter the file list over the whole catalogue; a node clicked
        # meanwhile narrows them; Escape empties the box and gives the keys back to the list.
        def filter_box():
            return app.state()["filter"][0]

        xdo("key", "ctrl+f")
        wait_for("the filter box's focus", lambda: filter_box()[1] == "1")
        xdo("type", "--delay", "20", "EDITH rose")
        wait_for("the matches", lambda: status(app.state(), 1) == "1 file matches")
        state = app.state()
        check(len(state.get("row", [])) == 1 and status(state, 3) == "1 file(s)",
              "typed words find the one file of Edith Piaf, from Debussy's node")
        xdo("key", "ctrl+a")
        xdo("type", "--delay", "20", "blue")
        wait_for("the blue files", lambda: status(app.state(), 1) == "2 files match")
        click(node(app.state(), "Debussy"))
        wait_for("the node's matches", lambda: status(app.state(), 1) == "No file matches")
        check(status(app.state(), 0) == "Debussy", "a node clicked while filtering narrows the filter to it")
        xdo("key", "ctrl+f")
        wait_for("the filter box's focus", lambda: filter_box()[1] == "1")
        xdo("key", "Escape")
        wait_for("the list's focus", lambda: app.state()["listfocus"][0][0] == "1")
        state = app.state()
        check(filter_box()[0] == "" and status(state, 3) == "2 file(s)" and len(state.get("row", [])) == 2,
              "Escape empties the box and the list shows the node's files again")

        # 4. Menus opened from the keyboard show the file list's commands enabled.
        state = app.state()
        click(centre(state["row"][0][1:]))
        wait_for("a selected file", lambda: status(app.state(), 3) == "1 selected file")
        for keys in ("alt+f", "F10"):
            xdo("key", keys)
            items = wait_for("the File menu", lambda: popup(app.state()))
            check(items.get("&Play Ctrl+P") and items.get("De&lete Ctrl+D"),
                  "%s shows Play and Delete enabled" % keys)
            check(button(app.state(), PLAY)[1], "%s leaves the toolbar enabled" % keys)
            xdo("key", "Escape")
            xdo("key", "Escape")
            wait_for("the menu to close", lambda: not popup(app.state()))

        # 5. The compact browser: F4 puts it in the main window's place, at the work area's corner;
        # minimized it goes into the notification area and the icon brings it back, not the main
        # window; its large-mode button returns to the main window.
        xdo("windowactivate", "--sync", window)
        xdo("key", "F4")
        wait_for("the compact browser", lambda: (tunelet(app.state()) or (False,))[0])
        state = app.state()
        check(state["visible"][0][0] == "0", "F4 shows the compact browser instead of the main window")
        ax, ay, aw, ah = (int(v) for v in state["screen"][0][:4])

        def at_corner():
            x, y, w, h = tunelet(app.state())[1]
            return x + w == ax + aw and y + h == ay + ah

        wait_for("the compact browser at the corner", at_corner)
        check(True, "it stands at the bottom-right corner of the work area")
        # The window manager may still be placing the window when the first click arrives: one
        # more click of the same button does no harm.
        def playlists_shown():
            return [f[0] for f in app.state().get("trow", [])] == ["best"]

        for attempt in range(2):
            click(tunelet_button(app.state(), PLAYLIST_VIEW))
            try:
                wait_for("the playlists", playlists_shown, timeout=7.5)
                break
            except Failure:
                if attempt == 1:
                    raise
        check(True, "its playlist button lists the playlists found")
        if tray is not None:
            icon = wait_for("the notification icon", lambda: app.state().get("tray"))
            compact = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tunelet"], env=env,
                                     capture_output=True, text=True).stdout.split()[0]
            xdo("windowminimize", "--sync", compact)
            wait_for("the compact browser hidden", lambda: app.state()["hidden"][0][0] == "1")
            check(not tunelet(app.state())[0], "minimizing the compact browser hides it in the notification area")
            click(centre(icon[0]))
            wait_for("the compact browser back", lambda: tunelet(app.state())[0])
            check(app.state()["visible"][0][0] == "0", "the icon brings back the compact browser, not the main window")
        click(tunelet_button(app.state(), LARGE_MODE))
        wait_for("the main window back", lambda: app.state()["visible"][0][0] == "1")
        check(not tunelet(app.state())[0], "the large-mode button returns to the main window")
        xdo("windowactivate", "--sync", window)

        # 7. The notification icon: minimizing hides the window; the icon's click brings it back, its
        # menu offers Restore and Quit; once the notification area is gone, minimizing keeps it.
        if tray is None:
            print("SKIP part: trayer is not installed, no notification area to try")
        else:
            icon = wait_for("the notification icon", lambda: app.state().get("tray"))
            xdo("windowminimize", "--sync", window)
            wait_for("the window hidden", lambda: app.state()["hidden"][0][0] == "1")
            check(app.state()["visible"][0][0] == "0", "minimizing hides the window in the notification area")
            click(centre(icon[0]))
            wait_for("the window back", lambda: app.state()["visible"][0][0] == "1")
            check(True, "a click on the icon brings the window back")
            click(centre(icon[0]), 3)
            items = wait_for("the icon's menu", lambda: popup(app.state()))
            check(list(items) == ["&Restore", "E&xit"], "the icon's menu offers Restore and Quit")
            xdo("key", "Escape")
            wait_for("the icon's menu to close", lambda: not popup(app.state()))
            tray.terminate()
            tray.wait(timeout=5)
            wait_for("the program to see the notification area gone",
                     lambda: app.state()["trayarea"][0][0] == "0")
            xdo("windowminimize", "--sync", window)
            wait_for("the program to see the window minimized", lambda: app.state()["visible"][0][0] == "0")
            # Hiding in the notification area would follow in a queued call: the next dump sees it.
            state = app.state()
            check(state["hidden"][0][0] == "0", "without a notification area minimizing does not hide the window")
            ids = subprocess.run(["xdotool", "search", "--name", "m e l o d r o m e"], env=env,
                                 capture_output=True, text=True).stdout.split()
            check(window in ids, "the window is still there to be found")
        return 0
    except Failure as failure:
        print("FAIL " + str(failure))
        return 1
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
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
