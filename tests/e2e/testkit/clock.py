"""A wall clock of the test's own for the program, through libfaketime: set to a moment, or put back."""

import calendar
import time


FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


# The fake clock: an offset in seconds from the real one, read anew at every clock call, so the test
# can set the program's clock back while it runs. The monotonic clock stays real.
class FakeClock:
    def __init__(self, desktop, at):
        self.file = desktop.root / "faketime"
        self.offset = 0
        self.set(at)
        self.env = {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": str(self.file), "FAKETIME_NO_CACHE": "1",
                    "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "UTC"}

    def set(self, at):
        self.offset = calendar.timegm(at.timetuple()) - time.time()
        self.file.write_text(f"{self.offset:+.0f}s")

    def back(self, seconds):
        self.offset -= seconds
        self.file.write_text(f"{self.offset:+.0f}s")
