#!/usr/bin/env python3
"""The status pages in a real browser: Chromium headless through Selenium.

Starts page_fixture_server on a loopback address, then checks on the overview and a server's page:
the rows and the 90 day segments of every server, a segment's tooltip, that the names stay text,
that the stylesheet applies, no console errors and no Content-Security-Policy violations (read
from the browser's log, which a page that breaks the policy on purpose shows to be read), no
horizontal scroll on a 360 px wide phone, and the dark scheme. At 360, 600 and 1280 px: an empty
chart's words at least the size of the page's text, the same space below the heading on every
page, the charts' millisecond labels beside their lines, not under them, and every text of a chart
(scale, hours or days, names of locations) at least 11 px tall and clear of the others. Then each language:
its texts (none left in English), its switcher, links that keep it, nothing past its box at 360 px
and 1280 px, and no console error. Saves screenshots on the way.
"""

import argparse
import os
import re
import select
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.by import By

from test_checks import Checks, new_browser

SERVERS = 40
DAYS = 90


def start_server(program, address, seconds):
    """Starts the fixture server and returns it with the port it printed."""
    server = subprocess.Popen([program, address, str(SERVERS), str(seconds)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([server.stdout], [], [], 20)
    if not ready:
        server.kill()
        sys.exit("the fixture server did not say its port")
    line = server.stdout.readline().split()
    if len(line) != 2 or line[0] != "port":
        server.kill()
        sys.exit("the fixture server said: %r" % line)
    return server, int(line[1])


def problems_in_log(entries):
    """The entries of the browser's log that are errors or policy violations."""
    return [e for e in entries
            if e.get("level") == "SEVERE" or "Content Security Policy" in e.get("message", "")
            or "Content-Security-Policy" in e.get("message", "")]


def page_width(browser):
    return browser.execute_script(
        "return [document.documentElement.scrollWidth, document.body.scrollWidth, window.innerWidth];")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--address", default="127.0.0.61")
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--catalogs", required=True, help="the folder of the pages' .po catalogs")
    args = parser.parse_args()
    os.makedirs(args.screenshots, exist_ok=True)

    server, port = start_server(args.server, args.address, 240)
    base = "http://%s:%d" % (args.address, port)
    checks = Checks()
    with tempfile.TemporaryDirectory() as profile:
        browser = new_browser(profile)
        try:
            run(browser, base, args.screenshots, checks)
            run_sizes(browser, base, checks)
            run_languages(browser, base, args.screenshots, args.catalogs, checks)
        finally:
            browser.quit()
            server.stdin.close()  # the server's signal to stop
            try:
                checks.expect(server.wait(10) == 0, "the fixture server ended with %s" % server.returncode)
            except subprocess.TimeoutExpired:
                server.kill()
                checks.expect(False, "the fixture server did not stop when its input ended")
    if checks.failures:
        print("%d checks failed" % len(checks.failures))
        return 1
    print("all checks passed")
    return 0


def run(browser, base, screenshots, checks):
    # The log is read, and a violation shows in it: a page that breaks the policy on purpose.
    browser.get(base + "/csp-canary")
    time.sleep(0.5)
    canary = browser.get_log("browser")
    checks.expect(any("Content Security Policy" in e["message"] for e in canary),
                  "a page that breaks the policy shows no violation in the log: %r" % canary)

    # The icon the pages link, which browsers also ask for on their own (headless Chromium does not,
    # so it is asked for here): an SVG, and no error for it.
    browser.get(base + "/favicon.ico")
    icon_type = browser.execute_script("return document.contentType;")
    checks.expect(icon_type == "image/svg+xml", "/favicon.ico is %r" % icon_type)
    checks.expect(browser.find_elements(By.TAG_NAME, "svg"), "/favicon.ico holds no SVG")
    entries = browser.get_log("browser")
    checks.expect(not problems_in_log(entries), "errors for the icon: %r" % problems_in_log(entries))

    # The overview.
    browser.get(base + "/")
    icons = [link.get_attribute("href") for link in browser.find_elements(By.CSS_SELECTOR, "link[rel=icon]")]
    checks.expect(icons == [base + "/favicon.ico"], "the overview links the icons %r" % icons)
    rows = browser.find_elements(By.CSS_SELECTOR, "li.server")
    checks.expect(len(rows) == SERVERS, "%d server rows, not %d" % (len(rows), SERVERS))
    for row in rows:
        segments = row.find_elements(By.CSS_SELECTOR, ".days > i")
        checks.expect(len(segments) == DAYS, "%s: %d day segments" % (row.get_attribute("id"), len(segments)))
    overall = browser.find_element(By.ID, "overall").text
    checks.expect(overall == "4 of 40 down, 4 partial, 4 slow, 2 in maintenance, 1 not checked yet, 1 check not done",
                  "overall line: %r" % overall)

    # Tooltips: every segment has one; the first server's day 50 has no counted checks.
    first = browser.find_element(By.ID, "s-server-1").find_elements(By.CSS_SELECTOR, ".days > i")
    tooltip = re.compile(r"^\d{4}-\d{2}-\d{2}: (no data|100 % up|\d+(\.\d\d)? % up, "
                         r"(no incidents|\d+ incidents?)(, .+ down)?)$")
    for segment in first:
        checks.expect(tooltip.match(segment.get_attribute("title") or ""),
                      "segment tooltip %r" % segment.get_attribute("title"))
    checks.expect(first[49].get_attribute("title").endswith(": no data"),
                  "day 50 of server 1: %r" % first[49].get_attribute("title"))
    checks.expect(first[49].get_attribute("class") == "none", "day 50 of server 1 is not grey")
    today = first[-1].get_attribute("title")
    checks.expect(today.startswith(time.strftime("%Y-%m-%d", time.gmtime())), "last segment is not today: %r" % today)

    # The stylesheet applies: a full day is coloured, an empty one differs.
    full = browser.find_element(By.CSS_SELECTOR, ".days > i:not([class])")
    colour = full.value_of_css_property("background-color")
    checks.expect(colour not in ("rgba(0, 0, 0, 0)", "transparent"), "day segments have no colour: " + colour)

    # Hostile names stay text.
    checks.expect(not browser.find_elements(By.TAG_NAME, "script"), "a script element on the overview")
    checks.expect(not browser.find_elements(By.TAG_NAME, "img"), "an img element on the overview")
    name = browser.find_element(By.CSS_SELECTOR, "#s-server-22 .name a").text
    checks.expect(name == "<script>alert(1)</script> \"Quoted\" & 'single'", "hostile name shown as %r" % name)

    # Where it is checked from: a row by location only where several have checked it.
    for slug, places in (("server-1", 0), ("server-2", 3)):
        shown = browser.find_elements(By.CSS_SELECTOR, "#s-%s dl.locations > div" % slug)
        checks.expect(len(shown) == places, "%s: %d locations shown, not %d" % (slug, len(shown), places))
    lone = browser.find_element(By.ID, "s-server-1").text
    checks.expect("frankfurt" not in lone, "a server checked from one location names it: %r" % lone)

    browser.save_screenshot(os.path.join(screenshots, "overview-desktop.png"))
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 1100, "height": 1400, "deviceScaleFactor": 1, "mobile": False})
    browser.save_screenshot(os.path.join(screenshots, "overview-tall.png"))
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia",
                            {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    dark = browser.execute_script("return getComputedStyle(document.body).backgroundColor;")
    browser.save_screenshot(os.path.join(screenshots, "overview-dark.png"))
    browser.execute_cdp_cmd("Emulation.setEmulatedMedia",
                            {"features": [{"name": "prefers-color-scheme", "value": "light"}]})
    light = browser.execute_script("return getComputedStyle(document.body).backgroundColor;")
    checks.expect(dark != light, "the dark scheme has the light background " + light)

    # The filters ask for the page again without a script: the down servers, by the form.
    from selenium.webdriver.support.ui import Select
    Select(browser.find_element(By.CSS_SELECTOR, "form.filters select[name=state]")).select_by_value("down")
    browser.find_element(By.CSS_SELECTOR, "form.filters button[type=submit]").click()
    time.sleep(0.5)
    checks.expect("state=down" in browser.current_url, "the form led to %s" % browser.current_url)
    rows = browser.find_elements(By.CSS_SELECTOR, "li.server")
    checks.expect(len(rows) == 4, "%d rows for the down servers, not 4" % len(rows))
    shown = browser.find_element(By.ID, "shown").text
    checks.expect(shown == "Servers 1–4 of 4 that match (40 in all).", "the filtered page says %r" % shown)
    browser.save_screenshot(os.path.join(screenshots, "overview-down.png"))

    # At 500 and 360 px the bar still shows its days: each segment of some width, apart from the next;
    # a phone shows the last 45, each at least 4 px wide, and its scale starts at the first of them.
    for width, days, widest in ((500, DAYS, 1.5), (360, 45, 4)):
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 400})
        browser.get(base + "/")
        boxes = browser.execute_script(
            "return Array.from(document.querySelectorAll('#s-server-1 .days > i')).filter("
            "e => e.getBoundingClientRect().width > 0).map("
            "e => [e.getBoundingClientRect().left, e.getBoundingClientRect().right, e.title]);")
        checks.expect(len(boxes) == days, "%d px: %d segments shown, not %d" % (width, len(boxes), days))
        narrow = [i for i, (left, right, _) in enumerate(boxes) if right - left < widest]
        checks.expect(not narrow, "%d px: segments narrower than %s px: %r" % (width, widest, narrow[:5]))
        scale = browser.find_element(By.CSS_SELECTOR, "#s-server-1 .days-scale").text.split("\n")[0]
        checks.expect(boxes and boxes[0][2].startswith(scale + ":"),
                      "%d px: the scale starts at %r, the first day shown is %r" % (width, scale, boxes[0][2] if boxes else None))
        touching = [i for i in range(1, len(boxes)) if boxes[i][0] - boxes[i - 1][1] < 0.5]
        checks.expect(not touching, "%d px: segments without a gap before them: %r" % (width, touching[:5]))
        browser.save_screenshot(os.path.join(screenshots, "overview-%d.png" % width))
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    # A server's page: its charts, incidents and log.
    browser.get(base + "/server/server-24")
    # Each chart drawn twice, wide and narrow, and one of them shown.
    charts = browser.find_elements(By.CSS_SELECTOR, "svg.chart")
    shown = [c for c in charts if c.is_displayed()]
    checks.expect(len(charts) == 4 and len(shown) == 2, "%d charts on a server's page, %d shown" % (len(charts), len(shown)))
    checks.expect([c.get_attribute("class") for c in shown] == ["chart wide"] * 2,
                  "a desktop shows the charts %r" % [c.get_attribute("class") for c in shown])
    lines = browser.find_elements(By.CSS_SELECTOR, "svg.chart polyline")
    checks.expect(len(lines) >= 2, "the charts draw %d lines" % len(lines))
    incidents = browser.find_elements(By.CSS_SELECTOR, "table.incidents tbody tr")
    checks.expect(len(incidents) == 3, "%d incidents" % len(incidents))
    log = browser.find_element(By.CSS_SELECTOR, "pre.log").text
    checks.expect("Checking login server..." in log, "the log: %r" % log)
    checks.expect(len(browser.find_elements(By.CSS_SELECTOR, ".days > i")) == DAYS, "server page day bar")
    checks.expect(not browser.find_elements(By.CSS_SELECTOR, "dl.locations, .unreachable, .chart-frame .legend"),
                  "the page of a server checked from one location has words by location")
    browser.save_screenshot(os.path.join(screenshots, "server-desktop.png"))

    def chart_boxes():
        return browser.execute_script(
            "return Array.from(document.querySelectorAll('svg.chart')).map(e => {"
            "const r = e.getBoundingClientRect(); return [r.width, r.height]; });")

    drawn = chart_boxes()
    # A server without response times: the words alone where a chart would be, in the same box.
    browser.get(base + "/server/server-%d" % SERVERS)
    marks = browser.find_elements(By.CSS_SELECTOR, "svg.chart .axis, svg.chart .grid, .chart-frame .legend")
    checks.expect(not marks, "charts without responses draw %d scale lines, labels or names" % len(marks))
    words = [e.text for e in browser.find_elements(By.CSS_SELECTOR, ".chart-frame .empty")]
    checks.expect(words == ["No responses in this period"] * 2, "charts without responses say %r" % words)
    checks.expect(chart_boxes() == drawn, "charts without responses take %r, drawn ones %r" % (chart_boxes(), drawn))

    # A server checked from three: each by name, and in each chart a line of its own named above it.
    browser.get(base + "/server/server-26")
    shown = browser.find_elements(By.CSS_SELECTOR, "dl.locations > div")
    checks.expect(len(shown) == 3, "%d locations on the page of a server checked from three" % len(shown))
    legends = [e.text for e in browser.find_elements(By.CSS_SELECTOR, ".chart-frame .legend")]
    checks.expect(legends == ["frankfurt", "moscow", "são paulo"] * 2, "the charts' legends: %r" % legends)

    entries = browser.get_log("browser")
    checks.expect(not problems_in_log(entries), "console errors or violations: %r" % problems_in_log(entries))

    # A 360 px wide phone: nothing wider than the screen, on every page kind.
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 360, "height": 780, "deviceScaleFactor": 2, "mobile": True})
    for path in ("/", "/server/server-24", "/server/server-26", "/server/server-22"):
        browser.get(base + path)
        scroll, body, inner = page_width(browser)
        checks.expect(inner == 360, "the phone's window is %d px wide" % inner)
        checks.expect(scroll <= inner and body <= inner,
                      "%s scrolls sideways at 360 px: %d px wide" % (path, max(scroll, body)))
        wide = browser.execute_script(
            "return Array.from(document.querySelectorAll('body *')).filter("
            "e => e.getBoundingClientRect().right > window.innerWidth + 0.5).map(e => e.tagName + '.' + e.className)"
            ".slice(0, 5);")
        checks.expect(not wide, "%s has elements past the right edge: %r" % (path, wide))
    browser.get(base + "/")
    browser.save_screenshot(os.path.join(screenshots, "overview-phone.png"))
    browser.get(base + "/server/server-24")
    browser.save_screenshot(os.path.join(screenshots, "server-phone.png"))
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    entries = browser.get_log("browser")
    checks.expect(not problems_in_log(entries), "console errors or violations: %r" % problems_in_log(entries))


