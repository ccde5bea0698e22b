"""Outages during saves: nodes on the three client hosts post one run after
another while a server is stopped (it neither answers nor hangs up), or
while the network of one client host is cut. A run never waits the outage
out: it ends within the door's lock wait, having posted, or with the
run-time error report to the caller and its line in the run log. Once the
outage is over the wall is whole, on every host, and holds every entry that
was acknowledged (or fifteen later ones), and every host posts again."""
import functools
import threading
import time

import pytest

from doors import Run, Threads, check_reading, seed, whole_wall

NODES_PER_HOST = 2
OUTAGE = 12.0     # seconds; network.ping-timeout is 5
LOCK_WAIT = 15.0  # the door's wait for another node's save
# Start-up, the wall on the screen and the end of a run besides the save.
SLACK = 5.0


def post_through(cluster, shared, logs, outage, heal):
    runs, lock = [], threading.Lock()
    stop = threading.Event()

    def node(n):
        host = n % len(cluster.clients)
        k = 0
        while not stop.is_set():
            try:
                run = Run(cluster.clients[host], shared[host], f"node {n} run {k}", logs,
                          f"N{n}R{k}")
            except OSError:  # the share gives up on its host: no door starts there
                time.sleep(0.5)
                continue
            with lock:
                runs.append(run)
            run.wait()
            k += 1

    nodes = Threads(*(functools.partial(node, n)
                      for n in range(NODES_PER_HOST * len(cluster.clients))))
    try:
        time.sleep(1.0)
        began = time.monotonic()
        outage()
        time.sleep(OUTAGE)
    finally:
        heal()
        healed = time.monotonic()
        time.sleep(1.0)
        stop.set()
        nodes.join()
    return runs, began, healed


def recovered(cluster, shared, logs, tag):
    """A run on each host, once it posts again after the outage."""
    after = []
    for i, client in enumerate(cluster.clients):
        deadline = time.monotonic() + 60
        while True:
            try:
                run = Run(client, shared[i], f"{tag} after on {client.name}", logs, f"A{i}")
                run.wait()
                if run.acknowledged() or time.monotonic() > deadline:
                    break
            except OSError:
                assert time.monotonic() < deadline, f"{client.name} never got its share back"
            time.sleep(1.0)
        assert run.acknowledged(), (client.name, run.log_line(), run.output)
        after.append(run)
    return after


@pytest.mark.parametrize("outage", ["server stopped", "client cut off"])
def test_an_outage_ends_each_save_within_the_lock_wait(cluster, shared, tmp_path, outage):
    seeds = seed(shared[0], outage.split()[0])
    if outage == "server stopped":
        server = cluster.servers[0]
        cut, heal = server.stop, server.resume
    else:
        client = cluster.clients[0]
        cut, heal = client.cut, client.mend
    runs, began, healed = post_through(cluster, shared, tmp_path, cut, heal)
    during = [r for r in runs if r.ended > began and r.started < healed]
    assert during, "no run met the outage"
    slow = [(r.entry, round(r.ended - r.started, 1)) for r in runs
            if r.ended - r.started > LOCK_WAIT + SLACK]
    assert not slow, slow
    unreported = [(r.entry, r.log_line(), r.output[-300:]) for r in runs
                  if not (r.acknowledged() or r.reported_error() or r.reported_load_error())]
    assert not unreported, unreported
    failed = [r for r in during if not r.acknowledged()]

    runs += recovered(cluster, shared, tmp_path, outage)
    by_entry = {r.entry: r for r in runs}
    for wall in shared:
        check_reading(whole_wall((wall / "SCRAWLER.DAT").read_bytes()), seeds, runs, by_entry,
                      time.monotonic())
    longest = max(r.ended - r.started for r in during)
    print(f"\n{outage}: {len(runs)} runs, {len(during)} met the outage, {len(failed)} of them "
          f"reported an error, the longest took {longest:.1f} s")
