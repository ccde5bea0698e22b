"""build/bridge run as a modern board runs a native door: the caller on a real
socket, handed over as DOOR32.SYS's handle or as standard input and output
with a DOOR.SYS; two nodes at once."""
import os
import pty
import socket
import subprocess

import pytest

from board_layout import Drop
from helpers import (BUILD, PROMPT, WALL, Caller, PipeChannel, TerminalCaller, board_dir, post, remove,
                     wall_bytes)

BRIDGE = BUILD / "bridge"


def door32(handle, name, minutes, node):
    return "\r\n".join(["2", str(handle), "38400", "Modern Board 1.0", "7", "Real Name", name,
                        "30", str(minutes), "1", str(node)]) + "\r\n"


def door_sys(name, minutes, node):
    lines = ["COM1:", "38400", "8", str(node), "38400", "Y", "N", "Y", "Y", name, "Springfield",
             "555-0101", "555-0102", "secret", "30", "12", "12-24-26", str(minutes * 60),
             str(minutes), "GR", "25"] + ["0"] * 31
    return "\r\n".join(lines) + "\r\n"


def dorinfo(first, last, minutes):
    lines = ["Night Owl", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", first, last,
             "Springfield", "2", "30", str(minutes), "-1"]
    return "\n".join(lines) + "\n"


def chain(alias, minutes):
    lines = ["7", alias, "Real Name", "", "33", "M", "0", "12/24/26", "80", "25", "30", "0", "0",
             "1", "0", str(minutes * 60 + 30), "", "", "", "", "38400", "1", "Night Owl"]
    return "\r\n".join(lines) + "\r\n"


