"""Hang-ups at every place the wall waits or sends, by every way a caller can
go: build/scrawler on a listening TCP line (or a pty), its clock running fast.
Each case ends as the README says (a lost line is exit code 99, a caller who
stops reading is timed out with 0), with the drop file written back, the wall
as it was, no lock or temporary file and no process left. The cases run side
by side."""
import os
import signal
import socket
import struct
import subprocess
import termios
import time
import tty
from concurrent.futures import ThreadPoolExecutor

from board_layout import Drop
from helpers import SCRAWLER, board, board_dir, free_port, remove

PROMPT = b"Hook up a oneliner?"
TIME_LEFT = 60
TIME_LEFT_AT = slice(Drop.TIME_LEFT, Drop.TIME_LEFT_END)
WALL = b"".join(f"oneliner {i} ".encode() + b"@X1E" * 17 + b"\r\n" for i in range(1, 16))

PLACES = ["prompt", "entry box", "More prompt", "mid-output"]
# A file the sysop shows the caller with Alt-T: longer than a screen, so it
# stops at the More prompt.
LONG_FILE = b"".join(f"line {i}\r\n".encode() for i in range(1, 61))
MORE = b"More [Y/n] >"
WAYS = ["FIN", "reset", "pty close", "SIGHUP", "stalled reader"]


class SocketCaller:
    def __init__(self, port):
        deadline = time.monotonic() + 15
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=0.05)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)

    def read(self):
        try:
            return self.sock.recv(65536)
        except socket.timeout:
            return b""
        except OSError:
            return None

    def send(self, data):
        self.sock.sendall(data)

    def hang_up(self, way):
        if way == "reset":
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()

    def close(self):
        self.sock.close()


class PtyCaller:
    def __init__(self, link):
        deadline = time.monotonic() + 15
        while not os.path.exists(link):
            assert time.monotonic() < deadline, "the pty link never appeared"
            time.sleep(0.02)
        self.fd = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        # At once, not after a flush: the door may have sent the prompt.
        tty.setraw(self.fd, termios.TCSANOW)

    def read(self):
        time.sleep(0.02)
        try:
            return os.read(self.fd, 65536)
        except BlockingIOError:
            return b""
        except OSError:
            return None

    def send(self, data):
        os.write(self.fd, data)

    def hang_up(self, way):
        os.close(self.fd)
        self.fd = -1

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)


