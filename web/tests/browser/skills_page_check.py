#!/usr/bin/python3
# The skills page script in headless Chromium: python3 skills_page_check.py BASE_URL.
# Opens hy-b, checks the editor took the exact text (a leading line end the
# HTML parser would drop), saves an edit with the file's CR LF line ends kept,
# and filters the index. Prints "ok".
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
service = Service(executable_path="/usr/bin/chromedriver")
driver = webdriver.Chrome(options=options, service=service)
try:
    driver.set_page_load_timeout(20)
    driver.get(base + "/skills/hy-b")
    wait = WebDriverWait(driver, 10)
    area = driver.find_element(By.CSS_SELECTOR, "textarea.raw-pane")
    value = driver.execute_script("return arguments[0].value", area)
    assert value == "\nline one\nline two", repr(value)
    chars = driver.find_element(By.CSS_SELECTOR, "[data-skill-chars]").text
    assert chars == "18 chars", chars
    button = driver.find_element(By.CSS_SELECTOR, "[data-skill-edit]")
    button.click()
    assert driver.find_element(By.CSS_SELECTOR, "[data-skill-mode]").text == "edit"
    area.send_keys(" more")
    status = driver.find_element(By.CSS_SELECTOR, "[data-save-status]")
    assert status.text == "Unsaved changes", status.text
    button.click()
    wait.until(lambda d: status.text in ("Saved", "Save failed; your text is still here.") or "changed" in status.text)
    assert status.text == "Saved", status.text
    assert driver.find_element(By.CSS_SELECTOR, "[data-skill-mode]").text == "rich"
    search = driver.find_element(By.CSS_SELECTOR, "[data-skill-search]")
    search.send_keys("A")
    hidden = {el.get_attribute("data-skill-name"): el.get_attribute("hidden") is not None
              for el in driver.find_elements(By.CSS_SELECTOR, "[data-skill-name]")}
    assert hidden == {"hy-alpha": False, "hy-b": True}, hidden
    print("ok")
finally:
    driver.quit()
