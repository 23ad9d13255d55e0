#!/usr/bin/python3
"""The studio pages' scripts in a real headless browser, against hy-server
started on a copy of the fixture plan home."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

SERVER = os.environ["HY_SERVER_BIN"]
FIXTURE = os.environ["HY_STUDIO_FIXTURE"]
PLAN = "artifacts/acme/app/2026-03-10/plans/p1"


class StudioPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="hy-studio-")
        cls.home = os.path.join(cls.tmp, "home")
        shutil.copytree(FIXTURE, cls.home)
        env = {"HALCYRA_HOME": cls.home, "HALCYRA_USAGE_COLLECT_INTERVAL_S": "0", "HOME": cls.tmp,
               "PATH": "/usr/bin:/bin", "HY_SERVER_SITE_ROOT": cls.tmp}
        cls.server = subprocess.Popen([SERVER, "--addr=127.0.0.1:0"], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
        line = cls.server.stdout.readline()
        cls.base = "http://" + line.strip().rsplit("http://", 1)[1]
        options = Options()
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--user-data-dir=" + os.path.join(cls.tmp, "profile")):
            options.add_argument(arg)
        options.binary_location = "/usr/bin/chromium"
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.driver.set_page_load_timeout(30)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.send_signal(signal.SIGTERM)
        cls.server.wait(timeout=10)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def wait(self, condition, timeout=10):
        return WebDriverWait(self.driver, timeout).until(lambda d: condition())

    def plan_file(self, name):
        with open(os.path.join(self.home, PLAN, name), encoding="utf-8") as f:
            return f.read()

    def test_library_search(self):
        d = self.driver
        d.get(self.base + "/scaffold/library")
        field = d.find_element(By.ID, "plan-search")
        field.send_keys("zzz")
        self.wait(lambda: d.find_element(By.ID, "visible-count").text == "0")
        self.assertTrue(d.find_element(By.ID, "plan-no-results").is_displayed())
        card = d.find_element(By.CSS_SELECTOR, "a.plan-card")
        self.assertEqual(card.get_attribute("data-search-hit"), "0")
        d.find_element(By.ID, "clear-search").click()
        self.wait(lambda: d.find_element(By.ID, "visible-count").text == "1")
        self.assertFalse(d.find_element(By.ID, "plan-no-results").is_displayed())
        # Dashes and case do not stand in the way of a match.
        field.send_keys("APP 2026-03")
        self.wait(lambda: d.find_element(By.ID, "visible-count").text == "1")

    def test_markdown_view_tabs_and_status_chips(self):
        d = self.driver
        d.get(self.base + "/scaffold?org=acme&repo=app&day=2026-03-10&plan_id=p1")
        first = d.find_element(By.CSS_SELECTOR, "article.artifact-panel.is-active")
        self.assertEqual(first.get_attribute("id"), "driver")
        self.assertTrue(first.find_element(By.CSS_SELECTOR, ".rich-pane .md-frontmatter").is_displayed())
        self.assertEqual(d.find_element(By.ID, "active-title").text, first.find_element(By.TAG_NAME, "h2").text)
        self.assertTrue(d.current_url.endswith("#artifact/driver"))

        d.find_element(By.CSS_SELECTOR, 'a.tab[href="#tracker"]').click()
        panel = d.find_element(By.ID, "tracker")
        self.assertTrue(panel.is_displayed())
        self.assertFalse(first.is_displayed())
        self.assertTrue(d.current_url.endswith("#artifact/tracker"))
        self.assertEqual(d.find_element(By.ID, "inspector-id").text, "id tracker")
        # The checkpoint form moved into the inspector.
        d.find_element(By.CSS_SELECTOR, "#inspector-checkpoint-slot form.checkpoint-form")

        chips = panel.find_elements(By.CSS_SELECTOR, ".md-status")
        self.assertEqual(len(chips), 2)
        self.assertEqual(chips[0].get_attribute("data-task-occ"), "0")
        chips[0].click()
        area = panel.find_element(By.CSS_SELECTOR, "textarea")
        self.assertIn("- [~] w1-01 core", area.get_property("value"))
        self.wait(lambda: "- [~] w1-01 core" in self.plan_file("tracker.md"))

    def test_edit_and_save_round_trip(self):
        d = self.driver
        d.get(self.base + "/scaffold?org=acme&repo=app&day=2026-03-10&plan_id=p1#artifact/atlas")
        panel = d.find_element(By.ID, "atlas")
        self.assertTrue(panel.is_displayed())
        button = panel.find_element(By.CSS_SELECTOR, ".render-mode-btn")
        button.click()
        area = panel.find_element(By.CSS_SELECTOR, "textarea")
        self.assertTrue(area.is_displayed())
        self.assertEqual(button.text, "Save")
        area.send_keys("\nAdded in the browser.\n")
        button.click()
        self.wait(lambda: "#status-saved" in d.current_url or "#artifact/" in d.current_url)
        self.wait(lambda: "Added in the browser." in self.plan_file("wave-atlas.md"))

    def test_dispatch_form_shows_the_refusal(self):
        d = self.driver
        d.get(self.base + "/scaffold?org=acme&repo=app&day=2026-03-10&plan_id=p1#artifact/dispatch")
        form = d.find_element(By.CSS_SELECTOR, "#inspector-dispatch-slot form.dispatch-form")
        form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        status = form.find_element(By.CSS_SELECTOR, ".dispatch-status")
        self.wait(lambda: "generation Python" in status.text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
