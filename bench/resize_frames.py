#!/usr/bin/env python3
# The frames at the window's size changes on the main menu (a resize to
# 1366x768 and back, a maximise and a restore, a fullscreen toggle and back),
# in a real window (Xvfb at 1920x1080 and openbox), for one or more builds side
# by side, with a warm page cache and with a cold one (bench_resize_frames
# --cold drops every content file's cached pages before each change), then the
# menu's memory from each build's bench_menu_memory (client off and on). Each
# run is a new process on fresh data folders; the builds take turns run by run,
# so a change of load hits all alike. For each kind of change, over its
# frames (those in the 1.5 s after it): how many changes, the median and the
# longest of their longest frames, the longest draw (the game's Draw, where a
# picture's file would be read and decoded), and how many frames took over
# 50 ms and of those how many had a draw over 10 ms, and the window's size
# the first such change left. Run by hand, from
# Release builds:
#     bench/resize_frames.py [--cycles 8] [--runs 2] [--memory-runs 3] \
#         LABEL:path/to/build [LABEL:path/to/build]...
# where each build folder holds bench/bench_resize_frames, bench/bench_menu_memory
# and Content/.
import argparse, os, shutil, statistics, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from save_frames import need, start_display  # noqa: E402

LIMIT_MS = 50
DRAW_LIMIT_MS = 10
RUN_CAP = 600  # seconds a run may take before it is given up
CHANGES = ["resize", "resize-back", "maximise", "restore", "fullscreen", "windowed"]


def one(build, display, cycles, cold):
    root = tempfile.mkdtemp(prefix="velmora-resize-")
    try:
        log = f"{root}/frames.txt"
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", VELMORA_CONTENT_DIR=f"{build}/Content",
                   XDG_DATA_HOME=f"{root}/data", XDG_CACHE_HOME=f"{root}/cache")
        env.pop("SDL_VIDEODRIVER", None)
        env.pop("WAYLAND_DISPLAY", None)
        args = [f"{build}/bench/bench_resize_frames", str(cycles), log] + (["--cold"] if cold else [])
        done = subprocess.run(args, env=env, timeout=RUN_CAP, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        if done.returncode != 0 or not os.path.exists(log):
            print(f"  {args[0]} ended with {done.returncode}: {done.stderr.strip()[-300:]}", flush=True)
            return []
        with open(log) as f:
            return [(float(ms), float(draw), change, size) for ms, draw, change, size in
                    (line.split() for line in f)]
    finally:
        shutil.rmtree(root, ignore_errors=True)


def per_change(frames):
    """The frames of each change made, in order: consecutive frames with its label."""
    changes, current, label = [], [], None
    for ms, draw, change, size in frames:
        if change != label:
            if label not in (None, "-"):
                changes.append((label, current))
            current, label = [], change
        current.append((ms, draw, size))
    if label not in (None, "-"):
        changes.append((label, current))
    return changes


def summary(changes, kind):
    mine = [f for label, f in changes if label == kind]
    if not mine:
        return "no changes"
    longest = [max(ms for ms, _, _ in f) for f in mine]
    draws = [max(d for _, d, _ in f) for f in mine]
    slow = [(ms, d) for f in mine for ms, d, _ in f if ms > LIMIT_MS]
    return (f"n={len(mine):3d} longest frame median {statistics.median(longest):6.1f} max {max(longest):6.1f} ms"
            f" | longest draw median {statistics.median(draws):6.1f} max {max(draws):6.1f} ms"
            f" | {len(slow):3d} frames over {LIMIT_MS} ms, {sum(d > DRAW_LIMIT_MS for _, d in slow):3d}"
            f" with a draw over {DRAW_LIMIT_MS} ms | to {mine[0][-1][2]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cycles", type=int, default=8)
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    builds = [b.split(":", 1) for b in args.builds]
    need("Xvfb", "xvfb")
    need("openbox", "openbox")
    display, helpers = start_display("1920x1080")
    try:
        for cold in (False, True):
            results = {label: [] for label, _ in builds}
            for run in range(args.runs):
                for label, build in builds:
                    results[label] += per_change(one(build, display, args.cycles, cold))
            cache = "cold" if cold else "warm"
            for kind in CHANGES:
                for label, _ in builds:
                    print(f"{cache} {kind:11s} {label:8s} {summary(results[label], kind)}", flush=True)
    finally:
        for p in helpers:
            p.terminate()
            p.wait()
    # The builds take turns here too, one run of each benchmark at a time.
    peaks = {label: {} for label, _ in builds}
    for run in range(args.memory_runs):
        for label, build in builds:
            done = subprocess.run([f"{build}/bench/bench_menu_memory", "1"], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, timeout=RUN_CAP)
            for line in done.stdout.splitlines():
                what, found, rest = line.partition(" peak median ")
                if found:
                    peaks[label].setdefault(what.strip(), []).append(float(rest.split()[0]))
            if done.returncode != 0:
                print(f"  {label}: bench_menu_memory ended with {done.returncode}: {done.stdout[-300:]}")
    for what in next(iter(peaks.values())):
        for label, _ in builds:
            values = peaks[label].get(what, [])
            if values:
                print(f"memory {what:40s} {label:8s} peak median {statistics.median(values):6.1f} MiB"
                      f"  min {min(values):6.1f}  max {max(values):6.1f}  (n={len(values)})", flush=True)

if __name__ == "__main__":
    sys.exit(main())
