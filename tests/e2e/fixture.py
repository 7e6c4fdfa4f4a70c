"""The local HTTPS fixture service: the service's stand-in for tests and the demo.

It serves the pages under site/, collects what pages report back (POST /report), and
offers a control channel through which a test runs JavaScript in the page that is
currently loaded (the page polls GET /control/next and posts /control/result).
Tests add routes of their own with `route()`.
"""

import fcntl
import json
import os
import queue
import select
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

SITE = Path(__file__).resolve().parent / "site"
CONTENT_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
                 ".png": "image/png", ".json": "application/json", ".pdf": "application/pdf"}


class Response:
    """An answer of a route. `stream` (an iterable of byte chunks, announced as `length`
    bytes in all) is sent after `body`, for large or slow answers; it is closed when the
    client goes away, so a generator learns how far it got in its `finally`."""

    def __init__(self, body=b"", status=200, content_type="text/plain; charset=utf-8", headers=None,
                 stream=None, length=None):
        self.body = body.encode() if isinstance(body, str) else body
        self.status = status
        self.headers = {"Content-Type": content_type, **(headers or {})}
        self.stream = stream
        self.length = len(self.body) if length is None else length


class _TLSServer(ThreadingHTTPServer):
    """Does each TLS handshake on the connection's own thread: a client that opens a
    connection and says nothing (browsers preconnect) must not stall every other one."""

    daemon_threads = True

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def handle_error(self, request, client_address):
        # A client that was killed mid-request (tests kill the web and network processes)
        # is no fault of the fixture's.
        if isinstance(sys.exc_info()[1], OSError):
            return
        super().handle_error(request, client_address)

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            connection = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        try:
            connection.settimeout(None)
            self.RequestHandlerClass(connection, client_address, self)
        finally:
            connection.close()


