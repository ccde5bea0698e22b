"""The caller's terminal type and window size, told by its telnet client when
the door asks, reach the door's run log; a client that refuses is served as
before and its line names no terminal."""
import pytest

from helpers import PROMPT
from test_remote import DO, IAC, NAME_PROMPT, SB, SE, WILL, Caller, serve

TTYPE, NAWS = 24, 31
IS, SEND = 0, 1


class TerminalCaller(Caller):
    """A client that tells its type when asked and its window size at once."""

    def __init__(self, port, ttype, width, height):
        self.ttype, self.width, self.height = ttype, width, height
        self.asked = []
        super().__init__(port)

    def _negotiate(self, command, option):
        if command == DO and option in (TTYPE, NAWS):
            self.asked.append(option)
            self.sock.sendall(bytes([IAC, WILL, option]))
            if option == NAWS:
                size = bytes([self.width >> 8, self.width & 255, self.height >> 8, self.height & 255])
                self.sock.sendall(bytes([IAC, SB, NAWS]) + size.replace(b"\xff", b"\xff\xff")
                                  + bytes([IAC, SE]))
            return
        super()._negotiate(command, option)

    def _subnegotiation(self, body):
        if body == bytes([TTYPE, SEND]):
            self.sock.sendall(bytes([IAC, SB, TTYPE, IS]) + self.ttype + bytes([IAC, SE]))


def post(c, text):
    c.wait_text(NAME_PROMPT)
    c.type("Ann Caller")
    c.press_enter()
    c.wait_row(23, PROMPT)
    c.type("y")
    c.wait(lambda: b">" in c.data, "the entry box")
    c.pump(0.2)
    c.type(text)
    c.press_enter()
    c.wait_text("Run the door again (Y/N)?")
    c.type("n")
    c.wait_closed()


@pytest.mark.parametrize("driver", ["uart", "fossil"])
def test_the_run_log_names_the_callers_terminal(driver):
    bbs = serve(driver)
    try:
        # A width of 255 goes over the wire with its IAC doubled; the type
        # comes back without its control bytes, its quote escaped in the log.
        told = TerminalCaller(bbs.port, b'xterm-256color\r\n\x1b[31m"', 255, 50)
        post(told, "Hi")
        assert told.asked == [TTYPE, NAWS]
        bbs.wait_log(r"node 1: free")
        post(Caller(bbs.port), "Ho")
        log = (bbs.dir / "SCRAWLER.LOG").read_text("utf-8").splitlines()
        assert [line[20:] for line in log] == [
            'node 1 "Ann Caller" posted, exit code 0, terminal xterm-256color[31m\\" 255x50: "Hi"',
            'node 1 "Ann Caller" posted, exit code 0: "Ho"',
        ], log
    finally:
        bbs.close()
