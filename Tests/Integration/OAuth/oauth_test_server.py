#!/usr/bin/python3
"""A small OAuth 2.0 / OpenID Connect provider for the integration tests (standard library only).

Every path starts with a tenant name chosen by the test, so that tests running in parallel keep
their own clients, codes, tokens, modes and counters:

  GET  /<tenant>/authorize   redirects to redirect_uri with code and state (or with an error)
  POST /<tenant>/token       authorization_code (S256 verifier checked) and refresh_token grants
  GET  /<tenant>/control?... sets modes and reads counters (JSON)

Control parameters: clientSecret, email, name, expiresIn (number or "none"), scope (or "none"),
rotate=1|0, authorizeError=<code>, tokenMode=ok|error400|error500|empty500|notutf8-500|empty200,
hold=1 (token POSTs wait until release=1), addRefreshToken=<token>, accessToken=<token> (issued
instead of a random one, for a mail server that knows it), reset=1.
"""

import base64
import hashlib
import http.server
import json
import os
import secrets
import ssl
import sys
import threading
import urllib.parse


class Tenant:
    def __init__(self):
        self.client_secret = None
        self.email = "user@example.com"
        self.name = "Test User"
        self.expires_in = 3600
        self.scope = None  # None: echo the requested scope
        self.rotate = False
        self.authorize_error = None
        self.token_mode = "ok"
        self.hold = False
        self.release = threading.Event()
        self.codes = {}
        self.refresh_tokens = set()
        self.token_posts = 0
        self.last_form = None
        self.last_body = ""
        self.authorize_requests = 0
        self.access_token = None


tenants = {}
tenants_lock = threading.Lock()