# The words of an empty chart beside the same words at the body's size, in CSS pixels: each
# text's height as drawn (the SVG is scaled to its box, so its own font size says nothing).
EMPTY_WORDS_HEIGHTS = """
const heightOf = node => { const range = document.createRange(); range.selectNodeContents(node);
  return range.getBoundingClientRect().height; };
const words = Array.from(document.querySelectorAll('#response-day .empty, #response-week .empty'));
const probe = document.createElement('span');
probe.textContent = words.length ? words[0].textContent : 'No responses in this period';
document.body.appendChild(probe);
const body = heightOf(probe);
probe.remove();
return [words.map(heightOf), body];
"""

# The space between the page's heading and the first box below it (a border or a background).
GAP_BELOW_HEADING = """
const header = document.querySelector('header.top');
const boxed = e => { const style = getComputedStyle(e);
  return parseFloat(style.borderTopWidth) > 0 || style.backgroundColor !== 'rgba(0, 0, 0, 0)'; };
for (let e = header.nextElementSibling; e; e = e.nextElementSibling) {
  const first = boxed(e) ? e : Array.from(e.querySelectorAll('*')).find(boxed);
  if (first) return first.getBoundingClientRect().top - header.getBoundingClientRect().bottom;
}
return null;
"""

# The charts' millisecond labels that reach into the plot (the span of the scale's lines), and
# how many labels there are.
LABELS_IN_PLOT = """
const out = []; let labels = 0;
for (const chart of document.querySelectorAll('svg.chart')) {
  const grid = chart.querySelector('.grid');
  if (!grid || !chart.getClientRects().length) continue; // none drawn, or the drawing not shown
  const plotLeft = grid.getBoundingClientRect().left;
  for (const label of chart.querySelectorAll('.axis')) {
    if (!/\\s(ms|мс)$/.test(label.textContent)) continue;
    ++labels;
    const box = label.getBoundingClientRect();
    if (box.right > plotLeft + 0.5) out.push(label.textContent + ' ends at ' + box.right.toFixed(1) +
                                            ', the plot starts at ' + plotLeft.toFixed(1));
  }
}
return [labels, out.slice(0, 5)];
"""


