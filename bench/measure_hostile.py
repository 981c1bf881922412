#!/usr/bin/env python3
"""Times three ways of opening each picture in a folder, each run in a process of its own under a time
limit, and prints a Markdown table of what became of it, median wall seconds and peak megabytes:

    measure_hostile.py [--runs N] [--limit SECONDS] [--label NAME=CONVERT_BENCH,PREVIEW_BENCH]... FOLDER [NAME...]

The three ways, per build: the conversion (convert_bench `--one JPG FILE OUT_FOLDER`: converted or
refused), the preview's load (preview_bench `FILE`: shown at its size, or refused) and the loader
(convert_bench `--load FILE`, SafeHEICLoader::loadHEICImageFromPath: loaded at its size, or refused).
Each --label names one build by its two programs; the default is this checkout's build/release. NAMEs
pick files of the folder (all regular files otherwise).

A cell's memory is the most the program and the helper processes it starts took together at any moment,
each page counted once. Every 10 ms or so the script adds up, over the program and every process it
started, the proportional set size (Pss, which splits a page shared by several processes between them)
less its shared-memory part, and then, once per shared-memory file any of them has open or mapped, the
pages that file holds. A picture decoded in a helper is written into such a file, which the program then
maps: its rows are in no process's resident size until they are touched, and in both once both map them,
so /usr/bin/time's %M (the largest of the program and the processes it waited for) misses or doubles
them; the `helper peak: N kB` lines the programs print are not used. A run that passes the limit is
killed (with every process it started) and shown as "killed at N s" with the peak it had reached by then.
The load average (1 minute) seen before each file is printed under the table."""
import argparse
import os
import re
import signal
import statistics
import shutil
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The wait between two samples of a run's memory (a sample itself takes a few ms): a peak shorter than
# that can be missed.
INTERVAL = 0.005
# Targets of /proc/PID/fd and /proc/PID/map_files links that are files in shared memory: memfd files
# (the helpers' rows and pictures), POSIX and System V shared memory, shared anonymous mappings.
SHARED = ("/memfd:", "/dev/shm/", "/SYSV")
SHARED_ANONYMOUS = "/dev/zero (deleted)"


class Run:
    def __init__(self, wall, peak_mb, verdict, code):
        self.wall = wall          # seconds, None when killed at the limit
        self.peak_mb = peak_mb    # the most the program and its helpers took together, None when unknown
        self.verdict = verdict    # the last line of its standard output
        self.code = code


def end_group(group):
    """Kills what is left of a process group this script started."""
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


def session_pids(session):
    """Every process of a session, from a walk over /proc."""
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == session:
                pids.append(int(name))
        except (OSError, IndexError, ValueError):
            pass  # gone meanwhile
    return pids


def run_pids(leader):
    """The program and what it started, and they started: from the kernel's lists of each thread's
    children, much quicker to read than all of /proc, or, on a kernel without them, every process of
    its session."""
    if not os.path.exists("/proc/%d/task/%d/children" % (leader, leader)):
        return session_pids(leader) if os.path.exists("/proc/%d" % leader) else []
    pids, todo = [], [leader]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        try:
            threads = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue  # gone meanwhile
        for thread in threads:
            try:
                with open("/proc/%d/task/%s/children" % (pid, thread)) as f:
                    todo += [int(child) for child in f.read().split()]
            except (OSError, ValueError):
                pass
    return pids


def private_kb(pid):
    """A process's Pss less its shared-memory part, which is counted once per file instead: a memfd
    page only written, not mapped, is in no process's Pss."""
    pss = shared = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Pss_Shmem:"):
                    shared = int(line.split()[1])
    except (OSError, ValueError):
        pass  # gone meanwhile, or a zombie
    return pss - shared


def shared_files_kb(pids):
    """kB held by the shared-memory files the processes have open or mapped, each file once. Mappings are
    picked from /proc/PID/maps by name: a Qt program has hundreds, too many to read every link of."""
    paths = []
    for pid in pids:
        try:
            for fd in os.listdir("/proc/%d/fd" % pid):
                path = "/proc/%d/fd/%s" % (pid, fd)
                try:
                    if os.readlink(path).startswith(SHARED):
                        paths.append(path)
                except OSError:
                    pass  # closed meanwhile
            with open("/proc/%d/maps" % pid) as f:
                for line in f:
                    fields = line.rstrip("\n").split(None, 5)
                    if len(fields) == 6 and (fields[5].startswith(SHARED)
                                             or fields[5] == SHARED_ANONYMOUS):
                        start, end = fields[0].split("-")
                        paths.append("/proc/%d/map_files/%x-%x" % (pid, int(start, 16), int(end, 16)))
        except OSError:
            pass  # gone meanwhile
    files = {}
    for path in paths:
        try:
            info = os.stat(path)
        except OSError:
            continue  # closed or unmapped meanwhile
        files[(info.st_dev, info.st_ino)] = info.st_blocks * 512 // 1024
    return sum(files.values())


