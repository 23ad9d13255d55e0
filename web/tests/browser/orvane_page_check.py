#!/usr/bin/python3
# The intent-search page script in headless Chromium: python3 orvane_page_check.py BASE_URL.
# A query from the address searches at once and lists the hits; a bad project
# slug is refused before any request. Prints "ok".
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

base = sys.argv[1]
options = webdriver.ChromeOptions()
for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
    options.add_argument(arg)
options.binary_location = "/usr/bin/chromium"
driver = webdriver.Chrome(options=options, service=Service(executable_path="/usr/bin/chromedriver"))
try:
    driver.set_page_load_timeout(20)
    driver.get(base + "/orvane?q=find%20me")
    status = driver.find_element(By.ID, "orvane-search-status")
    WebDriverWait(driver, 10).until(lambda d: "result" in status.text or "unavailable" in status.text)
    assert status.text == "2 result(s)", status.text
    items = driver.find_elements(By.CSS_SELECTOR, "#orvane-search-results li")
    assert items[0].text == "codex \u00b7 s-1 \u2192 \u2014 one two", items[0].text
    link = items[0].find_element(By.TAG_NAME, "a").get_attribute("href")
    assert "/api/orvane/reference?path=" in link, link
    assert items[1].text == "session \u2014", repr(items[1].text)
    project = driver.find_element(By.ID, "orvane-search-project")
    project.send_keys("a/b/c")
    driver.find_element(By.CSS_SELECTOR, "#orvane-search-form button").click()
    assert status.text == "Project must be an owner/repo slug (for example brasswick/halcyra).", status.text
    print("ok")
finally:
    driver.quit()
