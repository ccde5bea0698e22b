"""The wall as a sysop runs it: build/scrawler in a real terminal (tmux,
80x25) and headless with a key script and a screen dump."""
import os
import subprocess
from pathlib import Path

import pytest

from helpers import PROMPT, SCRAWLER, Tmux, exit_code_in, read_dump, wall_bytes

# The status bar takes screen rows 1 and 2; the wall is drawn beneath it.
BAR = 2
CREDIT = "\u2500\u2500[ Using LiNTEL Version 2.67"


NUMBERED = [f"entry {i}" for i in range(1, 16)]


class Terminal(Tmux):
    """The door in an 80x25 tmux window, its exit code left in a file."""

    def __init__(self, tmp: Path):
        super().__init__(tmp, session="wall")
        self.exit_file = tmp / "exit-code"

    def start(self, cwd: Path):
        super().start(f"cd '{cwd}' && '{SCRAWLER}'; echo $? > '{self.exit_file}'")

    def exit_code(self):
        return exit_code_in(self.exit_file)


@pytest.fixture
def terminal(tmp_path):
    t = Terminal(tmp_path)
    yield t
    t.close()


@pytest.fixture
def wall_dir(tmp_path):
    d = tmp_path / "node"
    d.mkdir()
    (d / "SCRAWLER.DAT").write_bytes(wall_bytes(NUMBERED))
    return d


def test_yes_saves_the_line_as_the_newest_entry(terminal, wall_dir):
    terminal.start(wall_dir)
    rows = terminal.wait_row(BAR + 23, PROMPT)
    assert rows[0].strip().startswith("sCRAWLeR v1.o1 fOR pC-eXPRESS")
    assert rows[1].startswith(CREDIT)
    assert rows[BAR + 5].startswith("| entry 1 ")
    assert rows[BAR + 19].startswith("| entry 15 ")
    assert rows[BAR + 5][78] == "|"
    terminal.keys("y")
    rows = terminal.wait_row(BAR + 4, ">")
    assert rows[1].startswith(CREDIT)
    terminal.type("hello from tmux")
    terminal.keys("Enter")
    assert terminal.exit_code() == 0
    assert (wall_dir / "SCRAWLER.DAT").read_bytes() == wall_bytes(NUMBERED[1:] + ["hello from tmux"])
    assert not (wall_dir / "SCRAWLER.NEW").exists()


def test_no_leaves_the_wall_unchanged(terminal, wall_dir):
    before = (wall_dir / "SCRAWLER.DAT").read_bytes()
    terminal.start(wall_dir)
    terminal.wait_row(BAR + 23, PROMPT)
    terminal.keys("n")
    assert terminal.exit_code() == 0
    assert (wall_dir / "SCRAWLER.DAT").read_bytes() == before


def test_first_run_creates_the_wall_file(terminal, tmp_path):
    empty = tmp_path / "fresh"
    empty.mkdir()
    terminal.start(empty)
    rows = terminal.wait_row(BAR + 23, PROMPT)
    assert rows[BAR + 5].startswith("| sCRAWLeR v1.o1 fOR pC-eXPRESS v1.2o+ ")
    terminal.keys("Enter")
    assert terminal.exit_code() == 0
    lines = (empty / "SCRAWLER.DAT").read_bytes().split(b"\r\n")
    assert len(lines) == 16 and lines[-1] == b""
    assert all(line.startswith(b"sCRAWLeR v1.o1 fOR pC-eXPRESS v1.2o+ ") for line in lines[:-1])


def run_headless(cwd, keys, dump):
    env = dict(os.environ, DOORPC_CONSOLE="none", DOORPC_KEYS=keys, DOORPC_SCREEN_DUMP=str(dump))
    return subprocess.run([str(SCRAWLER)], cwd=cwd, env=env, capture_output=True, timeout=30)


def test_headless_run_with_key_script_and_screen_dump(wall_dir, tmp_path):
    dump = tmp_path / "screen.txt"
    done = run_headless(wall_dir, "yheadless line<Enter>", dump)
    assert done.returncode == 0, done.stdout
    assert (wall_dir / "SCRAWLER.DAT").read_bytes() == wall_bytes(NUMBERED[1:] + ["headless line"])
    rows = read_dump(dump)[0]
    assert rows[1].startswith(CREDIT)
    assert rows[BAR + 3].startswith("> headless line")

    done = run_headless(wall_dir, "n", dump)
    assert done.returncode == 0
    rows = read_dump(dump)[0]
    assert rows[BAR + 22].startswith(PROMPT)
    assert rows[BAR + 19].startswith("| headless line ")


def test_unusable_wall_file_is_a_fatal_disk_error(tmp_path):
    node = tmp_path / "node"
    (node / "SCRAWLER.DAT").mkdir(parents=True)
    done = run_headless(node, "n", tmp_path / "screen.txt")
    assert done.returncode == 99
    assert done.stdout == b"Fatal disk I/O error!\r\n"
