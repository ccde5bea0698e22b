"""DOORPC_TRACE=key,exec: the sysop's F2 and Alt-J followed from the keyboard
to what they do, the shell's EXEC through the swap store and the host
process, and back to the key that answers the door's prompt."""
import os
import re
import subprocess

import pytest

from helpers import SCRAWLER, board_dir, remove

# The keys: F2 (a status page), Alt-J (the shell, which ends at once on
# an input of /dev/null), "n" to the prompt.
KEYS = "<F2><Alt-J>n"


def walk(store):
    """In the order the keys and the shell pass them: the key into the BIOS
    ring, int 16h, the hot key; the swap out, EXEC, the host process, its
    end, EXEC's answer, the swap in; the next key."""
    return [
        r"key     key 3C00 typed, shift 00",
        r"key     int 16h 10h read 3C00",
        r"key     hot key 188 taken: status page",
        r"key     key 2400 typed, shift 08",
        r"key     int 16h 10h read 2400",
        r"key     hot key 164 taken: DOS shell",
        rf"exec    door swapped out to {store}, \d+ paragraphs",
        r'exec    int 21h EXEC C:\\.*\\COMMAND\.COM, tail ""',
        r"exec    host process PID started: /bin/sh",
        r"exec    host process PID ended with code 0",
        r"exec    int 21h EXEC C:\\.*\\COMMAND\.COM returned 0000",
        rf"exec    door swapped in from {store}",
        r"key     key 316E typed, shift 00",
        r"key     int 16h 10h read 316E",
    ]


@pytest.mark.parametrize("store, memory", [
    ("EMS", {}),
    ("XMS", {"DOORPC_EMS": "0"}),
    ("a file", {"DOORPC_EMS": "0", "DOORPC_XMS": "0"}),
])
def test_a_sysop_key_and_the_shell_are_traced_at_each_hand_over(store, memory):
    work = board_dir("tw")
    try:
        log = work / "trace.log"
        base = {k: v for k, v in os.environ.items() if not k.startswith("DOORPC_")}
        env = dict(base, DOORPC_CONSOLE="none", DOORPC_KEYS=KEYS, SHELL="/bin/sh",
                   DOORPC_TRACE=f"key,exec,{log}", TMP=str(work), **memory)
        env.pop("COMSPEC", None)
        done = subprocess.run([str(SCRAWLER), "-L"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30)
        assert done.returncode == 0, done.stderr
        trace = log.read_text()
        lines = [line.split(None, 1)[1] for line in trace.splitlines()]
        assert all(line.startswith(("key ", "exec ")) for line in lines), trace
        # Each step in turn, the host process's id carried to its end.
        at, pid = 0, r"(\d+)"
        for step in walk(store):
            pattern = re.compile(step.replace("PID", pid))
            while at < len(lines) and not pattern.fullmatch(lines[at]):
                at += 1
            assert at < len(lines), f"no {step!r} in its turn:\n{trace}"
            if pattern.groups:
                pid = pattern.fullmatch(lines[at]).group(1)
            at += 1
    finally:
        remove(work)
