"""Callers on today's terminals over a real socket through board serve: pyte,
like xterm, clears without homing the cursor; VT and xterm key forms; DEL as
Backspace; a UTF-8 caller next to a code page 437 one."""
import re

import pytest

from helpers import NAME_PROMPT, PROMPT, Board, Caller, board

CHARSET_QUESTION = "(Y/N)?"
GLYPHS = "\u2591\u2592\u2593\u2588 \u2554\u2550\u2557"  # shades and a frame
GLYPH_LINE = "glyphs " + GLYPHS


class Utf8Caller(Caller):
    """A caller whose terminal takes UTF-8."""

    def __init__(self, port):
        super().__init__(port)
        self.term.feed = lambda data: self.term.stream.feed(data.decode("utf-8", "replace"))


def call(bbs, utf8, name="Ann Caller"):
    c = (Utf8Caller if utf8 else Caller)(bbs.port)
    c.wait_text(CHARSET_QUESTION)
    c.type("y" if utf8 else "n")
    c.wait_text(NAME_PROMPT)
    c.type(name)
    c.press_enter()
    c.wait_row(23, PROMPT)
    return c


@pytest.fixture
def bbs():
    b = Board(["--charset", "ask"])
    wall = b.wall().split(b"\r\n")
    wall[14] = GLYPH_LINE.encode("cp437")
    (b.dir / "SCRAWLER.DAT").write_bytes(b"\r\n".join(wall))
    yield b
    b.close()


def test_the_wall_and_the_entry_box_land_on_their_rows(bbs):
    c = call(bbs, utf8=False)
    term = c.term
    # The greeting left the cursor low; the clear took it home.
    assert term.row(1).startswith("    ____     ____    ____"), term.text()
    assert term.row(5).startswith(".------/"), term.text()
    assert term.row(6).startswith("| oneliner 1"), term.text()
    assert term.row(21).startswith("|-----"), term.text()
    assert term.row(22).startswith("`-----"), term.text()
    c.open_entry_box()
    assert term.row(1).startswith(".-----"), term.text()
    assert term.row(2).startswith("| Enter Your Oneliner."), term.text()
    assert term.row(3).startswith("`-----"), term.text()
    assert term.row(4).startswith("> "), term.text()
    assert (term.screen.cursor.y, term.screen.cursor.x) == (3, 2)


# Each step is sent in one burst, as a terminal sends a key.
EDITS = [
    (b"abcd\x7f", "abc"),          # DEL erases
    (b"\x1b[1~X", "Xbc"),          # Home
    (b"\x1b[4~d", "Xbcd"),         # End
    (b"\x1bOH\x1b[3~", "bcd"),     # Home, Del
    (b"\x1bOFe", "bcde"),
    (b"\x1b[HY", "Ycde"),
    (b"\x1b[Ff", "Ycdef"),
    (b"\x1b[7~Z", "Zcdef"),
    (b"\x1b[8~g", "Zcdefg"),
    (b"\x1bOD\x1b[3~", "Zcdef"),   # application-mode Left, Del at the end
    (b"\x1b[1;5D\x1b[1;2C", "Zcdef"),  # modified cursor keys move only
    (b"\x1b[15~\x1b[Z\x1bOP", "Zcdef"),  # F5, Shift-Tab, F1: dropped whole
]


def test_del_and_each_vt_and_xterm_key_form_edit_the_line(bbs):
    c = call(bbs, utf8=False)
    c.open_entry_box()
    for burst, shown in EDITS:
        c.send(burst)
        c.wait(lambda: c.term.row(4)[2:].rstrip() == shown, f"{shown!r} after {burst!r}", 5)
    c.press_enter()
    c.wait_text("Run the door again (Y/N)?")
    assert bbs.wall().split(b"\r\n")[14] == b"Zcdef"


def test_a_utf8_caller_posts_cafe_which_a_cp437_caller_sees_right(bbs):
    c = call(bbs, utf8=True)
    assert any(GLYPH_LINE in c.term.row(n) for n in range(6, 21)), c.term.text()
    bbs.wait_log(r"node 1: the caller's terminal speaks UTF-8")
    # Every line of the board's log has its time.
    assert all(re.match(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d board: ", line)
               for line in bbs.log().splitlines() if "board:" in line), bbs.log()
    assert b"\xe2\x96\x91" in c.data and b"\xb0" not in c.data
    c.open_entry_box()
    c.send("café".encode("utf-8"))
    c.wait(lambda: c.term.row(4)[2:].startswith("café"), "café echoed")
    c.press_enter()
    c.wait_text("Run the door again (Y/N)?")
    assert bbs.wall().split(b"\r\n")[14] == b"caf\x82"
    c.type("n")
    c.wait_closed()

    other = call(bbs, utf8=False, name="Bob Oldterm")
    assert any(other.term.row(n).startswith("| café") for n in range(6, 21)), other.term.text()
    assert any(GLYPH_LINE in other.term.row(n) for n in range(6, 21)), other.term.text()


# A name typed beyond ASCII reaches the drop file in code page 437, whichever
# character set the caller's terminal speaks, and the board's log in UTF-8.
@pytest.mark.parametrize("charset, typed", [
    ("cp437", "Jürgen Ünal".encode("cp437")),
    ("utf8", "Jürgen Ünal".encode("utf-8")),
    ("utf8", "Jürgen ✓x\x7f\x7fÜnal".encode("utf-8")),  # no CP437 form, erased
])
def test_a_name_beyond_ascii_reaches_the_drop_file(charset, typed):
    b = Board(["--charset", charset])
    try:
        c = Caller(b.port)
        c.wait_text(NAME_PROMPT)
        for ch in typed.decode("utf-8" if charset == "utf8" else "cp437"):
            mark = len(c.data)
            c.send(ch.encode("utf-8" if charset == "utf8" else "cp437"))
            c.wait(lambda: len(c.data) > mark, f"the echo of {ch!r}")
        c.press_enter()
        b.wait_log(r"node 1: Jürgen Ünal is on")
        c.wait_row(23, PROMPT)
        shown = board("show", b.dir, "--node", "1").stdout
        assert 'UserName            "Jürgen Ünal"' in shown, shown
        c.hang_up()
    finally:
        b.close()
