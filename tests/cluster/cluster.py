"""A GlusterFS cluster on this one machine, for the tests of nodes on several
hosts: two server hosts, each with a brick of a replica-2 volume, and client
hosts that mount the volume with the FUSE client. Every host is a network
namespace of its own, cabled by a veth pair to a bridge that lives in a
namespace of its own too, so that nothing of it shows in the machine's own
network. A server runs its glusterd in a mount namespace of its own as well,
its state directories (/var/lib/glusterd, /var/log/glusterfs, /run) bind-
mounted from the cluster's directory. A client's FUSE mount is made in the
machine's mount table, where every process finds it; the client process
talks to the servers from its host's namespace.

An outage: a server stopped (its processes sent SIGSTOP: it neither answers
nor hangs up), a host's cable pulled (its port on the bridge down), a host's
route to one server dropped (a blackhole route in its namespace).

Everything is taken down again by stop(), processes by their pid (every
process that lives in one of the cluster's network namespaces: glusterd
starts its brick and self-heal processes itself), mounts, namespaces."""
import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

VOLUME = "wall"
SUBNET = "10.231.7"
# What makes another host's replace seen at once, and an outage resolved in
# seconds; the README's section on nodes on several hosts names the same.
VOLUME_OPTIONS = {
    "network.ping-timeout": "5",
    "performance.stat-prefetch": "off",
    "performance.quick-read": "off",
    "performance.io-cache": "off",
    "performance.read-ahead": "off",
    "performance.write-behind": "off",
    "performance.open-behind": "off",
}
MOUNT_OPTIONS = ["--entry-timeout=0", "--attribute-timeout=0", "--negative-timeout=0"]
STATE_DIRS = ["/var/lib/glusterd", "/var/log/glusterfs", "/run"]


def unavailable():
    """Why the cluster cannot be built here, or None."""
    if os.geteuid() != 0:
        return "needs root (network and mount namespaces, FUSE mounts)"
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        return "no network namespaces"
    return None


def run(*args, check=True, timeout=60, **kwargs):
    done = subprocess.run(list(args), capture_output=True, text=True, timeout=timeout, **kwargs)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)}: {done.returncode}\n{done.stdout}{done.stderr}")
    return done


def net_inode(pid):
    try:
        return os.stat(f"/proc/{pid}/ns/net").st_ino
    except OSError:
        return None


def mounted(path):
    with open("/proc/self/mountinfo") as table:
        return any(line.split()[4] == str(path) for line in table)


class Host:
    def __init__(self, cluster, name, number):
        self.cluster = cluster
        self.name = name
        self.address = f"{SUBNET}.{number}"
        self.netns = f"{cluster.tag}-{name}"
        self.cable = f"{cluster.tag}{name}"  # its port on the bridge
        self.dir = cluster.dir / name
        self.dir.mkdir()

    def enter(self, *command):
        """The command line of a command run on this host."""
        return ["nsenter", f"--net=/run/netns/{self.netns}", *command]

    def cut(self):
        run(*self.cluster.switch.enter("ip", "link", "set", self.cable, "down"))

    def mend(self):
        run(*self.cluster.switch.enter("ip", "link", "set", self.cable, "up"))

    def processes(self):
        inode = os.stat(f"/run/netns/{self.netns}").st_ino
        return [int(p) for p in os.listdir("/proc") if p.isdigit() and net_inode(p) == inode]


class Server(Host):
    def start(self):
        self.brick = self.dir / "brick"
        self.brick.mkdir()
        state = []
        for d in STATE_DIRS:
            mine = self.dir / d.strip("/").replace("/", "-")
            mine.mkdir()
            state.append(f"mount --bind {mine} {d}")
        shutil.copytree("/var/lib/glusterd/groups", self.dir / "var-lib-glusterd" / "groups")
        script = " && ".join(state + ["exec glusterd -N --log-level=WARNING"])
        self.glusterd = subprocess.Popen(
            self.enter("unshare", "-m", "--propagation", "private", "sh", "-c", script),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def gluster(self, *args, check=True, timeout=60):
        return run("nsenter", "-t", str(self.glusterd.pid), "-n", "-m", "gluster", "--mode=script",
                   *args, check=check, timeout=timeout)

    def wait_ready(self):
        deadline = time.monotonic() + 30
        while self.gluster("peer", "status", check=False).returncode != 0:
            if self.glusterd.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"glusterd on {self.name}: {self.glusterd.stderr.read()}")
            time.sleep(0.2)

    def stop(self):
        """A hung server: it neither answers nor hangs up."""
        for pid in self.processes():
            os.kill(pid, signal.SIGSTOP)

    def resume(self):
        for pid in self.processes():
            os.kill(pid, signal.SIGCONT)


