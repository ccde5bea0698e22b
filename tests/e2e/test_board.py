"""The board stand-in as a sysop uses it: build/board writes a board
directory and drop files, and shows them; the files are checked at the
offsets the board's record layouts give, independently of the tool."""
import struct
import time

import pytest

from board_layout import Conference, Config, Drop, Stats
from helpers import SCRAWLER, Tmux, board, exit_code_in, wait_for


def pstring(data, offset):
    return data[offset + 1:offset + 1 + data[offset]].decode("cp437")


def word(data, offset, signed=False):
    return struct.unpack_from("<h" if signed else "<H", data, offset)[0]


def longint(data, offset):
    return struct.unpack_from("<i", data, offset)[0]


def shown(output):
    """The "name value" lines of board show, as a dict of texts."""
    fields = {}
    for line in output.splitlines():
        if line.startswith("  "):
            name, _, value = line.strip().partition(" ")
            fields[name] = value.strip()
    return fields


@pytest.fixture
def board_dir(tmp_path, monkeypatch):
    # The door's drive C: is the test's directory, so the board is C:\BOARD.
    monkeypatch.setenv("DOORPC_DRIVE_C", str(tmp_path))
    d = tmp_path / "BOARD"
    board("init", d, "--name", "Night Owl", "--sysop", "Ann Sysop", "--location", "Ghent",
          "--total-calls", 70000, "--today-calls", 12)
    return d


def test_init_writes_every_file_the_door_reads(board_dir):
    dos_dir = "C:\\BOARD\\"
    for node in range(10):
        config = (board_dir / f"EXPRESS.CF{node}").read_bytes()
        assert len(config) == Config.SIZE
        assert pstring(config, Config.BOARD_NAME) == "Night Owl"
        assert pstring(config, Config.SYSOP_NAME) == "Ann Sysop"
        assert pstring(config, Config.BOARD_LOCATION) == "Ghent"
        assert pstring(config, Config.DISPLAY_DIR) == dos_dir + "DISPLAY\\"
        assert config[Config.COMPUTER_TYPE_NAMES] > 0  # computer type names
        colors = [pstring(config, at) for at in Config.PROMPT_COLORS + Config.CHAT_COLORS]
        assert all(c.startswith("\x1b[") and c.endswith("m") and len(c) <= 10 for c in colors)
    conferences = (board_dir / "CONFER.CFG").read_bytes()
    assert len(conferences) % Conference.SIZE == 0 and len(conferences) >= 2 * Conference.SIZE
    first = conferences[:Conference.SIZE]
    assert (pstring(first, Conference.NAME)
            and pstring(first, Conference.MESSAGE_BASE_PATH).startswith(dos_dir)
            and first[Conference.MESSAGE_BASE_FLAG] != 0)
    stats = (board_dir / "BBS.DAT").read_bytes()
    assert len(stats) == Stats.SIZE
    assert longint(stats, Stats.TOTAL_CALLS) == 70000 and word(stats, Stats.TODAY_CALLS) == 12
    for screen in ("TIMEOUT", "CHATSTART", "CHATEND", "LOCKOUT"):
        ans = (board_dir / "DISPLAY" / f"{screen}.ANS").read_bytes()
        asc = (board_dir / "DISPLAY" / f"{screen}.ASC").read_bytes()
        assert b"\x1b[" in ans and b"\x1b" not in asc
        assert ans.endswith(b"\r\n") and asc.endswith(b"\r\n")