def run_case(place, way):
    """Returns what went wrong, or None."""
    home = board_dir("hu")
    proc = None
    caller = None
    try:
        bbs = home / "bbs"
        wall_dir = home / "node"
        bbs.mkdir()
        wall_dir.mkdir()
        board("init", bbs)
        mid_output = place == "mid-output"
        # Mid-output: through the FOSSIL, whose 1024-byte buffer the wall
        # overfills, at 2400 bps, so that the door waits for room to send.
        board("drop", bbs, "--node", 1, "--user", "Han Gup", "--remote", "--time-left", TIME_LEFT,
              "--baud", 2400, "--driver", "fossil" if mid_output else "uart")
        (wall_dir / "SCRAWLER.DAT").write_bytes(WALL)
        (wall_dir / "LONG.TXT").write_bytes(LONG_FILE)
        drop_before = (bbs / "PCEDOOR.DA1").read_bytes()
        link = str(home / "line")
        line = f"pty:{link}" if way == "pty close" else f"tcp-listen:127.0.0.1:{free_port()},raw"
        if mid_output:
            line += ",pace"
        env = dict(os.environ, DOORPC_COM1=line, DOORPC_CONSOLE="none",
                   DOORPC_FOSSIL="on" if mid_output else "off",
                   DOORPC_CLOCK="start=12:00:00,speed=60",
                   PCEXPRESS="C:" + str(bbs).replace("/", "\\"))
        if place == "More prompt":
            env["DOORPC_KEYS"] = "<Alt-T>LONG.TXT<Enter>"
        proc = subprocess.Popen([str(SCRAWLER), "-N:1"], cwd=wall_dir, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        caller = PtyCaller(link) if way == "pty close" else SocketCaller(
            int(line.split(":")[2].split(",")[0]))
        seen = bytearray()

        def wait_for(done, what):
            deadline = time.monotonic() + 20
            while not done():
                chunk = caller.read()
                if chunk is None or time.monotonic() > deadline:
                    raise AssertionError(f"never saw {what}: {bytes(seen[-200:])!r}")
                seen.extend(chunk)

        if mid_output:
            wait_for(lambda: len(seen) >= 400, "the wall begin")
        elif place == "More prompt":
            wait_for(lambda: MORE in seen, "the More prompt")
        else:
            wait_for(lambda: PROMPT in seen, "the prompt")
        if place == "entry box":
            caller.send(b"y")
            mark = len(seen)
            wait_for(lambda: len(seen) > mark + 5, "the entry box")
            caller.send(b"Hi")
        time.sleep(1.0)  # a minute of the call's time passes
        start = time.monotonic()
        if way == "SIGHUP":
            proc.send_signal(signal.SIGHUP)
        elif way != "stalled reader":
            caller.hang_up(way)
        # A caller who stops reading is timed out: three minutes at the fast
        # clock, after what is on its way has gone out.
        out, err = proc.communicate(timeout=60)
        took = time.monotonic() - start
        expected = 0 if way == "stalled reader" else 99
        problems = []
        if proc.returncode != expected:
            problems.append(f"exit code {proc.returncode}, not {expected}")
        if expected == 99 and b"No carrier" not in out + err:
            problems.append("no No carrier message")
        if expected == 99 and took > 5:
            problems.append(f"took {took:.1f} s to end")
        drop_after = (bbs / "PCEDOOR.DA1").read_bytes()
        if drop_after[:TIME_LEFT_AT.start] != drop_before[:TIME_LEFT_AT.start]:
            problems.append("the drop file changed before TimeLeft")
        left = struct.unpack("<h", drop_after[TIME_LEFT_AT])[0]
        if not 0 < left < TIME_LEFT:
            problems.append(f"TimeLeft written back as {left}")
        if (wall_dir / "SCRAWLER.DAT").read_bytes() != WALL:
            problems.append("the wall changed")
        # The wall and the door's run log stay; nothing else may.
        strays = sorted(p.name for p in wall_dir.iterdir()
                        if p.name not in ("SCRAWLER.DAT", "SCRAWLER.LOG", "LONG.TXT"))
        if strays:
            problems.append(f"files left: {strays}")
        if os.path.lexists(link):
            problems.append("the pty link is left")
        return "; ".join(problems) or None
    except Exception as e:  # noqa: BLE001 - reported with its case
        return f"{type(e).__name__}: {e}"
    finally:
        if caller:
            caller.close()
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        remove(home)


def test_every_hang_up_at_every_place_ends_the_call_cleanly():
    cases = [(place, way) for place in PLACES for way in WAYS]
    with ThreadPoolExecutor(max_workers=5) as pool:
        results = list(pool.map(lambda c: run_case(*c), cases))
    failures = [f"{place} / {way}: {why}" for (place, way), why in zip(cases, results) if why]
    assert not failures, "\n".join(failures)


def test_a_caller_who_rings_after_a_hang_up_is_never_put_through_to_the_session(bbs, tmp_path):
    board("init", bbs)
    board("drop", bbs, "--node", 1, "--user", "Han Gup", "--remote", "--time-left", TIME_LEFT)
    (tmp_path / "SCRAWLER.DAT").write_bytes(WALL)
    port = free_port()
    env = dict(os.environ, DOORPC_COM1=f"tcp-listen:127.0.0.1:{port},raw", DOORPC_CONSOLE="none",
               DOORPC_CLOCK="start=12:00:00,speed=60",
               PCEXPRESS="C:" + str(bbs).replace("/", "\\"))
    proc = subprocess.Popen([str(SCRAWLER), "-N:1"], cwd=tmp_path, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        first = SocketCaller(port)
        seen = bytearray()
        deadline = time.monotonic() + 20
        while PROMPT not in seen and time.monotonic() < deadline:
            seen.extend(first.read() or b"")
        assert PROMPT in seen
        first.hang_up("FIN")
        # Rings at once: the kernel takes the call while the door listens,
        # and refuses it once the door has let the line go.
        try:
            second = socket.create_connection(("127.0.0.1", port), timeout=0.05)
        except ConnectionRefusedError:
            second = None
        if second:
            second.sendall(b"y")
        out, _ = proc.communicate(timeout=10)
        assert proc.returncode == 99
        assert b"No carrier" in out
        if second:
            got = bytearray()
            try:
                while (chunk := second.recv(65536)):
                    got.extend(chunk)
            except (socket.timeout, ConnectionResetError):
                pass
            assert not got
            second.close()
        assert (tmp_path / "SCRAWLER.DAT").read_bytes() == WALL
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