class Fixture:
    """One HTTPS server on 127.0.0.1; reachable as https://localhost:PORT and https://127.0.0.1:PORT."""

    LOCK_WAIT = 480  # seconds: less than a test's own time limit

    def __init__(self, port, cert_dir, site=SITE):
        self.port = port
        self._lock = self._take_port(port)
        self.site = Path(site)
        self.routes = {}
        self.requests = []
        self._reports = []
        self._reports_changed = threading.Condition()
        self._commands = {}  # client id -> queue of commands for that page
        self._commands_lock = threading.Lock()
        self._results = {}
        self._results_changed = threading.Condition()
        self._next_command = 0
        try:
            self._server = self._listen(port, cert_dir)
        except BaseException:
            self._lock.close()
            raise
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)

    def _listen(self, port, cert_dir):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(Path(cert_dir) / "fixture-cert.pem", Path(cert_dir) / "fixture-key.pem")
        return _TLSServer(("127.0.0.1", port), self._handler_class(), context)

    @property
    def origin(self):
        return f"https://localhost:{self.port}"

    def url(self, path="/"):
        return self.origin + path

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()
        self._lock.close()

    @classmethod
    def _take_port(cls, port):
        """The programs under test have the fixture's port built in, so every user of the
        port on this machine (test runs of several build trees, the demo) takes turns."""
        lock = open(os.path.join("/tmp", f"brindlewick-fixture-{port}.lock"), "w")
        deadline = time.monotonic() + cls.LOCK_WAIT
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return lock
            except BlockingIOError:
                if time.monotonic() > deadline:
                    lock.close()
                    raise RuntimeError(f"port {port} stayed taken by another fixture for {cls.LOCK_WAIT} s")
                time.sleep(0.2)

    def route(self, path, handler):
        """handler(request) -> Response, where request has .path, .query, .headers, .body, .method."""
        self.routes[path] = handler

    # --- reports -----------------------------------------------------------------
    def reports(self, kind=None):
        with self._reports_changed:
            return [r for r in self._reports if kind is None or r.get("kind") == kind]

    def wait_report(self, kind, predicate=lambda report: True, timeout=30, after=0):
        """The first report of `kind` (index >= after) that satisfies predicate; fails at the deadline."""
        deadline = time.monotonic() + timeout
        with self._reports_changed:
            while True:
                for index, report in enumerate(self._reports):
                    if index >= after and report.get("kind") == kind and predicate(report):
                        return report
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(f"no '{kind}' report within {timeout} s; got {self._reports[-10:]}")
                self._reports_changed.wait(remaining)

    def report_count(self):
        with self._reports_changed:
            return len(self._reports)

    def _add_report(self, report):
        if report.get("kind") == "loaded" and report.get("client"):
            self.current_client = report["client"]
        with self._reports_changed:
            self._reports.append(report)
            self._reports_changed.notify_all()

    # --- control channel -----------------------------------------------------------
    current_client = None

    def _queue_of(self, client):
        with self._commands_lock:
            return self._commands.setdefault(client, queue.Queue())

    def run_js(self, code, timeout=30, client=None):
        """Runs `code` (an expression, may be a promise) in a page and returns its JSON value.

        The page is the one that reported 'loaded' last, unless `client` names another. A page
        that has gone away never takes a command meant for its successor.
        """
        command_id = self.send_js(code, client)
        deadline = time.monotonic() + timeout
        with self._results_changed:
            while command_id not in self._results:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(f"the page did not run {code!r} within {timeout} s")
                self._results_changed.wait(remaining)
            result = self._results.pop(command_id)
        if result.get("error") is not None:
            raise RuntimeError(f"page error: {result['error']}")
        return result.get("value")

    def send_js(self, code, client=None):
        """Queues `code` for a page, like run_js, without waiting for its result: for code
        that replaces the page, whose result the navigation may cut off."""
        client = client or self.current_client
        if client is None:
            raise AssertionError("no page has loaded yet")
        self._next_command += 1
        self._queue_of(client).put({"id": self._next_command, "code": code})
        return self._next_command

    def _next_control(self, client, wait, gone=lambda: False):
        # A poll whose page has gone away (its network process was killed, say) must not
        # take a command that nobody would receive: `gone` tells when its connection closed.
        commands = self._queue_of(client)
        deadline = time.monotonic() + wait
        while (remaining := deadline - time.monotonic()) > 0 and not gone():
            try:
                command = commands.get(timeout=min(remaining, 0.2))
            except queue.Empty:
                continue
            if not gone():
                return command
            commands.put(command)
        return None

    def _add_result(self, result):
        with self._results_changed:
            self._results[result["id"]] = result
            self._results_changed.notify_all()

    # --- HTTP ------------------------------------------------------------------------
    def _handler_class(self):
        fixture = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _send(self, response):
                self.send_response(response.status)
                for name, value in response.headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(response.length))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(response.body)
                    if response.stream is not None:
                        self._send_stream(response.stream)

            def _send_stream(self, stream):
                try:
                    for chunk in stream:
                        self.wfile.write(chunk)
                except OSError:  # the client went away; ssl.SSLError is one too
                    self.close_connection = True
                finally:
                    if hasattr(stream, "close"):
                        stream.close()

            def _closed_by_client(self):
                # A client that waits for an answer sends nothing: a readable connection has
                # been closed.
                return bool(select.select([self.connection], [], [], 0)[0])

            def _request(self):
                parts = urlsplit(self.path)
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                request = type("Request", (), {})()
                request.method, request.path, request.headers, request.body = self.command, parts.path, self.headers, body
                request.query = {k: v[-1] for k, v in parse_qs(parts.query).items()}
                fixture.requests.append((self.command, self.path))
                return request

            def _dispatch(self):
                request = self._request()
                if request.path in fixture.routes:
                    return self._send(fixture.routes[request.path](request))
                if request.path == "/report" and request.method == "POST":
                    fixture._add_report(json.loads(request.body or b"{}"))
                    return self._send(Response(status=204))
                if request.path == "/control/next":
                    command = fixture._next_control(request.query.get("client", ""), float(request.query.get("wait", "10")),
                                                    self._closed_by_client)
                    if command is None and self._closed_by_client():
                        self.close_connection = True
                        return None
                    if command is None:
                        return self._send(Response(status=204))
                    return self._send(Response(json.dumps(command), content_type="application/json"))
                if request.path == "/control/result" and request.method == "POST":
                    fixture._add_result(json.loads(request.body))
                    return self._send(Response(status=204))
                return self._send(self._static(request.path))

            def _static(self, path):
                relative = "index.html" if path in ("", "/") else path.lstrip("/")
                target = (fixture.site / relative).resolve()
                if fixture.site.resolve() not in target.parents or not target.is_file():
                    return Response("not found", status=404)
                return Response(target.read_bytes(), content_type=CONTENT_TYPES.get(target.suffix, "application/octet-stream"))

            do_GET = do_POST = do_HEAD = _dispatch

        return Handler


def main():
    """Runs the fixture as the demo service until interrupted."""
    import argparse
    parser = argparse.ArgumentParser(description="Serve the local demo of the service over HTTPS.")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert-dir", required=True)
    arguments = parser.parse_args()
    with Fixture(arguments.port, arguments.cert_dir) as fixture:
        print(f"demo service at {fixture.origin}/", flush=True)
        try:
            while True:
                time.sleep(3600)
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
