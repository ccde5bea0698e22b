"""DOS file sharing across hosts: a DOS process on one client host holds a
file on the replica volume open with one mode of int 21h 3Dh, another on a
second client host opens it with another, and the second open fares as DOS's
sharing table says, for every pair of the table: the 225 pairs on a writable
file, and on a read-only one the 15 first opens (a write is refused) and the
25 pairs of reads."""
import os
import time
import subprocess

from conftest import program


class DosNode:
    """share_node on a host: opens and closes through int 21h on command."""

    def __init__(self, host):
        self.process = subprocess.Popen(host.enter(program("share_node")), text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def open(self, mode, path):
        return self.ask(f"open {mode:x} {path}")

    def end(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def sharing_table():
    """The modes and, for a writable and a read-only file, whether the
    table lets the next open (column) in beside the held one (row)."""
    lines = subprocess.run([program("share_node"), "table"], capture_output=True, text=True,
                           check=True).stdout.split("\n")
    modes = [int(m, 16) for m in lines[0].split()]
    verdicts = {False: lines[1:16], True: lines[16:31]}
    return modes, {ro: [[v == "Y" for v in row] for row in rows] for ro, rows in verdicts.items()}


def reads_only(mode):
    return mode & 0x07 == 0


def test_the_sharing_table_holds_across_hosts(cluster, shared):
    modes, allows = sharing_table()
    here, there = shared[0], shared[1]
    (here / "SHARED.DAT").write_text("data")
    holder, asker = DosNode(cluster.clients[0]), DosNode(cluster.clients[1])
    wrong = []
    pairs = 0
    try:
        for read_only in (False, True):
            os.chmod(here / "SHARED.DAT", 0o444 if read_only else 0o644)
            for row, held in enumerate(modes):
                first = holder.open(held, here / "SHARED.DAT")
                if read_only and not reads_only(held):
                    pairs += 1
                    if first != "error 5":
                        wrong.append((read_only, held, None, first))
                        holder.ask("close")
                    continue
                assert first == "ok", (read_only, held, first)
                if read_only:
                    pairs += 1
                for column, wanted in enumerate(modes):
                    if read_only and not reads_only(wanted):
                        continue
                    pairs += 1
                    second = asker.open(wanted, there / "SHARED.DAT")
                    expected = "ok" if allows[read_only][row][column] else "error 32"
                    if second != expected:
                        wrong.append((read_only, held, wanted, second))
                    if second == "ok":
                        asker.ask("close")
                assert holder.ask("close") == "closed"
    finally:
        holder.end()
        asker.end()
    assert pairs == 265
    assert not wrong, f"{len(wrong)} of {pairs} pairs not as DOS decides: {wrong[:20]}"


# Opens of another host that a read/write deny-all open (12h) keeps out: the
# wall's lock file's own, a read in deny-none mode, a write in deny-write.
KEPT_OUT = [0x12, 0x40, 0x21]


def test_an_open_made_while_its_host_reached_one_server_keeps_the_others_out(cluster, shared):
    """A host that lost one server opens the file on the other alone; once
    it has both again, its open still holds against the other hosts."""
    here, there = shared[0], shared[1]
    (here / "SHARED.DAT").write_text("data")
    client, lost = cluster.clients[0], cluster.servers[1]
    holder, asker = DosNode(client), DosNode(cluster.clients[1])
    wrong = []
    try:
        client.lose(lost)
        try:
            deadline = time.monotonic() + 60
            while client.bricks_up()[1]:
                assert time.monotonic() < deadline, "the client never lost the server"
                try:  # the client notices only a server that leaves a call unanswered
                    os.stat(here / "SHARED.DAT")
                except OSError:
                    pass
                time.sleep(0.1)
            assert holder.open(0x12, here / "SHARED.DAT") == "ok"
        finally:
            client.regain(lost)
        cluster.wait_whole()
        for wanted in KEPT_OUT:
            second = asker.open(wanted, there / "SHARED.DAT")
            if second != "error 32":
                wrong.append((wanted, second))
            if second == "ok":
                asker.ask("close")
    finally:
        holder.end()
        asker.end()
    assert not wrong, wrong
