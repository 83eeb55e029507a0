"""Progress of an ensemble on standard error: a bar on a terminal, plain lines otherwise."""

import sys
import time

__all__ = ["Progress"]


def _clock(seconds):
    seconds = int(round(seconds))
    h, rest = divmod(seconds, 3600)
    m, s = divmod(rest, 60)
    return "%d:%02d:%02d" % (h, m, s) if h else "%d:%02d" % (m, s)


class Progress:
    """Counts the members of an ensemble as they finish: how many, how many failed, the rate
    and the time left. On a terminal one bar is redrawn in place; otherwise a line is written
    for every failure and a progress line at most every ``every`` seconds, and a last line at
    the end."""

    WIDTH = 30

    def __init__(self, total, skipped=0, stream=None, enabled=True, every=10.0):
        self.total = total
        self.skipped = skipped
        self.stream = stream if stream is not None else sys.stderr
        self.enabled = enabled
        self.tty = enabled and hasattr(self.stream, "isatty") and self.stream.isatty()
        self.every = every
        self.done = 0
        self.failed = 0
        self.start = time.monotonic()
        self.last = self.start
        if self.enabled and not self.tty:
            self._line("%d members to run%s" % (total, ", %d already done" % skipped if skipped else ""))

    def _line(self, text):
        self.stream.write("torven-ensemble: " + text + "\n")
        self.stream.flush()

    def text(self):
        elapsed = time.monotonic() - self.start
        rate = self.done / elapsed if elapsed > 0 else 0.0
        left = (self.total - self.done) / rate if rate > 0 else float("nan")
        left_text = _clock(left) if left == left else "?"
        return "%d/%d done, %d failed, %.1f members/s, %s left" % (self.done, self.total, self.failed, rate, left_text)

    def update(self, st):
        """Counts one member, from the status its run returned."""
        self.done += 1
        if not st.get("ok") and st.get("state") != "running":
            self.failed += 1
        if not self.enabled:
            return
        now = time.monotonic()
        if self.tty:
            if now - self.last >= 0.1 or self.done == self.total:
                filled = int(self.WIDTH * self.done / self.total) if self.total else self.WIDTH
                bar = "#" * filled + "." * (self.WIDTH - filled)
                self.stream.write("\r[%s] %s " % (bar, self.text()))
                self.stream.flush()
                self.last = now
            return
        if not st.get("ok"):
            msg = (st.get("message") or "").strip().replace("\n", " | ")
            self._line("member %s %s: %s" % (st.get("member"), st.get("state", "failed"), msg))
        if now - self.last >= self.every:
            self._line(self.text())
            self.last = now

    def close(self):
        if not self.enabled:
            return
        if self.tty:
            self.stream.write("\n")
            self.stream.flush()
        self._line(self.text() + ", %s in all" % _clock(time.monotonic() - self.start))
