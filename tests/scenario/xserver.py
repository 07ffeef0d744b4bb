"""An X server of its own (Xvfb) for the scenarios and the desktop program's benchmarks."""
import os
import subprocess
import time


def start_xvfb(env, size="1280x800"):
    """Starts Xvfb on a free display with a screen of `size` (WIDTHxHEIGHT) and sets env["DISPLAY"]
    to it; returns the process, or None (with nothing left running) when it cannot start."""
    read, write = os.pipe()
    # -noreset: once its last client is gone, an X server resets, and a program started meanwhile
    # cannot connect (a scenario that ends the window manager before starting the program again).
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten", "tcp",
                             "-noreset"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    deadline = time.time() + 10
    while not number.endswith(b"\n") and time.time() < deadline and xvfb.poll() is None:
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        xvfb.kill()
        xvfb.wait()
        return None
    env["DISPLAY"] = ":" + number.decode().strip()
    return xvfb
