import pytest

from helpers import board_dir, remove


@pytest.fixture
def bbs():
    """An empty board directory whose DOS names fit in 79 characters."""
    d = board_dir("bb")
    yield d
    remove(d)
