"""The board's super-server set-ups (services/) as the real tools run them:
the systemd units through systemd-socket-activate, and the inetd line through
Debian's openbsd-inetd in a network namespace of the test's own. Shared by the
tests of the checkout's files and of the installed package."""
import os
import shlex
import socket
import subprocess
import sys
import textwrap
from pathlib import Path
from unittest import mock

from helpers import BUILD, WALL, Caller, board_dir, free_port, post, wall_bytes

REPO = Path(__file__).resolve().parents[2]
SERVICES = REPO / "services"


def unit_settings(path):
    """The Key=value lines of a unit file, in order."""
    settings = []
    for line in Path(path).read_text().splitlines():
        if "=" in line and not line.startswith(("#", "[")):
            key, value = line.split("=", 1)
            settings.append((key, value))
    return settings


def in_checkout(text, wall):
    """A shipped line with this checkout for /srv/bbs and the test's wall."""
    return text.replace("/srv/bbs", str(REPO)).replace("/srv/wall", str(wall))


class Wall:
    """A wall directory, a TMPDIR for the callers' node directories and the
    environment the wrapper gets in both set-ups."""

    def __init__(self, bridge=BUILD / "bridge"):
        self.root = board_dir("sv")
        self.dir = self.root / "wall"
        self.dir.mkdir()
        (self.dir / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        self.tmp = self.root / "tmp"
        self.tmp.mkdir()
        self.env = {"TMPDIR": str(self.tmp), "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        if bridge:
            self.env["SCRAWLER_BRIDGE"] = str(bridge)

    def call(self, caller, text):
        """The caller posts text and the door ends; the line is on the wall and
        the caller's node directory is gone."""
        post(caller, text)
        caller.wait_closed(20)
        assert (self.dir / "SCRAWLER.DAT").read_bytes() == wall_bytes(WALL[1:] + [text])
        assert list(self.tmp.iterdir()) == []
        log = (self.dir / "SCRAWLER.LOG").read_text("cp437")
        assert f'node 1 "Guest" posted, exit code 0: "{text}"' in log, log


def serve_under_socket_units(units, wall, installed):
    """A caller served by the socket unit and service template in units, as
    systemd runs them, through systemd-socket-activate; installed(text) puts
    the sysop's paths into a unit's line."""
    socket_unit = dict(unit_settings(units / "scrawler.socket"))
    assert socket_unit["Accept"] == "yes"
    service = unit_settings(units / "scrawler@.service")
    port = free_port()
    # systemd names an accepted connection's instance so, and expands %i to it.
    instance = f"1-127.0.0.1:{port}-127.0.0.1:40000"
    environment = [f"-E{name}={value}" for key, value in service if key == "Environment"
                   for name, value in (a.split("=", 1) for a in shlex.split(value))]
    environment += [f"-E{name}={value}" for name, value in wall.env.items()]
    exec_start = shlex.split(installed(dict(service)["ExecStart"]).replace("%i", instance))
    activate = subprocess.Popen(
        ["systemd-socket-activate", "-l", f"127.0.0.1:{port}", "-a", *environment, *exec_start],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        assert "Listening on" in activate.stderr.readline()
        wall.call(Caller(port), "from systemd")
    finally:
        activate.terminate()
        activate.wait(10)


# Runs inside the namespace: connects to inetd there and hands the connected
# socket to the test over a Unix socket.
CONNECT = textwrap.dedent("""
    import socket, sys, time
    address, port, hand = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    deadline = time.monotonic() + 10
    while True:
        try:
            s = socket.create_connection((address, port))
            break
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)
    u = socket.socket(socket.AF_UNIX)
    u.connect(hand)
    socket.send_fds(u, [b"s"], [s.fileno()])
""")


class Namespace:
    """A network namespace of its own, with an address of its own on its
    loopback."""

    ADDRESS = "10.231.77.1"

    def __init__(self):
        self.name = f"scrawler-e2e-{os.getpid()}"
        self.ip("netns", "add", self.name)
        try:
            self.ip("-n", self.name, "link", "set", "lo", "up")
            self.ip("-n", self.name, "addr", "add", f"{self.ADDRESS}/32", "dev", "lo")
        except subprocess.CalledProcessError:
            self.close()
            raise

    @staticmethod
    def ip(*args):
        subprocess.run(["ip", *args], check=True, capture_output=True)

    def run(self, *command, **kwargs):
        return subprocess.Popen(["ip", "netns", "exec", self.name, *command], **kwargs)

    def connect(self, port, tmp):
        """A socket connected from within the namespace."""
        hand_path = str(tmp / "hand")
        with socket.socket(socket.AF_UNIX) as hand:
            hand.bind(hand_path)
            hand.listen(1)
            hand.settimeout(15)
            helper = self.run(sys.executable, "-c", CONNECT, self.ADDRESS, str(port), hand_path)
            conn, _ = hand.accept()
            with conn:
                _, fds, _, _ = socket.recv_fds(conn, 1, 1)
            helper.wait(10)
        return socket.socket(fileno=fds[0])

    def close(self):
        subprocess.run(["ip", "netns", "del", self.name], capture_output=True)


def serve_under_inetd(conf_dir, wall, tmp_path, installed):
    """A caller served by the inetd line of conf_dir/inetd.conf under Debian's
    openbsd-inetd in a network namespace of its own; installed(text) puts
    the sysop's paths into the line."""
    port = 2323
    [line] = [l for l in (conf_dir / "inetd.conf").read_text().splitlines()
              if l and not l.startswith("#")]
    service, *fields, user, server, args = line.split(None, 6)
    assert user == "bbs"
    conf = tmp_path / "inetd.conf"
    # Listening on the namespace's own address, as root runs the test.
    conf.write_text("\t".join([f"{Namespace.ADDRESS}:{service}", *fields, "root",
                               installed(server), installed(args)]) + "\n")
    assert service == str(port)
    ns = Namespace()
    inetd = None
    try:
        inetd = ns.run("inetd", "-d", str(conf), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, **wall.env))
        with mock.patch.object(socket, "create_connection", lambda *_: ns.connect(port, tmp_path)):
            caller = Caller(port)
        wall.call(caller, "from inetd")
    finally:
        if inetd:
            inetd.terminate()
            inetd.wait(10)
        ns.close()
