"""SIGHUP and SIGTERM end build/scrawler through its exit procedure in local
mode too, with or without a line; a door that runs locally although a caller
was handed over says why on standard error."""
import os
import signal
import socket
import subprocess
import time

import pytest

from board_layout import Drop
from helpers import SCRAWLER, WALL, board, wall_bytes

TIME_LEFT = slice(Drop.TIME_LEFT, Drop.TIME_LEFT_END)


@pytest.fixture
def bbs(bbs):
    board("init", bbs)
    return bbs


def start(cwd, env, **kwargs):
    base = {k: v for k, v in os.environ.items() if k not in ("DOORPC_COM1", "PCEXPRESS")}
    env = dict(base, DOORPC_CONSOLE="none", DOORPC_CLOCK="start=12:00:00,speed=60", **env)
    return subprocess.Popen([str(SCRAWLER), "-N:1"], cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, **kwargs)


def end_with(proc, sig, told=None):
    """Signals the door a minute and a half into the call on the fast clock,
    or once it told the words on standard error."""
    said = b""
    if told:
        while told.encode() not in said:
            line = proc.stderr.readline()
            assert line, said
            said += line
    else:
        time.sleep(1.5)
    proc.send_signal(sig)
    out, err = proc.communicate(timeout=10)
    return proc.returncode, out.decode("cp437") + (said + err).decode("cp437")


@pytest.mark.parametrize("sig, code", [(signal.SIGTERM, 143), (signal.SIGHUP, 129)])
def test_a_local_run_without_a_line_ends_through_its_exit_procedure(tmp_path, bbs, sig, code):
    board("drop", bbs, "--node", 1, "--user", "Sy Sop", "--local", "--time-left", 30)
    (tmp_path / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
    proc = start(tmp_path, {"PCEXPRESS": "C:" + str(bbs).replace("/", "\\")},
                 stdin=subprocess.DEVNULL)
    returncode, said = end_with(proc, sig)
    assert returncode == code, said
    assert f"Ended by signal {int(sig)}, exiting with error level {code}." in said
    # The drop file came back with the minute used: the exit procedure ran.
    left = int.from_bytes((bbs / "PCEDOOR.DA1").read_bytes()[TIME_LEFT], "little", signed=True)
    assert left in (28, 29)
    assert (tmp_path / "SCRAWLER.DAT").read_bytes() == wall_bytes(WALL)
    assert "local mode" not in said  # no caller was handed over


def test_a_stdio_caller_without_the_boards_files_hears_why_on_standard_error(tmp_path):
    read_end, write_end = os.pipe()  # the caller, who stays on the line
    env = {"DOORPC_COM1": "stdio"}
    proc = start(tmp_path, env, stdin=read_end)
    os.close(read_end)
    returncode, said = end_with(proc, signal.SIGHUP, told="local mode")
    os.close(write_end)
    assert returncode == 129
    assert "scrawler: local mode: no drop file PCEDOOR.DA1 (PCEXPRESS is not set)" in said


def test_a_socket_caller_whose_drop_file_says_local_hears_why(tmp_path, bbs):
    board("drop", bbs, "--node", 1, "--user", "Sy Sop", "--local")
    board_end, door_end = socket.socketpair()
    env = {"DOORPC_COM1": f"fd:{door_end.fileno()},telnet",
           "PCEXPRESS": "C:" + str(bbs).replace("/", "\\")}
    proc = start(tmp_path, env, stdin=subprocess.DEVNULL, pass_fds=[door_end.fileno()])
    door_end.close()
    returncode, said = end_with(proc, signal.SIGTERM, told="local mode")
    assert returncode == 143
    assert "scrawler: local mode: the drop file " in said
    assert "PCEDOOR.DA1 says the call is local" in said
    board_end.close()
