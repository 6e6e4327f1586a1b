#!/usr/bin/env python3
"""A second, independent party on the window-message bus, for interoperability
tests. It is written from the description of the bus alone (directory, socket
per process, little-endian frames) and shares no code with the C++ layer.

It plays a process with one window, handle (pid << 8) | 1, prints
"ready <handle>" and then obeys lines on standard input, printing results:
    send <hwnd> <msg> <wParam> <lParam>   -> "result <r>"
    copy <hwnd> <dwData> <text>           -> WM_COPYDATA with the text and a NUL, "result <r>"
    broadcast <msg> <wParam> <lParam>     -> "broadcast done"
    quit
Its window procedure:
    0x0401 (WM_USER+1): wParam + lParam
    0x0403 (WM_USER+3): prints "got <wParam> <lParam>", result 2 * wParam
    0x0406 (WM_USER+6): sends WM_USER+3 (lParam, 0) to the window in wParam while
                        the caller waits, returns that result + 1
    0x004A (WM_COPYDATA): prints "copydata <dwData> <cbData> <text>", result cbData
    anything else: 0
"""
import os
import select
import socket
import struct
import sys

MAX_LENGTH = 65536
KIND_SEND = 1
KIND_RESULT = 2
WM_COPYDATA = 0x004A
BROADCAST = 0xFFFF


def bus_directory():
    value = os.environ.get("ZELVANOR_BUS")
    if value:
        return value
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if runtime:
        return os.path.join(runtime, "zelvanor-bus")
    return "/tmp/zelvanor-bus-%d" % os.geteuid()


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Closed(Exception):
    pass


