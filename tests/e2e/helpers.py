"""What the end-to-end tests share: the built programs, the board stand-in
and its board serve, wall files, the headless screen dump, callers over
telnet, sockets, pipes and ptys, a tmux of the test's own, and waits on what a
screen shows."""
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import uuid
from pathlib import Path

import pyte

BUILD = Path(os.environ.get("DOOR_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
SCRAWLER = BUILD / "scrawler"
BOARD = BUILD / "board"
PROMPT = "Hook up a oneliner? (y/N):"
# What a y at the prompt sends first: the box's colour and the clear.
ENTRY_BOX = b"\x1b[0;34m\x1b[0;34m\x1b[2J\x1b[H"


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


NAME_PROMPT = "What is your name?"

IAC, DONT, DO, WONT, WILL = 255, 254, 253, 252, 251
SB, SE = 250, 240
ECHO, SGA = 1, 3


WALL = [f"oneliner {i}" for i in range(1, 16)]


class Screen:
    """An 80x25 terminal fed the door's bytes (code page 437)."""

    def __init__(self):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)

    def feed(self, data: bytes):
        self.stream.feed(data.decode("cp437"))

    def row(self, n):
        return self.screen.display[n - 1]

    def text(self):
        return "\n".join(self.screen.display)


class Caller:
    """A telnet client written out by hand: it agrees to the server's echo and
    go-ahead suppression, refuses binary (so its line ends are the network
    terminal's), and sends Enter as CR NUL or CR LF. Given a channel of its
    own (a socket or anything with its recv, sendall, settimeout and close)
    it calls over that; without telnet it speaks plain bytes."""

    def __init__(self, port=None, enter=b"\r\0", channel=None, telnet=True):
        self.sock = channel or socket.create_connection(("127.0.0.1", port))
        self.sock.settimeout(0.05)
        self.enter = enter
        self.telnet = telnet
        self.term = Screen()
        self.data = bytearray()
        self.closed = False
        self._pending = b""
        self._agreed = set()

    def _negotiate(self, command, option):
        if command in (DO, DONT):
            answer = WILL if command == DO and option == SGA else WONT
        else:
            answer = DO if command == WILL and option in (ECHO, SGA) else DONT
        if (answer, option) not in self._agreed:
            self._agreed.add((answer, option))
            self.sock.sendall(bytes([IAC, answer, option]))

    def _subnegotiation(self, body):
        pass

    def _receive(self, chunk):
        if not self.telnet:
            self.data += chunk
            self.term.feed(chunk)
            return
        buf = self._pending + chunk
        out = bytearray()
        i = 0
        while i < len(buf):
            b = buf[i]
            if b != IAC:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(buf):
                break
            command = buf[i + 1]
            if command == IAC:
                out.append(IAC)
                i += 2
            elif command in (DO, DONT, WILL, WONT):
                if i + 2 >= len(buf):
                    break
                self._negotiate(command, buf[i + 2])
                i += 3
            elif command == SB:
                end = buf.find(bytes([IAC, SE]), i)
                if end < 0:
                    break
                self._subnegotiation(buf[i + 2:end])
                i = end + 2
            else:
                i += 2
        self._pending = bytes(buf[i:])
        self.data += out
        self.term.feed(bytes(out))

    def pump(self, seconds=0.05):
        deadline = time.monotonic() + seconds
        while not self.closed:
            try:
                chunk = self.sock.recv(65536)
                if not chunk:
                    self.closed = True
                    break
                self._receive(chunk)
            except socket.timeout:
                if time.monotonic() >= deadline:
                    break
            except ConnectionResetError:
                self.closed = True

    def wait(self, done, what, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump()
            if done():
                return
            if self.closed:
                break
        raise AssertionError(f"never saw {what}:\n{self.term.text()}")

    def wait_text(self, text, timeout=15.0):
        self.wait(lambda: text in self.term.text(), repr(text), timeout)

    def wait_row(self, n, text, timeout=15.0):
        self.wait(lambda: self.term.row(n).startswith(text), f"{text!r} on row {n}", timeout)

    def wait_closed(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while not self.closed and time.monotonic() < deadline:
            self.pump()
        assert self.closed, "the connection stayed up"

    def send(self, data: bytes):
        self.sock.sendall(data.replace(bytes([IAC]), bytes([IAC, IAC])) if self.telnet else data)

    def type(self, text):
        """Types a key at a time, each once the door answered the one before
        (its echo, or what the key brought)."""
        for ch in text:
            mark = len(self.data)
            self.send(ch.encode("latin-1"))
            self.wait(lambda: len(self.data) > mark, f"the answer to {ch!r}")

    def press_enter(self):
        self.send(self.enter)

    def open_entry_box(self):
        """Answers the prompt with y and waits for the field drawn, the
        cursor back at its start."""
        mark = len(self.data)
        self.type("y")
        cursor = self.term.screen.cursor
        self.wait(lambda: b">" in self.data[mark:] and cursor.x == 2
                  and self.term.row(cursor.y + 1).startswith(">"), "the entry box")

    def hang_up(self):
        self.sock.close()
        self.closed = True


class Board:
    """A board directory (with short DOS names) and its board serve."""

    def __init__(self, extra_args=(), env=None):
        self.dir = Path(tempfile.mkdtemp(prefix="rm", dir="/tmp"))
        board("init", self.dir, "--name", "Night Owl")
        (self.dir / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        self.log_path = self.dir.parent / (self.dir.name + ".log")
        self.log_file = open(self.log_path, "w")
        self.proc = subprocess.Popen(
            [str(BOARD), "serve", str(self.dir), "--listen", "127.0.0.1:0", "--nodes", "3",
             *extra_args],
            stdout=subprocess.DEVNULL, stderr=self.log_file, env=dict(os.environ, **(env or {})))
        self.port = int(self.wait_log(r"answering callers on port (\d+)").group(1))

    def log(self):
        return self.log_path.read_text()

    def wait_log(self, pattern, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = re.search(pattern, self.log())
            if found:
                return found
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError(f"the log never said {pattern!r}:\n{self.log()}")

    def call(self, name="Ann Caller", enter=b"\r\0"):
        c = Caller(self.port, enter)
        c.wait_text(NAME_PROMPT)
        c.type(name)
        c.press_enter()
        return c

    def wall(self):
        return (self.dir / "SCRAWLER.DAT").read_bytes()

    def close(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
            self.log_file.close()
            shutil.rmtree(self.dir, ignore_errors=True)
            self.log_path.unlink(missing_ok=True)

TTYPE, NAWS = 24, 31
IS, SEND = 0, 1


class TerminalCaller(Caller):
    """A client that tells its type when asked and its window size at once."""

    def __init__(self, port, ttype, width, height):
        self.ttype, self.width, self.height = ttype, width, height
        self.asked = []
        super().__init__(port)

    def _negotiate(self, command, option):
        if command == DO and option in (TTYPE, NAWS):
            self.asked.append(option)
            self.sock.sendall(bytes([IAC, WILL, option]))
            if option == NAWS:
                size = bytes([self.width >> 8, self.width & 255, self.height >> 8, self.height & 255])
                self.sock.sendall(bytes([IAC, SB, NAWS]) + size.replace(b"\xff", b"\xff\xff")
                                  + bytes([IAC, SE]))
            return
        super()._negotiate(command, option)

    def _subnegotiation(self, body):
        if body == bytes([TTYPE, SEND]):
            self.sock.sendall(bytes([IAC, SB, TTYPE, IS]) + self.ttype + bytes([IAC, SE]))


class PipeChannel:
    """The caller's end of two pipes or of a pty, as Caller uses a socket."""

    def __init__(self, read_fd, write_fd):
        self.read_fd, self.write_fd = read_fd, write_fd
        self.timeout = None

    def settimeout(self, seconds):
        self.timeout = seconds

    def recv(self, size):
        if not select.select([self.read_fd], [], [], self.timeout)[0]:
            raise socket.timeout
        try:
            return os.read(self.read_fd, size)
        except OSError:  # a pty whose other side has gone
            return b""

    def sendall(self, data):
        while data:
            data = data[os.write(self.write_fd, data):]

    def close(self):
        for fd in {self.read_fd, self.write_fd}:
            os.close(fd)


def caller_on(port, timeout=15.0):
    """A caller on a door that listens on the port once it is up."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return Caller(port)
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def post(caller, text):
    """At the door's prompt: answers y and types text into the entry box."""
    caller.wait_row(23, PROMPT)
    caller.open_entry_box()
    caller.type(text)
    caller.press_enter()


def door32(comm, handle):
    """A DOOR32.SYS of the comm type and handle, for Eve Caller on node 5."""
    return "\r\n".join([str(comm), str(handle), "38400", "Modern Board 1.0", "7", "Real Name",
                        "Eve Caller", "30", "45", "1", "5"]) + "\r\n"


def serve(driver, env=None, extra_args=()):
    return Board([*(["--fossil"] if driver == "fossil" else []), *extra_args], env)


class Tmux:
    """A tmux server of its own, no status line; its sessions are terminals
    80 columns wide, "call" unless named."""

    def __init__(self, tmp, session="call"):
        self.socket = f"e2e-{uuid.uuid4().hex[:12]}"
        self.session = session
        self.conf = Path(tmp) / "tmux.conf"
        self.conf.write_text("set -g status off\nset -g default-terminal screen\n")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", str(self.conf), *args],
                              check=True, capture_output=True, text=True).stdout

    def start(self, command, rows=25, cwd=None, session=None):
        where = ["-c", str(cwd)] if cwd else []
        self.tmux("new-session", "-d", "-x", "80", "-y", str(rows), "-s", session or self.session,
                  *where, command)

    def rows(self, session=None):
        return self.tmux("capture-pane", "-p", "-t", session or self.session).split("\n")

    def screen(self, session=None):
        """The pane as pyte renders tmux's capture with its colours."""
        screen = pyte.Screen(80, 25)
        captured = self.tmux("capture-pane", "-p", "-e", "-t", session or self.session)
        pyte.Stream(screen).feed(captured.rstrip("\n").replace("\n", "\r\n"))
        return screen

    def wait(self, text, timeout=15.0, session=None):
        """Waits for text in a row, or across rows where a long line wraps."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rows = self.rows(session)
            if any(text in row for row in rows) or text in "".join(r.ljust(80) for r in rows):
                return rows
            time.sleep(0.05)
        raise AssertionError(f"never saw {text!r}:\n" + "\n".join(self.rows(session)))

    def wait_row(self, row, text, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rows = self.rows()
            if len(rows) >= row and rows[row - 1].startswith(text):
                return rows
            time.sleep(0.05)
        raise AssertionError(f"row {row} never showed {text!r}:\n" + "\n".join(self.rows()))

    def keys(self, *keys, session=None):
        self.tmux("send-keys", "-t", session or self.session, *keys)

    def _shown(self):
        cursor = self.tmux("display-message", "-p", "-t", self.session, "#{cursor_x},#{cursor_y}")
        return cursor, self.rows()

    def type(self, text):
        """Types a key at a time, each once the one before is echoed (the
        cursor or the screen changed): a program that empties its type-ahead
        as it takes a key loses none."""
        for ch in text:
            before = self._shown()
            self.tmux("send-keys", "-t", self.session, "-l", ch)
            wait_for(lambda: self._shown() != before, f"the echo of {ch!r}")

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def exit_code_in(path, timeout=15.0):
    """The exit code a shell wrote to the file once the program ended."""
    wait_for(lambda: path.exists() and path.read_text().strip(), "the program's end", timeout)
    return int(path.read_text())
