#!/usr/bin/python3
"""The update feed and package server of the integration tests (standard library only).

Serves the files below <www> over HTTPS and, on a second port, over plain HTTP:

  GET /files/<path>         the file with its Content-Length
  GET /unsized/<path>       the file without a length (the connection closes at its end)
  GET /redirect?to=<url>    302 to <url>
  GET /hits?path=<path>     {"hits": n}: how many GETs asked for that path so far
  anything else             404 with an HTML body

Usage: update_test_server.py <www> <ports-file> <cert> <key>; writes "<https> <http>" to the
ports file once both listen on 127.0.0.1.
"""

import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

www = os.path.realpath(sys.argv[1])
hits = {}
hits_lock = threading.Lock()
CHUNK = 1 << 20


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def local_file(self, relative):
        path = os.path.realpath(os.path.join(www, urllib.parse.unquote(relative)))
        if not path.startswith(www + os.sep) or not os.path.isfile(path):
            return None
        return path

    def send_file(self, path, sized):
        self.send_response(200)
        self.send_header("Content-Type", "application/gzip")
        if sized:
            self.send_header("Content-Length", str(os.path.getsize(path)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        with open(path, "rb") as f:
            while True:
                chunk = f.read(CHUNK)
                if not chunk:
                    break
                self.wfile.write(chunk)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        with hits_lock:
            hits[url.path] = hits.get(url.path, 0) + 1
        for prefix, sized in (("/files/", True), ("/unsized/", False)):
            if url.path.startswith(prefix):
                path = self.local_file(url.path[len(prefix):])
                if path:
                    return self.send_file(path, sized)
        if url.path == "/redirect" and "to" in query:
            self.send_response(302)
            self.send_header("Location", query["to"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path == "/hits":
            with hits_lock:
                count = hits.get(query.get("path", ""), 0)
            return self.send_body(200, json.dumps({"hits": count}).encode(), "application/json")
        self.send_body(404, b"<html><body>not here</body></html>", "text/html")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    ports_file, cert, key = sys.argv[2], sys.argv[3], sys.argv[4]
    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The handshake happens in the request's thread, so a stalled client holds up no one else.
    secure.socket = context.wrap_socket(secure.socket, server_side=True, do_handshake_on_connect=False)
    plain = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    with open(ports_file + ".tmp", "w") as f:
        f.write("%d %d\n" % (secure.server_address[1], plain.server_address[1]))
    os.rename(ports_file + ".tmp", ports_file)
    # Ends by itself once the rig's folder is gone.
    def watch():
        while os.path.isdir(www):
            time.sleep(1)
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()
    secure.serve_forever()


if __name__ == "__main__":
    main()
