#!/usr/bin/env python3
"""The desktop program's resident memory a record after opening a large address from its cache.

    bench/desktop_memory.py [--build BUILD] [--dir FOLDER] [--rounds R] [--wait S]

The real program runs on an X server (Xvfb with openbox) with settings of its own. The address is
the corpus bench_gui_open makes (100,000 files, 5,000 artists, 10,000 albums), generated into
FOLDER when it holds no files yet and kept (a tmpfs such as /dev/shm is best). A first run
searches the address and writes its cache; then each round starts the program again, which opens
the address from the cache, and reads VmRSS from /proc S seconds after the start (after the
program has returned what its reading left free). The same program on an empty folder is the
baseline; the difference divided by the records is the figure. Each round also prints the
largest anonymous mappings, where the heaps of threads show.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "scenario"))
import xserver  # noqa: E402


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def anonymous_mappings(pid, count):
    """The largest anonymous mappings by resident size, in kB."""
    mappings, current = [], None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and not fields[0].endswith(":"):
                current = [fields[0], fields[5] if len(fields) > 5 else "[anon]", 0]
                mappings.append(current)
            elif fields[0] == "Rss:" and current is not None:
                current[2] = int(fields[1])
    anonymous = [m for m in mappings if m[1] in ("[anon]", "[heap]")]
    anonymous.sort(key=lambda m: -m[2])
    return anonymous[:count], sum(m[2] for m in anonymous)


def start_display(env):
    xvfb = xserver.start_xvfb(env)
    if xvfb is None:
        sys.exit("Xvfb could not start")
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return [xvfb, wm]


def run_program(program, address, env, wait, mappings=0):
    """Starts the program on the address and returns its VmRSS in kB after `wait` seconds."""
    child = subprocess.Popen([program, address], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(wait)
        if child.poll() is not None:
            sys.exit(f"the program ended early (code {child.returncode})")
        rss = rss_kb(child.pid)
        if mappings:
            largest, total = anonymous_mappings(child.pid, mappings)
            print(f"  anonymous mappings: {total} kB resident; largest: " +
                  ", ".join(f"{m[2]} kB" for m in largest))
        return rss
    finally:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def cache_files(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("mp3cache"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--dir", default="/dev/shm/melodrome-desktop-memory")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--wait", type=float, default=8.0)
    parser.add_argument("--records", type=int, default=100000)
    args = parser.parse_args()
    program = os.path.join(args.build, "src", "ui", "melodrome")
    generator = os.path.join(args.build, "bench_gui_open")
    for tool in ("Xvfb", "openbox"):
        if shutil.which(tool) is None:
            sys.exit(tool + " is not installed (scripts/install-deps installs it)")
    corpus = os.path.join(args.dir, "corpus")
    if not os.path.isdir(corpus) or not os.listdir(corpus):
        os.makedirs(corpus, exist_ok=True)
        print(f"generating {args.records} files in {corpus}...")
        subprocess.run([generator, "--dir", corpus, "--records", str(args.records), "--rounds", "1"],
                       check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))

    work = tempfile.mkdtemp(prefix="melodrome-memory-")
    env = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"):
        env.pop(name, None)
    env["LANG"] = "en_US.UTF-8"
    env["HOME"] = work
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    env["XDG_DATA_HOME"] = os.path.join(work, "data")
    env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    started = start_display(env)
    try:
        # The first run searches the address and leaves a cache the later runs trust.
        run_program(program, corpus, env, max(args.wait, 15.0))
        # A check that finds nothing changed only moves a cache's time on; a cache written again
        # is a new file.
        written = {name: os.stat(os.path.join(corpus, name)).st_ino for name in cache_files(corpus)}
        figures = []
        for round in range(args.rounds):
            base = run_program(program, empty, env, args.wait)
            full = run_program(program, corpus, env, args.wait, mappings=6)
            now = {name: os.stat(os.path.join(corpus, name)).st_ino for name in cache_files(corpus)}
            if now != written:
                print("  (the cache was written again: this run searched rather than read the cache)")
                written = now
            per_record = (full - base) * 1024 / args.records
            figures.append(per_record)
            print(f"round {round + 1}: {full} kB with the address, {base} kB on an empty folder: "
                  f"{per_record:.0f} bytes a record")
        print(f"bytes resident a record after opening from the cache: {min(figures):.0f}-{max(figures):.0f} "
              f"(goal 400)")
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
