#!/usr/bin/env python3
"""A stand-in Zendral service for the end-to-end tests and the demo.

It speaks the seven operations of the Zendral API on 127.0.0.1 over HTTP/1.1,
keeps templates, intents and proposals in memory, and answers with the
statuses each operation documents and {"message": ...} error bodies. It is
strict on purpose: a request without "api-version: 0.4.1", without
"Accept: application/json", or with the wrong content type is refused with 400,
so that a client bug shows up as a failure instead of passing unnoticed.

Usage:
  zendral_standin.py [--port 0] [--prefix /api] [--log FILE] [--max-seconds N]

Once it listens it prints one line, "listening on http://127.0.0.1:PORT", to
standard output. It exits when its parent process goes away, after
--max-seconds, or on SIGTERM/SIGINT.

Misbehaviour for tests: POST /__standin/next (never under the prefix) with a
JSON object, or an array of them, queues answers. Each API request takes the
next queued entry, in arrival order; with the queue empty the service answers
normally. DELETE /__standin/next empties the queue. Keys of an entry (all
optional):

  status                 answer with this status instead of the service's own;
                         headers and body then default to nothing ("json" or
                         "body*" imply Content-Type: application/json)
  reason                 the reason phrase of the status line
  headers                [[name, value], ...] replacing the answer's headers
  json                   a JSON value to send as the body
  body / body_base64     the body as text (UTF-8) or as base64 bytes
  content_length         the Content-Length to declare (default: the body's
                         length); null sends none and ends the body by closing
  chunked                true: send the body with chunked transfer coding
  delay_before_headers   seconds to wait before anything is written
  delay_mid_body         seconds to wait after the first half of the body
  close_mid_body         true: close the connection after half of the body
  raw_base64             bytes written verbatim instead of an answer, then close
  repeat                 queue this entry this many times (a redirect chain is
                         a repeated 307 with a Location header)

Without "status" (and without "raw_base64") an entry keeps the service's own
answer and only applies the delays, the closing or the framing options.
"""

import argparse
import base64
import hashlib
import http
import json
import os
import signal
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

API_VERSION = "0.4.1"
JSON_TYPE = "application/json"
TEXT_TYPE = "text/plain"
CONTROL_PATH = "/__standin/next"

# Bounds, so that a misbehaving client or test cannot make the process grow or hang.
MAX_BODY = 128 * 1024 * 1024
MAX_QUEUE = 10_000
MAX_DELAY = 60.0
SOCKET_TIMEOUT = 60.0
JSON_DEPTH_LIMIT = 500

# The documented error statuses per operation; the service never answers
# another error status for an operation (405 and 404 for unknown routes
# aside, which belong to no operation).
DOCUMENTED = {
    "config_get": {500},
    "config_put": {400, 500},
    "intents_get": {404, 500},
    "intents_submit": {400, 500, 503},
    "proposals_submit": {400, 409, 500, 503},
    "templates_delete": {404, 500},
    "templates_submit": {400, 500},
}

I64_MIN = -(2**63)
I64_MAX = 2**63 - 1


class Refusal(Exception):
    """An error answer: status and the ErrorResponse message."""

    def __init__(self, status, message, headers=None):
        super().__init__(message)
        self.status = status
        self.message = message
        self.headers = headers or []


# --- JSON bodies -----------------------------------------------------------


def _reject_constant(name):
    raise ValueError(f"invalid number {name}")


def _unique_keys(pairs):
    obj = {}
    for key, value in pairs:
        if key in obj:
            raise ValueError(f"duplicate key `{key}`")
        obj[key] = value
    return obj


def parse_json_body(body):
    """Parses a request body as strict JSON (UTF-8, no NaN, no duplicate keys)."""
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError:
        raise Refusal(400, "request body is not valid UTF-8")
    try:
        value = json.loads(text, object_pairs_hook=_unique_keys, parse_constant=_reject_constant)
        # Escapes of lone UTF-16 surrogates decode to no character; refuse them as a strict
        # reader does, so that everything kept can be written back as UTF-8.
        json_bytes(value)
        return value
    except RecursionError:
        raise Refusal(400, "request body nests too deeply")
    except UnicodeEncodeError:
        raise Refusal(400, "request body is not JSON: lone surrogate in a string")
    except ValueError as error:
        raise Refusal(400, f"request body is not JSON: {error}")


