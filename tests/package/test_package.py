"""The Debian package as a sysop meets it: made by cpack in the build folder,
installed with apt into this machine's root, its programs, pages and samples
in place, the installed bridge serving a caller under the installed socket
unit's command (systemd-socket-activate) and the installed inetd line
(openbsd-inetd in a network namespace of its own), then removed and purged,
the wall's data left where it was. It installs as root into the machine
itself, so it runs only where no scrawler package is installed already, and
removes what it installed however it ends."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

E2E = Path(__file__).resolve().parents[1] / "e2e"
sys.path.insert(0, str(E2E))

from helpers import BUILD, remove  # noqa: E402
from services import Wall, serve_under_inetd, serve_under_socket_units  # noqa: E402

PACKAGE = "scrawler"
EXAMPLES = Path("/usr/share/doc/scrawler/examples")
PAGES = {"scrawler": "scrawler(1)", "scrawler-bridge": "scrawler-bridge(1)",
         "scrawler-board": "scrawler-board(1)", "scrawler-ansiview": "scrawler-ansiview(1)",
         "scrawler-lineecho": "scrawler-lineecho(1)", "scrawler-console": "scrawler-console(1)"}


def installed_already():
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], capture_output=True,
                            text=True).stdout
    return "installed" in status and "not-installed" not in status


def apt(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    done = subprocess.run(["apt", "-y", *args], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout + done.stderr


pytestmark = [
    pytest.mark.skipif(os.geteuid() != 0, reason="installs a package: needs root"),
    pytest.mark.skipif(shutil.which("apt-get") is None or shutil.which("cpack") is None,
                       reason="needs apt and cpack"),
    pytest.mark.skipif(installed_already(), reason="a scrawler package is installed already"),
]


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    """The package made by the project's command, installed for the tests
    of this file; purged afterwards, whatever they found."""
    out = tmp_path_factory.mktemp("deb")
    made = subprocess.run(["cpack", "-G", "DEB", "-B", str(out)], cwd=BUILD, capture_output=True,
                          text=True)
    assert made.returncode == 0, made.stdout + made.stderr
    [deb] = out.glob("scrawler_*.deb")
    try:
        apt("install", str(deb))
        files = subprocess.run(["dpkg-query", "-L", PACKAGE], capture_output=True,
                               text=True, check=True).stdout.split()
        yield [Path(f) for f in files]
    finally:
        subprocess.run(["apt", "-y", "purge", PACKAGE], capture_output=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        remove(out)


def test_each_program_is_on_the_path_and_names_its_page(package):
    for program, page in PAGES.items():
        path = shutil.which(program)
        assert path == f"/usr/bin/{program}", program
        done = subprocess.run([path, "--help"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=10,
                              env=dict(os.environ, DOORPC_CONSOLE="none"))
        assert done.returncode == 0, (program, done.stderr)
        assert page in done.stdout, (program, done.stdout)


def test_man_shows_the_installed_pages(package):
    for section, page in [("1", "scrawler"), ("1", "scrawler-bridge"), ("1", "scrawler-board"),
                          ("7", "scrawler-pc")]:
        shown = subprocess.run(["man", section, page], capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80", MANPAGER="cat"))
        assert shown.returncode == 0, (page, shown.stderr)
        assert shown.stdout.startswith(f"{page.upper()}({section})"), shown.stdout[:200]
        assert "\nNAME\n" in shown.stdout, page


def test_the_programs_stand_on_the_c_library_alone(package):
    for program in PAGES:
        libraries = subprocess.run(["ldd", f"/usr/bin/{program}"], capture_output=True,
                                   text=True).stdout
        names = {line.split()[0] for line in libraries.splitlines() if "=>" in line}
        assert names == {"libc.so.6"}, (program, libraries)


def test_the_installed_socket_unit_serves_a_caller(package):
    # The sample's own command, with the test's wall for the sysop's /srv/wall
    # and the bridge the installed wrapper names.
    wall = Wall(bridge=None)
    try:
        serve_under_socket_units(EXAMPLES, wall,
                                 lambda text: text.replace("/srv/wall", str(wall.dir)))
    finally:
        remove(wall.root)


def test_the_installed_inetd_line_serves_a_caller(package, tmp_path):
    wall = Wall(bridge=None)
    try:
        serve_under_inetd(EXAMPLES, wall, tmp_path,
                          lambda text: text.replace("/srv/wall", str(wall.dir)))
    finally:
        remove(wall.root)


def known_to_dpkg():
    return subprocess.run(["dpkg-query", "-W", PACKAGE], capture_output=True).returncode == 0


def test_removing_and_purging_leave_the_wall_and_nothing_of_the_package(package):
    wall = Wall(bridge=None)
    try:
        # The installed door posts a line on a wall of the sysop's.
        posted = subprocess.run(["/usr/bin/scrawler", "-L"], cwd=wall.dir, capture_output=True,
                                env=dict(os.environ, DOORPC_CONSOLE="none",
                                         DOORPC_KEYS="yfrom the package<Enter>"), timeout=20)
        assert posted.returncode == 0, posted.stderr
        data = (wall.dir / "SCRAWLER.DAT").read_bytes()
        assert data.endswith(b"from the package\r\n")
        apt("remove", PACKAGE)
        # The package keeps no configuration: a purge has something to do
        # only where dpkg still knows it.
        if known_to_dpkg():
            apt("purge", PACKAGE)
        assert not known_to_dpkg()
        left = [f for f in package if f.is_file() or f.is_symlink()]
        assert left == []
        assert (wall.dir / "SCRAWLER.DAT").read_bytes() == data
    finally:
        remove(wall.root)
