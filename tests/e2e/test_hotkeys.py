"""The sysop's hot keys during a real remote call: the door runs in a tmux pane
as the node's screen (DOORPC_CONSOLE=tty), a caller on a TCP socket handed to
it as a board hands one over (fd 3, telnet), the caller's screen rendered by
pyte. The test is the board: it holds the caller's socket, so a door that
ends without hanging up leaves the caller on the line."""
import shlex
import socket
import sys

from helpers import (PROMPT, SCRAWLER, WALL, Caller, Tmux, board, board_dir, cells_of, remove, wait_for,
                     wall_bytes)

# Runs in the pane: takes the caller's socket from the test over a Unix
# socket, makes it fd 3, runs the door and leaves its exit code in a file.
HAND_OVER = """
import os, socket, subprocess, sys
path, rc_path, *door = sys.argv[1:]
s = socket.socket(socket.AF_UNIX)
s.connect(path)
_, fds, _, _ = socket.recv_fds(s, 16, 1)
if fds[0] != 3:
    os.dup2(fds[0], 3)
    os.close(fds[0])
rc = subprocess.call(door, pass_fds=(3,))
with open(rc_path, "w") as f:
    f.write(str(rc))
"""


def test_the_sysop_watches_chats_and_throws_the_caller_out(tmp_path):
    bbs = board_dir("hk")
    t = Tmux(tmp_path)
    listener = socket.create_server(("127.0.0.1", 0))
    hand = socket.socket(socket.AF_UNIX)
    hand_path = str(tmp_path / "hand")
    hand.bind(hand_path)
    hand.listen(1)
    held = None
    try:
        board("init", bbs, "--name", "Night Owl")
        board("drop", bbs, "--node", 1, "--user", "Ann Caller", "--remote", "--com", 1,
              "--security", 100, "--time-left", 60)
        (bbs / "SCRAWLER.DAT").write_bytes(wall_bytes(WALL))
        (tmp_path / "hand_over.py").write_text(HAND_OVER)
        rc_path = tmp_path / "rc"
        door = ["env", "PCEXPRESS=C:" + str(bbs).replace("/", "\\"), "DOORPC_COM1=fd:3,telnet",
                "DOORPC_CONSOLE=tty", str(SCRAWLER), "-N:1"]
        t.start(shlex.join([sys.executable, str(tmp_path / "hand_over.py"), hand_path,
                            str(rc_path), *door]) + "; sleep 60", cwd=bbs)
        c = Caller(listener.getsockname()[1])
        held, _ = listener.accept()
        pane, _ = hand.accept()
        socket.send_fds(pane, [b"x"], [held.fileno()])
        pane.close()
        c.wait_text(PROMPT)
        t.wait("sCRAWLeR")  # the banner page, at start

        def row(n):
            return t.rows()[n - 1]

        seen = len(c.data)
        t.keys("F2")
        t.wait(" LvL [100]")
        minutes = int(row(2)[6:9])
        t.keys("S-Up")
        wait_for(lambda: int(row(2)[6:9]) == minutes + 1, "a minute more")
        t.keys("S-PPage")
        t.wait(" LvL [105]")
        # The Shift prefix, for terminals that keep Shift-PgUp for scrolling.
        t.keys("C-s", "PPage")
        t.wait(" LvL [110]")
        # The chat is the mark: the first the caller gets after the bar's keys
        # is the board's chat screen.
        t.keys("M-c")
        c.wait_text("Chat with the sysop")
        opening = (bbs / "DISPLAY" / "CHATSTART.ANS").read_bytes()
        assert bytes(c.data[seen:]).startswith(opening), "the bar reached the caller"
        t.keys("-l", "WWW")
        c.wait_text("WWW")
        c.type("QQQ")
        t.wait("QQQ")
        # Each side in its chat colour on both screens, as the board set them:
        # the sysop light green, the caller light magenta.
        for screen in (c.term.screen, t.screen()):
            assert {(x.fg, x.bold) for x in cells_of(screen, "WWW")} == {("green", True)}
            assert {(x.fg, x.bold) for x in cells_of(screen, "QQQ")} == {("magenta", True)}
        t.keys("Escape")
        c.wait_text("Chat ended")

        t.keys("M-q")
        c.wait_text("Poff!")
        text = c.term.text()
        assert "The Sysop is throwing you out of the door!" in text
        assert "Standby as control returns to Night Owl" in text
        assert "5 4 3 2 1 Poff!" in text
        wait_for(rc_path.exists, "the door's end")
        assert rc_path.read_text() == "1"
        # The board's mark reaches the caller over the line the door left up.
        held.sendall(b"still here")
        c.wait_text("still here")
        shown = board("show", bbs, "--node", 1).stdout
        assert any(line.split()[:2] == ["SecurityLevel", "110"] for line in shown.splitlines())
    finally:
        t.close()
        if held:
            held.close()
        listener.close()
        hand.close()
        remove(bbs)