def shown(text):
    """A path parameter for a message: bytes that were not UTF-8 become U+FFFD."""
    return "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in text)


def _require(obj, where, key, check, expected):
    if not isinstance(obj, dict):
        raise Refusal(400, f"{where}: expected an object")
    if key not in obj:
        raise Refusal(400, f"{where}: missing field `{key}`")
    if not check(obj[key]):
        raise Refusal(400, f"{where}: field `{key}` must be {expected}")
    return obj[key]


def _is_text(value):
    return isinstance(value, str)


def _is_object(value):
    return isinstance(value, dict)


def _is_i64(value):
    return isinstance(value, int) and not isinstance(value, bool) and I64_MIN <= value <= I64_MAX


def check_text_fields(obj, where, keys):
    for key in keys:
        _require(obj, where, key, _is_text, "a string")


def check_intent(intent, where):
    attrs = _require(intent, where, "attrs", _is_object, "an object")
    _require(attrs, where + ".attrs", "fields", _is_object, "an object")
    check_text_fields(intent, where, ("id", "template_id"))


def check_signature(signature, where, depth=0):
    if depth > JSON_DEPTH_LIMIT:
        raise Refusal(400, f"{where}: nests too deeply")
    if not isinstance(signature, dict) or len(signature) != 1:
        raise Refusal(400, f"{where}: expected an object with exactly one scheme key")
    (scheme, record), = signature.items()
    inner = f"{where}.{scheme}"
    if scheme == "Ed25519":
        check_text_fields(record, inner, ("pub_key", "signature"))
    elif scheme == "Passkey":
        check_text_fields(record, inner, ("authenticator_data", "client_data", "pub_key", "signature"))
    elif scheme == "Multisig":
        pub_key = _require(record, inner, "pub_key", _is_object, "an object")
        _require(pub_key, inner + ".pub_key", "signers", _is_object, "an object")
        _require(pub_key, inner + ".pub_key", "threshold", _is_i64, "a signed 64-bit integer")
        members = _require(record, inner, "signatures", lambda v: isinstance(v, list), "an array")
        for index, member in enumerate(members):
            check_signature(member, f"{inner}.signatures[{index}]", depth + 1)
    else:
        raise Refusal(400, f"{where}: unknown signature scheme `{scheme}`")


