#!/usr/bin/python3
"""Time and peak resident memory of the design's own comparison of the current sheets.

Three cases on the sample pairs (PDF, SVG, DXF) at resolutions 3 and 8:
- CompareDrawings: a fresh `tavrello serve` (no display, so the offscreen platform) per
  run, one call from this client; the call's wall time and the server's peak resident
  memory (VmHWM) over its start and the call, beside its resident memory before the
  call. The resolution is the stored setting, written into a private XDG_CONFIG_HOME.
- compare --show: the same routine from the command line on the offscreen platform (no
  screen, so no window is drawn); whole process.
- compare --sheet current: the command line's own path for the same sheets (comparison/),
  for reference; whole process.

Each case also gives its CPU time (user and system, all threads: the server's over the
call, a whole process's over its life), which the machine's load moves less than the
wall time. With a second build folder each case runs alternately in both builds ("before" is the
second), so that the machine's load falls on both alike. Medians of COMPARE_DRAWINGS_RUNS
runs (default 5) after one warm-up; COMPARE_DRAWINGS_PAIRS ("pdf svg dxf") and
COMPARE_DRAWINGS_STEPS ("3 8") choose the pairs and resolutions.

Run through bench_compare_drawings.sh, which gives it a session bus of its own.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import dbus

SERVICE = "org.tavrello.Tavrello"
SIZES = {3: (2000, 1500), 8: (4500, 3375)}


def cpu_seconds(pid):
    """User and system time of process PID so far, in seconds."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def vm(pid, field):
    """A VmXXX field of /proc/PID/status, in MB (10^6 bytes, as the images' 45.6 MB)."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024 / 1e6
    raise RuntimeError(f"no {field} for process {pid}")


class Bench:
    def __init__(self, work):
        self.work = work
        self.bus = dbus.SessionBus()
        self.env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)
        self.env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        self.env["TEMP"] = os.path.join(work, "temp")
        os.makedirs(self.env["TEMP"], exist_ok=True)
        os.makedirs(os.path.join(self.env["XDG_CONFIG_HOME"], "Tavrello"), exist_ok=True)

    def store_resolution(self, step):
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "Tavrello", "Tavrello.ini"), "w") as ini:
            ini.write(f"[Options]\nResolution={step}\n")

    def process(self, argv, env=None):
        """Wall time (s), peak resident memory (MB) and CPU time (s) of one whole process."""
        t0 = time.perf_counter()
        child = subprocess.Popen(argv, env=env or self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - t0
        code = os.waitstatus_to_exitcode(status)
        if code not in (0, 1):
            raise RuntimeError(f"{' '.join(argv)} exited {code}: {child.stderr.read().decode()}")
        child.stderr.close()
        return elapsed, usage.ru_maxrss * 1024 / 1e6, usage.ru_utime + usage.ru_stime

    def compare_drawings(self, tavrello, a, b, base):
        """Wall time (s) of one CompareDrawings, the server's peak (MB), the call's CPU time in the
        server (s) and the server's resident memory before it (MB)."""
        server = subprocess.Popen([tavrello, "serve", "--no-dialogs", "--grace", "600000"], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 30
            while not self.bus.name_has_owner(SERVICE):
                if server.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"{tavrello} serve did not take {SERVICE}")
                time.sleep(0.005)
            factory = dbus.Interface(self.bus.get_object(SERVICE, "/org/tavrello/Tavrello"),
                                     "org.tavrello.Tavrello.ClassFactory")
            path = factory.CreateObject("Tavrello.Application")
            app = dbus.Interface(self.bus.get_object(SERVICE, path), "org.tavrello.Tavrello.Application")
            before = vm(server.pid, "VmRSS")
            cpu0 = cpu_seconds(server.pid)
            t0 = time.perf_counter()
            status = app.CompareDrawings(a, b, base, 0, timeout=600)
            elapsed = time.perf_counter() - t0
            cpu = cpu_seconds(server.pid) - cpu0
            peak = vm(server.pid, "VmHWM")
            if status != 0:
                raise RuntimeError(f"CompareDrawings returned {status}")
            return elapsed, peak, cpu, before
        finally:
            server.terminate()
            server.wait()
            while self.bus.name_has_owner(SERVICE):
                time.sleep(0.005)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: bench_compare_drawings.py BUILD_DIR [BEFORE_BUILD_DIR]")
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    builds = [("after" if len(sys.argv) == 3 else "this", sys.argv[1])]
    if len(sys.argv) == 3:
        builds.append(("before", sys.argv[2]))
    for label, folder in builds:
        if not os.access(os.path.join(folder, "bin", "tavrello"), os.X_OK):
            sys.exit(f"bench_compare_drawings: {folder}/bin/tavrello is missing; build the tavrello target")
    runs = int(os.environ.get("COMPARE_DRAWINGS_RUNS", "5"))
    work = tempfile.mkdtemp(prefix="bench-compare-drawings-")
    try:
        bench = Bench(work)
        offscreen = dict(bench.env, QT_QPA_PLATFORM="offscreen")
        print(f"load average {os.getloadavg()[0]:.1f}; medians of {runs}; times in ms, memory in MB of 10^6 bytes")
        header = f"{'pair':5} {'res':>3} {'case':26}"
        for label, _ in builds:
            header += f" {label + ' ms':>10} {'cpu ms':>7} {label + ' MB':>10}"
        print(header + f" {'3 images':>9} {'rss before call':>16}")
        kinds = os.environ.get("COMPARE_DRAWINGS_PAIRS", "pdf svg dxf").split()
        steps = [int(step) for step in os.environ.get("COMPARE_DRAWINGS_STEPS", "3 8").split()]
        for kind in kinds:
            a = os.path.join(repo, "examples", f"bracket_A.{kind}")
            b = os.path.join(repo, "examples", f"bracket_B.{kind}")
            for step in steps:
                bench.store_resolution(step)
                w, h = SIZES[step]
                base = os.path.join(work, "job")
                cases = {
                    "CompareDrawings": lambda t: bench.compare_drawings(t, a, b, base),
                    "compare --show (offscreen)": lambda t: bench.process(
                        [t, "compare", a, b, "--results", base, "--show", "--resolution", str(step)], offscreen),
                    "compare --sheet current": lambda t: bench.process(
                        [t, "compare", a, b, "--results", base, "--sheet", "current", "--resolution", str(step)]),
                }
                for name, measure in cases.items():
                    seen = {label: [] for label, _ in builds}
                    for i in range(runs + 1):
                        for label, folder in builds:
                            result = measure(os.path.join(folder, "bin", "tavrello"))
                            if i > 0:
                                seen[label].append(result)
                    line = f"{kind:5} {step:>3} {name:26}"
                    for label, _ in builds:
                        line += f" {statistics.median(r[0] for r in seen[label]) * 1000:>10.0f}"
                        line += f" {statistics.median(r[2] for r in seen[label]) * 1000:>7.0f}"
                        line += f" {statistics.median(r[1] for r in seen[label]):>10.0f}"
                    line += f" {3 * w * h * 3 / 1e6:>9.0f}"
                    if name == "CompareDrawings":
                        line += " " + " / ".join(f"{statistics.median(r[3] for r in seen[label]):.0f}"
                                                 for label, _ in builds)
                    print(line, flush=True)
        print(f"load average {os.getloadavg()[0]:.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