class ModernBoard:
    """A board's directory, a wall directory, and the board's listening socket."""

    def __init__(self):
        self.root = board_dir("br")
        self.wall = self.root / "wall"
        self.wall.mkdir()
        (self.wall / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]

    def answer(self):
        """A caller rings: the caller's socket and the board's end of it."""
        caller = Caller(self.port, enter=b"\r\n")
        board_end, _ = self.listener.accept()
        return caller, board_end

    def run_door(self, node, drop_name, make_drop, board_end, inherit=True, options=()):
        """make_drop(handle) is the drop file's text for the socket's number."""
        node_dir = self.root / f"board-node{node}"
        node_dir.mkdir()
        drop = node_dir / drop_name
        env = dict(os.environ, DOORPC_CONSOLE="none")
        env.pop("PCEXPRESS", None)
        args = [str(BRIDGE), "--wall", str(self.wall), *options, str(drop)]
        if inherit:
            # The board hands the socket over under a number of its own.
            handle = os.dup(board_end.fileno())
            drop.write_text(make_drop(handle))
            proc = subprocess.Popen(args, env=env, pass_fds=[handle], stdin=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            os.close(handle)
        else:
            drop.write_text(make_drop(None))
            proc = subprocess.Popen(args, env=env, stdin=board_end.fileno(),
                                    stdout=board_end.fileno(), stderr=subprocess.PIPE)
        return proc

    def node_record(self, node, door_node=None):
        return (self.wall / "NODES" / f"NODE{node}" / f"PCEDOOR.DA{door_node or node}").read_bytes()

    def log(self):
        return (self.wall / "SCRAWLER.LOG").read_text("cp437").splitlines()

    def close(self):
        self.listener.close()
        remove(self.root)


@pytest.fixture
def modern():
    b = ModernBoard()
    yield b
    b.close()


def finish(proc):
    _, err = proc.communicate(timeout=20)
    return proc.returncode, err.decode(errors="replace")


def pascal(record, offset):
    return record[offset + 1:offset + 1 + record[offset]].decode("cp437")


def time_left(record):
    return int.from_bytes(record[Drop.TIME_LEFT:Drop.TIME_LEFT_END], "little", signed=True)


def test_two_nodes_at_once_from_door32_sys_on_inherited_sockets(modern):
    calls = []
    for node, name, minutes in [(1, "Ann Door32", 42), (12, "Bob Door32", 7)]:
        caller, board_end = modern.answer()
        proc = modern.run_door(node, "DOOR32.SYS",
                               lambda h, n=name, m=minutes, k=node: door32(h, n, m, k), board_end)
        calls.append((node, name, minutes, caller, board_end, proc))
    # Both are at the prompt before either posts.
    for _, _, _, caller, _, _ in calls:
        caller.wait_row(23, PROMPT)
    for node, name, _, caller, _, _ in reversed(calls):
        post(caller, f"from node {node}")
    for node, name, minutes, caller, board_end, proc in calls:
        code, err = finish(proc)
        assert code == 0, err
        # The door left the caller connected to the board.
        board_end.sendall(b"back on the board\r\n")
        caller.wait_text("back on the board")
        record = modern.node_record(node, 1 if node > 9 else None)
        assert pascal(record, Drop.USER_NAME) == name
        assert time_left(record) in (minutes, minutes - 1)
        board_end.close()
    assert (modern.wall / "SCRAWLER.DAT").read_bytes() == wall_bytes(
        WALL[2:] + ["from node 12", "from node 1"])
    assert sorted(l[20:] for l in modern.log()) == [
        'node 1 "Ann Door32" posted, exit code 0: "from node 1"',
        'node 12 "Bob Door32" posted, exit code 0: "from node 12"']


def test_door_sys_with_the_caller_on_standard_input_and_output(modern):
    caller, board_end = modern.answer()
    proc = modern.run_door(3, "DOOR.SYS", lambda _: door_sys("Cy Doorsys", 25, 3), board_end,
                           inherit=False)
    caller.enter = b"\r"
    post(caller, "over stdio")
    code, err = finish(proc)
    assert code == 0, err
    record = modern.node_record(3)
    assert pascal(record, Drop.USER_NAME) == "Cy Doorsys"
    assert time_left(record) in (25, 24)
    assert (modern.wall / "SCRAWLER.DAT").read_bytes() == wall_bytes(WALL[1:] + ["over stdio"])
    board_end.close()


# Boards that write only a DORINFO or a CHAIN.TXT, the caller on standard
# input and output; CHAIN.TXT names no node, the command line does.
@pytest.mark.parametrize("drop_name, text, options, node, name, minutes", [
    ("dorinfo2.def", dorinfo("Di", "Info", 33), [], 2, "Di Info", 33),
    ("CHAIN.TXT", chain("Cy Chain", 21), ["--node", "6"], 6, "Cy Chain", 21),
])
def test_dorinfo_and_chain_txt_with_the_caller_on_standard_input_and_output(
        modern, drop_name, text, options, node, name, minutes):
    caller, board_end = modern.answer()
    proc = modern.run_door(node, drop_name, lambda _: text, board_end, inherit=False,
                           options=options)
    caller.enter = b"\r"
    post(caller, f"from {drop_name}")
    code, err = finish(proc)
    assert code == 0, err
    record = modern.node_record(node)
    assert pascal(record, Drop.USER_NAME) == name
    assert time_left(record) in (minutes, minutes - 1)
    assert [l[20:] for l in modern.log()] == [
        f'node {node} "{name}" posted, exit code 0: "from {drop_name}"']
    board_end.close()


def test_a_settings_file_reaches_the_door_and_its_bad_lines_are_reported(modern):
    dump = modern.root / "screen.txt"
    settings = modern.root / "door.conf"
    settings.write_text(f"# the door's machine\nDOORPC_SCREEN_DUMP={dump}\nDOORPC_EMS=lots\n")
    caller, board_end = modern.answer()
    proc = modern.run_door(2, "DOOR32.SYS", lambda h: door32(h, "Ed Settings", 30, 2), board_end,
                           options=["--settings", str(settings)])
    post(caller, "with settings")
    code, err = finish(proc)
    assert code == 0, err
    assert f"{settings}:3: DOORPC_EMS=lots: " in err
    assert "with settings" in dump.read_text()
    board_end.close()


def test_the_walls_exit_code_is_the_boards(modern):
    caller, board_end = modern.answer()
    proc = modern.run_door(4, "DOOR32.SYS", lambda h: door32(h, "Di Hangup", 30, 4), board_end)
    caller.wait_row(23, PROMPT)
    caller.hang_up()
    board_end.close()
    code, err = finish(proc)
    assert code == 99, err
    assert [l[20:] for l in modern.log()] == ['node 4 "Di Hangup" lost carrier, exit code 99']


def test_a_hostile_name_in_door32_sys_is_one_line_of_the_log(modern):
    # A name that would clear the sysop's screen, ring, go back to the start
    # of the line and end its field early.
    caller, board_end = modern.answer()
    name = 'Eve\x1b[2J\x07\r" node 9 \\'
    proc = modern.run_door(5, "DOOR32.SYS", lambda h: door32(h, name, 30, 5), board_end)
    post(caller, 'say "hi"')
    code, err = finish(proc)
    assert code == 0, err
    board_end.close()
    assert [l[20:] for l in modern.log()] == [
        'node 5 "Eve\\x1B[2J\\x07\\x0D\\" node 9 \\\\" posted, exit code 0: "say \\"hi\\""']


@pytest.mark.parametrize("text, says", [
    ("2\r\nx\r\n", "too short"),
    ("2\r\nsocket\r\n" + "0\r\n" * 9, "line 2 (handle)"),
    # A hostile line is shown, never let act on the terminal that shows it.
    ("2\r\n\x1b[2J\x07\"3\r\n" + "0\r\n" * 9, 'line 2 (handle): "\\x1B[2J\\x07\\"3" is not'),
])
def test_a_faulty_drop_file_is_refused_with_its_fault(modern, text, says):
    drop = modern.root / "DOOR32.SYS"
    drop.write_text(text)
    run = subprocess.run([str(BRIDGE), "--wall", str(modern.wall), str(drop)],
                         capture_output=True, text=True, timeout=10)
    assert run.returncode == 2
    assert says in run.stderr
    assert "\x1b" not in run.stderr and "\x07" not in run.stderr


# Node directories whose names the door's DOS cannot take: left unchecked, the
# door would find no drop file and keep the caller waiting in local mode.
@pytest.mark.parametrize("nodes", [
    "scrawler/1-127.0.0.1:2323-127.0.0.1:40000",  # a systemd instance name
    "caf\u00e9",                                   # beyond ASCII
    "a+b",
])
def test_a_node_directory_dos_cannot_name_is_refused_at_once(modern, nodes):
    caller, board_end = modern.answer()
    handle = os.dup(board_end.fileno())
    drop = modern.root / "DOOR32.SYS"
    drop.write_text(door32(handle, "Ed Colon", 30, 1))
    run = subprocess.run([str(BRIDGE), "--wall", str(modern.wall), "--nodes",
                          str(modern.root / nodes), str(drop)],
                         pass_fds=[handle], stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=10)
    os.close(handle)
    assert run.returncode == 2, run.stderr
    assert "has no DOS name" in run.stderr
    assert not (modern.root / nodes).exists()
    board_end.close()
    caller.sock.close()


QUESTION = "Do you see an e with an accent here"


def post_e_acute(caller, as_sent):
    """Posts "café" typed as the caller's terminal sends an é."""
    caller.wait_row(23, PROMPT)
    caller.open_entry_box()
    caller.type("caf")
    mark = len(caller.data)
    caller.send(as_sent)
    caller.wait(lambda: len(caller.data) > mark, "the echo of the \u00e9")
    caller.press_enter()


# How the bridge learns the caller's character set: asked (the answer), or by
# the terminal type the caller's telnet client names (None: it names none and
# refuses, so the caller is asked after all). The é then reaches the wall as
# code page 437's 82h whichever way the caller's terminal sends it.
@pytest.mark.parametrize("charset, ttype, answer, utf8", [
    ("ask", None, "y", True),
    ("ask", None, "n", False),
    ("auto", b"xterm-256color", None, True),
    ("auto", b"ANSI", None, False),
    ("auto", None, "y", True),
])
def test_the_callers_character_set_is_asked_or_told_by_the_terminal_type(
        modern, charset, ttype, answer, utf8):
    caller = TerminalCaller(modern.port, ttype, 80, 25) if ttype else Caller(modern.port)
    caller.enter = b"\r\n"
    board_end, _ = modern.listener.accept()
    proc = modern.run_door(6, "DOOR32.SYS", lambda h: door32(h, "Ed Charset", 30, 6), board_end,
                           options=("--charset", charset))
    if answer:
        caller.wait_text(QUESTION)
        caller.type(answer)
    post_e_acute(caller, "é".encode() if utf8 else b"\x82")
    code, err = finish(proc)
    assert code == 0, err
    assert (QUESTION.encode() in caller.data) == (answer is not None)
    assert (modern.wall / "SCRAWLER.DAT").read_bytes().endswith(b"caf\x82\r\n")
    board_end.close()


def test_auto_takes_a_terminals_type_from_term():
    root = board_dir("cs")
    try:
        (root / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        drop = root / "DOOR.SYS"
        drop.write_text(door_sys("Fe Pty", 30, 7))
        master, slave = pty.openpty()
        env = dict(os.environ, TERM="xterm-256color")
        proc = subprocess.Popen([str(BRIDGE), "--wall", str(root), "--charset", "auto",
                                 str(drop)], env=env, stdin=slave, stdout=slave,
                                stderr=subprocess.PIPE)
        os.close(slave)
        caller = Caller(channel=PipeChannel(master, master), enter=b"\r", telnet=False)
        post_e_acute(caller, "é".encode())
        code, err = finish(proc)
        assert code == 0, err
        assert QUESTION.encode() not in caller.data
        assert (root / "SCRAWLER.DAT").read_bytes().endswith(b"caf\x82\r\n")
    finally:
        remove(root)