# Every text of the charts shown (scale and time labels, names of locations): how tall it is drawn
# (its font's size times the drawing's scale) and which two of a chart run into each other.
CHART_TEXTS = """
const shown = e => e.getClientRects().length > 0;
const sizes = [], overlaps = [];
for (const section of document.querySelectorAll('#response-day, #response-week')) {
  const texts = Array.from(section.querySelectorAll('svg.chart text, .legend')).filter(shown);
  for (const text of texts) {
    const scale = text instanceof SVGElement ? text.getScreenCTM().d : 1;
    sizes.push([text.textContent, parseFloat(getComputedStyle(text).fontSize) * scale]);
  }
  const boxes = texts.map(t => [t.textContent, t.getBoundingClientRect()]);
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length; ++j) {
      const [a, p] = boxes[i], [b, q] = boxes[j];
      if (p.left < q.right - 0.5 && q.left < p.right - 0.5 && p.top < q.bottom - 0.5 && q.top < p.bottom - 0.5)
        overlaps.push(section.id + ': ' + a + ' / ' + b);
    }
}
return [sizes, overlaps];
"""


def run_sizes(browser, base, checks):
    """What must read well at a phone's width and a desktop's: sizes and places of texts and boxes."""
    for width in (360, 600, 1280):
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 400})
        # An empty chart's words as large as the page's text, however narrow the chart is drawn.
        browser.get(base + "/server/server-%d" % SERVERS)
        heights, body = browser.execute_script(EMPTY_WORDS_HEIGHTS)
        checks.expect(len(heights) == 2 and all(h >= body - 0.5 for h in heights),
                      "%d px: an empty chart's words are %r px high, the page's text %.1f" % (width, heights, body))
        # The heading as far from the first box on a server's page as on the overview: a notice
        # below it, or (the notice taken out) the server's card.
        browser.get(base + "/")
        overview = browser.execute_script(GAP_BELOW_HEADING)
        for path in ("/server/server-24", "/server/server-26", "/server/server-26?lang=ru"):
            browser.get(base + path)
            for below in ("a notice", "the server"):
                if below == "the server":
                    browser.execute_script("document.querySelector('section.notices').remove();")
                gap = browser.execute_script(GAP_BELOW_HEADING)
                checks.expect(overview is not None and gap is not None and abs(gap - overview) < 1,
                              "%d px: %s has %r px between its heading and %s, the overview %r"
                              % (width, path, gap, below, overview))
            # The millisecond labels beside the plot, where no line crosses them.
            labels, inside = browser.execute_script(LABELS_IN_PLOT)
            checks.expect(labels == 10, "%d px: %s labels its charts' scales %d times" % (width, path, labels))
            checks.expect(not inside, "%d px: %s: labels inside the plot: %r" % (width, path, inside))
        # Every text of a chart readable, and apart from the others: with one location and with
        # several, in English and in Russian (whose dates are longer).
        for path in ("/server/server-24", "/server/server-2", "/server/server-26", "/server/server-26?lang=ru"):
            browser.get(base + path)
            sizes, overlaps = browser.execute_script(CHART_TEXTS)
            smallest = min(sizes, key=lambda s: s[1]) if sizes else None
            checks.expect(len(sizes) >= 14 and smallest[1] >= 11,
                          "%d px: %s: %d chart texts, the smallest %r px" % (width, path, len(sizes), smallest))
            checks.expect(not overlaps, "%d px: %s: chart texts run into each other: %r" % (width, path, overlaps[:5]))
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