class Client(Host):
    def mount(self, servers):
        self.mnt = self.dir / "mnt"
        self.mnt.mkdir()
        # Without -N it daemonises; in the foreground its pid is known.
        self.fuse = subprocess.Popen(
            self.enter("glusterfs", "-N", f"--volfile-server={servers[0].address}",
                       f"--volfile-server={servers[1].address}", f"--volfile-id={VOLUME}",
                       *MOUNT_OPTIONS, f"--log-file={self.dir / 'client.log'}", str(self.mnt)),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not mounted(self.mnt):
            if self.fuse.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"mount on {self.name}: {(self.dir / 'client.log').read_text()}")
            time.sleep(0.1)
        # Ready once a file written here reaches both bricks.
        probe = f".ready-{self.name}"
        while True:
            try:
                (self.mnt / probe).write_text(self.name)
                if all((s.brick / probe).exists() for s in servers):
                    break
            except OSError:
                pass
            if time.monotonic() > deadline:
                raise RuntimeError(f"volume on {self.name} not ready")
            time.sleep(0.2)
        (self.mnt / probe).unlink()

    def bricks_up(self):
        """Which bricks the client is connected to, by the mount's .meta."""
        graph = self.mnt / ".meta" / "graphs" / "active"
        try:
            return [("connected = 1" in (graph / f"{VOLUME}-client-{i}" / "private").read_text())
                    for i in (0, 1)]
        except OSError:
            return [False, False]

    def connected(self):
        """Whether the client is connected to both bricks, as its own view
        of the volume tells."""
        return all(self.bricks_up())

    def lose(self, server):
        """The route to one server gone from this host alone."""
        run(*self.enter("ip", "route", "add", "blackhole", f"{server.address}/32"))

    def regain(self, server):
        run(*self.enter("ip", "route", "del", "blackhole", f"{server.address}/32"))

    def unmount(self):
        if mounted(self.mnt):
            run("umount", "-l", str(self.mnt), check=False)


class Cluster:
    """Servers s1 and s2 with the replica volume, clients c1..cN with it
    mounted at client.mnt."""

    def __init__(self, directory, clients=3):
        self.tag = f"gl{os.getpid() % 100000}"
        self.dir = Path(directory)
        self.switch = None
        self.servers = []
        self.clients = []
        self.hosts = []
        self.client_count = clients

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def add_host(self, kind, name, number):
        host = kind(self, name, number)
        run("ip", "netns", "add", host.netns)
        self.hosts.append(host)
        if self.switch is None:
            return host
        run("ip", "link", "add", "eth0", "netns", host.netns, "type", "veth", "peer", "name",
            host.cable, "netns", self.switch.netns)
        run(*host.enter("ip", "addr", "add", f"{host.address}/24", "dev", "eth0"))
        for dev in ("lo", "eth0"):
            run(*host.enter("ip", "link", "set", dev, "up"))
        run(*self.switch.enter("ip", "link", "set", host.cable, "master", "br0", "up"))
        return host

    def start(self):
        self.switch = self.add_host(Host, "sw", 254)
        run(*self.switch.enter("ip", "link", "add", "br0", "type", "bridge"))
        run(*self.switch.enter("ip", "link", "set", "br0", "up"))
        self.servers = [self.add_host(Server, f"s{i}", i) for i in (1, 2)]
        self.clients = [self.add_host(Client, f"c{i}", 10 + i)
                        for i in range(1, self.client_count + 1)]
        for server in self.servers:
            server.start()
        for server in self.servers:
            server.wait_ready()
        first, second = self.servers
        first.gluster("peer", "probe", second.address)
        deadline = time.monotonic() + 30
        while "Peer in Cluster" not in first.gluster("peer", "status").stdout:
            if time.monotonic() > deadline:
                raise RuntimeError("peer probe: " + first.gluster("peer", "status").stdout)
            time.sleep(0.2)
        bricks = [f"{s.address}:{s.brick}" for s in self.servers]
        first.gluster("volume", "create", VOLUME, "replica", "2", *bricks, "force")
        for option, value in VOLUME_OPTIONS.items():
            first.gluster("volume", "set", VOLUME, option, value)
        first.gluster("volume", "start", VOLUME)
        for client in self.clients:
            client.mount(self.servers)

    def wait_whole(self, seconds=60):
        """Until every client is connected to both bricks again."""
        deadline = time.monotonic() + seconds
        while not all(client.connected() for client in self.clients):
            if time.monotonic() > deadline:
                raise RuntimeError("clients not connected: " + ", ".join(
                    c.name for c in self.clients if not c.connected()))
            time.sleep(0.2)

    def stop(self):
        for client in self.clients:
            if hasattr(client, "mnt"):
                client.unmount()
        for host in reversed(self.hosts):
            if isinstance(host, Server):
                host.resume()
            for pid in host.processes():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        for host in self.hosts:
            for child in (getattr(host, "glusterd", None), getattr(host, "fuse", None)):
                if child is not None:
                    child.wait(timeout=30)
            deadline = time.monotonic() + 30
            while host.processes() and time.monotonic() < deadline:
                time.sleep(0.05)
            run("ip", "netns", "del", host.netns, check=False)
        self.hosts = []


if __name__ == "__main__":
    # cluster.py COMMAND...: runs COMMAND with the mount of the first client
    # host as its last argument while the cluster stands (the benchmark of a
    # post on the replica volume), then takes the cluster down.
    import sys
    import tempfile
    why = unavailable()
    if why or len(sys.argv) < 2:
        sys.exit(why or "usage: cluster.py COMMAND...")
    place = tempfile.mkdtemp(prefix="gl", dir="/tmp")
    try:
        with Cluster(place) as cluster:
            done = subprocess.run([*sys.argv[1:], str(cluster.clients[0].mnt)])
    finally:
        shutil.rmtree(place, ignore_errors=True)
    sys.exit(done.returncode)
