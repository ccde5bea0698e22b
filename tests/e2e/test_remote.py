"""Callers over telnet: build/board serve answers on the loopback, each caller
a real socket whose screen pyte renders, through the UART driver and through
the FOSSIL. Also the door handed a caller on standard input and output (a
pty), hung up on with SIGHUP or SIGTERM."""
import os
import pty
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
from pathlib import Path

import pytest

from board_layout import Drop
from helpers import (BOARD, NAME_PROMPT, PROMPT, SCRAWLER, WALL, Board, Caller, Screen, Tmux, board, serve,
                     wall_bytes)


@pytest.fixture(params=["uart", "fossil"])
def driver(request):
    return request.param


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
    c.open_entry_box()
    # Typed with one letter too many, fixed with Left and Backspace: the
    # editor deletes the letter left of the cursor.
    c.type("Hello worlld")
    cursor = c.term.screen.cursor
    at = cursor.x
    c.send(b"\x1b[D")
    c.wait(lambda: cursor.x == at - 1, "the cursor one to the left")
    c.send(b"\x08")
    c.wait_text("> Hello world ")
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
        c.open_entry_box()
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
    c.open_entry_box()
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


# A call of three minutes on a fast clock started just before a minute: the
# warning of two minutes left tells that a minute of the call is gone.
SHORT_CALL = {"DOORPC_CLOCK": "start=12:00:59,speed=60"}
TWO_MINUTES_LEFT = "Warning: Less then 2 minutes remaining for this call."


def test_a_caller_who_hangs_up_at_the_prompt_ends_the_door_with_99(driver):
    b = serve(driver, SHORT_CALL, ["--time-left", "3"])
    try:
        before = b.wall()
        c = b.call()
        c.wait_row(23, PROMPT)
        c.wait_text(TWO_MINUTES_LEFT)
        c.hang_up()
        b.wait_log(r"node 1: the door ended with exit code 99")
        # The drop file came back with the minutes the caller used.
        b.wait_log(r"node 1: changed TimeLeft 3 -> [12]")
        b.wait_log(r"node 1: the line is down")
        b.wait_log(r"node 1: free")
        assert b.wall() == before
        assert "No carrier" not in c.term.text()
    finally:
        b.close()


def test_a_caller_whose_client_quits_mid_screen_with_a_reset_ends_the_door_with_99(driver):
    b = serve(driver, SHORT_CALL, ["--time-left", "3"])
    try:
        before = b.wall()
        c = b.call()
        c.wait_text("oneliner 1")
        c.wait_text(TWO_MINUTES_LEFT)
        c.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        c.hang_up()
        b.wait_log(r"node 1: the door ended with exit code 99", timeout=5)
        b.wait_log(r"node 1: changed TimeLeft 3 -> [12]")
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


def test_the_real_telnet_client_adds_a_oneliner(tmp_path):
    b = Board()
    t = Tmux(tmp_path)
    try:
        t.start(f"telnet 127.0.0.1 {b.port}; sleep 30")
        t.wait(NAME_PROMPT)
        t.type("Tel Net")
        t.keys("Enter")
        t.wait_row(23, PROMPT)
        t.keys("y")
        t.wait("Enter Your Oneliner")
        t.type("via telnet")
        t.keys("Enter")
        t.wait("Run the door again (Y/N)?")
        assert b.wall() == wall_bytes(WALL[1:] + ["via telnet"])
        t.keys("n")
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
        board("drop", bbs, "--node", 1, "--user", "Pty Caller", "--remote", "--time-left", 3)
        drop_before = (bbs / "PCEDOOR.DA1").read_bytes()
        (tmp_path / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        master, slave = pty.openpty()
        cooked = termios.tcgetattr(slave)
        env = dict(os.environ, DOORPC_COM1="stdio", **SHORT_CALL,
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
        while TWO_MINUTES_LEFT.encode() not in seen and time.monotonic() < deadline:
            chunk = os.read(master, 65536)
            seen += chunk
            term.feed(chunk)
        assert not term.row(23).startswith(PROMPT), term.text()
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
        assert int.from_bytes(left, "little", signed=True) in (1, 2)
        assert (tmp_path / "SCRAWLER.DAT").read_bytes() == wall_bytes(WALL)
        os.close(master)
    finally:
        shutil.rmtree(bbs, ignore_errors=True)
