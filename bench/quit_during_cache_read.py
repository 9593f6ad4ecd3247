#!/usr/bin/env python3
# The quit (SIGTERM) during a start whose cache file holds an array of a
# million empty objects (promoscache.dat, popupscache.dat, drovelcache.dat,
# about 2.7 MiB each), in the real game against the fake service, for one
# or more builds side by side. The signal goes once a worker thread of the
# game has spent CPU_TICKS clock ticks of CPU (the client's read of the file:
# nothing else at start costs that much off the main thread), and the time
# from the signal to the game's exit is taken; "none" is the same start with
# no such file, signalled 1.5 s in. Each run is a new process on a fresh
# folder. Median and longest of the runs. Run by hand:
#     build/rel/tests/fake_promo_service --port 18790 &
#     bench/quit_during_cache_read.py http://127.0.0.1:18790 RUNS \
#         LABEL:path/to/velmora_loopback:path/to/Content [LABEL:...:...]...
# (the game built with RelWithDebInfo; start CPU hogs beside it for a loaded machine.)
import os, shutil, statistics, subprocess, sys, tempfile

from quit_timing import quit_ms

CPU_TICKS = 5
WIDE = "[" + ",".join(["{}"] * 1000000) + "]"
# Each file with its members in the order its writer puts them: some follow the wide one.
FILES = {
 "promoscache.dat": '{"readyPromos":[{"id":"1","priority":1,"clickUrl":null,"gridButton":null,"portrait":null,"landscape":null,"marketId":"m","portraitButtonHtml":' + WIDE + ',"landscapeButtonHtml":null,"_retrievedTime":"638000000000000000"}],"lastSessionId":"1"}',
 "popupscache.dat": '{"cachedAlreadyUsedPopups":[],"cachedPopup":{"id":"501","priority":1,"clickUrl":null,"imageKey":null,"marketId":"m","dateStart":"2020-01-01","dateEnd":"2099-01-01","yesButtonData":null,"noButtonData":null,"titleTextData":' + WIDE + ',"subtitleTextData":null,"impressionCap":3,"_numImpressionsMadeByUser":0,"_timeAtWhichToShowAdAgain":"0"}}',
 "drovelcache.dat": '{"_sessionCount":3,"_mediationConfig":null,"_abTestData":' + WIDE + ',"SessionCount":3,"AdMediationConfig":null,"AbTestData":null}',
}

def one(game, content, base, name):
    root = tempfile.mkdtemp(prefix="stop2-q-")
    try:
        os.makedirs(f"{root}/cache/velmora"); os.makedirs(f"{root}/data")
        if name != "none":
            with open(f"{root}/cache/velmora/{name}", "w") as f:
                f.write(FILES[name])
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   XDG_CACHE_HOME=f"{root}/cache", XDG_DATA_HOME=f"{root}/data", VELMORA_CONTENT_DIR=content)
        p = subprocess.Popen([game, base], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return quit_ms(p, CPU_TICKS, idle=name == "none")
    finally:
        shutil.rmtree(root, ignore_errors=True)

def main():
    base, runs = sys.argv[1], int(sys.argv[2])
    builds = [(n, g, c) for n, g, c in (a.split(":") for a in sys.argv[3:])]
    for name in list(FILES) + ["none"]:
        row = []
        for label, game, content in builds:
            times = []
            for _ in range(runs):
                t = one(game, content, base, name)
                if t is not None:
                    times.append(t)
            row.append(f"{label} median {statistics.median(times):7.1f} ms (n={len(times)}, max {max(times):.1f})" if times else f"{label} none")
        print(f"{name:16s} " + " | ".join(row), flush=True)

main()
