"""The checkout as a user first meets it: ./run.sh builds what the README goes
on to use, and the files the door leaves where it runs stay out of git."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]

# Stands in for cmake: notes its arguments and makes a door that says it ran.
FAKE_CMAKE = """#!/bin/sh
echo "$@" >>"$CMAKE_CALLS"
mkdir -p build && : >build/CMakeCache.txt
printf '#!/bin/sh\\necho door ran in "$(pwd)"\\n' >build/scrawler && chmod +x build/scrawler
"""


def test_run_sh_builds_the_tools_the_readme_uses_next(tmp_path):
    checkout = tmp_path / "checkout"
    (checkout / "tools").mkdir(parents=True)
    shutil.copy(REPO / "run.sh", checkout)
    (checkout / "tools" / "ensure-packages.sh").write_text("#!/bin/sh\n")
    (checkout / "tools" / "ensure-packages.sh").chmod(0o755)
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "cmake").write_text(FAKE_CMAKE)
    (bin_dir / "cmake").chmod(0o755)
    calls = tmp_path / "calls"
    here = tmp_path / "here"
    here.mkdir()
    run = subprocess.run(["sh", str(checkout / "run.sh")], cwd=here, capture_output=True, text=True,
                         env=dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}",
                                  CMAKE_CALLS=str(calls)), timeout=30)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip().endswith(f"door ran in {here}")
    [build] = [c.split() for c in calls.read_text().splitlines() if c.startswith("--build")]
    targets = build[build.index("--target") + 1:]
    for tool in ["scrawler", "board", "bridge", "ansiview", "lineecho"]:
        assert tool in targets, build
        assert f"build/{tool}" in (REPO / "README.md").read_text()


@pytest.mark.skipif(shutil.which("git") is None or not (REPO / ".git").exists(),
                    reason="needs git and a checkout")
def test_the_files_the_door_leaves_in_the_checkout_are_ignored():
    names = ["SCRAWLER.DAT", "SCRAWLER.LOG", "SCRAWLER.NEW", "SCRAWLER.LCK"]
    ignored = subprocess.run(["git", "-C", str(REPO), "check-ignore", *names],
                             capture_output=True, text=True).stdout.split()
    assert ignored == names
