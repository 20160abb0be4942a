#!/usr/bin/env python3
"""A site for the window tests that refuses and comes back (standard library only).

  refusing-site.py ROOT FLAG LOG

Serves the files under ROOT on 127.0.0.1 (a free port, printed on the first line of standard
output); while the file FLAG exists every request is answered "429 Too Many Requests". LOG gets
one line per request: its status. A page's address is taken as sent, in UTF-8 or else in GBK
(the code page of a Chinese Windows), without its query.
"""
import functools
import http.server
import os
import sys

root, flag, log = sys.argv[1:4]


class Site(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        refusing = os.path.exists(flag)
        with open(log, "a") as out:
            out.write("429\n" if refusing else "200\n")
        if refusing:
            self.send_response(429)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        raw = self.path.encode("latin-1")
        try:
            path = raw.decode("utf-8")
        except UnicodeDecodeError:
            path = raw.decode("gbk", errors="replace")
        self.path = path.split("?")[0]
        super().do_GET()

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), functools.partial(Site, directory=root))
print(server.server_port, flush=True)
server.serve_forever()
