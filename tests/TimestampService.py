#!/usr/bin/env python3
"""TimestampService.py: an RFC 3161 time-stamp service on 127.0.0.1 for the signing tests,
answering with `openssl ts -reply`: the first ANSWERS requests get a time stamp, every later
one fails with status 500, as a service that goes down does. Prints its port once it listens,
then serves until it is killed. Usage: TimestampService.py OPENSSL_CONFIG ANSWERS"""
import http.server
import subprocess
import sys
import tempfile

config, answers = sys.argv[1], int(sys.argv[2])


class Service(http.server.BaseHTTPRequestHandler):
    served = 0

    def do_POST(self):
        request = self.rfile.read(int(self.headers["Content-Length"]))
        Service.served += 1
        if Service.served > answers:
            self.send_error(500, "the time-stamp service is down")
            return
        with tempfile.NamedTemporaryFile() as query:
            query.write(request)
            query.flush()
            reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile",
                                    query.name], capture_output=True, check=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Service)
print(server.server_address[1], flush=True)
server.serve_forever()
