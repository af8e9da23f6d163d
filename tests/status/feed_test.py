#!/usr/bin/env python3
"""quellary-status's Atom feeds, read by a feed parser (Debian python3-feedparser).

Runs the real program on loopback against a login and game server that are missing at first and
come later, with notices that begin and end while it runs, and checks: the feeds parse as Atom
1.0 without a fault; an incident's start and then its end come; a notice comes into the feed at
its start and stays after its end, while the page shows it only in between; a notice taken out
of the file by a reload goes; the coming maintenance is there; ids and times are the same after
a restart; the pages link the feeds.
"""

import argparse
import datetime
import os
import re
import sys
import tempfile
import time

import feedparser

from service_fixture import FakeServer, Service
from test_checks import Checks

INTERVAL = 5
PNG = b"\x89PNG\r\n\x1a\n" + bytes(24)
SVG = b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"><rect width="1" height="1"/></svg>'


def read_feed(service, path="/feed.atom"):
    """The feed at path, as served and as the feed parser reads it (its links against the address)."""
    content_type, body = service.get(path)
    return content_type, feedparser.parse(body, response_headers={"content-location": service.base + path,
                                                                  "content-type": content_type})


def titles(parsed):
    return [entry.title for entry in parsed.entries]


def wait_for(what, condition, seconds):
    """Asks condition every quarter second until it holds or seconds have passed."""
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.25)


def config_text(server_address, now, with_always=True):
    start = now + datetime.timedelta(minutes=30)
    end = start + datetime.timedelta(minutes=20)
    soon_from = (now + datetime.timedelta(seconds=8)).strftime("%Y-%m-%dT%H:%M:%SZ")
    soon_until = (now + datetime.timedelta(seconds=16)).strftime("%Y-%m-%dT%H:%M:%SZ")
    text = """interval = %d
timezone = "UTC"
title = "Aden & Co <status>"
site = "https://aden.example/"
logo = "logo.img"

[[server]]
name = "Aden"
login = "%s:12106"
game = "%s:17777"
maintenance = ["daily %s-%s"]

[[server]]
name = "Giran"
host = "%s"
""" % (INTERVAL, server_address, server_address, start.strftime("%H:%M"), end.strftime("%H:%M"), server_address)
    if with_always:
        text += '\n[[notice]]\ntext = "Always <here> & there"\n'
    text += '\n[[notice]]\ntext = "Soon over"\nfrom = %s\nuntil = %s\n' % (soon_from, soon_until)
    text += '\n[[notice]]\ntext = "About Aden only"\nservers = ["Aden"]\n'
    return text


