"""What the Python tests of the pages share: checks that collect their failures, and Chromium."""

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as DriverService


class Checks:
    """Collects failed checks, so one run reports all of them."""

    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
            print("FAIL:", message, flush=True)
        return condition


def new_browser(profile, window="1280,1000", language=None):
    """Headless Chromium with a profile folder of its own and its console log kept."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    arguments = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=" + window, "--user-data-dir=" + profile]
    if language:
        arguments.append("--lang=" + language)
        options.add_experimental_option("prefs", {"intl.accept_languages": language})
    for argument in arguments:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    browser = webdriver.Chrome(service=DriverService(executable_path="/usr/bin/chromedriver"), options=options)
    browser.set_page_load_timeout(30)
    return browser
