"""The sysop's console of a node without a terminal, during real calls: the
door under board serve and under the bridge with its console on a socket,
build/console attached from tmux, the caller on a socket rendered by pyte."""
import os
import pwd
import re
import shlex
import shutil
import socket
import stat
import subprocess
from pathlib import Path

import pytest

from helpers import (BUILD, PROMPT, WALL, Board, Caller, Tmux, board, board_dir, cells_of,
                     door32, remove, wait_for, wall_bytes)

CONSOLE = BUILD / "console"
BRIDGE = BUILD / "bridge"

class Panes(Tmux):
    """tmux with one session per attached console, each named."""

    def start(self, name, command, rows=25):
        super().start(command + "; sleep 60", rows=rows, session=name)

    def rows_of(self, name):
        return self.rows(name)

    def wait_in(self, name, text, timeout=15.0):
        self.wait(text, timeout, session=name)

    def keys(self, name, *keys):
        super().keys(*keys, session=name)

    def text(self, name, text):
        super().keys("-l", text, session=name)


def attach(path, watch=False, program=CONSOLE):
    return shlex.join([str(program), *(["--watch"] if watch else []), str(path)])


def console_path(b, node=1):
    return Path(b.wait_log(rf"node {node}: the sysop's console: console (\S+)").group(1))


def answer_no(b, c):
    """The caller leaves the wall as it was and the board."""
    c.wait_text(PROMPT)
    c.type("n")
    c.wait_text("Run the door again (Y/N)?")
    data = bytes(c.data)
    c.type("n")
    c.wait_closed()
    return data


def test_under_board_serve_the_sysop_watches_steps_in_and_leaves_the_caller_as_it_was(tmp_path):
    # The caller's byte stream of a call nobody watches, to hold the other to.
    quiet = Board()
    try:
        alone = answer_no(quiet, quiet.call("Ann Caller"))
    finally:
        quiet.close()

    b = Board()
    t = Panes(tmp_path)
    try:
        c = b.call("Ann Caller")
        c.wait_text(PROMPT)
        path = console_path(b)
        assert path.parent == b.dir and path.name == "CONSOLE1"
        assert stat.S_ISSOCK(path.lstat().st_mode) and stat.S_IMODE(path.lstat().st_mode) == 0o600
        listed = board("consoles", b.dir).stdout
        assert re.search(r'node 1 .*CONSOLE1 +"Ann Caller" +since \S+ \S+ +nobody attached', listed), listed

        t.start("sysop", attach(path))
        t.wait_in("sysop", PROMPT)
        t.wait_in("sysop", "sCRAWLeR")  # the bar on its banner page
        assert any(WALL[-1] in row for row in t.rows_of("sysop"))
        assert "1 attached, keyboard held" in board("consoles", b.dir).stdout
        # A watcher on a terminal shorter than the screen: the cursor's row.
        t.start("watch", attach(path, watch=True), rows=24)
        t.wait_in("watch", PROMPT)
        # A second keyboard is told why not.
        t.start("second", attach(path))
        t.wait_in("second", "another console has this node's keyboard")

        def row(n):
            return t.rows_of("sysop")[n - 1]

        t.keys("sysop", "F2")
        t.wait_in("sysop", " LvL [")
        minutes = int(row(2)[6:9])
        t.keys("sysop", "S-Right")
        wait_for(lambda: int(row(2)[6:9]) == minutes + 5, "five minutes more")
        t.keys("sysop", "F1")
        t.wait_in("sysop", "Ann Caller")
        # The watcher sees the same screen; its 24 rows end at the cursor's.
        t.keys("sysop", "F9")
        t.wait_in("watch", "Using LiNTEL Version 2.67")
        wait_for(lambda: t.rows_of("watch")[:24] == t.rows_of("sysop")[1:25], "the same screen")
        assert t.rows_of("watch")[23].startswith(PROMPT)

        t.keys("sysop", "M-c")
        c.wait_text("Chat with the sysop")
        t.text("sysop", "WWW")
        c.wait_text("WWW")
        c.type("QQQ")
        t.wait_in("sysop", "QQQ")
        t.wait_in("watch", "QQQ")
        # Detached and attached again mid-chat: the chat is still open.
        t.keys("sysop", "C-]")
        t.wait_in("sysop", "detached from")
        t.tmux("kill-session", "-t", "sysop")
        c.type("RRR")
        t.start("sysop", attach(path))
        t.wait_in("sysop", "RRR")
        # Each side in its chat colour on both screens, as the board set them.
        for screen in (c.term.screen, t.screen("sysop")):
            assert {(x.fg, x.bold) for x in cells_of(screen, "WWW")} == {("green", True)}
            assert {(x.fg, x.bold) for x in cells_of(screen, "QQQ")} == {("magenta", True)}
        t.keys("sysop", "Escape")
        c.wait_text("Chat ended")

        # The DOS shell on the sysop's terminal, and the door back after it.
        t.keys("sysop", "M-j")
        t.wait_in("sysop", 'Type "EXIT" to return to LiNTEL Version 2.67')
        t.text("sysop", "echo shell-ran-$((6 * 7))")
        t.keys("sysop", "Enter")
        t.wait_in("sysop", "shell-ran-42")
        # The shell's terminal is its own: Ctrl-C ends the command it runs.
        t.text("sysop", "echo sleeping-$((6 * 7)); sleep 30; echo slept-$((6 * 7))")
        t.keys("sysop", "Enter")
        t.wait_in("sysop", "sleeping-42")
        t.keys("sysop", "C-c")
        t.text("sysop", "echo interrupted-$((6 * 7))")
        t.keys("sysop", "Enter")
        t.wait_in("sysop", "interrupted-42", timeout=5)
        t.text("sysop", "exit")
        t.keys("sysop", "Enter")
        c.wait_text("SysOp has left the building...")
        c.wait_text("Thnx for waiting.")
        t.wait_in("sysop", "Thnx for waiting.")
        assert "shell-ran" not in c.term.text()

        seen = bytes(c.data)
        c.type("n")
        c.wait_text("Run the door again (Y/N)?")
        t.wait_in("sysop", "has ended")
        t.wait_in("watch", "has ended")
        assert not path.exists(), "the node's console outlived it"
        # A time key is what the drop file gets back.
        b.wait_log(r"node 1: changed TimeLeft 60 -> 6[45]")
        c.type("n")
        c.wait_closed()
    finally:
        t.close()
        b.close()
    # The console's keys reached the caller only as the door's own output; a
    # call with nothing of that is as one nobody watched.
    assert b"LiNTEL" not in seen
    watched = Board()
    t = Panes(tmp_path)
    try:
        c = watched.call("Ann Caller")
        c.wait_text(PROMPT)
        path = console_path(watched)
        t.start("sysop", attach(path))
        t.start("watch", attach(path, watch=True))
        t.wait_in("sysop", PROMPT)
        t.wait_in("watch", PROMPT)
        t.keys("sysop", "F2")
        t.wait_in("watch", " LvL [")
        assert answer_no(watched, c) == alone
    finally:
        t.close()
        watched.close()


