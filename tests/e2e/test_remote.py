"""Callers over telnet: build/board serve answers on the loopback, each caller
a real socket whose screen pyte renders, through the UART driver and through
the FOSSIL. Also the door handed a caller on standard input and output (a
pty), hung up on with SIGHUP or SIGTERM."""
import os
import pty
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
from pathlib import Path

import pyte
import pytest

from board_layout import Drop
from helpers import BOARD, BUILD, PROMPT, SCRAWLER, board, wall_bytes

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

    def type(self, text, pause=0.03):
        for ch in text:
            self.send(ch.encode("latin-1"))
            self.pump(pause)

    def press_enter(self):
        self.send(self.enter)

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


@pytest.fixture(params=["uart", "fossil"])
def driver(request):
    return request.param


def serve(driver, env=None):
    return Board(["--fossil"] if driver == "fossil" else [], env)


@pytest.fixture
def bbs(driver):
    b = serve(driver)
    yield b
    b.close()


def colour_run(term, row, start, text):
    chars = term.screen.buffer[row - 1]
    return [(chars[start + i].data, chars[start + i].fg, chars[start + i].bold)
            for i in range(len(text))]


def test_the_caller_sees_the_wall_and_adds_a_oneliner(bbs, driver):
    c = bbs.call(enter=b"\r\n")
    c.wait_row(23, PROMPT)
    bbs.wait_log(r"node 1: Ann Caller is on")
    term = c.term
    assert any("oneliner 15" in term.row(n) for n in range(1, 23))
    # The prompt in its colours: the question light grey, the brackets brown,
    # the answers green, the colon red.
    assert [fg for _, fg, _ in colour_run(term, 23, 0, PROMPT)] == (
        ["white"] * 20 + ["brown", "green", "brown", "green", "brown", "red"])
    mark = len(c.data)
    c.type("y")
    c.wait(lambda: b">" in c.data[mark:], "the entry box")
    c.pump(0.2)
    # Typed with one letter too many, fixed with Left and Backspace: the
    # editor deletes the letter left of the cursor.
    c.type("Hello worlld")
    c.send(b"\x1b[D")
    c.pump(0.05)
    c.send(b"\x08")
    c.pump(0.1)
    c.press_enter()
    c.wait_text("Run the door again (Y/N)?")
    assert bbs.wall() == wall_bytes(WALL[1:] + ["Hello world"])
    bbs.wait_log(r"node 1: the door ended with exit code 0")
    c.type("n")
    c.wait_text("Goodbye!")
    c.wait_closed()
    bbs.wait_log(r"node 1: free")


def test_cursor_keys_in_one_write_are_keys_wherever_the_line_splits_it(bbs, driver):
    # The line hands a burst to the door in FIFO-sized pieces; with these
    # many letters before it a Left key's ESC or "[" ends a piece.
    c = bbs.call(enter=b"\r\n")
    wall = list(WALL)
    cases = [(b"a" * n, b"\x1b[D", "a" * (n - 1) + "B") for n in (14, 15, 28, 29)]
    # Eight Left keys from the end of "Hello" stop at its start.
    cases.append((b"", b"\x1b[D" * 8, "Bello"))
    for before, keys, entry in cases:
        c.wait_row(23, PROMPT)
        mark = len(c.data)
        c.type("y")
        c.wait(lambda: b">" in c.data[mark:], "the entry box")
        c.pump(0.2)
        if not before:
            c.type("Hello")
        mark = len(c.data)
        c.send(before + keys + b"B\r\n")
        c.wait(lambda: b"Run the door again" in c.data[mark:], "the end of the door")
        wall = wall[1:] + [entry]
        assert bbs.wall() == wall_bytes(wall), f"{before + keys!r}"
        c.type("y")


def test_the_rest_of_a_key_sequence_is_waited_for(bbs, driver):
    # ESC "[" in one write and the final letter, or Enter, long after it.
    c = bbs.call(enter=b"\r\n")
    c.wait_row(23, PROMPT)
    c.type("y")
    c.wait(lambda: b">" in c.data, "the entry box")
    c.pump(0.2)
    c.type("Hello")
    c.send(b"\x1b[")
    c.pump(0.5)
    c.send(b"D")  # Left: the J takes the place of the o
    c.send(b"J")
    c.send(b"\x1b[")
    c.pump(0.5)
    c.press_enter()
    c.wait_text("Run the door again (Y/N)?")
    assert bbs.wall() == wall_bytes(WALL[1:] + ["HellJ"])