def json_bytes(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


# --- The service -------------------------------------------------------------


class Service:
    """The in-memory state of the stand-in and its seven operations."""

    def __init__(self, extractor_url):
        self.lock = threading.Lock()
        self.extractor_url = extractor_url
        self.templates = {}  # template ID -> source bytes
        self.intents = {}  # intent ID -> request body bytes, answered back as sent
        self.intent_templates = {}  # intent ID -> template ID
        self.proposals = {}  # intent ID -> proposal

    def config_get(self, _param, _body):
        with self.lock:
            return 200, json_bytes({"evidence_extractor_url": self.extractor_url})

    def config_put(self, _param, body):
        request = parse_json_body(body)
        url = _require(request, "body", "evidence_extractor_url", _is_text, "a string")
        with self.lock:
            self.extractor_url = url
            return 200, json_bytes({"evidence_extractor_url": url})

    def intents_submit(self, _param, body):
        message = parse_json_body(body)
        payload = _require(message, "body", "payload", _is_object, "an object")
        check_intent(payload, "body.payload")
        signature = _require(message, "body", "signature", lambda v: True, "")
        check_signature(signature, "body.signature")
        intent_id = payload["id"]
        template_id = payload["template_id"]
        with self.lock:
            if template_id not in self.templates:
                raise Refusal(400, f"template {template_id} does not exist")
            if intent_id in self.intents:
                raise Refusal(400, f"intent {intent_id} already exists")
            self.intents[intent_id] = body
            self.intent_templates[intent_id] = template_id
        return 200, b""

    def intents_get(self, intent_id, _body):
        with self.lock:
            stored = self.intents.get(intent_id)
        if stored is None:
            raise Refusal(404, f"intent {shown(intent_id)} not found")
        return 200, stored

    def proposals_submit(self, _param, body):
        proposal = parse_json_body(body)
        check_text_fields(proposal, "body", ("intent_id", "url"))
        intent_id = proposal["intent_id"]
        with self.lock:
            if intent_id not in self.intents:
                raise Refusal(400, f"intent {intent_id} does not exist")
            if self.intent_templates[intent_id] not in self.templates:
                raise Refusal(400, f"template of intent {intent_id} no longer exists")
            if intent_id in self.proposals:
                raise Refusal(409, f"intent {intent_id} already has a proposal")
            self.proposals[intent_id] = proposal
        return 200, b""

    def templates_submit(self, _param, body):
        try:
            body.decode("utf-8")
        except UnicodeDecodeError:
            raise Refusal(400, "template source is not valid UTF-8")
        if not body:
            raise Refusal(400, "template source is empty")
        template_id = hashlib.sha256(body).hexdigest()
        with self.lock:
            self.templates[template_id] = body
        return 200, json_bytes({"template_id": template_id})

    def templates_delete(self, template_id, _body):
        with self.lock:
            if self.templates.pop(template_id, None) is None:
                raise Refusal(404, f"template {shown(template_id)} not found")
        return 200, b""


# (method, collection path, takes a path parameter, operation, request content type)
ROUTES = [
    ("GET", "/config", False, "config_get", None),
    ("PUT", "/config", False, "config_put", JSON_TYPE),
    ("POST", "/intents", False, "intents_submit", JSON_TYPE),
    ("GET", "/intents/", True, "intents_get", None),
    ("POST", "/proposals", False, "proposals_submit", JSON_TYPE),
    ("POST", "/templates", False, "templates_submit", TEXT_TYPE),
    ("DELETE", "/templates/", True, "templates_delete", None),
]


def route(method, full_path, prefix):
    """Finds the operation for a request path: (route, parameter) or a Refusal."""
    if not full_path.startswith(prefix + "/"):
        raise Refusal(404, f"no such path {full_path}")
    path = full_path[len(prefix):]
    allowed = []
    for entry in ROUTES:
        route_method, base, has_param, _name, _type = entry
        if has_param:
            if not path.startswith(base):
                continue
            raw = path[len(base):]
            if "/" in raw:
                continue
            param = urllib.parse.unquote_to_bytes(raw).decode("utf-8", "surrogateescape")
        elif path == base:
            param = None
        else:
            continue
        if route_method == method:
            return entry, param
        allowed.append(route_method)
    if allowed:
        raise Refusal(405, f"method {method} not allowed", [("Allow", ", ".join(allowed))])
    raise Refusal(404, f"no such path {full_path}")


def header_values(headers, name):
    return [value for key, value in headers if key.lower() == name]


def check_headers(headers, content_type, has_body):
    """The strict checks every request goes through before its operation runs."""
    versions = header_values(headers, "api-version")
    if versions != [API_VERSION]:
        raise Refusal(400, f"expected exactly one api-version: {API_VERSION} header, got {versions}")
    accepts = header_values(headers, "accept")
    if accepts != [JSON_TYPE]:
        raise Refusal(400, f"expected exactly one Accept: {JSON_TYPE} header, got {accepts}")
    types = header_values(headers, "content-type")
    if content_type is None:
        if types or has_body:
            raise Refusal(400, "this operation takes no body and no Content-Type")
    elif types != [content_type]:
        raise Refusal(400, f"expected exactly one Content-Type: {content_type} header, got {types}")


# --- Misbehaviour queue -----------------------------------------------------


class AnswerQueue:
    """Queued answers for the next API requests, taken one per request in arrival order."""

    KEYS = {"status", "reason", "headers", "json", "body", "body_base64", "content_length",
            "chunked", "delay_before_headers", "delay_mid_body", "close_mid_body",
            "raw_base64", "repeat"}

    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []

    def add(self, document):
        entries = document if isinstance(document, list) else [document]
        checked = []
        for entry in entries:
            checked.extend([self._check(entry)] * int(entry.get("repeat", 1)))
        with self.lock:
            if len(self.entries) + len(checked) > MAX_QUEUE:
                raise Refusal(400, f"at most {MAX_QUEUE} queued answers")
            self.entries.extend(checked)
        return len(checked)

    def clear(self):
        with self.lock:
            self.entries.clear()

    def take(self):
        with self.lock:
            return self.entries.pop(0) if self.entries else None

    def _check(self, entry):
        if not isinstance(entry, dict):
            raise Refusal(400, "each queued answer must be an object")
        unknown = set(entry) - self.KEYS
        if unknown:
            raise Refusal(400, f"unknown keys {sorted(unknown)}")
        if "status" in entry and not (isinstance(entry["status"], int) and 100 <= entry["status"] <= 999):
            raise Refusal(400, "status must be a number from 100 to 999")
        replacing = {"reason", "headers", "json", "body", "body_base64"} & set(entry)
        if replacing and "status" not in entry:
            raise Refusal(400, f"{sorted(replacing)} need a status")
        repeat = entry.get("repeat", 1)
        if not (isinstance(repeat, int) and 1 <= repeat <= MAX_QUEUE):
            raise Refusal(400, f"repeat must be from 1 to {MAX_QUEUE}")
        for key in ("delay_before_headers", "delay_mid_body"):
            delay = entry.get(key, 0)
            if not (isinstance(delay, (int, float)) and 0 <= delay <= MAX_DELAY):
                raise Refusal(400, f"{key} must be from 0 to {MAX_DELAY} seconds")
        headers = entry.get("headers", [])
        if not (isinstance(headers, list) and all(
                isinstance(h, list) and len(h) == 2 and all(_is_latin1(x) for x in h)
                for h in headers)):
            raise Refusal(400, "headers must be a list of [name, value] pairs of Latin-1 text")
        if "reason" in entry and not _is_latin1(entry["reason"]):
            raise Refusal(400, "reason must be Latin-1 text")
        length = entry.get("content_length", 0)
        if length is not None and not (_is_i64(length) and length >= 0):
            raise Refusal(400, "content_length must be a number from 0 up, or null")
        try:
            for key in ("body_base64", "raw_base64"):
                if key in entry:
                    base64.b64decode(entry[key], validate=True)
        except (ValueError, TypeError):
            raise Refusal(400, "invalid base64")
        return entry


def _is_latin1(value):
    # Status lines and headers go on the wire as Latin-1, one byte per character.
    return isinstance(value, str) and all(ord(c) < 0x100 for c in value)


def entry_body(entry):
    if "json" in entry:
        return json_bytes(entry["json"])
    if "body_base64" in entry:
        return base64.b64decode(entry["body_base64"])
    if "body" in entry:
        return str(entry["body"]).encode("utf-8")
    return None


# --- HTTP -------------------------------------------------------------------


class RequestLog:
    """One JSON line per API request: method, raw target, headers in order, body (base64)."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="ascii") if path else None

    def record(self, method, target, version, headers, body):
        if self.file is None:
            return
        entry = {
            # Text fields carry the raw bytes as Latin-1 characters (one character per byte).
            "method": method,
            "target": target,
            "version": version,
            "headers": [[name, value] for name, value in headers],
            "body_base64": base64.b64encode(body).decode("ascii"),
        }
        line = json.dumps(entry, ensure_ascii=True) + "\n"
        with self.lock:
            self.file.write(line)
            self.file.flush()


class BadRequest(Exception):
    pass


class Handler(socketserver.StreamRequestHandler):
    """Reads HTTP/1.1 requests from one connection and answers them, one at a time."""

    timeout = SOCKET_TIMEOUT
    MAX_LINE = 64 * 1024
    MAX_HEADERS = 200

    def handle(self):
        try:
            while self.serve_one():
                pass
        except (OSError, BadRequest):
            pass

    def read_line(self):
        line = self.rfile.readline(self.MAX_LINE + 1)
        if len(line) > self.MAX_LINE:
            raise BadRequest("line too long")
        return line

    def serve_one(self):
        request_line = self.read_line()
        if not request_line:
            return False
        parts = request_line.rstrip(b"\r\n").decode("latin-1").split(" ")
        if len(parts) != 3 or not parts[2].startswith("HTTP/1."):
            self.write_simple(400, "malformed request line")
            return False
        method, target, version = parts
        headers = []
        while True:
            line = self.read_line()
            if line in (b"\r\n", b"\n"):
                break
            if not line or len(headers) >= self.MAX_HEADERS:
                self.write_simple(400, "malformed headers")
                return False
            name, sep, value = line.rstrip(b"\r\n").decode("latin-1").partition(":")
            if not sep:
                self.write_simple(400, "malformed header line")
                return False
            headers.append((name, value.strip(" \t")))

        if header_values(headers, "expect") == ["100-continue"]:
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.wfile.flush()
        body = self.read_body(headers)
        if body is None:
            return False

        connection = [v.lower() for v in header_values(headers, "connection")]
        keep_alive = version == "HTTP/1.1" and "close" not in connection

        path = target.split("?", 1)[0]
        if path == CONTROL_PATH:
            return self.control(method, body, keep_alive)

        self.server.log.record(method, target, version, headers, body)
        entry = self.server.queue.take()
        if entry is not None and "raw_base64" in entry:
            self.pause(entry, "delay_before_headers")
            self.wfile.write(base64.b64decode(entry["raw_base64"]))
            self.wfile.flush()
            return False
        if entry is not None and "status" in entry:
            body_out = entry_body(entry)
            default = [("Content-Type", JSON_TYPE)] if body_out is not None else []
            status = entry["status"]
            out_headers = [tuple(h) for h in entry.get("headers", default)]
            answer = (status, entry.get("reason"), out_headers, body_out or b"")
        else:
            answer = self.answer(method, path, headers, body)
        return self.send(answer, entry or {}, keep_alive)

    def read_body(self, headers):
        if [v.lower() for v in header_values(headers, "transfer-encoding")] == ["chunked"]:
            return self.read_chunked()
        lengths = header_values(headers, "content-length")
        if not lengths:
            return b""
        if len(set(lengths)) != 1 or not lengths[0].isdigit() or int(lengths[0]) > MAX_BODY:
            self.write_simple(400, "bad Content-Length")
            return None
        length = int(lengths[0])
        body = self.rfile.read(length)
        if len(body) != length:
            return None
        return body

    def read_chunked(self):
        chunks = []
        total = 0
        while True:
            size_line = self.read_line().split(b";", 1)[0].strip()
            try:
                size = int(size_line, 16)
            except ValueError:
                self.write_simple(400, "bad chunk size")
                return None
            total += size
            if total > MAX_BODY:
                self.write_simple(400, "body too large")
                return None
            if size == 0:
                # Trailer section up to the empty line.
                while self.read_line() not in (b"\r\n", b"\n", b""):
                    pass
                return b"".join(chunks)
            chunk = self.rfile.read(size)
            if len(chunk) != size:
                return None
            chunks.append(chunk)
            self.read_line()

    def answer(self, method, path, headers, body):
        """The service's own answer to an API request: (status, reason, headers, body)."""
        try:
            (_, _, _, name, content_type), param = route(method, path, self.server.prefix)
            check_headers(headers, content_type, bool(body))
            try:
                status, out = getattr(self.server.service, name)(param, body)
            except Refusal as refusal:
                assert refusal.status in DOCUMENTED[name], (name, refusal.status)
                raise
            out_headers = [("Content-Type", JSON_TYPE)] if out else []
            return status, None, out_headers, out
        except Refusal as refusal:
            out_headers = [("Content-Type", JSON_TYPE)] + refusal.headers
            return refusal.status, None, out_headers, json_bytes({"message": refusal.message})

    def control(self, method, body, keep_alive):
        try:
            if method == "DELETE":
                self.server.queue.clear()
                return self.write_simple(200, "queue emptied", keep_alive)
            if method != "POST":
                raise Refusal(405, "use POST or DELETE")
            queued = self.server.queue.add(parse_json_body(body))
            return self.write_simple(200, f"queued {queued}", keep_alive)
        except Refusal as refusal:
            return self.write_simple(refusal.status, refusal.message, keep_alive)

    def write_simple(self, status, message, keep_alive=False):
        return self.send((status, None, [("Content-Type", JSON_TYPE)],
                          json_bytes({"message": message})), {}, keep_alive)

    def pause(self, entry, key):
        delay = entry.get(key, 0)
        if delay:
            time.sleep(delay)

    def send(self, answer, entry, keep_alive):
        """Writes one answer, applying the framing and misbehaviour of a queued entry."""
        status, reason, headers, body = answer
        if reason is None:
            try:
                reason = http.HTTPStatus(status).phrase
            except ValueError:
                reason = "Unknown"
        chunked = bool(entry.get("chunked"))
        length = entry.get("content_length", len(body))
        lines = [f"HTTP/1.1 {status} {reason}"] + [f"{n}: {v}" for n, v in headers]
        if chunked:
            lines.append("Transfer-Encoding: chunked")
        elif length is not None:
            lines.append(f"Content-Length: {length}")
        else:
            keep_alive = False
        close_mid_body = bool(entry.get("close_mid_body"))
        if close_mid_body or "content_length" in entry:
            keep_alive = False
        if not keep_alive:
            lines.append("Connection: close")
        head = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")

        half = len(body) // 2
        pieces = [body[:half], body[half:]]
        if chunked:
            pieces = [b"%x\r\n%s\r\n" % (len(p), p) if p else b"" for p in pieces]
            pieces[1] += b"0\r\n\r\n"

        self.pause(entry, "delay_before_headers")
        self.wfile.write(head + pieces[0])
        self.wfile.flush()
        if close_mid_body:
            return False
        self.pause(entry, "delay_mid_body")
        self.wfile.write(pieces[1])
        self.wfile.flush()
        return keep_alive


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Each connection runs on its own thread; this bounds their number.
    MAX_CONNECTIONS = 64

    def __init__(self, port, service, log, prefix):
        self.service = service
        self.log = log
        self.queue = AnswerQueue()
        self.prefix = prefix
        self.slots = threading.BoundedSemaphore(self.MAX_CONNECTIONS)
        super().__init__(("127.0.0.1", port), Handler)

    def process_request(self, request, client_address):
        if not self.slots.acquire(timeout=SOCKET_TIMEOUT):
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def watch_parent(parent, deadline):
    """Ends the process when the parent that started it is gone or time is up."""
    while True:
        if os.getppid() != parent or time.monotonic() > deadline:
            os._exit(0)
        time.sleep(0.2)


def main():
    parser = argparse.ArgumentParser(description="A stand-in Zendral service on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one")
    parser.add_argument("--prefix", default="", help="base path of the API, such as /api")
    parser.add_argument("--log", help="append one JSON line per API request to this file")
    parser.add_argument("--max-seconds", type=float, default=900.0, help="exit after this long")
    parser.add_argument("--extractor-url", default="http://127.0.0.1:7070/extract",
                        help="initial evidence_extractor_url")
    args = parser.parse_args()
    if args.prefix and (not args.prefix.startswith("/") or args.prefix.endswith("/")):
        parser.error("--prefix must start with / and not end with /")

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    threading.Thread(target=watch_parent,
                     args=(os.getppid(), time.monotonic() + args.max_seconds),
                     daemon=True).start()

    server = Server(args.port, Service(args.extractor_url), RequestLog(args.log), args.prefix)
    print(f"listening on http://127.0.0.1:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
