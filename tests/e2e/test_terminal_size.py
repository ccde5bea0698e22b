"""The wall in a tmux pane shorter than the PC's 25 rows (xterm's 80x24, tmux
with its status line): the sysop sees the prompt, posts a line, and is told
afterwards that the terminal was smaller than the screen."""
import os
import shlex
import shutil
import subprocess
import time

import pytest

from helpers import PROMPT, SCRAWLER, board_dir, remove, wall_bytes
from test_remote import WALL


class Pane:
    def __init__(self, work, rows, command):
        conf = work / "tmux.conf"
        conf.write_text("set -g status off\n")
        self.tmux = ["tmux", "-L", f"size-e2e-{os.getpid()}", "-f", str(conf)]
        subprocess.run([*self.tmux, "new-session", "-d", "-x", "80", "-y", str(rows), "-c",
                        str(work), command], check=True)

    def rows(self):
        return subprocess.run([*self.tmux, "capture-pane", "-p", "-t", "0"], capture_output=True,
                              text=True).stdout.split("\n")

    def wait(self, text, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(text in row for row in self.rows()):
                return
            time.sleep(0.05)
        raise AssertionError(f"never saw {text!r}:\n" + "\n".join(self.rows()))

    def type(self, keys, literal=True):
        subprocess.run([*self.tmux, "send-keys", "-t", "0", *(["-l"] if literal else []), keys],
                       check=True)

    def close(self):
        subprocess.run([*self.tmux, "kill-server"], capture_output=True)


@pytest.mark.skipif(shutil.which("tmux") is None, reason="tmux is not installed")
# xterm's default size; tmux in it with its status line.
@pytest.mark.parametrize("rows", [24, 23])
def test_a_terminal_shorter_than_the_screen_shows_the_prompt(rows):
    work = board_dir("ts")
    (work / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
    errors = work / "errors.txt"
    done = work / "exit-code"
    command = (f"DOORPC_CONSOLE=tty {shlex.quote(str(SCRAWLER))} 2>{shlex.quote(str(errors))};"
               f" echo $? >{shlex.quote(str(done))}")
    pane = Pane(work, rows, command)
    try:
        pane.wait(PROMPT)
        assert len(pane.rows()) <= rows + 1  # and the end of the last
        # The wall's last rows stand above the prompt, as on the PC's screen.
        assert "oneliner 15" in "\n".join(pane.rows())
        pane.type("y")
        pane.wait("Enter Your Oneliner")
        pane.type("small screen")
        pane.wait("small screen")
        pane.type("Enter", literal=False)
        deadline = time.monotonic() + 15
        while not (done.exists() and done.read_text().strip()):
            assert time.monotonic() < deadline, "the door did not end:\n" + "\n".join(pane.rows())
            time.sleep(0.05)
    finally:
        pane.close()
    try:
        assert done.read_text().strip() == "0"
        assert (work / "SCRAWLER.DAT").read_bytes() == wall_bytes(WALL[1:] + ["small screen"])
        told = errors.read_text()
        assert told.count(f"the terminal (80x{rows}) is smaller than the screen (80x25)") == 1, told
    finally:
        remove(work)
