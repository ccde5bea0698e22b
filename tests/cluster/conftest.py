"""One cluster for the whole run: building it takes seconds, and each test
works in a directory of its own on the volume."""
import os
import shutil
import tempfile
from pathlib import Path

import pytest

from cluster import Cluster, unavailable

BUILD = Path(os.environ.get("DOOR_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))


@pytest.fixture(scope="session")
def cluster():
    why = unavailable()
    if why:
        pytest.skip(why)
    # Under /tmp, so that DOS names on the mounts fit in 79 characters.
    directory = tempfile.mkdtemp(prefix="gl", dir="/tmp")
    try:
        with Cluster(directory) as c:
            yield c
    finally:
        shutil.rmtree(directory, ignore_errors=True)


@pytest.fixture
def shared(cluster):
    """A fresh directory on the volume: its path on each client host."""
    # A client may still be getting over the outage of an earlier test.
    cluster.wait_whole()
    name = Path(tempfile.mkdtemp(prefix="t", dir=cluster.clients[0].mnt)).name
    return [client.mnt / name for client in cluster.clients]


def program(name):
    path = BUILD / name
    if not path.exists():
        pytest.fail(f"{path} is not built")
    return str(path)
