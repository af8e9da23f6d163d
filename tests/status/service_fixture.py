"""quellary-status run for a test on loopback, and fake login and game servers for it to check."""

import re
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request


class FakeServer(threading.Thread):
    """Accepts on address:port until stopped, sends greeting to each client, then closes."""

    def __init__(self, address, port, greeting):
        super().__init__(daemon=True)
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, port))
        self.listener.listen(16)
        self.listener.settimeout(0.2)
        self.greeting = greeting
        self.stopping = False

    def run(self):
        while not self.stopping:
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            with client:
                if self.greeting:
                    client.sendall(self.greeting)
                time.sleep(0.3)
        self.listener.close()

    def stop(self):
        self.stopping = True
        self.join(5)


class Service:
    """The program on listen, its port read from its log."""

    def __init__(self, program, config, database, listen, log):
        self.log = open(log, "a+")
        offset = self.log.tell()  # a restart appends: only its own lines count
        self.process = subprocess.Popen([program, "--config", config, "--database", database, "--listen", listen + ":0"],
                                        stdout=self.log, stderr=self.log)
        self.log_path = log
        deadline = time.monotonic() + 20
        self.port = None
        while time.monotonic() < deadline and self.port is None:
            with open(log) as text:
                text.seek(offset)
                found = re.findall(r"listening on [0-9.]+:(\d+)", text.read())
            if found:
                self.port = int(found[-1])
            else:
                time.sleep(0.1)
        if self.port is None:
            self.process.kill()
            sys.exit("the service did not say its port:\n" + open(log).read())
        self.base = "http://%s:%d" % (listen, self.port)

    def get(self, path, raw=False):
        """The type and body at path (the body's bytes with raw, else its text)."""
        with urllib.request.urlopen(self.base + path, timeout=10) as answer:
            body = answer.read()
            return answer.headers.get("Content-Type"), body if raw else body.decode("utf-8")

    def reload(self):
        self.process.send_signal(signal.SIGHUP)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None
