# What the quit benchmarks share: the game's busiest worker thread, and the
# time a SIGTERM takes once that thread is at work.
import os, signal, time

# CPU ticks of the busiest thread but the main one.
def worker_ticks(pid):
    best = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            if int(tid) == pid:
                continue
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            best = max(best, int(fields[11]) + int(fields[12]))
    except (FileNotFoundError, ProcessLookupError):
        pass
    return best

# Milliseconds from a SIGTERM to the exit of p, the signal sent once a worker
# has spent cpu_ticks (or after 1.5 s when idle: the plain quit, its client
# started); None when the game ended or hung first.
def quit_ms(p, cpu_ticks, idle):
    deadline = time.monotonic() + 60
    if idle:
        time.sleep(1.5)
    while not idle and worker_ticks(p.pid) < cpu_ticks:
        if p.poll() is not None or time.monotonic() > deadline:
            p.kill(); p.wait(); return None
        time.sleep(0.001)
    t0 = time.monotonic()
    p.send_signal(signal.SIGTERM)
    p.wait()
    return (time.monotonic() - t0) * 1000
