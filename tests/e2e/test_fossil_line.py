"""A caller on a real TCP socket exchanges bytes with build/lineecho, which
opens COM1 through the FOSSIL driver over the machine's resident FOSSIL, and
gets every byte back upper-cased, including those sent the moment the call
came in; a silent caller costs lineecho no processor time."""
import os
import socket
import subprocess
import time
from pathlib import Path

from helpers import BUILD, free_port

LINEECHO = BUILD / "lineecho"


def start(driver, fossil, port):
    env = dict(os.environ, DOORPC_CONSOLE="none", DOORPC_FOSSIL="on" if fossil else "off",
               DOORPC_COM1=f"tcp-listen:127.0.0.1:{port},raw")
    return subprocess.Popen([str(LINEECHO), driver], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def connect(port):
    deadline = time.monotonic() + 10
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=10)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def receive(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    return data


def test_bytes_go_both_ways():
    port = free_port()
    proc = start("fossil", True, port)
    try:
        # The line waits for its caller before the machine is up.
        with connect(port) as sock:
            # More than the resident FOSSIL's buffers hold, every byte value but
            # the end mark.
            payload = bytes(b for b in range(256) if b != 4) * 40
            sock.sendall(b"hello, wall\r\n" + payload)
            expected = b"HELLO, WALL\r\n" + bytes(
                ord(chr(b).upper()) if 97 <= b <= 122 else b for b in payload)
            got = receive(sock, len(expected))
            assert got == expected
            sock.sendall(b"\x04")
            assert proc.wait(timeout=20) == 0
        assert b"COM1 open through the FOSSIL driver" in proc.stdout.read()
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def test_without_a_resident_fossil_the_fossil_open_fails():
    port = free_port()
    proc = start("fossil", False, port)
    with connect(port):
        out, _ = proc.communicate(timeout=20)
    assert out.decode().strip() == "open failed: 2950"
    assert proc.returncode == 2950 % 256


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def test_a_silent_caller_costs_lineecho_next_to_no_processor_time():
    for driver, fossil in (("uart", False), ("fossil", True)):
        port = free_port()
        proc = start(driver, fossil, port)
        try:
            with connect(port) as sock:
                assert b"COM1 open" in proc.stdout.readline()
                sock.sendall(b"a")
                assert receive(sock, 1) == b"A"
                before = cpu_seconds(proc.pid)
                time.sleep(2.0)
                used = cpu_seconds(proc.pid) - before
                # A spinning wait takes the whole two seconds.
                assert used < 0.5, (driver, used)
                sock.sendall(b"\x04")
                assert proc.wait(timeout=20) == 0
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


def test_a_flood_at_connect_through_the_uart_loses_only_what_came_before_the_port_opened():
    port = free_port()
    proc = start("uart", False, port)
    try:
        with connect(port) as sock:
            # Sent at once, before the port is opened: what the UART held then
            # is lost as on real hardware; the rest waits and comes through
            # under flow control, the end mark included.
            payload = bytes(97 + i % 26 for i in range(8192))
            sock.sendall(payload + b"\x04")
            got = receive(sock, len(payload))
            assert proc.wait(timeout=30) == 0
        expected = payload.upper()
        assert len(got) >= len(expected) - 2 * 16
        assert got == expected[len(expected) - len(got):]
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