def test_under_the_bridge_the_node_directory_holds_the_console(tmp_path):
    root = board_dir("cb")
    t = Panes(tmp_path)
    caller_end, board_end = socket.socketpair()
    try:
        wall = root / "wall"
        wall.mkdir()
        (wall / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        handle = os.dup(board_end.fileno())
        drop = root / "DOOR32.SYS"
        drop.write_text(door32(2, handle))
        env = dict(os.environ)
        env.pop("PCEXPRESS", None)
        proc = subprocess.Popen([str(BRIDGE), "--wall", str(wall), str(drop)], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, pass_fds=(handle,), start_new_session=True)
        os.close(handle)
        board_end.close()
        c = Caller(channel=caller_end, enter=b"\r\n")
        c.wait_row(23, PROMPT)
        path = wall / "NODES" / "NODE5" / "CONSOLE5"
        assert stat.S_IMODE(path.lstat().st_mode) == 0o600
        assert re.search(r'node 5 .*"Eve Caller"', board("consoles", wall).stdout)
        t.start("sysop", attach(path))
        t.wait_in("sysop", PROMPT)
        t.wait_in("sysop", "sCRAWLeR")
        t.keys("sysop", "F2")
        t.wait_in("sysop", " LvL [ 30]")
        t.keys("sysop", "C-]")
        t.wait_in("sysop", "detached from")
        t.tmux("kill-session", "-t", "sysop")
        t.start("sysop", attach(path))
        t.wait_in("sysop", " LvL [ 30]")
        t.keys("sysop", "M-q")  # thrown out: the board sees the door's own code
        c.wait_text("Poff!")
        _, err = proc.communicate(timeout=20)
        assert proc.returncode == 1, err
        assert "LiNTEL" not in c.data.decode("cp437")
        assert not path.exists()
    finally:
        t.close()
        caller_end.close()
        remove(root)


@pytest.fixture
def stranger():
    """A throwaway user (and a group of sysops) of this host, removed after."""
    if os.geteuid() != 0 or shutil.which("useradd") is None or shutil.which("runuser") is None:
        pytest.skip("needs root, useradd and runuser")
    name = f"cons{os.getpid() % 100000}"
    group = name + "g"
    subprocess.run(["groupadd", group], check=True)
    subprocess.run(["useradd", "--no-create-home", "--shell", "/bin/sh", name], check=True)
    try:
        yield name, group
    finally:
        subprocess.run(["userdel", name], capture_output=True)
        subprocess.run(["groupdel", group], capture_output=True)


def test_a_process_of_another_user_is_refused_unless_in_the_named_group(tmp_path, stranger):
    name, group = stranger
    t = Panes(tmp_path)
    procs = []
    # The stranger runs a copy of the console where any user may: the build
    # folder may lie in a directory of root's alone.
    programs = Path(board_dir("cp"))
    programs.chmod(0o755)
    console = programs / "console"
    shutil.copy2(CONSOLE, console)
    try:
        for option in ["", f",group={group}"]:
            home = Path(board_dir("cu"))
            home.chmod(0o755)  # the stranger may reach the socket: only its credentials stop it
            path = home / "CONSOLE1"
            proc = subprocess.Popen(
                [str(BUILD / "scrawler"), "-L"], cwd=home, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                env=dict(os.environ, DOORPC_CONSOLE=f"socket:{path}{option}"))
            procs.append((proc, home))
            wait_for(path.exists, "the console socket")
            path.chmod(0o666)
            session = "stranger" + str(len(procs))
            t.start(session, f"runuser -u {name} -- {attach(path, program=console)}")
            if not option:
                t.wait_in(session, f"user {pwd.getpwnam(name).pw_uid} (process")
                t.wait_in(session, "may not attach to this node's console")
                continue
            subprocess.run(["usermod", "-aG", group, name], check=True)
            t.tmux("kill-session", "-t", session)
            t.start(session, f"runuser -u {name} -- {attach(path, program=console)}")
            t.wait_in(session, PROMPT)
    finally:
        t.close()
        for proc, home in procs:
            proc.kill()
            proc.wait()
            remove(home)
        remove(programs)
