#!/usr/bin/env python3
"""Soak: a long session of tarsk with the plug-in, driven through standard input.

For each round, for each job in turn: load it, open the simulator, play it at
speed 100 to the end (changing the resolution and back, pausing and resuming
while it plays), reset, reload, change the resolution (and reset, so the
stock is rebuilt at it) and close the simulator; then unload and load the
plug-in again. Prints, per round, the jobs played, the time, the peak
resident memory (reset at the start of every round), the resident memory and
the heap's live bytes at the round's end (tarsk's "memory" command), and at
the end every sanitizer report and failed wx check that the host's output
holds. The live heap is the figure to watch for growth: resident memory also
holds what the allocator keeps after a free (under the sanitizers, a
quarantine of freed blocks that is never handed back).

Run it on the sanitizer build under a display (Xvfb), e.g.:

    scripts/build.sh build-asan -DKERFO_SANITIZE=ON
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \\
        scripts/sanitizer-env.sh bench/soak/kerfo-soak.py --host build-asan/tarsk --rounds 20

The depth grid does the work of every step; the soak plays at the resolution
given by --resolution (Low by default) so that rounds stay short, with the
depth grid the simulator chooses (the CPU one under a software OpenGL;
KERFO_DEPTH_GRID=gl|cpu in the environment overrides it). --max-bytes and
--only pick fewer jobs for a quicker soak.
"""
import argparse
import os
import queue
import re
import subprocess
import sys
import threading
import time

JOB_SUFFIXES = (".nc", ".ngc", ".gcode", ".tap", ".gc")
FINDINGS = re.compile(
    r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
    r"WARNING: AddressSanitizer|Kerfo: wx check failed|AddressSanitizer:DEADLYSIGNAL")


class HostEnded(Exception):
    pass


class Host:
    """tarsk with its standard input and its log (standard error) at hand."""

    def __init__(self, host_dir, log_path, env):
        self.log = open(log_path, "w", encoding="utf-8", errors="replace")
        host_dir = os.path.abspath(host_dir)  # tarsk runs in it: a relative path would not resolve
        self.proc = subprocess.Popen(
            [os.path.join(host_dir, "tarsk")], cwd=host_dir, env=env,
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            text=True, errors="replace", bufsize=1)
        self.lines = queue.Queue()
        self.findings = []
        self.began = time.monotonic()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stderr:
            self.log.write("%8.1f %s" % (time.monotonic() - self.began, line))
            self.log.flush()
            if FINDINGS.search(line):
                self.findings.append(line.rstrip())
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def send(self, command):
        self.log.write("%8.1f >>> %s\n" % (time.monotonic() - self.began, command))
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def wait_for(self, *patterns, timeout=120.0):
        """The first log line holding one of the patterns, or None on timeout."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line is None:
                raise HostEnded()
            for p in patterns:
                if p in line:
                    return line

    def memory_kb(self):
        """(peak, current) resident memory in kB since the last reset_peak."""
        peak = rss = 0
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak = int(line.split()[1])
                elif line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        return peak, rss

    def heap_mb(self):
        """The heap's live bytes in MB as tarsk reports them, or None."""
        self.send("memory")
        line = self.wait_for("Tarsk: heap in use: ")
        found = re.search(r"heap in use: (\d+) bytes", line or "")
        return int(found.group(1)) / 1048576.0 if found else None

    def reset_peak(self):
        try:
            with open("/proc/%d/clear_refs" % self.proc.pid, "w") as f:
                f.write("5")
        except OSError:
            pass


def find_jobs(root, only, max_bytes):
    jobs = []
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(JOB_SUFFIXES):
                path = os.path.join(folder, name)
                if only and not any(o in path for o in only):
                    continue
                if max_bytes and os.path.getsize(path) > max_bytes:
                    continue
                jobs.append(os.path.abspath(path))
    return sorted(jobs)


CLOSED = "Kerfo GCode Job Simulator closed."
EXTENTS = "Kerfo Z Extents"