def test_a_caller_who_hangs_up_at_the_prompt_ends_the_door_with_99(driver):
    b = serve(driver, {"DOORPC_CLOCK": "start=12:00:00,speed=60"})
    try:
        before = b.wall()
        c = b.call()
        c.wait_row(23, PROMPT)
        time.sleep(1.5)  # a minute and a half of the call's time
        c.hang_up()
        b.wait_log(r"node 1: the door ended with exit code 99")
        # The drop file came back with the minutes the caller used.
        b.wait_log(r"node 1: changed TimeLeft 60 -> 5[89]")
        b.wait_log(r"node 1: the line is down")
        b.wait_log(r"node 1: free")
        assert b.wall() == before
        assert "No carrier" not in c.term.text()
    finally:
        b.close()


def test_a_caller_whose_client_quits_mid_screen_with_a_reset_ends_the_door_with_99(driver):
    b = serve(driver, {"DOORPC_CLOCK": "start=12:00:00,speed=60"})
    try:
        before = b.wall()
        c = b.call()
        c.wait_text("oneliner 1")
        time.sleep(1.0)  # a minute of the call's time
        c.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        c.hang_up()
        b.wait_log(r"node 1: the door ended with exit code 99", timeout=5)
        b.wait_log(r"node 1: changed TimeLeft 60 -> 5[89]")
        b.wait_log(r"node 1: free")
        assert b.wall() == before
    finally:
        b.close()


def test_a_silent_caller_is_timed_out_and_hung_up(driver):
    b = serve(driver, {"DOORPC_CLOCK": "start=12:00:00,speed=100"})
    try:
        (b.dir / "DISPLAY" / "TIMEOUT.ANS").write_bytes(b"\x1b[1;31mGone quiet\r\n")
        before = b.wall()
        c = b.call()
        c.wait_row(23, PROMPT)
        c.wait_text("Warning: Inactivity timeout in 60 sec.")
        c.wait_text("Gone quiet")
        c.wait_closed()
        b.wait_log(r"node 1: the door ended with exit code 0")
        b.wait_log(r"node 1: the line is down")
        assert b.wall() == before
    finally:
        b.close()


def test_several_callers_each_get_their_own_node(bbs):
    first = bbs.call("First Caller")
    first.wait_row(23, PROMPT)
    second = bbs.call("Second Caller")
    second.wait_row(23, PROMPT)
    bbs.wait_log(r"node 1: First Caller is on")
    bbs.wait_log(r"node 2: Second Caller is on")
    first.hang_up()
    bbs.wait_log(r"node 1: free")
    third = bbs.call("Third Caller")
    third.wait_row(23, PROMPT)
    bbs.wait_log(r"node 1: Third Caller is on")
    for c in (second, third):
        c.type("n")
        c.wait_text("Run the door again (Y/N)?")
        c.type("y")
        c.wait_row(23, PROMPT)
        c.hang_up()
    bbs.wait_log(r"node 2: free")


def test_a_door_named_relative_to_where_the_board_started_runs_for_its_caller():
    # The door runs in the board's directory: the path is taken where it was given.
    b = Board(["--door", os.path.relpath(SCRAWLER)])
    try:
        c = b.call()
        c.wait_row(23, PROMPT)
        c.hang_up()
        b.wait_log(r"node 1: the door ended with exit code 99")
    finally:
        b.close()


def test_a_caller_who_hangs_up_before_giving_a_name_frees_the_node(bbs):
    c = Caller(bbs.port)
    c.wait_text(NAME_PROMPT)
    c.type("Half")
    c.hang_up()
    bbs.wait_log(r"node 1: the caller hung up before giving a name")
    bbs.wait_log(r"node 1: free")


def test_board_serve_refuses_to_answer_beyond_the_loopback():
    bbs = Path(tempfile.mkdtemp(prefix="rl", dir="/tmp"))
    try:
        board("init", bbs)
        for where in ("0.0.0.0:0", "[::]:0"):
            done = subprocess.run([str(BOARD), "serve", str(bbs), "--listen", where],
                                  capture_output=True, text=True, timeout=10)
            assert done.returncode == 2, where
            assert "--allow-remote" in done.stderr, where
    finally:
        shutil.rmtree(bbs)


