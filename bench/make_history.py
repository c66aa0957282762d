#!/usr/bin/env python3
"""Writes a made "usage.json" of the shape the pill's tracking writes: one entry per logical day
(application -> active seconds), `_hours` (24 seconds per local hour, summing to the day's
seconds), `_stats` {b, l, off} per day, the last 300 `_breaks` {t, dur, sit} oldest first, and one
`_icons` PNG data URL per application. Compact, keys in ascending byte order, as the program writes.
The same arguments always give the same file (the last day defaults to today's logical day).
Optionally the settings file with lifetime counters that agree with the history.

    python3 bench/make_history.py --days 1100 --apps-min 20 --apps-max 25 --out usage.json [--config config.json]
    from make_history import make_history, history_text, lifetime, write_history
"""

import argparse
import base64
import datetime
import json
import random
import struct
import zlib

MAX_BREAK_LOG = 300
DAY_START = 4

# Names as the foreground probe answers them; mixed case so byte order differs from a case-blind one.
APP_NAMES = [
    "firefox", "code", "Slack", "thunderbird", "gnome-terminal-server", "evince", "libreoffice",
    "gimp", "inkscape", "nautilus", "Zoom", "spotify", "chromium", "keepassxc", "vlc", "blender",
    "obsidian", "signal-desktop", "discord", "Telegram", "krita", "audacity", "eog", "gedit",
    "Postman", "dbeaver", "steam", "okular", "kdenlive", "filezilla",
]


def day_key(date):
    return f"{date.year}-{date.month}-{date.day}"


def png_data_url(rng, size=32):
    """A real size x size RGBA PNG with noisy pixels, about the weight of a captured window icon."""
    rows = b"".join(b"\x00" + bytes(rng.getrandbits(8) for _ in range(size * 4)) for _ in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    return "data:image/png;base64," + base64.b64encode(png).decode()


def split(rng, total, parts):
    """total as `parts` non-negative integers with random weights, summing exactly to total."""
    weights = [rng.random() ** 2 + 0.01 for _ in range(parts)]
    scale = total / sum(weights)
    shares = [int(w * scale) for w in weights]
    shares[0] += total - sum(shares)
    return shares


def logical_today():
    return (datetime.datetime.now() - datetime.timedelta(hours=DAY_START)).date()


def make_history(days, apps_min=20, apps_max=25, seed=1, end=None):
    """The usage document of `days` logical days ending on `end` (a date; today's logical day)."""
    rng = random.Random(seed)
    end = end or logical_today()
    pool = max(25, apps_max)
    names = [APP_NAMES[i % len(APP_NAMES)] + ("" if i < len(APP_NAMES) else f"-{i}") for i in range(pool)]
    doc = {"_icons": {name: png_data_url(rng) for name in names}, "_hours": {}, "_stats": {}}
    breaks = []
    for back in range(days - 1, -1, -1):
        date = end - datetime.timedelta(days=back)
        key = day_key(date)
        hours = [0] * 24
        for h in list(range(8, 24)) + [0, 1]:
            if rng.random() < (0.85 if 9 <= h < 18 else 0.3):
                hours[h] = rng.randint(300, 3600)
        hours[10] = hours[10] or 600  # every recorded day has some counted time
        total = sum(hours)
        apps = rng.sample(names, rng.randint(apps_min, min(apps_max, pool)))
        doc[key] = dict(zip(apps, split(rng, total, len(apps))))
        doc["_hours"][key] = hours
        taken = rng.randint(0, 12)
        off = 0
        start = datetime.datetime.combine(date, datetime.time(9))
        for i in range(taken):
            dur = rng.choice([0, rng.randint(120, 1800)])
            sit = rng.randint(300, 5400)
            at = start + datetime.timedelta(minutes=50 * i + rng.randint(0, 40))
            breaks.append({"t": int(at.timestamp() * 1000), "dur": dur, "sit": sit})
            off += dur
        doc["_stats"][key] = {"b": taken, "l": rng.randint(600, 7200), "off": off}
    doc["_breaks"] = breaks[-MAX_BREAK_LOG:]
    return doc


def history_text(doc):
    """The document as the program writes it: compact, object keys in ascending byte order."""
    return json.dumps(doc, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def lifetime(doc):
    """Lifetime counters that agree with the document: totals over its rollups and days, records
    from its rollups and break log, and the run of days with a break that ends on its last day."""
    days = sorted((k for k in doc if not k.startswith("_")), key=lambda k: tuple(map(int, k.split("-"))))
    stats = doc.get("_stats", {})
    log = doc.get("_breaks", [])
    streak = best = 0
    for key in days:
        streak = streak + 1 if stats.get(key, {}).get("b", 0) > 0 else 0
        best = max(best, streak)
    return {
        "breaks": sum(r.get("b", 0) for r in stats.values()),
        "offScreenSec": sum(r.get("off", 0) for r in stats.values()),
        "longestBreakSec": max((b["dur"] for b in log), default=0),
        "longestSitSec": max((r.get("l", 0) for r in stats.values()), default=0),
        "screenSec": sum(sum(doc[k].values()) for k in days),
        "currentStreak": streak, "bestStreak": best, "daysActive": len(days),
        "firstDay": days[0] if days else "", "lastActiveDay": days[-1] if days else "",
    }


def write_history(folder, days=1100, apps_min=20, apps_max=25, seed=1, settings=None):
    """Puts a made history into the program's data folder before it starts: "usage.json" and a
    "config.json" holding its lifetime counters and `settings`. Returns (document, counters)."""
    doc = make_history(days, apps_min, apps_max, seed)
    life = lifetime(doc)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "usage.json").write_text(history_text(doc), encoding="utf-8")
    (folder / "config.json").write_text(json.dumps({**(settings or {}), "life": life}), encoding="utf-8")
    return doc, life


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--days", type=int, default=1100)
    ap.add_argument("--apps-min", type=int, default=20)
    ap.add_argument("--apps-max", type=int, default=25)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--end", type=datetime.date.fromisoformat, help="last logical day, YYYY-MM-DD")
    ap.add_argument("--out", required=True)
    ap.add_argument("--config", help="also write a settings file with matching lifetime counters")
    a = ap.parse_args()
    if not 0 < a.apps_min <= a.apps_max:
        ap.error("need 0 < --apps-min <= --apps-max")
    doc = make_history(a.days, a.apps_min, a.apps_max, a.seed, a.end)
    text = history_text(doc)
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(text)
    if a.config:
        with open(a.config, "w", encoding="utf-8") as f:
            json.dump({"life": lifetime(doc)}, f)
    print(f"{a.out}: {a.days} days, {len(text.encode()) / 1024:.0f} KiB")


if __name__ == "__main__":
    main()
