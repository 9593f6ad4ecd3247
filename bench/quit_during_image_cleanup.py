#!/usr/bin/env python3
# The quit (SIGTERM) while the image cache removes what earlier runs left, and
# how many offer images a start has within IMAGES_SECONDS, in the real game
# against the fake service, for one or more builds side by side. Each
# scenario fills the cache folder before the start:
#   set-asides      200,000 old set-asides of the image folder (files)
#   wide-set-aside  a set-aside folder of 1,000,000 files, older than three more
#   unnamed         300,000 files of the cache's own naming in images/ that no offer names
#   none            an empty folder: the plain quit, signalled 1.5 s in
# The quit's signal goes once a worker thread of the game has spent CPU_TICKS
# clock ticks (the removals: nothing else at start costs that much off the
# main thread), and the time from the signal to the exit is taken. The images
# are counted in a run of their own. Each run is a new process on a fresh
# folder. Median and longest of the runs. Run by hand:
#     build/rel/tests/fake_promo_service --port 18791 --promos 5 &
#     bench/quit_during_image_cleanup.py http://127.0.0.1:18791 RUNS \
#         LABEL:path/to/velmora_loopback:path/to/Content [LABEL:...:...]...
# (the game built with RelWithDebInfo.)
import os, shutil, statistics, subprocess, sys, tempfile, time

from quit_timing import quit_ms

CPU_TICKS = 5
IMAGES_SECONDS = 7
DIGEST = "0123456789abcdef" * 4

def fill(cache, name):
    if name == "set-asides":
        for n in range(1, 200001):
            os.close(os.open(f"{cache}/images.damaged-20240101T000000Z-{n}", os.O_CREAT | os.O_WRONLY, 0o644))
    elif name == "wide-set-aside":
        wide = f"{cache}/images.damaged-20240101T000000Z"
        os.makedirs(wide)
        for n in range(1000000):
            os.close(os.open(f"{wide}/{n}", os.O_CREAT | os.O_WRONLY, 0o644))
        for day in ("02", "03", "04"):
            os.close(os.open(f"{cache}/images.damaged-202401{day}T000000Z", os.O_CREAT | os.O_WRONLY, 0o644))
    elif name == "unnamed":
        os.makedirs(f"{cache}/images")
        for n in range(300000):
            os.close(os.open(f"{cache}/images/{n:064x}.png", os.O_CREAT | os.O_WRONLY, 0o644))

def new_images(images, before):
    try:
        return sum(1 for e in os.scandir(images) if ".tmp-" not in e.name and e.name not in before)
    except FileNotFoundError:
        return 0

# ("quit", ms) or ("images", count); None when the game ended or hung first.
def one(game, content, base, name, measure):
    root = tempfile.mkdtemp(prefix="velmora-images-q-")
    try:
        cache = f"{root}/cache/velmora"
        os.makedirs(cache); os.makedirs(f"{root}/data")
        fill(cache, name)
        before = set(os.listdir(f"{cache}/images")) if os.path.isdir(f"{cache}/images") else set()
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   XDG_CACHE_HOME=f"{root}/cache", XDG_DATA_HOME=f"{root}/data", VELMORA_CONTENT_DIR=content)
        p = subprocess.Popen([game, base], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if measure == "images":
            time.sleep(IMAGES_SECONDS)
            count = new_images(f"{cache}/images", before)
            p.kill(); p.wait()
            return count
        return quit_ms(p, CPU_TICKS, idle=name == "none")
    finally:
        shutil.rmtree(root, ignore_errors=True)

def main():
    base, runs = sys.argv[1], int(sys.argv[2])
    builds = [(n, g, c) for n, g, c in (a.split(":") for a in sys.argv[3:])]
    for name in ["none", "set-asides", "wide-set-aside", "unnamed"]:
        for measure in ("quit", "images"):
            row = []
            for label, game, content in builds:
                values = [v for v in (one(game, content, base, name, measure) for _ in range(runs)) if v is not None]
                if not values:
                    row.append(f"{label} none")
                elif measure == "quit":
                    row.append(f"{label} median {statistics.median(values):7.1f} ms (n={len(values)}, max {max(values):.1f})")
                else:
                    row.append(f"{label} {min(values)}-{max(values)} images in {IMAGES_SECONDS} s (n={len(values)})")
            print(f"{name:15s} {measure:6s} " + " | ".join(row), flush=True)

main()