def taken_kb(leader):
    """What the program and the processes it started take together now, in kB, each page counted once."""
    pids = run_pids(leader)
    return sum(private_kb(pid) for pid in pids) + shared_files_kb(pids)


def measure(command, limit):
    """One run of `command` under the limit, in a session of its own whose memory is sampled while it
    runs and which is ended afterwards, so that no helper outlives it."""
    with tempfile.TemporaryFile("w+", errors="replace") as out, \
            tempfile.TemporaryFile("w+", errors="replace") as err:
        # Output to files, not pipes: a helper left running cannot hold the run open.
        start = time.monotonic()
        process = subprocess.Popen(command, stdout=out, stderr=err, start_new_session=True)
        peak = 0
        killed = False
        while True:
            peak = max(peak, taken_kb(process.pid))
            try:
                process.wait(timeout=INTERVAL)
                break
            except subprocess.TimeoutExpired:
                if time.monotonic() - start > limit:
                    end_group(process.pid)
                    process.wait()
                    killed = True
                    break
        wall = time.monotonic() - start
        end_group(process.pid)
        out.seek(0)
        out = out.read()
    # Killed by anyone else with SIGKILL (the kernel, short of memory) counts as killed too.
    if killed or process.returncode == -signal.SIGKILL:
        return Run(None, peak / 1024 if peak else None, "", process.returncode)
    lines = out.strip().splitlines()
    return Run(wall, peak / 1024, lines[-1].strip() if lines else "", process.returncode)


def cell(runs, limit, outcome):
    """'outcome, wall s, peak MB' of the medians, or 'killed at N s' with the highest peak reached when
    any run passed the limit."""
    killed = [r for r in runs if r.wall is None]
    if killed:
        peaks = [r.peak_mb for r in killed if r.peak_mb is not None]
        share = "" if len(killed) == len(runs) else " (%d of %d runs)" % (len(killed), len(runs))
        return "killed at %d s%s" % (limit, share) + (", over %.0f MB" % max(peaks) if peaks else "")
    return "%s, %.2f s, %.0f MB" % (outcome, statistics.median(r.wall for r in runs),
                                    statistics.median(r.peak_mb for r in runs))


def picture_size(verdict, prefix=""):
    """The 'WxH' of a verdict line such as '4000x3000' or 'loaded 4000x3000', or None."""
    match = re.fullmatch(re.escape(prefix) + r"(\d+x\d+)", verdict)
    return match.group(1) if match else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--limit", type=int, default=30)
    parser.add_argument("--label", action="append", default=[])
    parser.add_argument("folder")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    builds = []
    for label in args.label or ["after=%s,%s" % (os.path.join(HERE, "..", "build/release/bench/convert_bench"),
                                                 os.path.join(HERE, "..", "build/release/bench/preview_bench"))]:
        name, programs = label.split("=", 1)
        convert, preview = programs.split(",")
        builds.append((name, convert, preview))
    names = args.names or sorted(n for n in os.listdir(args.folder)
                                 if os.path.isfile(os.path.join(args.folder, n)))
    header = ["file", "bytes"]
    for name, _, _ in builds:
        header += [name + ": conversion", name + ": preview", name + ": loader"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    loads = []
    with tempfile.TemporaryDirectory() as scratch:
        for n in names:
            loads.append(os.getloadavg()[0])
            path = os.path.join(args.folder, n)
            row = [n, str(os.path.getsize(path))]
            for _, convert, preview in builds:
                out = os.path.join(scratch, "out")
                conversions, previews, loaded = [], [], []
                for _ in range(args.runs):
                    shutil.rmtree(out, ignore_errors=True)
                    os.mkdir(out)
                    conversions.append(measure([convert, "--one", "JPG", path, out], args.limit))
                    previews.append(measure([preview, path], args.limit))
                    loaded.append(measure([convert, "--load", path], args.limit))
                shown = picture_size(previews[-1].verdict)
                size = picture_size(loaded[-1].verdict, "loaded ")
                converted = conversions[-1].code == 0  # convert_bench removes what it wrote
                row += [cell(conversions, args.limit, "converts" if converted else "refused"),
                        cell(previews, args.limit, "shown " + shown if shown else "refused"),
                        cell(loaded, args.limit, "loaded " + size if size else "refused")]
            print("| " + " | ".join(row) + " |", flush=True)
    if loads:
        print("\nLoad average (1 minute) before each file: %.1f to %.1f, median %.1f." %
              (min(loads), max(loads), statistics.median(loads)))


if __name__ == "__main__":
    main()
