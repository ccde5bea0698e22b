"""The sysop's Alt-J during a real remote call: the door in a terminal
(tmux) with a telnet caller on a TCP line; the host shell comes up on the
node's terminal with the door's prompt, runs a command and exits; the caller
reads the first message as the sysop leaves and the second on return, sees
nothing else, and what the caller typed meanwhile is dropped."""
import socket
import time

from helpers import PROMPT, SCRAWLER, board, board_dir, remove, wall_bytes
from test_remote import WALL, Caller, Tmux

GONE = b"SysOp has left the building..."
BACK = b"Thnx for waiting."


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def caller_on(port, timeout=15.0):
    deadline = time.monotonic() + timeout
    while True:
        try:
            return Caller(port)
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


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
        t.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "call",
               f"cd '{node}' && DOORPC_CONSOLE=tty DOORPC_COM1=tcp-listen:127.0.0.1:{port} "
               f"PCEXPRESS='{dos_dir}' '{SCRAWLER}' -N:1; echo $? > '{exit_file}'; sleep 30")
        c = caller_on(port)
        c.wait_text(PROMPT)
        t.wait(PROMPT)
        before = len(c.data)

        t.tmux("send-keys", "-t", "call", "M-j")
        t.wait('Type "EXIT" to return to LiNTEL Version 2.67')
        t.wait(f"{node}>")
        c.wait(lambda: GONE in c.data, "the sysop's leaving, while the shell runs", timeout=3)
        t.type("echo shell-$((6*7))")
        t.tmux("send-keys", "-t", "call", "Enter")
        t.wait("shell-42")
        # More than the UART's FIFO holds: each would answer the prompt and
        # end the door; the shell is the sysop's, and they are dropped.
        c.send(b"n" * 40)
        c.pump(0.5)
        t.type("exit")
        t.tmux("send-keys", "-t", "call", "Enter")
        t.wait(PROMPT)
        c.wait(lambda: BACK in c.data, "the thanks")
        c.pump(0.5)
        assert bytes(c.data[before:]) == GONE + BACK
        assert not c.closed, "what the caller typed during the shell ended the door"

        c.type("y")
        c.pump(0.5)
        c.type("back in the door")
        c.press_enter()
        deadline = time.monotonic() + 15
        while not (exit_file.exists() and exit_file.read_text().strip()):
            assert time.monotonic() < deadline, "the door did not end"
            time.sleep(0.05)
        assert exit_file.read_text().strip() == "0"
        assert (node / "SCRAWLER.DAT").read_bytes() == wall_bytes(WALL[1:] + ["back in the door"])
    finally:
        t.close()
        remove(bbs)
        remove(node)
