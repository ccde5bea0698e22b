"""What the end-to-end tests share: the built programs, the board stand-in,
wall files and the headless screen dump."""
import os
import shutil
import socket
import subprocess
import tempfile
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
