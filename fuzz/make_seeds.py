#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/.

Usage: make_seeds.py OUT

The seeds come from the outside test suites kept in tests/data/ (JSONTestSuite,
the WPT URL cases) and from a few records and command lines written here, in
the input format each target expects (see the comment at the top of each
fuzz/<target>.cpp).
"""

import hashlib
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TEST_DATA = ROOT / "tests" / "data"
JSON_SUITE = TEST_DATA / "json-test-suite" / "test_parsing"
WPT_URL = TEST_DATA / "wpt-url"

# Seeds larger than this only slow the fuzzer down (scripts/fuzz caps inputs too).
MAX_SEED = 16384

# The wire types in the order json_fuzz.cpp numbers them; the first byte of an
# input selects type (byte % 13) and source (bytes when (byte / 13) is even).
WIRE_TYPES = [
    "Intent", "InputMap", "Proposal", "MultisigPubKey", "ErrorResponse",
    "RuntimeConfigResponse", "CreateTemplateResponse", "UpdateRuntimeConfigRequest",
    "BaseSignedMessage", "Signature", "Ed25519Scheme", "PasskeyScheme", "MultisigScheme",
]

ED25519 = {"Ed25519": {"pub_key": "pk", "signature": "sig"}}
PASSKEY = {"Passkey": {"authenticator_data": "a", "client_data": "c", "pub_key": "p",
                       "signature": "s"}}
MULTISIG = {"Multisig": {"pub_key": {"signers": {"b": 1, "a": [True, None, -2.5e-7]},
                                     "threshold": -9223372036854775808},
                         "signatures": [ED25519, PASSKEY,
                                        {"Multisig": {"pub_key": {"signers": {}, "threshold": 0},
                                                      "signatures": []}}]}}
INTENT = {"attrs": {"fields": {"amount": 18446744073709551615, "memo": "caf\u00e9 \"q\"\n",
                               "nested": {"x": [1.0, 1e2, -0.0, {}]}}},
          "id": "i-1", "template_id": "t-1"}

RECORDS = {
    "Intent": [INTENT, [[{"k": "v"}], "id", "tid"]],
    "InputMap": [{"fields": {}}, [{"a": 1}]],
    "Proposal": [{"url": "https://x.example/s", "intent_id": "i"}, ["i", "u"]],
    "MultisigPubKey": [{"signers": {"k": "v"}, "threshold": 2}, [{}, 9223372036854775807]],
    "ErrorResponse": [{"message": "no such intent"}, ["m"], {"Message": 1, "message": ""}],
    "RuntimeConfigResponse": [{"evidence_extractor_url": "http://e/"}],
    "CreateTemplateResponse": [{"template_id": "t"}],
    "UpdateRuntimeConfigRequest": [{"evidence_extractor_url": ""}],
    "BaseSignedMessage": [{"payload": INTENT, "signature": ED25519},
                          {"signature": MULTISIG, "payload": INTENT, "extra": [[[{}]]]},
                          [INTENT, PASSKEY]],
    "Signature": [ED25519, PASSKEY, MULTISIG],
    "Ed25519Scheme": [ED25519["Ed25519"], ["p", "s"]],
    "PasskeyScheme": [PASSKEY["Passkey"]],
    "MultisigScheme": [MULTISIG["Multisig"]],
}

# Hand-written documents that reach particular corners of the reader.
JSON_EXTRA = [
    b'{"message":"\\ud83d\\ude00\\u00e9\\/\\b\\f\\n\\r\\t"}',
    b'{"message":"a","message":"b"}',
    b'{"\\u006dessage":"x"}',
    b' \t\r\n["m"] \n',
    b'{"message":"x"} x',
    b'{"x":' + b'[' * 200 + b']' * 200 + b',"message":"deep skip"}',
    b'{"fields":' + b'[' * 130 + b']' * 130 + b'}',
    b'{"signers":{"a":1e400},"threshold":1}',
    b'{"signers":{},"threshold":9223372036854775808}',
    b'{"signers":{},"threshold":"5"}',
    b'"Ed25519"',
    b'{"Ed25519":{"pub_key":"p","signature":"s"},"Passkey":{}}',
    b'\xef\xbb\xbf{"message":"bom"}',
    b'{"message":"\xc3\x28"}',
    b'{"message":"\\u1"',
    b'{"x":"\\ud800\\n","message":"m"}',
    b'{"x":[0.',
    b'{,"message":"m"}',
    b'{"x":[1},"message":"m"}',
]


def write(directory, data):
    if len(data) > MAX_SEED:
        return
    directory.mkdir(parents=True, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    (directory / name).write_bytes(data)


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode()


def json_seeds(out):
    # json_diff_fuzz reads the same input format.
    for name in ("json_fuzz", "json_diff_fuzz"):
        json_seeds_into(out / name)


def json_seeds_into(directory):
    for index, type_name in enumerate(WIRE_TYPES):
        for record in RECORDS[type_name]:
            for source in (0, 1):
                selector = bytes([index + 13 * source])
                write(directory, selector + compact(record))
                write(directory, selector + json.dumps(record, indent=2).encode())
    for number, document in enumerate(JSON_EXTRA):
        write(directory, bytes([number % 26]) + document)
    # The suite is part of the repository: a missing file is an error, not fewer seeds.
    for number, path in enumerate(sorted(JSON_SUITE.iterdir())):
        document = path.read_bytes()
        # The document as a whole record of some type, then as a free JSON
        # value (InputMap fields) and as the value of an undeclared key.
        write(directory, bytes([number % 26]) + document)
        write(directory, bytes([1 + 13 * (number % 2)]) + b'{"fields":{"v":' + document + b"}}")
        write(directory, bytes([4 + 13 * (number % 2)]) + b'{"skip":' + document +
              b',"message":"m"}')


def url_seeds(out):
    directory = out / "url_fuzz"
    for case in json.loads((WPT_URL / "urltestdata.json").read_text(encoding="utf-8")):
        if not isinstance(case, dict):
            continue
        text = case["input"].encode("utf-8", "surrogatepass")
        base = case.get("base")
        write(directory, text)
        if base is not None:
            write(directory, base.encode("utf-8", "surrogatepass") + b"\0" + text)
    for case in json.loads((WPT_URL / "toascii.json").read_text(encoding="utf-8")):
        if isinstance(case, dict):
            write(directory, b"https://" + case["input"].encode("utf-8", "surrogatepass") + b"/x")
    for text in [b"http://user:pass@127.0.0.1:8080/api/?x=1#f", b"http://[::1]:80/a%2Fb",
                 b"http://127.0.0.1:1/api\0../config", b"localhost:8080/config"]:
        write(directory, text)


# Command lines after the program name, one argument per list item.
COMMAND_LINES = [
    ["--help"], ["--version"], ["-h"], ["-V"], [],
    ["http://h", "config", "get"],
    ["http://h", "config", "put", "--evidence-extractor-url", "http://e"],
    ["http://h", "config", "put", "--json-body", "b.json", "--json-body-template"],
    ["http://h", "intents", "submit", "--json-body=b.json"],
    ["http://h", "intents", "get", "--intent-id", "a/b c"],
    ["http://h", "proposals", "submit", "--intent-id", "i", "--url", "u"],
    ["http://h", "templates", "submit", "-"],
    ["http://h", "templates", "delete", "--template-id", ""],
    ["http://h", "templates", "submit", "--", "-file"],
    ["config", "get"], ["http://h", "config"], ["http://h", "intents", "help", "get"],
    ["http://h", "help", "templates", "submit"], ["http://h", "confg", "get"],
    ["http://h", "intents", "get", "--intent-i", "x"], ["http://h", "intents", "get", "--help"],
    ["http://h", "config", "get", "extra"], ["http://h", "proposals", "submit", "--url"],
    ["http://h", "intents", "get", "--intent-id", "a", "--intent-id", "b"],
    ["http://h", "templates", "--help"], ["http://h", "\udcff", "get"],
]


def args_seeds(out):
    directory = out / "args_fuzz"
    for line in COMMAND_LINES:
        write(directory, b"\0".join(arg.encode("utf-8", "surrogateescape") for arg in line))


def debug_form_seeds(out):
    directory = out / "debug_form_fuzz"
    for text in [b"", b"plain text", b"\x00\t\n\r\"\\\x7f\x80\xff", "caf\u00e9 \u200b\u0301"
                 .encode(), b"content-type\0application/json\0x-a\0\xe9\\\t\"",
                 b"\xf0\x9f\x98\x80\xed\xa0\x80\xc3"]:
        write(directory, text)


# The answers that answer_fuzz.cpp's server writes; the first byte picks the
# operation (byte % 3: config get, intents get, templates delete).
def http_answer(status_line, fields, body=b"", length=True):
    head = b"HTTP/1.1 " + status_line + b"\r\n" + b"".join(f + b"\r\n" for f in fields)
    if length:
        head += b"Content-Length: " + str(len(body)).encode() + b"\r\n"
    return head + b"\r\n" + body


ANSWERS = [
    http_answer(b"200 OK", [b"Content-Type: application/json"],
                b'{"evidence_extractor_url":"http://e/"}'),
    http_answer(b"200 OK", [b"Content-Type: application/json"],
                compact({"payload": INTENT, "signature": MULTISIG})),
    http_answer(b"404 Not Found", [b"HTTP/x: 200 ok"], b'{"message":"no such template"}\n'),
    http_answer(b"500 Internal Server Error", [b"X: 1", b" ", b"\t"], b'{"message":"m"}'),
    http_answer(b" 200 OK", [b"X-A: a", b"\t b  c ", b"Y:"], b'{"message":"m"}'),
    http_answer(b"101 Switching Protocols", [b"Upgrade: websocket"], length=False),
    b"HTTP/1.1 100 Continue\r\nA: 1\r\n\r\n" + http_answer(b"201 Created", [b"B: 2"]),
    http_answer(b"200 OK", [b"Transfer-Encoding: chunked"], length=False) +
    b"5\r\n{\"mes\r\n17;x=y\r\nsage\":\"chunked\"}\r\n0\r\nT: 1\r\n\r\n",
    http_answer(b"200 OK", [b"Connection: close"], b'{"template_id":"t"}', length=False),
    http_answer(b"302 Found", [b"Location: /config?again"]),
    http_answer(b"307 Temporary Redirect", [b"Location: http://elsewhere.test/x"]),
    http_answer(b"308 Permanent Redirect", [b"Location: ftp://x/"]),
    http_answer(b"301 Moved", [b"Location: http://[::1"]),
    http_answer(b"503 Service Unavailable", [b"Retry-After: 1"], b"<html></html>"),
    http_answer(b"500 Internal Server Error", [],
                b'{"message":"\\u001b[2J\\u001b[31mfake"}'),
    b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"evidence",
    b"HTTP/1.0 200 OK\r\n\r\n{}",
    b"HTTP/1.1 2000 OK\r\n\r\n",
    b"",
]


def answer_seeds(out):
    directory = out / "answer_fuzz"
    for answer in ANSWERS:
        for operation in range(3):
            write(directory, bytes([operation]) + answer)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    json_seeds(out)
    url_seeds(out)
    args_seeds(out)
    debug_form_seeds(out)
    answer_seeds(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
