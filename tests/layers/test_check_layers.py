"""The layer check (tools/check-layers.sh) on a copy of src/: it passes on the
tree as it is, and fails, naming the file, on each reach past a layer planted
in the copy."""
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
CHECK = ROOT / "tools" / "check-layers.sh"

# (file, the line planted at its top, what the reach is)
PLANTS = [
    ("src/rtl/system.cpp", '#include "pc/host/hangup.h"', "the run-time library past the machine to its host"),
    ("src/door/keys.cpp", '#include "door/hotkeys.h"', "the door core into the sysop's half"),
    ("src/door/doorinit.cpp", '#include "door/statusbar.h"', "the door core into the sysop's half"),
    ("src/pc/uart.h", '#include "pc/machine.h"', "a device model into the machine"),
    ("src/pc/keyboard.cpp", '#include "pc/host/console.h"', "a device model into the host console"),
    ("src/serial/port.h", '#include "door/keys.h"', "a driver up into the door"),
    ("src/shell/swapstore.cpp", '#include "pc/dos.h"', "the shell into DOS's insides"),
    ("src/shell/swapexec.cpp", '#include "pc/dos_psp.h"', "the shell past the PSP's layout into DOS's process"),
    ("src/console/ansi.cpp", "#include <unistd.h>", "a host API above the machine"),
    ("src/wall/flow.cpp", '#include "pc/machine.h"', "the program past main.cpp into the machine"),
    ("src/pc/bios.cpp", '#include "rtl/system.h"', "the machine up into the run-time library"),
    ("src/toolbox/extra.cpp", '#include "rtl/system.h"', "a file in no layer"),
]


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    copy = tmp_path_factory.mktemp("layers")
    shutil.copytree(ROOT / "src", copy / "src")
    return copy


def check(tree):
    return subprocess.run(["sh", str(CHECK), str(tree)], capture_output=True, text=True, timeout=60)


def test_the_tree_as_it_is_passes(tree):
    result = check(tree)
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize("path,line,what", PLANTS, ids=[p[0] for p in PLANTS])
def test_a_planted_reach_fails_and_names_its_file(tree, path, line, what):
    target = tree / path
    original = target.read_bytes() if target.exists() else None
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(line.encode() + b"\n" + (original or b""))
    try:
        result = check(tree)
    finally:
        if original is None:
            target.unlink()
        else:
            target.write_bytes(original)
    assert result.returncode != 0, what
    assert f"{path}: " in result.stdout, what
    # The check names the reach, not the tree's other files.
    assert {row.split(": ")[0] for row in result.stdout.splitlines()} == {path}, result.stdout