@pytest.mark.parametrize("options, expected", [
    ([], {Drop.TIME_LEFT: ("sw", 60), Drop.ANSI_CALLER: ("b", 1), Drop.LOCAL_CALL: ("b", 1),
          Drop.COMM_DRIVER: ("b", 0), Drop.NODE_NUMBER: ("b", 3)}),
    (["--user", "Jörg Müller", "--location", "Zürich, CH", "--time-left", 45],
     {Drop.USER_NAME: ("s", "Jörg Müller"), Drop.LOCATION: ("s", "Zürich, CH"),
      Drop.TIME_LEFT: ("sw", 45)}),
    (["--remote", "--no-ansi", "--com", 2, "--driver", "fossil", "--baud", 115200,
      "--locked-rate", 57600],
     {Drop.LOCAL_CALL: ("b", 0), Drop.ANSI_CALLER: ("b", 0), Drop.COM_PORT: ("b", 2),
      Drop.COMM_DRIVER: ("b", 3), Drop.BAUD_RATE: ("l", 115200), Drop.LOCKED_RATE: ("l", 57600)}),
    (["--security", 255, "--lines", 50, "--conference", 4, "--time-left", -3, "--calls", 0x1234],
     {Drop.SECURITY_LEVEL: ("w", 255), Drop.SCREEN_LINES: ("w", 50), Drop.CONFERENCE: ("b", 4),
      Drop.TIME_LEFT: ("sw", -3), Drop.CALLS: ("w", 0x1234)}),
    (["--time-left=999", "--file-credit", -7, "--upload-bytes", 2000000, "--vip", 1],
     {Drop.TIME_LEFT: ("sw", 999), Drop.FILE_CREDIT: ("sw", -7), Drop.UPLOAD_BYTES: ("l", 2000000),
      Drop.VIP: ("b", 1)}),
])
def test_drop_puts_each_field_at_its_offset(board_dir, options, expected):
    board("drop", board_dir, "--node", 3, *options)
    data = (board_dir / "PCEDOOR.DA3").read_bytes()
    assert len(data) == Drop.SIZE
    for offset, (kind, value) in expected.items():
        got = {"s": lambda: pstring(data, offset), "b": lambda: data[offset],
               "w": lambda: word(data, offset), "sw": lambda: word(data, offset, True),
               "l": lambda: longint(data, offset)}[kind]()
        assert got == value, offset


def test_show_prints_what_drop_and_init_wrote(board_dir):
    board("drop", board_dir, "--node", 5, "--user", "Ann", "--time-left", 17, "--remote",
          "--driver", "fossil", "--baud", 2400)
    fields = shown(board("show", board_dir, "--node", 5).stdout)
    assert fields["UserName"] == '"Ann"'
    assert fields["TimeLeft"] == "17"
    assert fields["LocalCall"] == "0"
    assert fields["CommDriver"] == "3 (fossil)"
    assert fields["BaudRate"] == "2400"
    assert fields["NodeNumber"] == "5"
    assert fields["BoardName"] == '"Night Owl"'
    assert fields["PromptColor1"].startswith('"\\x1B[')


def test_filler_changes_only_bytes_that_are_not_fields(board_dir):
    board("drop", board_dir, "--node", 1, "--user", "Ann")
    plain = (board_dir / "PCEDOOR.DA1").read_bytes()
    board("drop", board_dir, "--node", 1, "--user", "Ann", "--filler", 99)
    filled = (board_dir / "PCEDOOR.DA1").read_bytes()
    assert plain != filled
    assert shown(board("show", board_dir, "--node", 1).stdout)["UserName"] == '"Ann"'
    board("drop", board_dir, "--node", 2, "--user", "Ann")
    assert shown(board("show", board_dir, "--node", 1).stdout) == \
        {k: v for k, v in shown(board("show", board_dir, "--node", 2).stdout).items()
         if k != "NodeNumber"} | {"NodeNumber": "1"}


