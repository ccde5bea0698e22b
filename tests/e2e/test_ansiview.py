"""ansiview shows an ANSI file through the door's emulator, as a user runs it."""
import os
import subprocess

from helpers import BUILD, Tmux, read_dump

ANSIVIEW = BUILD / "ansiview"

ART = (b"\x1b[2J\x1b[1;33;44mHello\x1b[0m \x1b[5;10H\x1b[31mred\xdb\xb0"
       b"\x1b[3;1H\x1b[0;7mrev\x1b[27m\r\n\x1b[0mplain\x1aafter the end of file")


def run_headless(tmp_path, keys="x"):
    art = tmp_path / "art.ans"
    art.write_bytes(ART)
    dump = tmp_path / "screen.txt"
    env = dict(os.environ, DOORPC_CONSOLE="none", DOORPC_KEYS=keys, DOORPC_SCREEN_DUMP=str(dump))
    done = subprocess.run([str(ANSIVIEW), str(art)], env=env, timeout=30, capture_output=True)
    return done, dump


def test_screen_holds_the_file_in_its_colours(tmp_path):
    done, dump = run_headless(tmp_path)
    assert done.returncode == 0, done.stderr
    text, attrs, cursor = read_dump(dump)
    assert len(text) == 25
    assert text[0].startswith("Hello ")
    assert attrs[0][:10] == "1E" * 5
    assert attrs[0][10:12] == "07"
    assert text[4][9:14] == "red\u2588\u2591"  # the block glyphs of code page 437
    assert attrs[4][18:28] == "04" * 5
    assert text[2].startswith("rev")
    assert attrs[2][:6] == "70" * 3
    assert text[3].startswith("plain")
    assert "after" not in "".join(text)  # Ctrl-Z ends the file
    assert cursor == "cursor 6,4"


def test_in_a_terminal(tmp_path):
    art = tmp_path / "art.ans"
    art.write_bytes(ART)
    t = Tmux(tmp_path)
    try:
        t.start(f"LANG=C.UTF-8 {ANSIVIEW} {art}; echo ended; sleep 30")
        rows = t.wait("Hello")
        assert rows[0].startswith("Hello")
        assert rows[4][9:14] == "red\u2588\u2591"
        assert not any("ended" in row for row in rows)
        t.keys("q")
        t.wait("ended")
    finally:
        t.close()
