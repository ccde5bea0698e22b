"""The door's switches as the board passes them: build/scrawler run headless
with a command line, its report on the standard output and its exit code,
and the node switch picking the node's files from a board made by
build/board."""
import os
import subprocess

import pytest

from helpers import SCRAWLER, board



def report(number_and_message):
    return (b"\r\nLiNTEL 2.67: Abnormal termination.\r\nERROR #" + number_and_message +
            b"\r\n\r\nUse /? or -? for help with command line switches...\r\n\r\n")


NOT_A_SWITCH = report(b"1 Unknown or incorrect argument on command line.")
BAD_NODE = report(b'2 Invalid or missing value in -N:x. "x" should be 0..9')


def run(cwd, args, keys="n", extra_env=None):
    env = dict(os.environ, DOORPC_CONSOLE="none", DOORPC_KEYS=keys)
    env.pop("PCEXPRESS", None)
    env.update(extra_env or {})
    return subprocess.run([str(SCRAWLER), *args], cwd=cwd, env=env, capture_output=True,
                          timeout=30)


@pytest.mark.parametrize("args, code, out", [
    (["x"], 1, NOT_A_SWITCH),
    (["-"], 1, NOT_A_SWITCH),
    (["-L", "LOCAL"], 1, NOT_A_SWITCH),
    (["-N:12"], 2, BAD_NODE),
    (["/n:3", "-NODE"], 2, BAD_NODE),
    (["x", "-?"], 1, NOT_A_SWITCH),
])
def test_a_bad_argument_ends_the_door_before_the_wall(tmp_path, args, code, out):
    done = run(tmp_path, args)
    assert done.returncode == code
    assert done.stdout == out
    assert not (tmp_path / "SCRAWLER.DAT").exists()


@pytest.mark.parametrize("args", [["-?"], ["/?"], ["-L", "/?", "x"], ["--help"], ["--HELP"]])
@pytest.mark.parametrize("locale, rule", [("C", b"\xc4"), ("C.UTF-8", "\u2500".encode())])
def test_help_lists_the_switches_and_ends_with_zero(tmp_path, args, locale, rule):
    done = run(tmp_path, args, extra_env={"LC_ALL": "", "LC_CTYPE": "", "LANG": locale})
    assert done.returncode == 0
    lines = done.stdout.split(b"\r\n")
    assert lines[1] == b" Valid command line switches for all doors written with LiNTEL Version 2.67"
    assert [line[:4] for line in lines[3:12]] == [
        b" -A ", b" -C ", b" -D ", b" -L ", b" -I ", b" -N ", b" -T ", b" -Q ", b" -? "]
    # The rule of the footer: code page 437 as the host's locale shows it.
    footer = lines[13]
    assert footer.startswith(b" " + rule) and footer.endswith(rule)
    assert len(footer.decode("utf-8" if locale != "C" else "cp437")) == 79
    assert lines[14:] == [b""]
    assert not (tmp_path / "SCRAWLER.DAT").exists()


def make_board(bbs):
    """Node 0 a local call, node 3 a remote one on COM1, where no caller is."""
    board("init", bbs)
    board("drop", bbs, "--node", 0, "--user", "Node Zero", "--local", "--filler", 8)
    board("drop", bbs, "--node", 3, "--user", "Ann Caller", "--time-left", 45, "--remote",
          "--com", 1, "--filler", 7)
    return "C:" + str(bbs).replace("/", "\\")


@pytest.mark.parametrize("args, code", [
    ([], 0),
    (["-N:3"], 99),  # the remote call finds no carrier
    (["/n:0", "-N:3"], 99),
    (["-N:3", "-L"], 0),
    (["-N:3", "-c"], 0),  # no carrier check: the door runs on
    (["-N:3", "-L", "-N:0"], 0),
])
def test_node_and_mode_switches_pick_the_call(tmp_path, bbs, args, code):
    dos_board = make_board(bbs)
    done = run(tmp_path, args, extra_env={"PCEXPRESS": dos_board})
    assert done.returncode == code, done.stdout
    assert (b"No carrier..." in done.stdout) == (code == 99)


def test_without_time_limit_the_drop_file_goes_back_as_it_came(tmp_path, bbs):
    dos_board = make_board(bbs)
    before = {n: (bbs / f"PCEDOOR.DA{n}").read_bytes() for n in (0, 3)}
    done = run(tmp_path, ["-N:3", "-T", "-L"], keys="<Wait:1500>n",
               extra_env={"PCEXPRESS": dos_board, "DOORPC_CLOCK": "start=10:00:00,speed=600"})
    assert done.returncode == 0, done.stdout
    assert (tmp_path / "SCRAWLER.DAT").exists()
    assert {n: (bbs / f"PCEDOOR.DA{n}").read_bytes() for n in (0, 3)} == before
    shown = board("show", bbs, "--node", 3).stdout
    assert '"Ann Caller"' in shown and "TimeLeft            45" in shown