@pytest.mark.parametrize("args, message", [
    ([], "no command"),
    (["frob"], "unknown command"),
    (["init"], "no board directory"),
    (["drop", "{dir}"], "--node N is needed"),
    (["drop", "{dir}", "--node", "10"], "not a node 0 to 9"),
    (["drop", "{dir}", "--node", "x"], "not a node 0 to 9"),
    (["drop", "{dir}", "--node", "1", "--com", "9"], "--com"),
    (["drop", "{dir}", "--node", "1", "--time-left", "40000"], "--time-left"),
    (["drop", "{dir}", "--node", "1", "--baud", "-1"], "--baud"),
    (["drop", "{dir}", "--node", "1", "--ansi", "--no-ansi"], "contradict"),
    (["drop", "{dir}", "--node", "1", "--driver", "modem"], "uart or fossil"),
    (["drop", "{dir}", "--node", "1", "--user", "x" * 31], "at most 30"),
    (["drop", "{dir}", "--node", "1", "--user", "日本"], "code page 437"),
    (["drop", "{dir}", "--node", "1", "--user"], "needs a value"),
    (["drop", "{dir}", "--node", "1", "--local=yes"], "takes no value"),
    (["drop", "{dir}", "--node", "1", "--node", "2"], "given twice"),
    (["drop", "{dir}", "--node", "1", "--bogus", "1"], "unknown option --bogus"),
    (["drop", "{dir}", "other", "--node", "1"], "unexpected argument"),
    (["show", "{dir}"], "--node N is needed"),
    (["init", "{dir}", "--irq", "16"], "--irq"),
    (["init", "{dir}", "--dos-dir", "C:\\" + "D" * 60], "too long"),
])
def test_bad_arguments_are_refused(board_dir, args, message):
    before = sorted(p.name for p in board_dir.iterdir())
    r = board(*[a.format(dir=board_dir) for a in args], check=False)
    assert r.returncode == 2
    assert message in r.stderr
    assert sorted(p.name for p in board_dir.iterdir()) == before


def test_files_that_cannot_be_read_are_reported(tmp_path, board_dir):
    (board_dir / "PCEDOOR.DA4").write_bytes(b"\0" * (Drop.SIZE - 1))
    r = board("show", board_dir, "--node", 4, check=False)
    assert r.returncode == 1
    assert "shorter than one record" in r.stdout
    r = board("drop", tmp_path / "nowhere", "--node", 4, check=False)
    assert r.returncode == 1 and "no board directory" in r.stderr


def test_the_door_writes_the_drop_file_back(tmp_path, board_dir):
    """A local call on node 3: the door reads the node's files through
    PCEXPRESS and writes the drop file back with the minutes left, every other
    byte as it was."""
    board("drop", board_dir, "--node", 3, "--local", "--time-left", 45, "--user", "Ann Caller",
          "--filler", 1234)
    drop = (board_dir / "PCEDOOR.DA3").read_bytes()
    config = (board_dir / "EXPRESS.CF3").read_bytes()
    work = tmp_path / "work"
    work.mkdir()
    # The day runs thirty times as fast from just before a minute: the
    # minute is over soon after the door starts.
    env = {"PCEXPRESS": "C:\\BOARD", "DOORPC_DRIVE_C": str(tmp_path),
           "DOORPC_CLOCK": "start=10:00:58,speed=30", "DOORPC_CONSOLE": "tty"}
    exit_file = tmp_path / "exit-code"
    command = (" ".join(f"{k}='{v}'" for k, v in env.items()) +
               f" '{SCRAWLER}' -N:3; echo $? > '{exit_file}'")
    t = Tmux(tmp_path)
    try:
        started = time.monotonic()
        t.start(command, cwd=work)
        t.wait("Hook up a oneliner?")
        # The bar's time page shows the minutes left as it is drawn: a minute
        # of the call is gone once F2 draws 44.
        def minutes_drawn():
            t.keys("F2")
            return t.rows()[1].startswith(" Min [ 44]")

        wait_for(minutes_drawn, "a minute of the call gone")
        t.keys("n")
        code = exit_code_in(exit_file)
        elapsed = time.monotonic() - started
    finally:
        t.close()
    assert code == 0

    after = (board_dir / "PCEDOOR.DA3").read_bytes()
    assert len(after) == Drop.SIZE
    assert after[:Drop.TIME_LEFT] == drop[:Drop.TIME_LEFT]
    assert after[Drop.TIME_LEFT_END:] == drop[Drop.TIME_LEFT_END:]
    used = 45 - word(after, Drop.TIME_LEFT, signed=True)
    assert 1 <= used <= elapsed * 30 / 60 + 1
    assert (board_dir / "EXPRESS.CF3").read_bytes() == config
    fields = shown(board("show", board_dir, "--node", 3).stdout)
    assert fields["TimeLeft"] == str(45 - used)
    assert fields["UserName"] == '"Ann Caller"'