def tenant(name):
    with tenants_lock:
        if name not in tenants:
            tenants[name] = Tenant()
        return tenants[name]


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def id_token(t):
    claims = {"iss": "tessary-test", "sub": "1"}
    if t.email is not None:
        claims["email"] = t.email
    if t.name is not None:
        claims["name"] = t.name
    header = b64url(json.dumps({"alg": "none", "typ": "JWT"}).encode())
    return header + "." + b64url(json.dumps(claims).encode()) + "."


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_json(self, status, obj):
        body = json.dumps(obj).encode()
        self.send_raw(status, body, "application/json")

    def send_raw(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def split(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        if len(parts) != 2:
            return None, None, {}
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        return parts[0], parts[1], {k: v[0] for k, v in query.items()}

    def do_GET(self):
        name, action, query = self.split()
        if name is None:
            return self.send_json(404, {"error": "not_found"})
        t = tenant(name)
        if action == "authorize":
            return self.authorize(t, query)
        if action == "control":
            return self.control(t, query)
        self.send_json(404, {"error": "not_found"})

    def authorize(self, t, query):
        t.authorize_requests += 1
        redirect = query.get("redirect_uri", "")
        state = query.get("state")
        if not redirect.startswith("http://127.0.0.1:") and not redirect.startswith("http://localhost:"):
            return self.send_json(400, {"error": "invalid_request"})
        params = {}
        if t.authorize_error:
            params["error"] = t.authorize_error
            params["error_description"] = "The user said <no>"
        elif query.get("code_challenge_method") != "S256" or not query.get("code_challenge"):
            params["error"] = "invalid_request"
        else:
            code = secrets.token_urlsafe(16)
            t.codes[code] = {
                "client_id": query.get("client_id"),
                "redirect_uri": redirect,
                "challenge": query.get("code_challenge"),
                "scope": query.get("scope", ""),
            }
            params["code"] = code
        if state is not None:
            params["state"] = state
        location = redirect + "?" + urllib.parse.urlencode(params, quote_via=urllib.parse.quote)
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def control(self, t, query):
        if query.get("reset") == "1":
            with tenants_lock:
                tenants.pop(self.split()[0], None)
            t = tenant(self.split()[0])
        for key, attribute in (("clientSecret", "client_secret"), ("email", "email"), ("name", "name")):
            if key in query:
                setattr(t, attribute, None if query[key] == "none" else query[key])
        if "expiresIn" in query:
            value = query["expiresIn"]
            t.expires_in = None if value == "none" else (float(value) if "." in value else int(value))
        if "scope" in query:
            t.scope = None if query["scope"] == "none" else query["scope"]
        if "rotate" in query:
            t.rotate = query["rotate"] == "1"
        if "authorizeError" in query:
            t.authorize_error = query["authorizeError"] or None
        if "tokenMode" in query:
            t.token_mode = query["tokenMode"]
        if "hold" in query:
            t.hold = query["hold"] == "1"
            t.release.clear()
        if query.get("release") == "1":
            t.release.set()
        if "addRefreshToken" in query:
            t.refresh_tokens.add(query["addRefreshToken"])
        if "accessToken" in query:
            t.access_token = query["accessToken"] or None
        self.send_json(200, {
            "tokenPosts": t.token_posts,
            "authorizeRequests": t.authorize_requests,
            "lastForm": t.last_form,
            "lastBody": t.last_body,
            "refreshTokens": sorted(t.refresh_tokens),
        })

    def do_POST(self):
        name, action, _ = self.split()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        if name is None or action != "token":
            return self.send_json(404, {"error": "not_found"})
        t = tenant(name)
        t.token_posts += 1
        t.last_body = body
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body, keep_blank_values=True).items()}
        t.last_form = form
        if t.hold:
            # Longer than a test waits for its callers to gather, so a slow machine never
            # releases a held request early.
            t.release.wait(90)
        mode = t.token_mode
        if mode == "error400":
            return self.send_json(400, {"error": "invalid_grant", "error_description": "Token has been revoked <test>"})
        if mode == "error500":
            return self.send_json(500, {"error": "server_error"})
        if mode == "empty500":
            return self.send_raw(500, b"", "text/plain")
        if mode == "notutf8-500":
            return self.send_raw(500, b"\xff\xfe\xfd", "application/octet-stream")
        if mode == "empty200":
            return self.send_raw(200, b"", "application/json")

        if self.headers.get("Content-Type") != "application/x-www-form-urlencoded":
            return self.send_json(400, {"error": "invalid_request", "error_description": "form expected"})
        if t.client_secret is not None and form.get("client_secret") != t.client_secret:
            return self.send_json(401, {"error": "invalid_client", "error_description": "client secret mismatch"})
        grant = form.get("grant_type")
        if grant == "authorization_code":
            entry = t.codes.pop(form.get("code", ""), None)
            if entry is None:
                return self.send_json(400, {"error": "invalid_grant", "error_description": "unknown code"})
            if entry["client_id"] != form.get("client_id") or entry["redirect_uri"] != form.get("redirect_uri"):
                return self.send_json(400, {"error": "invalid_grant", "error_description": "client or redirect mismatch"})
            verifier = form.get("code_verifier", "")
            if b64url(hashlib.sha256(verifier.encode()).digest()) != entry["challenge"]:
                return self.send_json(400, {"error": "invalid_grant", "error_description": "PKCE verification failed"})
            granted = entry["scope"] if t.scope is None else t.scope
            return self.issue(t, granted, with_id_token=True)
        if grant == "refresh_token":
            token = form.get("refresh_token", "")
            if token not in t.refresh_tokens:
                return self.send_json(400, {"error": "invalid_grant", "error_description": "unknown refresh token"})
            if t.rotate:
                t.refresh_tokens.discard(token)
            granted = form.get("scope") if t.scope is None else t.scope
            return self.issue(t, granted, with_id_token=t.email is not None or t.name is not None)
        return self.send_json(400, {"error": "unsupported_grant_type"})

    def issue(self, t, scope, with_id_token):
        response = {"access_token": t.access_token or "at-" + secrets.token_urlsafe(12), "token_type": "Bearer"}
        if t.expires_in is not None:
            response["expires_in"] = t.expires_in
        if scope is not None:
            response["scope"] = scope
        if form_grant_is_code(t) or t.rotate:
            new_token = "rt-" + secrets.token_urlsafe(12)
            t.refresh_tokens.add(new_token)
            response["refresh_token"] = new_token
        if with_id_token:
            response["id_token"] = id_token(t)
        self.send_json(200, response)


def form_grant_is_code(t):
    return (t.last_form or {}).get("grant_type") == "authorization_code"


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    context = None

    # The TLS handshake runs on the connection's own thread, so one silent client blocks nobody.
    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            request.close()
            return
        super().finish_request(request, client_address)


def main():
    port_file, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.context = context
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