# What the overview's headline says of the sample servers, in each language.
OVERALL = {
    "en": "4 of 40 down, 4 partial, 4 slow, 2 in maintenance, 1 not checked yet, 1 check not done",
    "ru": "4 из 40 не работают, 4 работают частично, 4 отвечают медленно, 2 на техработах, 1 ещё не проверен, "
          "1 без проверки",
    "pt-BR": "4 de 40 fora do ar, 4 parciais, 4 lentos, 2 em manutenção, 1 ainda não verificado, 1 sem verificação",
    "es": "4 de 40 caídos, 4 parciales, 4 lentos, 2 en mantenimiento, 1 sin comprobar aún, 1 sin comprobación",
}
CATALOG = {"ru": "ru.po", "pt-BR": "pt_BR.po", "es": "es.po"}
NAMES = {"en": "English", "ru": "Русский", "pt-BR": "Português", "es": "Español"}


def read_catalog(path):
    """The entries of a .po file as (msgid, [msgstr...]), the header left out."""
    entries, msgid, msgstrs, current = [], None, [], None

    def unquote(text):
        return text[1:-1].replace('\\"', '"').replace("\\\\", "\\")

    def flush():
        if msgid:
            entries.append((msgid, msgstrs))

    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line.startswith("msgid "):
            flush()
            msgid, msgstrs, current = unquote(line[6:]), [], "id"
        elif line.startswith("msgid_plural "):
            current = "plural"
        elif line.startswith("msgstr"):
            msgstrs.append(unquote(line.split(" ", 1)[1]))
            current = "str"
        elif line.startswith('"') and current == "id":
            msgid += unquote(line)
        elif line.startswith('"') and current == "str":
            msgstrs[-1] += unquote(line)
    flush()
    return entries


