#!/usr/bin/env python3
"""quellary-status's widget in Chromium, inside <iframe>s of a page from another origin.

Runs the real program on loopback against fake login and game servers (one up, one partial, one
down), and a second server on another address that serves a page framing the widgets. Checks: the
widgets load in their frames and say what the service says, in the visitor's language; their links
open the status page in a new tab; no console error and no Content-Security-Policy violation while
they show; the overview and a server's page refuse to be framed (the browser's log says so and
their frames stay empty); the badge of every server; dark and light. Saves screenshots.
"""

import argparse
import http.server
import os
import re
import sys
import tempfile
import threading
import time

from selenium.webdriver.common.by import By

from service_fixture import FakeServer, Service
from test_checks import Checks, new_browser


def problems_in_log(entries):
    return [e for e in entries
            if e.get("level") == "SEVERE" or "Content Security Policy" in e.get("message", "")
            or "Content-Security-Policy" in e.get("message", "")]


class FramingSite(threading.Thread):
    """Another origin: serves /widgets (frames that may show) and /refused (frames that must not)."""

    def __init__(self, address, status_base):
        super().__init__(daemon=True)
        pages = {
            "/widgets": """<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>A forum</title><link rel="icon" href="data:,"></head>
<body style="background:#e9ecf1;font-family:sans-serif;margin:16px">
<h1 style="font-size:18px">A listing site</h1>
<iframe id="all" src="%(base)s/embed" width="320" height="200" style="border:0;vertical-align:top"></iframe>
<iframe id="group" src="%(base)s/embed?group=Europe" width="320" height="150" style="border:0;vertical-align:top"></iframe>
<iframe id="one" src="%(base)s/embed/aden" width="260" height="130" style="border:0;vertical-align:top"></iframe>
<p><img id="badge" src="%(base)s/badge/status.svg" alt="status"></p>
</body></html>""",
            "/refused": """<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Framing</title><link rel="icon" href="data:,"></head><body>
<iframe id="overview" src="%(base)s/" width="400" height="200"></iframe>
<iframe id="server" src="%(base)s/server/aden" width="400" height="200"></iframe>
<iframe id="logo" src="%(base)s/logo" width="100" height="50"></iframe>
</body></html>""",
        }
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = pages.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                data = (body % {"base": status_base}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer((address, 0), Handler)
        self.base = "http://%s:%d" % (address, self.server.server_address[1])

    def run(self):
        self.server.serve_forever(poll_interval=0.2)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


CONFIG = """interval = 5
timezone = "UTC"
title = "Aden & Co <status>"
logo = "logo.svg"

[[server]]
name = "Aden"
login = "%(up)s:12106"
game = "%(up)s:17777"
group = "Europe"

[[server]]
name = "Giran <b>x50</b>"
login = "%(partial)s:12106"
game = "%(partial)s:17777"
group = "Europe"

[[server]]
name = "Dion"
login = "%(down)s:12106"
game = "%(down)s:17777"
group = "Asia"
"""


# A logo that would run a script, if anything let it.
LOGO = """<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" onload="document.documentElement.setAttribute('data-ran', 'onload')">
<script>document.documentElement.setAttribute("data-ran", "script");</script>
<circle cx="5" cy="5" r="5" fill="#2a7"/></svg>
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--greeting", required=True)
    parser.add_argument("--address", default="127.0.173.1")
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()
    os.makedirs(args.screenshots, exist_ok=True)
    prefix = args.address.rsplit(".", 1)[0]
    addresses = {"up": prefix + ".2", "partial": prefix + ".3", "down": prefix + ".4"}
    with open(args.greeting) as hex_file:
        greeting = bytes.fromhex(hex_file.readline().strip())

    checks = Checks()
    fakes = [FakeServer(addresses["up"], 12106, greeting), FakeServer(addresses["up"], 17777, b""),
             FakeServer(addresses["partial"], 12106, greeting)]
    for fake in fakes:
        fake.start()
    with tempfile.TemporaryDirectory() as scratch:
        config = os.path.join(scratch, "status.toml")
        with open(config, "w") as file:
            file.write(CONFIG % addresses)
        with open(os.path.join(scratch, "logo.svg"), "w") as file:
            file.write(LOGO)
        log = os.path.join(scratch, "service.log")
        service = Service(args.program, config, os.path.join(scratch, "history.sqlite"), args.address, log)
        site = FramingSite(prefix + ".5", service.base)
        site.start()
        try:
            # Every server checked once before the browser looks.
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline and "Not checked yet" in service.get("/embed")[1]:
                time.sleep(0.2)
            for language, run in (("en-US", run_english), ("ru", run_russian)):
                with tempfile.TemporaryDirectory() as profile:
                    browser = new_browser(profile, "1100,900", language)
                    try:
                        run(browser, service, site, args.screenshots, checks)
                    finally:
                        browser.quit()
        finally:
            site.stop()
            service.stop()
            for fake in fakes:
                fake.stop()
        if checks.failures:
            print(open(log).read())
    if checks.failures:
        print("%d checks failed" % len(checks.failures))
        return 1
    print("all checks passed")
    return 0


def frame_text(browser, frame_id):
    browser.switch_to.default_content()
    browser.switch_to.frame(browser.find_element(By.ID, frame_id))
    try:
        return browser.execute_script("return [document.URL, document.body ? document.body.innerText : '', "
                                      "document.querySelectorAll('.widget').length];")
    finally:
        browser.switch_to.default_content()


def run_english(browser, service, site, screenshots, checks):
    browser.get(site.base + "/widgets")
    time.sleep(1.0)
    url, text, widgets = frame_text(browser, "all")
    checks.expect(widgets == 1, "the widget of every server did not load in its frame: %r %r" % (url, text))
    checks.expect("Aden & Co <status>" in text, "the widget's heading: %r" % text)
    checks.expect("1 of 3 down, 1 partial" in text, "the widget's overall line: %r" % text)
    checks.expect("Giran <b>x50</b>" in text, "a hostile name is not shown as text: %r" % text)
    _, group, _ = frame_text(browser, "group")
    checks.expect("Aden" in group and "Giran" in group and "Dion" not in group, "the group's widget: %r" % group)
    _, one, _ = frame_text(browser, "one")
    checks.expect(one.startswith("Aden") and "Up" in one, "a server's widget: %r" % one)

    # Its links open the status page in a new tab, never inside the frame.
    browser.switch_to.frame(browser.find_element(By.ID, "all"))
    links = browser.execute_script(
        "return Array.from(document.querySelectorAll('a')).map(a => [a.href, a.target, a.rel]);")
    checks.expect(links and all(target == "_blank" and "noopener" in rel for _, target, rel in links),
                  "the widget's links: %r" % links)
    checks.expect(any(href == service.base + "/server/aden" for href, _, _ in links), "no link to Aden's page: %r" % links)
    checks.expect(not browser.find_elements(By.TAG_NAME, "script"), "a script in the widget")
    colour = browser.execute_script(
        "return getComputedStyle(document.querySelector('.state.st-down')).color;")
    checks.expect(colour not in ("rgb(0, 0, 0)", ""), "the widget's stylesheet does not apply: %r" % colour)
    browser.switch_to.default_content()

    badge = browser.execute_script("const i = document.getElementById('badge'); return [i.complete, i.naturalWidth];")
    checks.expect(badge[0] and badge[1] > 20, "the badge of every server did not load: %r" % badge)
    entries = browser.get_log("browser")
    checks.expect(not problems_in_log(entries), "console errors or violations with the widgets: %r" % problems_in_log(entries))
    browser.save_screenshot(os.path.join(screenshots, "widget-framed.png"))
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 960, "height": 330, "deviceScaleFactor": 1, "mobile": False})
    browser.save_screenshot(os.path.join(screenshots, "widget-docs.png"))
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia",
                            {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    time.sleep(0.3)
    browser.save_screenshot(os.path.join(screenshots, "widget-framed-dark.png"))
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    # The widget alone, as a screenshot for the documents.
    browser.set_window_size(360, 300)
    browser.get(service.base + "/embed")
    browser.save_screenshot(os.path.join(screenshots, "widget.png"))
    browser.set_window_size(1100, 900)
    entries = browser.get_log("browser")
    checks.expect(not problems_in_log(entries), "console errors or violations on the widget: %r" % problems_in_log(entries))

    # The logo: an image on the page, and on its own an SVG that runs nothing.
    browser.get(service.base + "/")
    logo = browser.execute_script(
        "const i = document.querySelector('img.logo'); return i ? [i.complete, i.naturalWidth] : null;")
    checks.expect(logo and logo[0] and logo[1] > 0, "the page's logo did not load: %r" % logo)
    entries = browser.get_log("browser")
    checks.expect(not problems_in_log(entries), "console errors or violations with the logo: %r" % problems_in_log(entries))
    browser.get(service.base + "/logo")
    time.sleep(0.3)
    ran = browser.execute_script("return document.documentElement.getAttribute('data-ran');")
    checks.expect(ran is None, "the logo's script ran: %r" % ran)
    browser.get_log("browser")  # its refused script is said there

    # Everything else refuses to be framed: the log says so and the frames show nothing of it.
    browser.get(site.base + "/refused")
    time.sleep(1.0)
    entries = browser.get_log("browser")
    refusals = [e["message"] for e in entries if "frame-ancestors 'none'" in e.get("message", "")]
    # The browser names only the framed page's origin: one refusal for each of the three.
    checks.expect(len(refusals) == 3 and all(service.base + "/" in m for m in refusals),
                  "framing the overview, a server's page and the logo was not refused thrice: %r" % entries)
    for frame_id in ("overview", "server", "logo"):
        url, text, _ = frame_text(browser, frame_id)
        checks.expect(not url.startswith(service.base) and "Aden" not in text,
                      "the framed %s shows %r at %r" % (frame_id, text[:80], url))
    browser.save_screenshot(os.path.join(screenshots, "widget-refused.png"))


def run_russian(browser, service, site, screenshots, checks):
    browser.get(site.base + "/widgets")
    time.sleep(1.0)
    url, text, widgets = frame_text(browser, "all")
    checks.expect(widgets == 1, "the Russian widget did not load: %r" % url)
    text = text.replace("\xa0", " ")
    checks.expect("1 из 3 не работает" in text and "Работает" in text, "the widget is not in Russian: %r" % text)
    browser.switch_to.frame(browser.find_element(By.ID, "all"))
    lang = browser.execute_script("return document.documentElement.lang;")
    browser.switch_to.default_content()
    checks.expect(lang == "ru", "the widget's <html lang> is %r" % lang)
    entries = browser.get_log("browser")
    checks.expect(not problems_in_log(entries), "console errors or violations in Russian: %r" % problems_in_log(entries))
    browser.save_screenshot(os.path.join(screenshots, "widget-framed-ru.png"))


if __name__ == "__main__":
    sys.exit(main())
