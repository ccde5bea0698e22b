"""The bridge's hand-over table: every comm type of a DOOR32.SYS and both kinds
of DOOR.SYS port, each with the caller on a socket, on pipes as standard input
and output, and on a pty. In every row the caller gets the wall, and nothing
the caller sends (function keys, ESC-prefixed Alt keys, bytes with the codes
of the sysop's keys) reaches the status bar, a hot key or a shell."""
import os
import pty
import socket
import subprocess

import pytest

from board_layout import Drop
from helpers import BUILD, PROMPT, WALL, Caller, PipeChannel, board_dir, door32, read_dump, remove, wall_bytes

BRIDGE = BUILD / "bridge"

# What a caller's terminal sends for the keys that are the sysop's on the
# node's keyboard: F1-F12, Shift with the cursor and editing keys, Alt with
# each hot key's letter, the Ctrl-S prefix, and the bytes of the hot keys'
# codes (Alt-Q 144 .. Alt-C 174, F1-F10 187-196, and the codes they share).
ATTACK = (b"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"
          b"\x1b[1;2A\x1b[5;2~\x1b[2;2~\x1b[3;2~\x1b[1;2H\x1b[1;2F"
          b"\x1bc\x1bq\x1bh\x1bg\x1bt\x1bs\x1bj\x1bl\x13\x1b[5~"
          + bytes([144, 145, 146, 148, 159, 162, 163, 164, 166, 174] + list(range(187, 197))))
MARK = "ok"


def door_sys(port):
    lines = [port, "38400", "8", "5", "38400", "Y", "N", "Y", "Y", "Eve Caller", "Springfield",
             "555-0101", "555-0102", "", "30", "12", "12-24-26", "2700", "45", "GR", "25"]
    return "\r\n".join(lines + ["0"] * 31) + "\r\n"


class Hookup:
    """How the board hands the caller over: the caller's channel, and what the
    bridge gets on standard input and output and as the drop file's handle."""

    def __init__(self, kind, as_handle):
        self.kind = kind
        self.pass_fds = ()
        self.kept = []
        if kind == "socket":
            caller_end, board_end = socket.socketpair()
            self.channel = caller_end
            ours = board_end.detach()
        elif kind == "pty":
            master, ours = pty.openpty()
            self.channel = PipeChannel(master, master)
        else:
            to_door, from_caller = os.pipe()
            to_caller, from_door = os.pipe()
            self.channel = PipeChannel(to_caller, from_caller)
            self.kept = [to_door, from_door]
            self.stdin, self.stdout, self.handle = to_door, from_door, 0
            return
        self.kept = [ours]
        if as_handle:
            # Under a number of its own, with nothing on standard input.
            self.stdin = self.stdout = subprocess.DEVNULL
            self.handle = os.dup(ours)
            self.kept.append(self.handle)
            self.pass_fds = (self.handle,)
        else:
            self.stdin = self.stdout = ours
            self.handle = 0

    def started(self):
        for fd in self.kept:
            os.close(fd)


# (drop file, its name, the hand-over, whether the drop file names the
# handle, whether the line is telnet-framed)
ROWS = [(maker, name, kind, as_handle, telnet)
        for maker, name, as_handle, telnet in [
            (lambda h: door32(0, 0), "DOOR32.SYS", False, False),
            (lambda h: door32(1, h), "DOOR32.SYS", True, False),
            (lambda h: door32(2, h), "DOOR32.SYS", True, True),
            (lambda h: door_sys("COM0:"), "DOOR.SYS", False, False),
            (lambda h: door_sys("COM1:"), "DOOR.SYS", False, False)]
        for kind in ["socket", "pipes", "pty"]]
IDS = [f"{name}-{'type' + drop(9)[0] if name == 'DOOR32.SYS' else drop(9).split(chr(13))[0]}-{kind}"
       for drop, name, kind, _, _ in ROWS]


@pytest.mark.parametrize("make_drop, drop_name, kind, as_handle, telnet", ROWS, ids=IDS)
def test_every_hand_over_gives_the_caller_the_wall_and_none_of_the_sysops_keys(
        make_drop, drop_name, kind, as_handle, telnet):
    root = board_dir("ho")
    try:
        wall = root / "wall"
        wall.mkdir()
        (wall / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        shell_ran = root / "shell-ran"
        comspec = root / "SHELL.COM"
        comspec.write_text(f"#!/bin/sh\ntouch {shell_ran}\n")
        comspec.chmod(0o755)
        dump = root / "screen.txt"
        hookup = Hookup(kind, as_handle)
        drop = root / drop_name
        drop.write_text(make_drop(hookup.handle))
        # A board's own environment may ask for the terminal console: the
        # bridge never gives it the caller's streams.
        env = dict(os.environ, DOORPC_CONSOLE="tty", DOORPC_SCREEN_DUMP=str(dump),
                   COMSPEC="C:" + str(comspec).replace("/", "\\"))
        env.pop("PCEXPRESS", None)
        proc = subprocess.Popen([str(BRIDGE), "--wall", str(wall), str(drop)], env=env,
                                stdin=hookup.stdin, stdout=hookup.stdout, stderr=subprocess.PIPE,
                                pass_fds=hookup.pass_fds, start_new_session=True)
        hookup.started()
        caller = Caller(channel=hookup.channel, enter=b"\r\n" if telnet else b"\r", telnet=telnet)
        caller.wait_row(23, PROMPT)
        caller.open_entry_box()
        caller.send(ATTACK)
        caller.type(MARK)
        caller.press_enter()
        _, err = proc.communicate(timeout=20)
        assert proc.returncode == 0, err
        seen = caller.data.decode("cp437")
        caller.hang_up()
        assert "SysOp has left the building" not in seen
        assert "LiNTEL" not in seen, "the status bar reached the caller"
        assert not shell_ran.exists(), "a shell was started"
        # The caller's entry is on the wall, and the bar is still on its first
        # page: no F-key, no Alt-S, no Alt-T reached it.
        lines = (wall / "SCRAWLER.DAT").read_bytes().split(b"\r\n")[:-1]
        assert lines[:14] == [w.encode() for w in WALL[1:]] and lines[14].endswith(MARK.encode())
        rows, _, _ = read_dump(dump)
        assert "LiNTEL" in rows[0] + rows[1]
        record = (wall / "NODES" / "NODE5" / "PCEDOOR.DA5").read_bytes()
        assert record[Drop.SECURITY_LEVEL] == 30
        assert int.from_bytes(record[Drop.TIME_LEFT:Drop.TIME_LEFT_END], "little") in (44, 45)
    finally:
        remove(root)


def test_a_local_call_with_nobody_on_standard_input_is_refused():
    root = board_dir("ho")
    try:
        drop = root / "DOOR32.SYS"
        drop.write_text(door32(0, 0))
        run = subprocess.run([str(BRIDGE), "--wall", str(root), str(drop)],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=10)
        assert run.returncode == 2
        assert "standard input is neither a socket, a pipe nor a terminal" in run.stderr
        assert not (root / "NODES").exists()
    finally:
        remove(root)
