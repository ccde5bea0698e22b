"""The caller's terminal type and window size, told by its telnet client when
the door asks, reach the door's run log; a client that refuses is served as
before and its line names no terminal."""
import pytest

from helpers import NAME_PROMPT, NAWS, PROMPT, TTYPE, Caller, TerminalCaller, serve

def post(c, text):
    c.wait_text(NAME_PROMPT)
    c.type("Ann Caller")
    c.press_enter()
    c.wait_row(23, PROMPT)
    c.open_entry_box()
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
