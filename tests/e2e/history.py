"""A made-up but plausible history for the dashboard's history views: usage per application and
logical day, hour profiles, day rollups, the break log and lifetime counters. Deterministic for a
seed, dated back from today by calendar days."""

import datetime
import random

APPS = ["code", "firefox", "chrome.exe", "slack", "spotify", "gnome-terminal-server", "discord",
        "obsidian", "steam", "vlc", "zoom", "figma-linux", "java", "thunar", "Notepad.exe",
        "teams-for-linux", "brave", "konsole", "runelite", "cs2", "notion", "pwsh", "excel.exe",
        "winword.exe", "photoshop.exe"]


def day_key(date):
    return f"{date.year}-{date.month}-{date.day}"


def logical_today(day_start=4, now=None):
    now = now or datetime.datetime.now()
    return (now - datetime.timedelta(hours=day_start)).date()


def make_history(days, apps=12, seed=7, day_start=4, now=None):
    """Returns (usage document, lifetime counters) for `days` logical days ending today."""
    rnd = random.Random(seed)
    today = logical_today(day_start, now)
    names = APPS[:apps]
    usage = {"_icons": {n: "" for n in names}, "_hours": {}, "_stats": {}, "_breaks": []}
    breaks = []
    total_breaks = 0
    longest_sit = 0
    streak = best = 0
    for back in range(days - 1, -1, -1):
        date = today - datetime.timedelta(days=back)
        key = day_key(date)
        weekend = date.weekday() >= 5
        screen = rnd.randint(2, 5 if weekend else 9) * 3600 + rnd.randint(0, 3599)
        shares = [rnd.random() ** 3 for _ in names]
        total = sum(shares)
        usage[key] = {n: int(screen * s / total) for n, s in zip(names, shares) if int(screen * s / total) > 0}
        hours = [0] * 24
        late = rnd.random() < 0.35
        for h in list(range(8, 19)) + ([23, 0, 1] if late else []):
            hours[h] = rnd.randint(600, 3400)
        usage["_hours"][key] = hours
        n_breaks = rnd.randint(0, 6)
        sits = [rnd.randint(600, 7200) for _ in range(max(1, n_breaks))]
        off = 0
        for i in range(n_breaks):
            length = rnd.choice([150, 420, 900, 2000, 3900, 7300]) if rnd.random() < 0.5 else rnd.randint(120, 1500)
            start = datetime.datetime.combine(date, datetime.time(rnd.randint(7, 21), rnd.randint(0, 59)))
            breaks.append({"t": int(start.timestamp() * 1000), "dur": length, "sit": sits[i]})
            off += length
        total_breaks += n_breaks
        longest_sit = max(longest_sit, max(sits))
        streak = streak + 1 if n_breaks else 0
        best = max(best, streak)
        if back > 0:  # today's tally comes live from the pill
            usage["_stats"][key] = {"b": n_breaks, "l": max(sits), "off": off}
    breaks.sort(key=lambda b: b["t"])
    usage["_breaks"] = breaks[-300:]
    life = {
        "breaks": total_breaks, "offScreenSec": sum(b["dur"] for b in breaks),
        "longestBreakSec": max((b["dur"] for b in breaks), default=0), "longestSitSec": longest_sit,
        "screenSec": sum(sum(v.values()) for k, v in usage.items() if not k.startswith("_")),
        "currentStreak": streak, "bestStreak": best, "daysActive": days,
        "firstDay": day_key(today - datetime.timedelta(days=days - 1)), "lastActiveDay": day_key(today),
    }
    return usage, life