class Peer:
    def __init__(self):
        self.dir = bus_directory()
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        self.pid = os.getpid()
        self.hwnd = (self.pid << 8) | 1
        self.path = os.path.join(self.dir, "%d.sock" % self.pid)
        if os.path.exists(self.path):
            os.unlink(self.path)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(16)
        self.listener.setblocking(False)
        # accepted connection -> bytes received and not yet used
        self.incoming = {}
        self.busy = set()
        self.stdin_buffer = b""

    # ---- frames ----
    @staticmethod
    def encode_send(target, msg, wparam, lparam, dwdata=0, data=b""):
        body = struct.pack("<IIIQqQI", KIND_SEND, target, msg, wparam & 0xFFFFFFFFFFFFFFFF,
                           lparam, dwdata, len(data)) + data
        return struct.pack("<I", len(body)) + body

    @staticmethod
    def encode_result(value):
        body = struct.pack("<Iq", KIND_RESULT, value)
        return struct.pack("<I", len(body)) + body

    @staticmethod
    def take_frame(buffer):
        """(frame body or None, rest); raises Closed on a frame that breaks the rules."""
        if len(buffer) < 4:
            return None, buffer
        (length,) = struct.unpack_from("<I", buffer, 0)
        if length > MAX_LENGTH or length < 4:
            raise Closed()
        if len(buffer) < 4 + length:
            return None, buffer
        return buffer[4:4 + length], buffer[4 + length:]

    # ---- the window ----
    def window_proc(self, msg, wparam, lparam, dwdata, data):
        if msg == 0x0401:
            return wparam + lparam
        if msg == 0x0403:
            say("got %d %d" % (wparam, lparam))
            return 2 * wparam
        if msg == 0x0406:
            return self.send(wparam, 0x0403, lparam, 0) + 1
        if msg == WM_COPYDATA:
            text = data.split(b"\0", 1)[0].decode("latin-1")
            say("copydata %d %d %s" % (dwdata, len(data), text))
            return len(data)
        return 0

    def deliver(self, body):
        if len(body) < 40:
            raise Closed()
        kind, target, msg, wparam, lparam, dwdata, cbdata = struct.unpack_from("<IIIQqQI", body, 0)
        if kind != KIND_SEND or cbdata != len(body) - 40:
            raise Closed()
        data = body[40:]
        if target == BROADCAST:
            self.window_proc(msg, wparam, lparam, dwdata, data)
            return 0
        if target != self.hwnd:
            return 0
        return self.window_proc(msg, wparam, lparam, dwdata, data)

    # ---- serving this process's socket ----
    def accept_all(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            creds = conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
            _, uid, _ = struct.unpack("3i", creds)
            if uid != os.geteuid():
                conn.close()
                continue
            self.incoming[conn] = b""

    def drop(self, conn):
        self.incoming.pop(conn, None)
        self.busy.discard(conn)
        conn.close()

    def serve(self, conn):
        try:
            chunk = conn.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            chunk = b""
        if not chunk:
            self.drop(conn)
            return
        self.incoming[conn] += chunk
        try:
            while conn in self.incoming:
                kind_known = len(self.incoming[conn]) >= 8
                if kind_known:
                    (kind,) = struct.unpack_from("<I", self.incoming[conn], 4)
                    if kind != KIND_SEND:
                        raise Closed()
                body, rest = self.take_frame(self.incoming[conn])
                if body is None:
                    return
                self.incoming[conn] = rest
                self.busy.add(conn)
                result = self.deliver(body)
                self.busy.discard(conn)
                conn.sendall(self.encode_result(result))
        except (Closed, OSError):
            self.drop(conn)

    def ready_incoming(self, extra, timeout=None):
        """Waits for one of `extra` to be readable, serving this process's socket meanwhile."""
        while True:
            watched = [self.listener] + [c for c in self.incoming if c not in self.busy] + list(extra)
            try:
                readable, _, _ = select.select(watched, [], [], timeout)
            except InterruptedError:
                continue
            hit = [r for r in readable if r in extra]
            for r in readable:
                if r is self.listener:
                    self.accept_all()
                elif r in self.incoming and r not in self.busy:
                    self.serve(r)
            if hit or timeout is not None:
                return hit

    # ---- sending ----
    def send(self, hwnd, msg, wparam, lparam, dwdata=0, data=b""):
        pid = hwnd >> 8
        if pid == self.pid:
            return self.deliver(self.encode_send(hwnd, msg, wparam, lparam, dwdata, data)[4:])
        path = os.path.join(self.dir, "%d.sock" % pid)
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            conn.connect(path)
        except OSError:
            conn.close()
            return 0
        try:
            conn.sendall(self.encode_send(hwnd, msg, wparam, lparam, dwdata, data))
            buffer = b""
            while True:
                self.ready_incoming([conn])
                chunk = conn.recv(4096)
                if not chunk:
                    return 0
                buffer += chunk
                body, _ = self.take_frame(buffer)
                if body is not None:
                    kind, value = struct.unpack_from("<Iq", body, 0)
                    return value if kind == KIND_RESULT and len(body) == 12 else 0
        except (Closed, OSError, struct.error):
            return 0
        finally:
            conn.close()

    def broadcast(self, msg, wparam, lparam):
        self.window_proc(msg, wparam, lparam, 0, b"")
        for name in sorted(os.listdir(self.dir)):
            if not name.endswith(".sock") or not name[:-5].isdigit():
                continue
            pid = int(name[:-5])
            if pid != self.pid:
                self.send_to_process(pid, msg, wparam, lparam)

    def send_to_process(self, pid, msg, wparam, lparam):
        # Target 0xFFFF: every window of that process. A socket that refuses
        # connections belongs to a process that is gone; it is skipped.
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            conn.connect(os.path.join(self.dir, "%d.sock" % pid))
            conn.sendall(self.encode_send(BROADCAST, msg, wparam, lparam))
            # The result of a broadcast is not used; its arrival (or the
            # connection's end) tells that the process has finished with it.
            self.ready_incoming([conn])
            conn.recv(4096)
        except OSError:
            pass
        finally:
            conn.close()

    # ---- commands ----
    def command(self, line):
        words = line.split()
        if not words:
            return
        if words[0] == "send" and len(words) == 5:
            say("result %d" % self.send(int(words[1]), int(words[2], 0), int(words[3]), int(words[4])))
        elif words[0] == "copy" and len(words) == 4:
            data = words[3].encode("latin-1") + b"\0"
            say("result %d" % self.send(int(words[1]), WM_COPYDATA, self.hwnd, 0, int(words[2]), data))
        elif words[0] == "broadcast" and len(words) == 4:
            self.broadcast(int(words[1], 0), int(words[2]), int(words[3]))
            say("broadcast done")
        elif words[0] == "quit":
            self.close()
            sys.exit(0)

    def close(self):
        try:
            os.unlink(self.path)
        except OSError:
            pass

    def run(self):
        say("ready %d" % self.hwnd)
        stdin = sys.stdin.buffer.raw
        while True:
            hit = self.ready_incoming([stdin])
            if not hit:
                continue
            chunk = os.read(stdin.fileno(), 4096)
            if not chunk:
                self.close()
                return
            self.stdin_buffer += chunk
            while b"\n" in self.stdin_buffer:
                line, self.stdin_buffer = self.stdin_buffer.split(b"\n", 1)
                self.command(line.decode("latin-1"))


if __name__ == "__main__":
    Peer().run()
