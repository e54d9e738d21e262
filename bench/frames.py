"""The benchmarks' view of the X server, through bench/frame_watch: windows mapped and painted,
and key presses sent, each with the server's time in milliseconds.

The X server's clock is CLOCK_MONOTONIC in milliseconds (wrapping at 2^32), the clock of
Python's time.monotonic(); `offset_ms` is measured anyway, so that a trigger taken in Python and
a frame taken by the server are compared on one clock.
"""

import statistics
import subprocess
import threading
import time


class FrameWatch:
    def __init__(self, binary):
        self.process = subprocess.Popen([str(binary)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        self.events = []  # (kind, window or None, server ms or None, our monotonic ms)
        self.condition = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait(lambda e: e[0] == "ready", 0, 10)
        self.offset_ms = self._offset()

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            received = time.monotonic() * 1000
            kind = parts[0]
            window = int(parts[1], 16) if kind in ("map", "unmap", "damage") else None
            server = None
            if kind == "damage":
                server = int(parts[2])
            elif kind in ("time", "key"):
                server = int(parts[1])
            with self.condition:
                self.events.append((kind, window, server, received, parts))
                self.condition.notify_all()

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def mark(self):
        """An index into the events: what happens from now on."""
        with self.condition:
            return len(self.events)

    def wait(self, predicate, start, timeout):
        """The first event from index `start` on that matches, with its index."""
        deadline = time.monotonic() + timeout
        with self.condition:
            index = start
            while True:
                while index < len(self.events):
                    if predicate(self.events[index]):
                        return index, self.events[index]
                    index += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("frame_watch: no matching event")
                self.condition.wait(left)

    def _offset(self):
        # The server stamps when it handles the request, which is after we ask and before we
        # hear; the smallest gap of a few tries is the clocks' difference.
        offsets = []
        for _ in range(5):
            start = self.mark()
            asked = time.monotonic() * 1000
            self.send("time")
            _, event = self.wait(lambda e: e[0] == "time", start, 5)
            offsets.append((event[2] - asked, event[3] - asked))
        return min(offsets, key=lambda o: o[1])[0]

    def server_ms(self, monotonic_s):
        return monotonic_s * 1000 + self.offset_ms

    def window_mapped(self, start, timeout=60):
        """The id of the next top-level window mapped from index `start` on."""
        _, event = self.wait(lambda e: e[0] == "map", start, timeout)
        return event[1]

    def first_damage(self, window, start, after_ms, timeout=10):
        """The server time of the first painting of `window` at or after `after_ms`."""
        _, event = self.wait(lambda e: e[0] == "damage" and (window is None or e[1] == window)
                             and e[2] >= after_ms, start, timeout)
        return event[2], event[1]

    def quiet(self, window, quiet_ms=250, timeout=30):
        """Returns once `window` has not been painted for `quiet_ms`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            start = self.mark()
            try:
                self.wait(lambda e: e[0] == "damage" and e[1] == window, start, quiet_ms / 1000)
            except TimeoutError:
                return
        raise TimeoutError("frame_watch: the window never became quiet")

    def damage_between(self, window, start_ms, end_ms):
        with self.condition:
            return [e[2] for e in self.events
                    if e[0] == "damage" and e[1] == window and start_ms <= e[2] <= end_ms]

    def key(self, keysym):
        """Sends a key press and release; the server's time just before the press."""
        start = self.mark()
        self.send(f"key {keysym}")
        _, event = self.wait(lambda e: e[0] == "key", start, 5)
        return event[2]

    def close(self):
        self.process.stdin.close()
        self.process.wait(5)


def frames_of(damage_ms, gap_ms=4):
    """Damage events closer than `gap_ms` belong to one painted frame; the frames' times."""
    frames = []
    for t in sorted(damage_ms):
        if not frames or t - frames[-1][-1] > gap_ms:
            frames.append([t])
        else:
            frames[-1].append(t)
    return [frame[0] for frame in frames]


def interval_figures(times_ms, refresh_ms=1000 / 60):
    """Median, 95th and 99th percentile of the intervals between frames, and the frames
    dropped: an interval of n refresh periods stands for n - 1 frames not drawn."""
    intervals = [b - a for a, b in zip(times_ms, times_ms[1:])]
    if len(intervals) < 2:
        return {"frames": len(times_ms), "median": 0, "p95": 0, "p99": 0, "dropped": 0}
    cuts = statistics.quantiles(intervals, n=100, method="inclusive")
    dropped = sum(max(0, round(i / refresh_ms) - 1) for i in intervals)
    return {"frames": len(times_ms), "median": statistics.median(intervals), "p95": cuts[94],
            "p99": cuts[98], "dropped": dropped,
            "expected": round((times_ms[-1] - times_ms[0]) / refresh_ms)}


def percentiles(samples):
    cuts = statistics.quantiles(samples, n=100, method="inclusive")
    return {"median": statistics.median(samples), "p95": cuts[94], "n": len(samples)}
