#!/usr/bin/env python3
"""TimestampService.py: an RFC 3161 time-stamp service on 127.0.0.1 for the signing tests. The
n-th request gets the n-th ANSWER, and every request after the last gets the last:
  stamp      a time stamp from the authority in OPENSSL_CONFIG's default section;
  untrusted  a time stamp from its section "rogue", whose certificate no root given issues;
  down       status 500, as a service that has gone down;
  garbage    status 200 with bytes that are no time-stamp reply;
  silent     no answer at all, as a service that hangs.
Each request is served on a thread of its own, so a silent one holds up no other. Prints its
port once it listens, then serves until it is killed; appends each answer it gives, a line
each, to SERVED. Usage: TimestampService.py OPENSSL_CONFIG SERVED ANSWER..."""
import http.server
import subprocess
import sys
import tempfile
import threading

config, served_log, answers = sys.argv[1], sys.argv[2], sys.argv[3:]
lock = threading.Lock()


class Service(http.server.BaseHTTPRequestHandler):
    served = 0

    def do_POST(self):
        request = self.rfile.read(int(self.headers["Content-Length"]))
        with lock:
            Service.served += 1
            answer = answers[min(Service.served, len(answers)) - 1]
            with open(served_log, "a") as log:
                log.write(answer + "\n")
        if answer == "silent":
            threading.Event().wait()
        if answer == "down":
            self.send_error(500, "the time-stamp service is down")
            return
        if answer == "garbage":
            reply = b"this is no time-stamp reply"
        else:
            with tempfile.NamedTemporaryFile() as query:
                query.write(request)
                query.flush()
                section = ["-section", "rogue"] if answer == "untrusted" else []
                reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, *section,
                                        "-queryfile", query.name],
                                       capture_output=True, check=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


if len(sys.argv) < 4 or any(a not in ("stamp", "untrusted", "down", "garbage", "silent") for a in answers):
    sys.exit(__doc__)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
