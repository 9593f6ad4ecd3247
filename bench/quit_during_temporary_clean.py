#!/usr/bin/env python3
# The quit (SIGTERM) of a start whose data or cache folder holds what dead
# writers and earlier runs left, in the real game against the fake service,
# for one or more builds side by side, each row beside the plain quit of the
# same build. Each scenario fills a folder before the start:
#   settings-100k   100,000 temporaries settingsE.dat.tmp-<pid>-<hex> in the data folder
#   settings-1m     1,000,000 of them
#   backup-200k     200,000 temporaries of settingsE.dat.bak in the data folder
#   placement-200k  200,000 temporaries of window-placement in the data folder
#   promos-200k     200,000 temporaries of promoscache.dat in the cache folder
#   drovel-200k     200,000 temporaries of drovelcache.dat in the cache folder
#   set-asides-1m   1,000,000 set-asides of the image folder in the cache folder
#   set-asides-200k 200,000 of them
#   none            empty folders: the plain quit
# The signal goes once a worker thread of the game has spent CPU_TICKS clock
# ticks, or LATEST seconds in, whichever comes first (a save on the main
# thread at the start spends no worker's time), and the time from the signal
# to the exit is taken. Each run is a new process on fresh folders; the dead
# writers' pid is one no process has. Median and longest of the runs; a quit
# that has not ended CAP seconds after the signal is killed and counted apart,
# as is a game that ended before it. With
# --load N, N busy processes run beside the game throughout. Run by hand:
#     build/rel/tests/fake_promo_service --port 18792 --promos 5 &
#     bench/quit_during_temporary_clean.py [--load 16] http://127.0.0.1:18792 RUNS \
#         LABEL:path/to/velmora_loopback:path/to/Content [LABEL:...:...]...
# (the game built with RelWithDebInfo.)
import multiprocessing, os, shutil, signal, statistics, subprocess, sys, tempfile, time

from quit_timing import worker_ticks

CPU_TICKS = 5
LATEST = 1.5
CAP = 120
DEAD_PID = 2**22 + 1  # above the default pid_max: no process has it

SCENARIOS = {
    "none": (None, None, 0),
    "settings-100k": ("data", "settingsE.dat", 100000),
    "settings-1m": ("data", "settingsE.dat", 1000000),
    "backup-200k": ("data", "settingsE.dat.bak", 200000),
    "placement-200k": ("data", "window-placement", 200000),
    "promos-200k": ("cache", "promoscache.dat", 200000),
    "drovel-200k": ("cache", "drovelcache.dat", 200000),
    "set-asides-1m": ("cache", "images.damaged", 1000000),
    "set-asides-200k": ("cache", "images.damaged", 200000),
}

def fill(folder, name, count):
    for n in range(count):
        entry = (f"{name}-20240101T000000Z-{n + 1}" if name == "images.damaged"
                 else f"{name}.tmp-{DEAD_PID}-{n:08x}")
        os.close(os.open(f"{folder}/{entry}", os.O_CREAT | os.O_WRONLY, 0o644))

# Milliseconds from the SIGTERM to the exit, "early" when the game ended
# before the signal, "hung" when it had not ended CAP seconds after it.
def quit_ms(p):
    start = time.monotonic()
    while worker_ticks(p.pid) < CPU_TICKS and time.monotonic() - start < LATEST:
        if p.poll() is not None:
            return "early"
        time.sleep(0.001)
    t0 = time.monotonic()
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(timeout=CAP)
    except subprocess.TimeoutExpired:
        p.kill(); p.wait()
        return "hung"
    return (time.monotonic() - t0) * 1000

def one(game, content, base, scenario):
    where, name, count = SCENARIOS[scenario]
    root = tempfile.mkdtemp(prefix="velmora-temporaries-q-")
    try:
        folders = {"data": f"{root}/data/velmora", "cache": f"{root}/cache/velmora"}
        for folder in folders.values():
            os.makedirs(folder)
        if where:
            fill(folders[where], name, count)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   XDG_CACHE_HOME=f"{root}/cache", XDG_DATA_HOME=f"{root}/data", VELMORA_CONTENT_DIR=content)
        p = subprocess.Popen([game, base], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return quit_ms(p)
    finally:
        shutil.rmtree(root, ignore_errors=True)

def busy():
    while True:
        pass

def summary(results):
    values = [r for r in results if not isinstance(r, str)]
    text = (f"median {statistics.median(values):7.1f} ms (n={len(values)}, max {max(values):.1f})"
            if values else "none")
    for what, said in (("hung", f"not ended within {CAP} s"), ("early", "ended before the signal")):
        if what in results:
            text += f", {results.count(what)} {said}"
    return text

def main():
    args = sys.argv[1:]
    load = 0
    if args[0] == "--load":
        load, args = int(args[1]), args[2:]
    base, runs = args[0], int(args[1])
    builds = [(n, g, c) for n, g, c in (a.split(":") for a in args[2:])]
    hogs = [multiprocessing.Process(target=busy, daemon=True) for _ in range(load)]
    for hog in hogs:
        hog.start()
    try:
        plain = {label: summary([one(g, c, base, "none") for _ in range(runs)])
                 for label, g, c in builds}
        for scenario in SCENARIOS:
            if scenario == "none":
                continue
            row = []
            for label, game, content in builds:
                results = [one(game, content, base, scenario) for _ in range(runs)]
                row.append(f"{label} {summary(results)} beside plain {plain[label]}")
            print(f"{scenario:15s} " + " | ".join(row), flush=True)
    finally:
        for hog in hogs:
            hog.terminate()
            hog.join()

main()
