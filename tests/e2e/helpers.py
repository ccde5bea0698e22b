"""What the end-to-end tests share: the built programs, the board stand-in,
wall files, the headless screen dump, and waits on a terminal's screen."""
import os
import shutil
import socket
import subprocess
import tempfile
import time
from pathlib import Path

BUILD = Path(os.environ.get("DOOR_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
SCRAWLER = BUILD / "scrawler"
BOARD = BUILD / "board"
PROMPT = "Hook up a oneliner? (y/N):"


def board(*args, check=True):
    """Runs the board stand-in; its output comes back as text."""
    done = subprocess.run([str(BOARD), *map(str, args)], capture_output=True, text=True)
    if check:
        assert done.returncode == 0, done.stderr
    return done


def wall_bytes(lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def board_dir(prefix):
    """A fresh directory under /tmp, so that its DOS names fit in 79 characters."""
    return Path(tempfile.mkdtemp(prefix=prefix, dir="/tmp"))


def free_port():
    """A port on the loopback that nobody listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def remove(directory):
    shutil.rmtree(directory, ignore_errors=True)


def read_dump(dump):
    """A headless screen dump: its rows, their attributes as hex pairs, and the
    cursor line."""
    lines = Path(dump).read_text(encoding="utf-8").split("\n")
    sep = lines.index("--")
    return lines[:sep], lines[sep + 1:2 * sep + 1], lines[2 * sep + 1]


def cells_of(screen, text):
    """The cells of the first place text stands on a pyte screen."""
    for row, line in enumerate(screen.display):
        col = line.find(text)
        if col >= 0:
            return [screen.buffer[row][col + i] for i in range(len(text))]
    raise AssertionError(f"{text!r} is not on the screen:\n" + "\n".join(screen.display))


def wait_for(done, what, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if done():
            return
        time.sleep(0.05)
    raise AssertionError(f"never saw {what}")
