#!/usr/bin/env python3
"""A whole lesson run in a real browser: headless Chromium driven by Selenium
against serve_lesson on 127.0.0.1. A phone (360 x 640) takes «Физика», reloads
in the middle and reads its result; a room monitor (1366 x 768) takes «Химия».
Then the journal must hold both attempts with every answer.

    browser_test.py <serve_lesson> <folder for screenshots>
Exits 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print("selenium is not installed: skipped")
    sys.exit(77)

CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("chromium or chromedriver is not installed: skipped")
    sys.exit(77)

RIGHT = {"ньютон", "квадрат", "300 000", "<b>H2O</b>", "Au & Ag"}


def browser(width, height):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--window-size={width},{height}", "--lang=ru", "--no-proxy-server"):
        options.add_argument(argument)
    if width < 500:
        # A desktop window cannot be as narrow as a phone: the phone is emulated.
        options.add_experimental_option(
            "mobileEmulation", {"deviceMetrics": {"width": width, "height": height, "pixelRatio": 2}})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_page_load_timeout(30)
    return driver


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def fits(driver, what):
    overflow = driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    check(overflow <= 0, f"{what}: the page is {overflow} px wider than the screen")


def question_number(driver):
    return int(driver.find_element(By.NAME, "q").get_attribute("value"))


def answer_right(driver):
    """Chooses the right option of the question shown (the test knows the
    fixture's answers; the page does not tell them) and sends it."""
    WebDriverWait(driver, 10).until(expected_conditions.presence_of_element_located((By.NAME, "q")))
    for tries in range(3):
        try:
            for label in driver.find_elements(By.CSS_SELECTOR, "label.option"):
                if label.text.strip() in RIGHT:
                    label.click()
                    break
            break
        except WebDriverException:
            # The page was still being replaced (after a reload): look again.
            if tries == 2:
                raise
            time.sleep(0.5)
    old = driver.find_element(By.TAG_NAME, "main")
    driver.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
    WebDriverWait(driver, 10).until(replaced(old))


def replaced(element):
    """Whether the page that held `element` has gone: Chromium says so either
    as a stale element or as a node that no longer belongs to the document."""

    def check(_driver):
        try:
            element.is_enabled()
            return False
        except WebDriverException:
            return True

    return check


def take_test(driver, url, code, name, class_name, test, count, shots, tag, reload_at=None):
    driver.get(url)
    fits(driver, "join page")
    driver.save_screenshot(os.path.join(shots, f"{tag}-join.png"))
    driver.find_element(By.ID, "code").send_keys(code)
    driver.find_element(By.ID, "name").send_keys(name)
    driver.find_element(By.ID, "class").send_keys(class_name)
    Select(driver.find_element(By.ID, "test")).select_by_visible_text(test)
    driver.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
    WebDriverWait(driver, 10).until(expected_conditions.presence_of_element_located((By.NAME, "q")))
    for number in range(1, count + 1):
        check(question_number(driver) == number, f"question {number} expected, got {question_number(driver)}")
        check(f"Вопрос {number} из {count}" in driver.page_source, "the progress line")
        fits(driver, f"question {number}")
        if number == 1:
            driver.save_screenshot(os.path.join(shots, f"{tag}-question.png"))
        if reload_at == number:
            before = driver.find_element(By.TAG_NAME, "legend").text
            driver.refresh()
            WebDriverWait(driver, 10).until(expected_conditions.presence_of_element_located((By.NAME, "q")))
            check(question_number(driver) == number, "a reload returns to the same question")
            check(driver.find_element(By.TAG_NAME, "legend").text == before, "the same question after a reload")
            driver.get(url)
            WebDriverWait(driver, 10).until(expected_conditions.presence_of_element_located((By.NAME, "q")))
            check(question_number(driver) == number, "the first page leads back to the question being answered")
        answer_right(driver)
    result = driver.find_element(By.CSS_SELECTOR, ".result").text
    check("100.0%" in result and "Оценка: 5" in result, f"result: {result!r}")
    fits(driver, "result page")
    driver.save_screenshot(os.path.join(shots, f"{tag}-result.png"))
    # The next pupil on this device cannot go back to this pupil's pages.
    driver.find_element(By.CSS_SELECTOR, "form[action='/leave'] button").click()
    WebDriverWait(driver, 10).until(expected_conditions.presence_of_element_located((By.ID, "code")))
    driver.back()
    driver.refresh()
    check("Оценка" not in driver.page_source, "the previous pupil's result is gone once «Новый ученик» is pressed")


def main():
    serve, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="lesson-browser-")
    server = subprocess.Popen([serve, folder, "0"], stdout=subprocess.PIPE, text=True)
    try:
        port, code, lesson = server.stdout.readline().split()
        url = f"http://127.0.0.1:{port}/"
        phone = browser(360, 640)
        try:
            take_test(phone, url, code, "Иванов Пётр", "8А", "Физика", 3, shots, "phone", reload_at=2)
        finally:
            phone.quit()
        monitor = browser(1366, 768)
        try:
            take_test(monitor, url, code, "Петрова Анна", "8Б", "Химия <b>8</b>", 2, shots, "monitor")
        finally:
            monitor.quit()
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=30)
    db = sqlite3.connect(os.path.join(folder, "results.sqlite"))
    rows = db.execute("SELECT pupil, completed, in_progress, lesson, "
                      "(SELECT COUNT(*) FROM answers WHERE attempt_id = id) FROM attempts ORDER BY pupil").fetchall()
    check(rows == [("Иванов Пётр", 1, 0, lesson, 3), ("Петрова Анна", 1, 0, lesson, 2)], f"journal: {rows}")
    shutil.rmtree(folder)
    print("a whole lesson in Chromium: both attempts kept with every answer")


if __name__ == "__main__":
    main()