def english_left_pattern(entries):
    """A pattern that finds, in a page's texts, an English text its catalog translates otherwise."""
    parts = []
    for msgid, msgstrs in entries:
        if all(msgstr == msgid for msgstr in msgstrs):
            continue  # the same word in both ("Login", "status")
        parts.append(re.escape(msgid).replace(r"\{1\}", ".+?").replace(r"\{2\}", ".+?").replace(r"\{3\}", ".+?"))
    parts.sort(key=len, reverse=True)
    return re.compile(r"(?<!\w)(?:" + "|".join(parts) + r")(?!\w)")


# Every text a visitor reads, in pieces: text nodes, tooltips, accessible names, the title, the
# options; data that stays as it is (names, hosts, the log, English reasons) left out.
PAGE_TEXTS = """
const skip = e => e.closest('[lang="en"], .name, .host, pre.log, h2 a, option[value=""] ~ option:not([value])');
const texts = [document.title];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  const text = node.textContent.trim();
  if (text && !skip(node.parentElement)) texts.push(text);
}
for (const e of document.querySelectorAll('[title], [aria-label]')) {
  if (skip(e)) continue;
  for (const name of ['title', 'aria-label']) if (e.getAttribute(name)) texts.push(e.getAttribute(name));
}
return texts;
"""

