"""The sysop's Alt-J during a real remote call: the door in a terminal
(tmux) with a telnet caller on a TCP line; the host shell comes up on the
node's terminal with the door's prompt, runs a command and exits; the caller
reads the first message as the sysop leaves and the second on return, sees
nothing else, and what the caller typed meanwhile is dropped."""
import os
import signal
import socket
import subprocess
import time

import pytest

from helpers import (ENTRY_BOX, PROMPT, SCRAWLER, WALL, Tmux, board, board_dir, caller_on, exit_code_in,
                     free_port, remove, wall_bytes)

GONE = b"SysOp has left the building..."
BACK = b"Thnx for waiting."


def test_alt_j_shells_out_and_the_call_goes_on(tmp_path):
    # Short names: DOS keeps a current directory of 63 characters at most.
    bbs = board_dir("sh")
    node = board_dir("shn")
    (node / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
    exit_file = tmp_path / "exit-code"
    t = Tmux(tmp_path)
    try:
        board("init", bbs)
        board("drop", bbs, "--node", 1, "--user", "Ann Caller", "--remote", "--com", 1)
        port = free_port()
        dos_dir = "C:" + str(bbs).replace("/", "\\")
        t.start(f"cd '{node}' && DOORPC_CONSOLE=tty DOORPC_COM1=tcp-listen:127.0.0.1:{port} "
                f"PCEXPRESS='{dos_dir}' '{SCRAWLER}' -N:1; echo $? > '{exit_file}'; sleep 30")
        c = caller_on(port)
        c.wait_text(PROMPT)
        t.wait(PROMPT)
        before = len(c.data)

        t.keys("M-j")
        t.wait('Type "EXIT" to return to LiNTEL Version 2.67')
        t.wait(f"{node}>")
        c.wait(lambda: GONE in c.data, "the sysop's leaving, while the shell runs", timeout=3)
        t.type("echo shell-$((6*7))")
        t.keys("Enter")
        t.wait("shell-42")
        # More than the UART's FIFO holds: each would answer the prompt and
        # end the door; the shell is the sysop's, and they are dropped. The
        # shell's echo of a command typed after them shows they are in.
        c.send(b"n" * 40)
        t.type("echo typed-$((6*7))")
        t.keys("Enter")
        t.wait("typed-42")
        t.type("exit")
        t.keys("Enter")
        t.wait(PROMPT)
        c.wait(lambda: BACK in c.data, "the thanks")
        assert not c.closed, "what the caller typed during the shell ended the door"
        # The caller's y is the mark: up to the entry box it brings, the
        # caller saw the two messages and nothing else.
        c.open_entry_box()
        assert bytes(c.data[before:]).startswith(GONE + BACK + ENTRY_BOX), bytes(c.data[before:])
        c.type("back in the door")
        c.press_enter()
        assert exit_code_in(exit_file) == 0
        assert (node / "SCRAWLER.DAT").read_bytes() == wall_bytes(WALL[1:] + ["back in the door"])
    finally:
        t.close()
        remove(bbs)
        remove(node)


def alive(pid):
    """A process that has not ended (a zombie nobody reaped has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


# The shell stands for the sysop's: a command interpreter with a job of its
# own, one that ends on a hang-up and one that ignores it.
SHELL = """#!/bin/sh
{trap}
sleep 60 &
echo $! > '{dir}/job.pid'
echo $$ > '{dir}/shell.pid'
wait
"""


@pytest.mark.parametrize("sig, remote, ignores, code", [
    (signal.SIGTERM, True, False, 99),
    (signal.SIGHUP, True, True, 99),
    (signal.SIGTERM, False, True, 143),
    (signal.SIGHUP, False, False, 129),
])
def test_a_signal_during_the_shell_ends_the_shell_and_the_door(tmp_path, bbs, sig, remote,
                                                              ignores, code):
    # Short names: COMSPEC and TMP are DOS names.
    work = board_dir("sg")
    proc = None
    try:
        shell = work / "SHELL.COM"
        shell.write_text(SHELL.format(trap="trap '' HUP" if ignores else "", dir=work))
        shell.chmod(0o755)
        swap = work / "swap"
        swap.mkdir()
        (work / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        board("init", bbs)
        board("drop", bbs, "--node", 1, "--user", "Ann Caller", "--com", 1,
              "--remote" if remote else "--local")
        board_end, door_end = socket.socketpair()
        base = {k: v for k, v in os.environ.items() if k not in ("DOORPC_COM1", "COMSPEC")}
        env = dict(base, DOORPC_CONSOLE="none", DOORPC_KEYS="<Alt-J>", DOORPC_EMS="0",
                   DOORPC_XMS="0", DOORPC_COM1=f"fd:{door_end.fileno()},telnet",
                   COMSPEC="C:" + str(shell).replace("/", "\\"), TMP=str(swap),
                   PCEXPRESS="C:" + str(bbs).replace("/", "\\"))
        proc = subprocess.Popen([str(SCRAWLER), "-N:1"], cwd=work, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, pass_fds=[door_end.fileno()])
        door_end.close()
        deadline = time.monotonic() + 15
        while not (work / "shell.pid").exists() or not (work / "shell.pid").read_text():
            assert proc.poll() is None, proc.communicate()
            assert time.monotonic() < deadline, "the shell never started"
            time.sleep(0.02)
        pids = [int((work / name).read_text()) for name in ("shell.pid", "job.pid")]
        assert list(swap.iterdir()), "the door is not swapped out to a file"
        start = time.monotonic()
        proc.send_signal(sig)
        out, err = proc.communicate(timeout=10)
        took = time.monotonic() - start
        said = (out + err).decode("cp437")
        assert proc.returncode == code, said
        assert took < 2.5, f"took {took:.1f} s"
        assert not [pid for pid in pids if alive(pid)], "the shell's processes live on"
        assert ("No carrier" if remote else f"Ended by signal {int(sig)}") in said
        assert not list(swap.iterdir()), "the swap file is left"
        board_end.close()
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        for name in ("shell.pid", "job.pid"):
            text = (work / name).read_text() if (work / name).exists() else ""
            if text.strip() and alive(int(text)):
                os.kill(int(text), signal.SIGKILL)
        remove(work)
