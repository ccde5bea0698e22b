"""The wall in a tmux pane shorter than the PC's 25 rows (xterm's 80x24, tmux
with its status line): the sysop sees the prompt, posts a line, and is told
afterwards that the terminal was smaller than the screen."""
import shlex

import pytest

from helpers import PROMPT, SCRAWLER, WALL, Tmux, board_dir, exit_code_in, remove, wall_bytes


# xterm's default size; tmux in it with its status line.
@pytest.mark.parametrize("rows", [24, 23])
def test_a_terminal_shorter_than_the_screen_shows_the_prompt(rows):
    work = board_dir("ts")
    (work / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
    errors = work / "errors.txt"
    done = work / "exit-code"
    command = (f"DOORPC_CONSOLE=tty {shlex.quote(str(SCRAWLER))} 2>{shlex.quote(str(errors))};"
               f" echo $? >{shlex.quote(str(done))}")
    pane = Tmux(work)
    try:
        pane.start(command, rows=rows, cwd=work)
        pane.wait(PROMPT)
        assert len(pane.rows()) <= rows + 1  # and the end of the last
        # The wall's last rows stand above the prompt, as on the PC's screen.
        assert "oneliner 15" in "\n".join(pane.rows())
        pane.keys("y")
        pane.wait("Enter Your Oneliner")
        pane.type("small screen")
        pane.wait("small screen")
        pane.keys("Enter")
        code = exit_code_in(done)
    finally:
        pane.close()
    try:
        assert code == 0
        assert (work / "SCRAWLER.DAT").read_bytes() == wall_bytes(WALL[1:] + ["small screen"])
        told = errors.read_text()
        assert told.count(f"the terminal (80x{rows}) is smaller than the screen (80x25)") == 1, told
    finally:
        remove(work)