# Elements past the window's right edge, and boxes whose text runs out of them.
OVERFLOWS = """
const out = [];
for (const e of document.querySelectorAll('body *')) {
  const box = e.getBoundingClientRect();
  if (box.right > window.innerWidth + 0.5) out.push('past the edge: ' + e.tagName + '.' + e.className);
  const style = getComputedStyle(e);
  if (style.display !== 'inline' && style.overflowX === 'visible' && e.clientWidth > 0 &&
      e.scrollWidth > e.clientWidth + 1 && !(e instanceof SVGElement))
    out.push('text out of its box: ' + e.tagName + '.' + e.className + ' ' + e.scrollWidth + '>' + e.clientWidth +
             ' ' + JSON.stringify(e.textContent.slice(0, 60)));
}
return out.slice(0, 8);
"""

# The words of the incidents' column headings that are drawn on more than one line: a heading
# broken inside a word ("Длительност" / "ь").
HEADINGS_BROKEN = """
const broken = [];
for (const th of document.querySelectorAll('table.incidents th')) {
  const node = th.firstChild;
  if (!node || node.nodeType !== Node.TEXT_NODE) continue;
  let at = 0;
  for (const word of node.textContent.split(' ')) {
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + word.length);
    if (word && range.getClientRects().length > 1) broken.push(word);
    at += word.length + 1;
  }
}
return broken;
"""


