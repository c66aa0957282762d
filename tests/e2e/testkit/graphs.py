"""The Graphs tab as the tests drive it: a usage document of three varied weeks written before the
start, the tab opened in a theme, and the screen point of an element."""

import datetime
import json
import time

from harness import wait_for
from testkit.dashboard import dash, started, visible, window_origin

DAY_START = 4


def day_key(days_back):
    d = (datetime.datetime.now() - datetime.timedelta(hours=DAY_START)).date() - datetime.timedelta(days=days_back)
    return f"{d.year}-{d.month}-{d.day}"


def write_usage(desktop, usage):
    desktop.data_dir.mkdir(parents=True, exist_ok=True)
    (desktop.data_dir / "usage.json").write_text(json.dumps(usage))


def three_weeks():
    """Three weeks of varied days: four applications, hourly detail and breaks."""
    usage = {"_hours": {}, "_stats": {}, "_breaks": []}
    now = time.time() * 1000
    for n in range(21):
        k = day_key(n)
        wave = (n * 37) % 11
        usage[k] = {"chrome.exe": 3600 + wave * 600, "code.exe": 5400 - wave * 300,
                    "steam.exe": (n % 3) * 1800, "explorer.exe": 900}
        hours = [0] * 24
        for h in range(9, 23):
            hours[h] = min(3600, 600 + ((h * 7 + n * 5) % 9) * 350)
        usage["_hours"][k] = hours
        usage["_stats"][k] = {"b": 4 + n % 3, "l": 2400, "off": 1200 + wave * 240}
    for n in range(6):
        usage["_breaks"].append({"t": now - (n * 86400 + 5 * 3600) * 1000, "dur": 900 + n * 300, "sit": 2400})
    return usage


def open_graphs(program, theme="light"):
    started(program)
    wait_for(lambda: visible(program), what="dashboard shown")
    wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5)
    dash(program, "document.querySelector(`[data-theme=\"${arguments[0]}\"]`).click();", theme)
    wait_for(lambda: dash(program, "return document.getElementById('mt').classList.contains('dark')") == (theme == "dark"))
    dash(program, "document.querySelector('[data-tab=\"graphs\"]').click();")
    wait_for(lambda: dash(program, "return document.getElementById('headTitle').textContent") == "Graphs")
    wait_for(lambda: dash(program, "return !!document.querySelector('#saLegend .sa-chip')"), what="chart drawn")


def to_screen(program, desktop, win, expr):
    """Page box centre of the element the expression names, in screen pixels."""
    x, y = dash(program, f"""
        const r = ({expr}).getBoundingClientRect();
        const scale = window.innerWidth / document.body.getBoundingClientRect().width;
        return [(r.left + r.width / 2) * scale, (r.top + r.height / 2) * scale];
    """)
    x0, y0 = window_origin(desktop, win)
    return x0 + x, y0 + y
