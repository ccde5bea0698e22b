"""The door as a node of the board runs it on a client host: headless, its
keys scripted, its run log on the host's own disk (where an outage of the
share cannot take it), one log file a run."""
import os
import subprocess
import threading
import time

from conftest import program

ENTRIES = 15


class Run:
    """One run of the door that posts `entry` in the wall's directory."""

    def __init__(self, host, wall, entry, log_dir, name):
        self.entry = entry
        self.log = log_dir / f"{name}.LOG"
        self.screen = log_dir / f"{name}.SCR"
        # A board's small environment: DOS keeps only what fits in 1,024 bytes.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DOORPC_CONSOLE": "none",
               "DOORPC_KEYS": f"y{entry}<Enter>", "DOORPC_DRIVE_L": str(log_dir),
               "SCRAWLER_LOG": f"L:/{name}.LOG", "DOORPC_SCREEN_DUMP": str(self.screen)}
        self.started = time.monotonic()
        self.ended = None
        self.process = subprocess.Popen(host.enter(program("scrawler")), cwd=wall, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)

    def wait(self, timeout=120):
        self.output = self.process.communicate(timeout=timeout)[0].decode(errors="replace")
        self.ended = time.monotonic()
        return self.process.returncode

    def log_line(self):
        return self.log.read_text(errors="replace") if self.log.exists() else ""

    def reported_error(self):
        """The run-time error report on the screen and the run log's line."""
        screen = self.screen.read_text(errors="replace") if self.screen.exists() else ""
        return ("LiNTEL has trapped a runtime error." in screen
                and " error " in self.log_line() and "exit code 0" in self.log_line())

    def reported_load_error(self):
        """A wall that could not be read at the start: told on the local
        console, the run log's line, exit 99; the caller was asked nothing."""
        return (self.process.returncode == 99 and "Fatal disk I/O error!" in self.output
                and "wall file error, exit code 99" in self.log_line())

    def acknowledged(self):
        """The caller was told the entry is on the wall."""
        return (self.process.returncode == 0 and "posted, exit code 0" in self.log_line()
                and f'"{self.entry}"' in self.log_line())


def seed(wall, tag):
    lines = [f"seed {tag} {i:02d}" for i in range(ENTRIES)]
    (wall / "SCRAWLER.DAT").write_bytes("".join(l + "\r\n" for l in lines).encode())
    return lines


def whole_wall(data):
    """The lines of a wall that is whole: fifteen, each ended by CR LF."""
    assert data.endswith(b"\r\n"), data[-40:]
    lines = data.decode("cp437").split("\r\n")[:-1]
    assert len(lines) == ENTRIES and all("\r" not in l and "\n" not in l for l in lines), data
    return lines


def check_reading(lines, seeds, runs, by_entry, read_from):
    """A reading of the wall begun at read_from against every run."""
    entries = [l for l in lines if not l.startswith("seed ")]
    kept_seeds = lines[:len(lines) - len(entries)]
    assert kept_seeds == seeds[ENTRIES - len(kept_seeds):], lines
    assert all(e in by_entry for e in entries) and len(set(entries)) == len(entries), lines
    for earlier, later in zip(entries, entries[1:]):
        assert not by_entry[later].ended < by_entry[earlier].started, (earlier, later, lines)
    for run in runs:
        if run.ended is None or run.ended >= read_from or not run.acknowledged():
            continue
        if run.entry in entries:
            continue
        assert not kept_seeds, ("lost", run.entry, lines)
        before = [e for e in entries if by_entry[e].ended < run.started]
        assert not before, ("lost", run.entry, "yet on the wall, saved before it:", before, lines)


class Threads:
    """Functions run on threads of their own; join() raises what one of
    them raised, so that a check on a thread fails the test."""

    def __init__(self, *targets):
        self.errors = []
        self.threads = [threading.Thread(target=self.guarded, args=(t,)) for t in targets]
        for t in self.threads:
            t.start()

    def guarded(self, target):
        try:
            target()
        except BaseException as e:  # noqa: B036 - handed to the test's thread
            self.errors.append(e)

    def join(self):
        for t in self.threads:
            t.join()
        if self.errors:
            raise self.errors[0]
