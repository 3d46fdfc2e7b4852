#!/usr/bin/python3
"""A local RFC 3161 timestamp server for the signing tests, so that they need no network.

Usage: timestamps.py FOLDER

FOLDER holds tsa.cnf (an `openssl ts` configuration naming the signer certificate and key).
The server listens on 127.0.0.1 on a free port, which it writes to FOLDER/port, and answers
each POSTed timestamp query with `openssl ts -reply`.
"""

import http.server
import os
import subprocess
import sys
import tempfile


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as work:
            query_file = os.path.join(work, "query.tsq")
            reply_file = os.path.join(work, "reply.tsr")
            with open(query_file, "wb") as f:
                f.write(query)
            answered = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", query_file,
                                       "-out", reply_file], capture_output=True)
            if answered.returncode != 0:
                sys.stderr.write(answered.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            with open(reply_file, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        sys.stderr.write("timestamp request: " + (format % args) + "\n")


def main(argv):
    os.chdir(argv[1])
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    with open("port.new", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace("port.new", "port")
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv)
