"""Several nodes of a board add oneliners to one wall at the same moment.

Each round starts from a fresh wall of fifteen known lines, and every node
(a build/scrawler process, headless, its keys scripted) adds one line. With
fewer nodes than fifteen, no entry may be lost: afterwards the wall holds the
seed lines that were not pushed out, in order, followed by every node's
entry. A second test kills nodes at random moments; the wall must then still
be whole (fifteen lines, each a seed line or an entry, in order), with every
entry of a node that finished in it. A node killed between removing the old
wall and renaming the new one into its place leaves the new wall complete
under its temporary name, where the next node takes it up: that is the wall
then."""
import os
import random
import signal
import subprocess
import time

from helpers import SCRAWLER


ENTRIES = 15
NODES = 10
ROUNDS = 20
KILL_ROUNDS = 12


def seed(directory, round_number):
    (directory / "SCRAWLER.NEW").unlink(missing_ok=True)
    lines = [f"seed {round_number} {i:02d}" for i in range(ENTRIES)]
    (directory / "SCRAWLER.DAT").write_bytes("".join(l + "\r\n" for l in lines).encode())
    return lines


def start_node(directory, entry):
    env = dict(os.environ, DOORPC_CONSOLE="none", DOORPC_KEYS=f"y{entry}<Enter>")
    env.pop("PCEXPRESS", None)
    return subprocess.Popen([str(SCRAWLER)], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def wall_lines(directory, recovering=False):
    wall = directory / "SCRAWLER.DAT"
    if recovering and not wall.exists():
        wall = directory / "SCRAWLER.NEW"
    data = wall.read_bytes()
    assert data.endswith(b"\r\n"), data[-40:]
    lines = data.decode("cp437").split("\r\n")[:-1]
    assert all("\r" not in l and "\n" not in l for l in lines), data
    return lines


def check_whole(lines, seeds, entries, required):
    """Fifteen lines: seeds in their order, then entries; every required
    entry there, none twice."""
    assert len(lines) == ENTRIES, lines
    kept_seeds = [l for l in lines if l.startswith("seed ")]
    added = lines[len(kept_seeds):]
    assert lines[:len(kept_seeds)] == kept_seeds, lines
    assert kept_seeds == seeds[ENTRIES - len(kept_seeds):], lines
    assert set(added) <= set(entries) and len(set(added)) == len(added), lines
    assert set(required) <= set(added), (sorted(set(required) - set(added)), lines)


def test_no_entry_is_lost_when_nodes_write_at_once(tmp_path):
    started = time.monotonic()
    for r in range(ROUNDS):
        seeds = seed(tmp_path, r)
        entries = [f"node {n} round {r} says hello" for n in range(NODES)]
        nodes = [start_node(tmp_path, e) for e in entries]
        for node in nodes:
            _, err = node.communicate(timeout=60)
            assert node.returncode == 0, err.decode(errors="replace")
        check_whole(wall_lines(tmp_path), seeds, entries, entries)
        assert not (tmp_path / "SCRAWLER.NEW").exists()
    took = time.monotonic() - started
    print(f"\n{NODES} nodes x {ROUNDS} rounds = {NODES * ROUNDS} entries, none lost, "
          f"in {took:.1f} s")


def test_nodes_killed_at_any_moment_leave_a_whole_wall(tmp_path):
    rng = random.Random(4)
    killed = 0
    for r in range(KILL_ROUNDS):
        seeds = seed(tmp_path, r)
        entries = [f"node {n} round {r} was here" for n in range(NODES)]
        nodes = [start_node(tmp_path, e) for e in entries]
        victims = set(rng.sample(range(NODES), NODES // 2))
        time.sleep(rng.uniform(0.0, 0.05))
        for n in victims:
            nodes[n].send_signal(signal.SIGKILL)
        finished = []
        for n, node in enumerate(nodes):
            node.communicate(timeout=60)
            if node.returncode == 0:
                finished.append(entries[n])
            else:
                assert n in victims and node.returncode == -signal.SIGKILL, node.returncode
                killed += 1
        check_whole(wall_lines(tmp_path, recovering=True), seeds, entries, finished)
    print(f"\n{KILL_ROUNDS} rounds of {NODES} nodes, {killed} killed, every wall whole")