class Tmux:
    def __init__(self, tmp):
        self.socket = f"remote-e2e-{os.getpid()}-{time.monotonic_ns() % 100000}"
        self.conf = tmp / "tmux.conf"
        self.conf.write_text("set -g status off\nset -g default-terminal screen\n")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", str(self.conf), *args],
                              check=True, capture_output=True, text=True).stdout

    def rows(self):
        return self.tmux("capture-pane", "-p", "-t", "call").split("\n")

    def wait(self, text, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(text in row for row in self.rows()):
                return
            time.sleep(0.05)
        raise AssertionError(f"never saw {text!r}:\n" + "\n".join(self.rows()))

    def type(self, text):
        for ch in text:
            self.tmux("send-keys", "-t", "call", "-l", ch)
            time.sleep(0.05)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


@pytest.mark.skipif(shutil.which("telnet") is None, reason="needs the telnet client")
def test_the_real_telnet_client_adds_a_oneliner(tmp_path):
    b = Board()
    t = Tmux(tmp_path)
    try:
        t.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "call",
               f"telnet 127.0.0.1 {b.port}; sleep 30")
        t.wait(NAME_PROMPT)
        t.type("Tel Net")
        t.tmux("send-keys", "-t", "call", "Enter")
        t.wait(PROMPT)
        assert t.rows()[22].startswith(PROMPT)
        t.type("y")
        time.sleep(0.3)
        t.type("via telnet")
        t.tmux("send-keys", "-t", "call", "Enter")
        t.wait("Run the door again (Y/N)?")
        assert b.wall() == wall_bytes(WALL[1:] + ["via telnet"])
        t.type("n")
        t.wait("Connection closed by foreign host.")
        b.wait_log(r"node 1: Tel Net left")
    finally:
        t.close()
        b.close()


def test_a_stop_of_the_board_hangs_up_on_a_caller_in_the_door():
    b = Board()
    try:
        c = b.call("Stay Late")
        c.wait_row(23, PROMPT)
        b.proc.send_signal(signal.SIGTERM)
        # The door ends as on a lost carrier; the board asks nothing more.
        c.wait_closed()
        assert b.proc.wait(timeout=15) == 0
        assert "node 1: the door ended with exit code 99" in b.log(), b.log()
        assert "Run the door again" not in c.term.text(), c.term.text()
    finally:
        b.close()


@pytest.mark.parametrize("hang_up", [signal.SIGHUP, signal.SIGTERM])
def test_a_caller_on_standard_input_and_output_is_hung_up_by_signal(tmp_path, hang_up):
    bbs = Path(tempfile.mkdtemp(prefix="rs", dir="/tmp"))
    try:
        board("init", bbs)
        board("drop", bbs, "--node", 1, "--user", "Pty Caller", "--remote", "--time-left", 30)
        drop_before = (bbs / "PCEDOOR.DA1").read_bytes()
        (tmp_path / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        master, slave = pty.openpty()
        cooked = termios.tcgetattr(slave)
        env = dict(os.environ, DOORPC_COM1="stdio", DOORPC_CLOCK="start=12:00:00,speed=60",
                   PCEXPRESS="C:" + str(bbs).replace("/", "\\"))
        env.pop("DOORPC_CONSOLE", None)
        proc = subprocess.Popen([str(SCRAWLER), "-N:1"], cwd=tmp_path, env=env, stdin=slave,
                                stdout=slave, stderr=subprocess.PIPE, start_new_session=True)
        os.close(slave)
        term = Screen()
        seen = bytearray()
        deadline = time.monotonic() + 15
        while not term.row(23).startswith(PROMPT) and time.monotonic() < deadline:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            seen += chunk
            term.feed(chunk)
        assert term.row(23).startswith(PROMPT), term.text()
        # Raw while the door runs: no echo, no line discipline, no signals.
        mode = termios.tcgetattr(master)
        assert not mode[3] & (termios.ECHO | termios.ICANON | termios.ISIG)
        # A key arrives without Enter.
        os.write(master, b"y")
        deadline = time.monotonic() + 15
        while term.row(23).startswith(PROMPT) and time.monotonic() < deadline:
            chunk = os.read(master, 65536)
            seen += chunk
            term.feed(chunk)
        time.sleep(1.0)  # a minute of the call
        proc.send_signal(hang_up)
        _, errors = proc.communicate(timeout=15)
        assert proc.returncode == 99
        # The lost carrier is told on standard error, never to the caller.
        assert b"No carrier" in errors
        assert b"No carrier" not in seen
        # The terminal is given back as it was found.
        assert termios.tcgetattr(master)[3] == cooked[3]
        drop_after = (bbs / "PCEDOOR.DA1").read_bytes()
        assert drop_after != drop_before
        assert drop_after[:Drop.TIME_LEFT] == drop_before[:Drop.TIME_LEFT]
        left = drop_after[Drop.TIME_LEFT:Drop.TIME_LEFT_END]
        assert int.from_bytes(left, "little", signed=True) in (28, 29)
        assert (tmp_path / "SCRAWLER.DAT").read_bytes() == wall_bytes(WALL)
        os.close(master)
    finally:
        shutil.rmtree(bbs, ignore_errors=True)