def play_job(host, job, args, stats):
    """One job through the whole session; notes what went wrong in stats."""
    name = os.path.basename(job)
    host.send("load " + job)
    if host.wait_for("Tarsk: loaded job " + name, "Tarsk: job not loaded") is None:
        stats["problems"].append(name + ": no answer to load")
        return
    host.send("open")
    if host.wait_for("Command Received. Kerfo Begins.") is None:
        stats["problems"].append(name + ": the simulator did not open")
        return
    failed = host.wait_for("Tarsk toolPath creation failed.", "Path Entities")
    valid = failed is not None and failed.startswith("Path Entities")
    if host.wait_for("Tools Read:") is None:
        stats["problems"].append(name + ": the simulator did not finish opening")
    if valid:
        host.send("resolution " + args.resolution)
        host.send("reset")
        host.wait_for(EXTENTS)
        host.send("speed 100")
        host.send("play")
        started = time.monotonic()
        if args.playback_changes:
            # The window's paths during playback that the host can drive: the
            # resolution changed and changed back, a pause and a resume.
            host.send("resolution " + args.switch_resolution)
            host.send("resolution " + args.resolution)
            host.send("pause")
            host.send("play")
        if host.wait_for("Kerfo playback reached the end of the job.",
                         timeout=args.job_timeout) is None:
            stats["problems"].append("%s: not at the end after %d s" % (name, args.job_timeout))
            host.send("pause")
        else:
            stats["played"] += 1
            stats["play_seconds"][name] = time.monotonic() - started
        host.send("reset")
        host.wait_for(EXTENTS)
        host.send("reload")
        host.wait_for(EXTENTS)
        host.send("resolution " + args.switch_resolution)
        host.send("reset")
        host.wait_for(EXTENTS)
    else:
        stats["invalid"] += 1
    host.send("close")
    if host.wait_for(CLOSED) is None:
        stats["problems"].append(name + ": the simulator did not close")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default=os.path.join(root, "build-asan", "tarsk"),
                        help="the host directory (tarsk, Tarsk4Core.so, Plugins/)")
    parser.add_argument("--jobs", default=os.path.join(root, "..", "shared", "gcode"))
    parser.add_argument("--only", action="append", default=[],
                        help="play only jobs whose path holds this text (repeatable)")
    parser.add_argument("--max-bytes", type=int, default=0,
                        help="play only job files up to this size (0: all)")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--resolution", default="Low", help="played at this resolution")
    parser.add_argument("--switch-resolution", default="Med",
                        help="the resolution changed to after the reload")
    parser.add_argument("--no-playback-changes", dest="playback_changes", action="store_false",
                        help="play each job straight through (no resolution change, pause and "
                        "resume while it plays)")
    parser.add_argument("--job-timeout", type=int, default=900,
                        help="seconds for one job to play to its end")
    parser.add_argument("--time-limit", type=float, default=0,
                        help="start no new round after this many seconds (0: none)")
    parser.add_argument("--log", default="kerfo-soak.log", help="the host's whole output")
    args = parser.parse_args()

    jobs = find_jobs(args.jobs, args.only, args.max_bytes)
    if not jobs:
        print("kerfo-soak: no jobs in", args.jobs)
        return 2
    print("kerfo-soak: %d jobs, %d rounds, host %s" % (len(jobs), args.rounds, args.host))
    host = Host(args.host, args.log, os.environ.copy())
    began = time.monotonic()
    rounds_done = 0
    peaks = []
    heaps = []
    status = 0
    try:
        # tarsk opens the simulator at start; the rounds begin with it closed.
        host.wait_for("Tools Read:")
        host.send("close")
        host.wait_for(CLOSED)
        print("round  jobs-played  invalid  seconds  peak-MB  end-MB  heap-MB  problems")
        for r in range(1, args.rounds + 1):
            if args.time_limit and time.monotonic() - began > args.time_limit:
                break
            host.reset_peak()
            stats = {"played": 0, "invalid": 0, "problems": [], "play_seconds": {}}
            start = time.monotonic()
            for job in jobs:
                play_job(host, job, args, stats)
            host.send("plugin-unload")
            answer = host.wait_for("Tarsk: plug-in unloaded.", "refused")
            if answer is None or "refused" in answer:
                stats["problems"].append("the plug-in did not unload: %s" % answer)
            host.send("plugin-load")
            answer = host.wait_for("Tarsk: plug-in loaded.", "refused")
            if answer is None or "refused" in answer:
                stats["problems"].append("the plug-in did not load: %s" % answer)
            peak, rss = host.memory_kb()
            peaks.append(peak)
            heap = host.heap_mb()
            if heap is None:
                stats["problems"].append("no answer to \"memory\"")
            else:
                heaps.append(heap)
            rounds_done = r
            print("%5d  %11d  %7d  %7.0f  %7.1f  %6.1f  %7s  %s" % (
                r, stats["played"], stats["invalid"], time.monotonic() - start, peak / 1024.0,
                rss / 1024.0, "-" if heap is None else "%.3f" % heap,
                "; ".join(stats["problems"]) or "-"), flush=True)
            if stats["problems"]:
                status = 1
        host.send("quit")
    except HostEnded:
        print("kerfo-soak: the host ended early (see %s)" % args.log)
        status = 1
    try:
        code = host.proc.wait(timeout=300)
    except subprocess.TimeoutExpired:
        host.proc.kill()
        code = host.proc.wait()
        print("kerfo-soak: the host did not quit; killed")
        status = 1
    host.reader.join(timeout=60)
    print("rounds done: %d of %d; host exit status %d" % (rounds_done, args.rounds, code))
    if len(peaks) >= 3:
        base = peaks[1]  # the first round fills the caches
        print("peak memory: round 2 %.1f MB, last %.1f MB, highest after round 2 %.1f MB "
              "(growth %+.1f MB)" % (base / 1024.0, peaks[-1] / 1024.0, max(peaks[1:]) / 1024.0,
                                     (peaks[-1] - base) / 1024.0))
    if len(heaps) >= 3:
        print("live heap: round 2 %.3f MB, last %.3f MB, highest after round 2 %.3f MB "
              "(growth %+.3f MB)" % (heaps[1], heaps[-1], max(heaps[1:]), heaps[-1] - heaps[1]))
    if host.findings:
        print("sanitizer reports and failed checks (%d lines, whole output in %s):"
              % (len(host.findings), args.log))
        for line in host.findings[:40]:
            print("  " + line)
        status = 1
    else:
        print("sanitizer reports: none")
    if code != 0:
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