def check_valid(checks, where, content_type, parsed, base):
    checks.expect(content_type == "application/atom+xml; charset=utf-8", "%s is served as %r" % (where, content_type))
    checks.expect(not parsed.bozo, "%s does not parse cleanly: %r" % (where, parsed.get("bozo_exception")))
    checks.expect(parsed.version == "atom10", "%s is %r, not Atom 1.0" % (where, parsed.version))
    checks.expect(parsed.feed.get("id", "").startswith("urn:uuid:"), "%s has the id %r" % (where, parsed.feed.get("id")))
    checks.expect(parsed.feed.get("updated_parsed") is not None, "%s has no updated time" % where)
    for entry in parsed.entries:
        checks.expect(entry.get("id", "").startswith("urn:uuid:"), "%s: entry id %r" % (where, entry.get("id")))
        checks.expect(entry.get("updated_parsed") is not None, "%s: %r has no updated time" % (where, entry.title))
        checks.expect(entry.get("link", "").startswith(base + "/"), "%s: %r links %r" % (where, entry.title, entry.get("link")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--greeting", required=True, help="a login greeting as hex")
    parser.add_argument("--address", default="127.0.171.1")
    args = parser.parse_args()
    service_address = args.address
    server_address = re.sub(r"\.\d+$", ".2", service_address)
    with open(args.greeting) as hex_file:
        greeting = bytes.fromhex(hex_file.readline().strip())

    checks = Checks()
    with tempfile.TemporaryDirectory() as scratch:
        config = os.path.join(scratch, "status.toml")
        database = os.path.join(scratch, "history.sqlite")
        log = os.path.join(scratch, "service.log")
        started = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        with open(os.path.join(scratch, "logo.img"), "wb") as logo:
            logo.write(PNG)
        with open(config, "w") as file:
            file.write(config_text(server_address, started))
        service = Service(args.program, config, database, service_address, log)
        login = game = None
        try:
            login, game = run(checks, service, config, server_address, started, greeting, args, database, log)
        finally:
            for fake in (login, game):
                if fake:
                    fake.stop()
            if service.process.poll() is None:
                service.stop()
        if checks.failures:
            print(open(log).read())
    if checks.failures:
        print("%d checks failed" % len(checks.failures))
        return 1
    print("all checks passed")
    return 0


def run(checks, service, config, server_address, started, greeting, args, database, log):
    # Neither the login nor the game server is there: the first check opens an incident.
    parsed = wait_for("the incident", lambda: (lambda p: p if "Aden is down" in titles(p) else None)(read_feed(service)[1]), 15)
    checks.expect(parsed, "no incident came into the feed")
    content_type, parsed = read_feed(service)
    check_valid(checks, "/feed.atom", content_type, parsed, service.base)
    checks.expect(parsed.feed.title == "Aden & Co <status>", "the feed's title is %r" % parsed.feed.title)
    got = titles(parsed)
    checks.expect("Notice: Always <here> & there" in got, "the notice without times is not in the feed: %r" % got)
    checks.expect("Notice: About Aden only" in got, "the notice about Aden is not in the feed: %r" % got)
    checks.expect("Notice: Soon over" not in got, "a notice is in the feed before its start: %r" % got)
    checks.expect(any(t.startswith("Aden: maintenance on ") for t in got), "the coming maintenance is not in the feed: %r" % got)
    _, page = service.get("/")
    checks.expect("Always &lt;here&gt; &amp; there" in page, "the page does not show the notice that holds")
    checks.expect("Soon over" not in page, "the page shows a notice before its start")
    checks.expect("Maintenance on " in page, "the page does not show the coming maintenance")
    checks.expect('<link rel="alternate" type="application/atom+xml" href="/feed.atom"' in page, "the page links no feed")
    _, server_page = service.get("/server/aden")
    checks.expect('<link rel="alternate" type="application/atom+xml" href="/server/aden/feed.atom"' in server_page,
                  "the server's page links no feed of its own")

    # The servers come: the incident ends.
    login = FakeServer(server_address, 12106, greeting)
    game = FakeServer(server_address, 17777, b"")
    login.start()
    game.start()
    parsed = wait_for("the end", lambda: (lambda p: p if any(t.startswith("Aden is up again after ") for t in titles(p))
                                          else None)(read_feed(service)[1]), 3 * INTERVAL)
    checks.expect(parsed, "the incident's end did not come into the feed")

    # The timed notice: in the feed and on the page from its start, only in the feed after its end.
    soon_from = started + datetime.timedelta(seconds=8)
    soon_until = started + datetime.timedelta(seconds=16)
    time.sleep(max(0.0, (soon_from - datetime.datetime.now(datetime.timezone.utc)).total_seconds()) + 0.5)
    got = titles(read_feed(service)[1])
    checks.expect("Notice: Soon over" in got, "the notice is not in the feed at its start: %r" % got)
    _, page = service.get("/")
    checks.expect("Soon over" in page, "the page does not show the notice at its start")
    time.sleep(max(0.0, (soon_until - datetime.datetime.now(datetime.timezone.utc)).total_seconds()) + 0.5)
    got = titles(read_feed(service)[1])
    checks.expect("Notice: Soon over" in got, "the notice left the feed at its end: %r" % got)
    _, page = service.get("/")
    checks.expect("Soon over" not in page, "the page still shows the notice after its end")

    # A server's own feed: its incident and its notices, not Giran's.
    content_type, own = read_feed(service, "/server/aden/feed.atom")
    check_valid(checks, "/server/aden/feed.atom", content_type, own, service.base)
    got = titles(own)
    checks.expect("Aden is down" in got and "Notice: About Aden only" in got, "Aden's feed: %r" % got)
    _, giran = read_feed(service, "/server/giran/feed.atom")
    checks.expect("Notice: About Aden only" not in titles(giran) and "Aden is down" not in titles(giran),
                  "Giran's feed tells of Aden: %r" % titles(giran))

    # After a restart on the same history, the same entries with the same ids and times.
    before = {(e.id, e.title, e.updated) for e in read_feed(service)[1].entries}
    checks.expect(service.stop() == 0, "the service did not stop cleanly")
    service.__init__(args.program, config, database, service.base.split("//")[1].split(":")[0], log)
    after = {(e.id, e.title, e.updated) for e in read_feed(service)[1].entries}
    checks.expect(before == after, "the feed differs after a restart: %r against %r" % (sorted(before - after),
                                                                                         sorted(after - before)))

    # The logo, served from memory with the type its content has.
    content_type, body = service.get("/logo", raw=True)
    checks.expect(content_type == "image/png" and body == PNG, "the logo is served as %r" % content_type)
    checks.expect('<img class="logo" src="/logo"' in service.get("/")[1], "the page shows no logo")

    # Taken out of the file, a notice leaves the feed at the reload; a new logo is read then too.
    with open(config, "w") as file:
        file.write(config_text(server_address, started, with_always=False))
    with open(os.path.join(os.path.dirname(config), "logo.img"), "wb") as logo:
        logo.write(SVG)
    service.reload()
    gone = wait_for("the reload", lambda: "Notice: Always <here> & there" not in titles(read_feed(service)[1]), 10)
    checks.expect(gone, "a notice taken out of the file stays in the feed")
    checks.expect("Notice: Soon over" in titles(read_feed(service)[1]), "a kept notice left the feed at the reload")
    reloaded = wait_for("the new logo", lambda: service.get("/logo", raw=True)[1] == SVG, 10)
    checks.expect(reloaded and service.get("/logo")[0] == "image/svg+xml", "the logo was not read again at the reload")
    return login, game


if __name__ == "__main__":
    sys.exit(main())
