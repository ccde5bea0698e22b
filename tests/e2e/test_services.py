"""The shipped super-server set-ups (services/) run by the real tools: the
systemd units through systemd-socket-activate, as systemd runs an instance
with its name of colons, and the inetd line through Debian's openbsd-inetd in
a network namespace of the test's own. A caller on a real socket gets the
wall, posts a line, and the line is on the wall."""
import os

import pytest

from helpers import remove
from services import SERVICES, Wall, in_checkout, serve_under_inetd, serve_under_socket_units


@pytest.fixture
def wall():
    w = Wall()
    yield w
    remove(w.root)


def test_the_systemd_units_serve_a_caller_on_an_instance_named_by_the_connection(wall):
    serve_under_socket_units(SERVICES, wall, lambda text: in_checkout(text, wall.dir))


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root, for a network namespace")
def test_the_inetd_line_serves_a_caller_under_openbsd_inetd(wall, tmp_path):
    serve_under_inetd(SERVICES, wall, tmp_path, lambda text: in_checkout(text, wall.dir))
