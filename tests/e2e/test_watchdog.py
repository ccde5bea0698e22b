"""The watchdog in the real program: build/scrawler headless on a machine clock
running fast (DOORPC_CLOCK), so that three silent minutes at the prompt pass
in about two seconds, on a board made by build/board."""
import os
import re
import subprocess

from helpers import PROMPT, SCRAWLER, board, read_dump

WARNING = "Warning: Inactivity timeout in 60 sec."
LIGHT_RED = "0C"


def test_a_silent_local_user_is_timed_out(tmp_path, bbs):
    board("init", bbs)
    board("drop", bbs, "--node", 0, "--user", "Sy Sop", "--local", "--time-left", 30)
    (bbs / "DISPLAY" / "TIMEOUT.ANS").write_bytes(b"\x1b[1;31mGone quiet\r\n")
    (bbs / "DISPLAY" / "TIMEOUT.ASC").write_bytes(b"not for an ANSI caller\r\n")
    dump = tmp_path / "screen.txt"
    env = dict(os.environ, DOORPC_CONSOLE="none", DOORPC_KEYS="", DOORPC_SCREEN_DUMP=str(dump),
               DOORPC_CLOCK="start=12:00:30,speed=100",
               PCEXPRESS="C:" + str(bbs).replace("/", "\\"))
    node = tmp_path / "node"
    node.mkdir()
    done = subprocess.run([str(SCRAWLER)], cwd=node, env=env, capture_output=True, timeout=60)
    assert done.returncode == 0, done.stdout

    rows, attributes, _ = read_dump(dump)
    prompt = next(i for i, row in enumerate(rows) if row.startswith(PROMPT))
    # The warning stands on the line above, from the column the cursor was in.
    assert rows[prompt - 1][len(PROMPT):len(PROMPT) + len(WARNING)] == WARNING
    # The board's ANSI screen goes on from there, in its own colour.
    start = len(PROMPT)
    assert rows[prompt][start:].startswith("Gone quiet")
    assert attributes[prompt][2 * start:2 * start + 2] == LIGHT_RED
    last = rows[prompt + 2]
    assert re.fullmatch(r"LiNTEL: Inactivity occured at 12:03:\d\d on \w+ \w+ \d+, \d{4}\. *",
                        last), last
    # Three minutes of the thirty are gone when the drop file goes back.
    assert re.search(r"TimeLeft +27\b", board("show", bbs, "--node", 0).stdout)
