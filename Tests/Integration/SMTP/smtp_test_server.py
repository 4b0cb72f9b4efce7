#!/usr/bin/python3
"""The SMTP server of the integration tests: Debian's aiosmtpd on loopback.

Three listeners, each on 127.0.0.1 and 127.0.0.2 with the same port (the certificate names
127.0.0.1 and localhost only, so 127.0.0.2 is the wrong host name):

  tls        implicit TLS; AUTH PLAIN, LOGIN and XOAUTH2
  starttls   plain TCP with STARTTLS required before MAIL and AUTH
  loginonly  implicit TLS; AUTH LOGIN and XOAUTH2 (no PLAIN offered)

Users: any login; the password of login L is "secret-" + L, its OAuth token "token-for-" + L.
A login starting with "noplain" is refused over PLAIN (535) and accepted over LOGIN.
Recipients starting with "reject" get 550, with "forward" 251. A sender starting with
"refuse-data" gets 554 after its data.

Every accepted message is written to <state>/received/<sender>-<n>.json (sender made file-safe,
n counting from 1) with the envelope, the bytes after de-stuffing (Base64), whether the session was
under TLS, and how it authenticated.
"""

import asyncio
import base64
import json
import logging
import os
import re
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

HOSTNAME = "smtp.tessary.test"
ADDRESSES = ("127.0.0.1", "127.0.0.2")
MAX_LIFETIME_SECONDS = 2 * 3600
XOAUTH2_ERROR = {"status": "401", "schemes": "bearer", "scope": "https://mail.tessary.test/"}


def attempts(session):
    if not hasattr(session, "tessary_attempts"):
        session.tessary_attempts = []
    return session.tessary_attempts


def authenticator(server, session, envelope, mechanism, auth_data):
    attempts(session).append(mechanism)
    if not isinstance(auth_data, LoginPassword):
        return AuthResult(success=False, handled=False)
    login = auth_data.login.decode("utf-8", "replace")
    password = auth_data.password.decode("utf-8", "replace")
    if mechanism == "PLAIN" and login.startswith("noplain"):
        return AuthResult(success=False, handled=False)
    if password != "secret-" + login:
        return AuthResult(success=False, handled=False)
    return AuthResult(success=True, auth_data={"login": login, "mechanism": mechanism})


class Handler:
    def __init__(self, received):
        self.received = received
        self.counts = {}

    async def auth_XOAUTH2(self, server, args):
        attempts(server.session).append("XOAUTH2")
        if len(args) == 1:
            blob = await server.challenge_auth("")
            if blob is None or not isinstance(blob, bytes):
                return AuthResult(success=False, handled=True)
        else:
            try:
                blob = base64.b64decode(args[1], validate=True)
            except Exception:
                await server.push("501 5.5.2 Can't decode base64")
                return AuthResult(success=False, handled=True)
        fields = dict(part.split("=", 1) for part in blob.decode("utf-8", "replace").split("\x01") if "=" in part)
        login = fields.get("user", "")
        if fields.get("auth") == "Bearer token-for-" + login and login:
            return AuthResult(success=True, auth_data={"login": login, "mechanism": "XOAUTH2"})
        # RFC 7628: an error challenge, the client's empty response, then the final reply.
        answer = await server.challenge_auth(json.dumps(XOAUTH2_ERROR).encode())
        if not isinstance(answer, bytes):
            return AuthResult(success=False, handled=True)
        return AuthResult(success=False, handled=False, message="535 5.7.8 Username and Password not accepted")

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("reject"):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        if address.startswith("forward"):
            return "251 2.1.5 User not local; will forward"
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        sender = envelope.mail_from or ""
        if sender.startswith("refuse-data"):
            return "554 5.6.0 Message refused by content filter"
        auth = session.auth_data if isinstance(session.auth_data, dict) else None
        record = {
            "mail_from": sender,
            "mail_options": envelope.mail_options,
            "rcpt_tos": envelope.rcpt_tos,
            "data": base64.b64encode(envelope.original_content or b"").decode(),
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "login": auth["login"] if auth else None,
            "mechanism": auth["mechanism"] if auth else None,
            "attempts": list(getattr(session, "tessary_attempts", [])),
        }
        safe = re.sub(r"[^A-Za-z0-9@._-]", "_", sender) or "_"
        n = self.counts.get(safe, 0) + 1
        self.counts[safe] = n
        path = os.path.join(self.received, "%s-%d.json" % (safe, n))
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(path + ".tmp", path)
        return "250 2.0.0 OK queued"


def bind_pair():
    """Sockets on both loopback addresses sharing one free port."""
    for _ in range(50):
        first = socket.socket()
        first.bind((ADDRESSES[0], 0))
        port = first.getsockname()[1]
        second = socket.socket()
        try:
            second.bind((ADDRESSES[1], port))
        except OSError:
            first.close()
            second.close()
            continue
        return port, [first, second]
    raise RuntimeError("no port free on both loopback addresses")


async def main():
    state, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
    received = os.path.join(state, "received")
    os.makedirs(received, exist_ok=True)
    handler = Handler(received)

    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(cert, key)

    loop = asyncio.get_running_loop()
    listeners = {
        "tls": (dict(auth_require_tls=False), tls),
        "starttls": (dict(tls_context=tls, require_starttls=True, auth_require_tls=True), None),
        "loginonly": (dict(auth_require_tls=False, auth_exclude_mechanism=["PLAIN"]), tls),
    }
    ports = {}
    servers = []
    for name, (options, implicit) in listeners.items():
        port, sockets = bind_pair()
        ports[name] = port

        def factory(options=options):
            return SMTP(handler, hostname=HOSTNAME, authenticator=authenticator, timeout=60, **options)

        for sock in sockets:
            sock.listen(32)
            servers.append(await loop.create_server(factory, sock=sock, ssl=implicit))

    with open(os.path.join(state, "ports.tmp"), "w") as f:
        json.dump(ports, f)
    os.rename(os.path.join(state, "ports.tmp"), os.path.join(state, "ports.json"))
    # Normally ended by the rig's stop; a run interrupted before it (or a removed build folder)
    # must not leave the server behind for good.
    started = loop.time()
    while os.path.isdir(state) and loop.time() - started < MAX_LIFETIME_SECONDS:
        await asyncio.sleep(2)


if __name__ == "__main__":
    logging.basicConfig(level=logging.WARNING)
    # aiosmtpd warns about its own deprecated session field on every login.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