def run_languages(browser, base, screenshots, catalogs, checks):
    patterns = {tag: english_left_pattern(read_catalog(os.path.join(catalogs, name))) for tag, name in CATALOG.items()}
    for tag in ("en", "ru", "pt-BR", "es"):
        for width in (1280, 360):
            browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 400})
            for path in ("/", "/server/server-24", "/server/server-26", "/server/server-22", "/?state=down&page=1"):
                url = base + path + ("&" if "?" in path else "?") + "lang=" + tag
                browser.get(url)
                where = "%s at %d px, %s" % (tag, width, path)
                lang = browser.find_element(By.TAG_NAME, "html").get_attribute("lang")
                checks.expect(lang == tag, "%s: <html lang=%r>" % (where, lang))
                if tag in patterns:
                    left = sorted({m.group(0) for text in browser.execute_script(PAGE_TEXTS)
                                   for m in [patterns[tag].search(text)] if m})
                    checks.expect(not left, "%s: texts left in English: %r" % (where, left[:8]))
                overflows = browser.execute_script(OVERFLOWS)
                checks.expect(not overflows, "%s: %r" % (where, overflows))
                broken = browser.execute_script(HEADINGS_BROKEN)
                checks.expect(not broken, "%s: column headings broken inside a word: %r" % (where, broken))
                # The switcher: the others as links to this page in them, this one not a link.
                links = {a.get_attribute("hreflang"): a.get_attribute("href")
                         for a in browser.find_elements(By.CSS_SELECTOR, "nav.languages a")}
                checks.expect(sorted(links) == sorted(set(NAMES) - {tag}), "%s: the switcher links %r" % (where, links))
                current = browser.find_element(By.CSS_SELECTOR, "nav.languages span[aria-current]").text
                checks.expect(current == NAMES[tag], "%s: the switcher shows %r as this page's" % (where, current))
                if path == "/":
                    overall = browser.find_element(By.ID, "overall").text
                    checks.expect(overall == OVERALL[tag], "%s: the overall line says %r" % (where, overall))
                    # Asked for with ?lang=, the page's own links keep it.
                    own = [a.get_attribute("href") for a in browser.find_elements(By.CSS_SELECTOR, "li.server .name a, header a")]
                    lost = [href for href in own if "lang=" + tag not in href]
                    checks.expect(own and not lost, "%s: links without the language: %r" % (where, lost[:3]))
            browser.get(base + "/?lang=" + tag)
            browser.save_screenshot(os.path.join(screenshots, "overview-%s-%d.png" % (tag, width)))
            browser.get(base + "/server/server-24?lang=" + tag)
            browser.save_screenshot(os.path.join(screenshots, "server-%s-%d.png" % (tag, width)))
        entries = browser.get_log("browser")
        checks.expect(not problems_in_log(entries), "%s: console errors or violations: %r" % (tag, problems_in_log(entries)))
    # The Russian page as the README shows it.
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": 1100, "height": 1400, "deviceScaleFactor": 1, "mobile": False})
    browser.get(base + "/?lang=ru")
    browser.save_screenshot(os.path.join(screenshots, "overview-ru-tall.png"))
    browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    # A click on the switcher, then on a server: both in the language chosen.
    browser.get(base + "/")
    browser.find_element(By.CSS_SELECTOR, "nav.languages a[hreflang=ru]").click()
    time.sleep(0.3)
    checks.expect(browser.find_element(By.TAG_NAME, "html").get_attribute("lang") == "ru", "the switcher did not lead to Russian")
    browser.find_element(By.CSS_SELECTOR, "#s-server-3 .name a").click()
    time.sleep(0.3)
    checks.expect(browser.current_url.endswith("/server/server-3?lang=ru"), "the server's link led to %s" % browser.current_url)
    checks.expect(browser.find_element(By.CSS_SELECTOR, "header h1").text == "Состояние серверов",
                  "the server's page is not in Russian")

    # The browser's own language, without ?lang=: its links then carry none.
    user_agent = browser.execute_script("return navigator.userAgent;")
    for accept, tag in (("es-MX,es;q=0.9,en;q=0.5", "es"), ("de-DE,de;q=0.9,pt;q=0.8", "pt-BR"), ("fr", "en")):
        browser.execute_cdp_cmd("Emulation.setUserAgentOverride", {"userAgent": user_agent, "acceptLanguage": accept})
        browser.get(base + "/")
        lang = browser.find_element(By.TAG_NAME, "html").get_attribute("lang")
        checks.expect(lang == tag, "Accept-Language %s gave <html lang=%r>" % (accept, lang))
        href = browser.find_element(By.CSS_SELECTOR, "#s-server-3 .name a").get_attribute("href")
        checks.expect(href == base + "/server/server-3", "with Accept-Language only, a server's link is %s" % href)
    browser.execute_cdp_cmd("Emulation.setUserAgentOverride", {"userAgent": user_agent, "acceptLanguage": "en"})


if __name__ == "__main__":
    sys.exit(main())
