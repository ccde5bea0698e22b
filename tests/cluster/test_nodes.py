"""Thirty-two nodes on three client hosts post oneliners to one wall on the
replica volume, three runs each, while some runs are killed with SIGKILL at
random moments. Whatever the moment, the wall is never torn: every reading
of it, by another host while the nodes post and at the end, is fifteen whole
lines. No acknowledged entry is lost: a reading that began after an entry
was acknowledged holds it, or has been filled by fifteen later entries. The
order of the runs tells what is later: a run that ended before another
began saved before it, so the wall's lines are in that order, and a wall
that lacks an acknowledged entry holds neither a seed line nor an entry
saved before it. A run that was not killed is acknowledged or reports why
not. And nothing is left that blocks the next run."""
import functools
import random
import signal
import threading
import time

from doors import Run, Threads, check_reading, seed, whole_wall

NODES = 32
RUNS = 3
KILLED = 0.25  # of the runs


def test_nodes_on_three_hosts_killed_at_random_lose_no_acknowledged_entry(cluster, shared,
                                                                          tmp_path):
    rng = random.Random(22)
    seeds = seed(shared[0], "kill")
    runs, lock = [], threading.Lock()

    def node(n):
        host = cluster.clients[n % len(cluster.clients)]
        logs = tmp_path / f"n{n}"
        logs.mkdir()
        for k in range(RUNS):
            with lock:
                victim = rng.random() < KILLED
                delay = rng.uniform(0.0, 1.0)
            run = Run(host, shared[n % len(shared)], f"node {n:02d} run {k}", logs, f"R{k}")
            with lock:
                runs.append(run)
            if victim:
                time.sleep(delay)
                run.process.send_signal(signal.SIGKILL)
            code = run.wait()
            assert code in (0, -signal.SIGKILL), (run.entry, code, run.output)
            assert victim or code == 0, (run.entry, code, run.output)

    readings = []
    done = threading.Event()

    def watch():
        # Another host reads the wall as the nodes post.
        while not done.is_set():
            began = time.monotonic()
            try:
                data = (shared[2] / "SCRAWLER.DAT").read_bytes()
            except FileNotFoundError:  # between the steps of a replace
                continue
            readings.append((began, data))
            time.sleep(0.05)

    watcher = Threads(watch)
    try:
        Threads(*(functools.partial(node, n) for n in range(NODES))).join()
    finally:
        done.set()
        watcher.join()

    # The next run finds nothing in its way, and settles what a killed one left.
    after = Run(cluster.clients[0], shared[0], "the next run", tmp_path, "NEXT")
    assert after.wait(timeout=60) == 0 and after.acknowledged(), after.output
    runs.append(after)
    assert sorted(p.name for p in shared[1].iterdir()) == ["SCRAWLER.DAT", "SCRAWLER.LCK"]

    by_entry = {run.entry: run for run in runs}
    acknowledged = [run for run in runs if run.acknowledged()]
    killed = [run for run in runs if run.process.returncode == -signal.SIGKILL]
    # A run not killed was acknowledged, or told its caller and its log why
    # not (another node's save in its way for the whole lock wait).
    failed = [run for run in runs if run not in acknowledged and run not in killed]
    assert all(run.reported_error() for run in failed), [
        (r.entry, round(r.ended - r.started, 2), r.log_line(), r.output[-300:]) for r in failed]
    for began, data in readings:
        check_reading(whole_wall(data), seeds, runs, by_entry, began)
    final = whole_wall((shared[1] / "SCRAWLER.DAT").read_bytes())
    check_reading(final, seeds, runs, by_entry, time.monotonic())
    assert final[-1] == "the next run"
    endings = sorted({r.log_line().split('"(local)" ')[-1].split(",")[0] for r in failed})
    print(f"\n{len(runs)} runs on {len(cluster.clients)} hosts, {len(killed)} killed, "
          f"{len(acknowledged)} acknowledged, {len(failed)} reported an error {endings} after "
          f"{[round(r.ended - r.started, 1) for r in failed]} s, {len(readings)} readings of "
          f"the wall, all whole")
