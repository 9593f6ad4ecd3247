#!/usr/bin/env python3
# The frames at the save points of whole games (a game's start, each round's
# end, the game's end) against the other frames, in a real window (Xvfb and
# openbox at 1366x768), for one or more builds side by side. Each run is a new
# process on fresh data folders that plays GAMES two-player games to 50
# (bench_save_frames, which logs every frame), in two places:
#   plain   a folder on the machine's own disk
#   slow    a folder on an ext4 loop device with stress-ng's I/O mix and
#           disk writers beside it throughout (a small write with its two
#           fsyncs takes 100-1000 ms there)
# The builds take turns run by run, so a change of load hits all alike. For
# the save-point frames: how many, median, longest, how many took over 50 ms
# and of those how many wrote the settings file on the game thread; for the
# other frames: median, p99 (nearest rank) and longest. Run as
# root (the loop device), by hand, from Release builds:
#     bench/save_frames.py [--games 1] [--runs 3] [--places plain,slow] \
#         LABEL:path/to/bench_save_frames:path/to/Content [LABEL:...:...]...
import argparse, os, shutil, signal, statistics, subprocess, sys, tempfile, time

LIMIT_MS = 50
GAME_CAP = 900  # seconds a run may take before it is given up


def need(program, package):
    if shutil.which(program):
        return
    subprocess.run(["apt-get", "install", "-y", "-q", package], check=True,
                   stdout=subprocess.DEVNULL)


def start_display(size="1366x768"):
    number = next(n for n in range(90, 200) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    display = f":{number}"
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(f"/tmp/.X11-unix/X{number}"):
            break
        time.sleep(0.05)
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    return display, [manager, server]


class SlowFolder:
    """An ext4 file system on a loop device, with stress-ng's I/O mix beside the game."""

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="velmora-slow-")
        self.image = f"{self.root}.img"
        subprocess.run(["truncate", "-s", "4G", self.image], check=True)
        subprocess.run(["mkfs.ext4", "-q", "-F", self.image], check=True)
        self.device = subprocess.run(["losetup", "-f", "--show", self.image], check=True,
                                     capture_output=True, text=True).stdout.strip()
        subprocess.run(["mount", self.device, self.root], check=True)
        os.makedirs(f"{self.root}/stress")
        self.stress = subprocess.Popen(
            ["stress-ng", "--iomix", "4", "--iomix-bytes", "256m", "--hdd", "2", "--hdd-bytes", "256m",
             "--temp-path", f"{self.root}/stress", "--timeout", "0"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2)
        return self.root

    def __exit__(self, *exc):
        self.stress.send_signal(signal.SIGINT)
        try:
            self.stress.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.stress.kill()
            self.stress.wait()
        subprocess.run(["umount", "-l", self.root])
        subprocess.run(["losetup", "-d", self.device])
        os.remove(self.image)
        os.rmdir(self.root)


def one(program, content, display, base, games):
    root = tempfile.mkdtemp(prefix="run-", dir=base)
    try:
        log = f"{root}/frames.txt"
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", VELMORA_CONTENT_DIR=content,
                   XDG_DATA_HOME=f"{root}/data", XDG_CACHE_HOME=f"{root}/cache")
        env.pop("SDL_VIDEODRIVER", None)
        env.pop("WAYLAND_DISPLAY", None)
        done = subprocess.run([program, str(games), log], env=env, timeout=GAME_CAP,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0 or not os.path.exists(log):
            print(f"  {program} ended with {done.returncode}: {done.stderr.strip()[-300:]}", flush=True)
            return []
        with open(log) as f:
            return [(float(ms), save == "1", wrote == "1")
                    for ms, save, wrote in (line.split() for line in f)]
    finally:
        shutil.rmtree(root, ignore_errors=True)


def nearest_rank(values, p):
    ordered = sorted(values)
    return ordered[max(0, min(len(ordered) - 1, int(-(-p * len(ordered) // 100)) - 1))]


def summary(frames):
    saves = [(ms, wrote) for ms, save, wrote in frames if save]
    others = [ms for ms, save, _ in frames if not save]
    if not saves or not others:
        return "no frames"
    long = [wrote for ms, wrote in saves if ms > LIMIT_MS]
    return (f"save points n={len(saves):3d} median {statistics.median(ms for ms, _ in saves):6.1f} "
            f"max {max(ms for ms, _ in saves):6.1f} ms, {len(long)} over {LIMIT_MS} ms "
            f"({sum(long)} writing on the game thread) | "
            f"other frames n={len(others):6d} median {statistics.median(others):5.1f} "
            f"p99 {nearest_rank(others, 99):6.1f} max {max(others):6.1f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--games", type=int, default=1)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--places", default="plain,slow")
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    builds = [b.split(":") for b in args.builds]
    need("stress-ng", "stress-ng")
    need("Xvfb", "xvfb")
    need("openbox", "openbox")
    display, helpers = start_display()
    try:
        plain = tempfile.mkdtemp(prefix="velmora-plain-", dir="/var/tmp")
        places = {"plain": lambda: _Plain(plain), "slow": SlowFolder}
        for place in args.places.split(","):
            make = places[place]
            results = {label: [] for label, _, _ in builds}
            with make() as base:
                for run in range(args.runs):
                    for label, program, content in builds:
                        results[label] += one(program, content, display, base, args.games)
            for label, _, _ in builds:
                print(f"{place:5s} {label:6s} {summary(results[label])}", flush=True)
        shutil.rmtree(plain, ignore_errors=True)
    finally:
        for p in helpers:
            p.terminate()
            p.wait()


class _Plain:
    def __init__(self, path):
        self.path = path

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        pass


if __name__ == "__main__":
    sys.exit(main())
