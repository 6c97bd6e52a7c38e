# SPDX-License-Identifier: MIT
"""TRELVOX benchmark: throughput against the I/O floor, start-up instructions against a plain C
program, peak memory, and the per-preset core. Ratios are taken within one run, because absolute
times on shared machines drift.

Usage: python3 bench/run.py [--quick]
  --quick  fewer presets and runs, and a verdict on the start-up goal only (for CI)

It builds with `cmake --workflow --preset bench`, and needs valgrind, GNU time and a C compiler.
Before timing anything it checks that trelvox's output is byte for byte what the test suite's
independent model (tests/reference.py) expects.
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, HERE)

import make_library  # noqa: E402
import reference  # noqa: E402

TRELVOX = os.path.join(ROOT, "build-bench", "trelvox")
CORE_BENCHMARK = os.path.join(ROOT, "build-bench", "core_benchmark")

GOALS = {"throughput": 2.0, "start-up": 1.5, "memory growth KiB": 1024, "peak memory KiB": 4096}


def expected_outputs(count):
    """The console report and the target bytes that COUNT generated presets must give."""
    patterns = make_library.PATTERNS
    tables = [reference.tables(p) for p in patterns]
    bodies = [reference.section(b"", p)[len(b"[]\r\n"):] for p in patterns]
    report = b"".join(reference.heading(make_library.name(k)) + tables[k % len(patterns)]
                      for k in range(count))
    target = b"".join(b"[" + make_library.name(k) + b"]\r\n" + bodies[k % len(patterns)]
                      for k in range(count))
    return reference.BANNER_END + report, target


def run_trelvox(library, report, target):
    if os.path.exists(target):
        os.remove(target)
    with open(report, "wb") as out:
        start = time.perf_counter()
        subprocess.run([TRELVOX, library, target], stdout=out, check=True)
        return time.perf_counter() - start


def run_floor(library, report_source, target_source, folder):
    """cat reading the library and writing the report and target bytes, on the same file system."""
    start = time.perf_counter()
    subprocess.run(["cat", library], stdout=subprocess.DEVNULL, check=True)
    for source, copy in ((report_source, "floor-report"), (target_source, "floor-target")):
        with open(os.path.join(folder, copy), "wb") as out:
            subprocess.run(["cat", source], stdout=out, check=True)
    return time.perf_counter() - start


def check_output(folder, count):
    library = os.path.join(folder, "library.eqf")
    report, target = os.path.join(folder, "report.txt"), os.path.join(folder, "out.eq")
    run_trelvox(library, report, target)
    expected_report, expected_target = expected_outputs(count)
    with open(report, "rb") as f:
        first_line, _, rest = f.read().partition(b"\n")
    with open(target, "rb") as f:
        produced_target = f.read()
    if not re.match(rb"TRELVOX v[0-9.]+ - ", first_line) or rest != expected_report:
        sys.exit("benchmark: the report differs from the expected bytes; nothing was timed")
    if produced_target != expected_target:
        sys.exit("benchmark: the target file differs from the expected bytes; nothing was timed")
    # Keep the checked bytes as the floor's sources: cat copies exactly what trelvox writes.
    os.rename(report, os.path.join(folder, "expected-report"))
    os.rename(target, os.path.join(folder, "expected-target"))
    print(f"output checked: {len(rest) + len(first_line) + 1:,} report bytes and "
          f"{len(produced_target):,} target bytes are as expected")


def spread(samples):
    return f"median {statistics.median(samples) * 1000:.1f} ms, " \
           f"range {min(samples) * 1000:.1f}-{max(samples) * 1000:.1f} ms"


def throughput(folder, runs):
    library = os.path.join(folder, "library.eqf")
    report, target = os.path.join(folder, "report.txt"), os.path.join(folder, "out.eq")
    sources = os.path.join(folder, "expected-report"), os.path.join(folder, "expected-target")
    ours, floor = [], []
    for _ in range(runs):  # alternating, so that drift touches both alike
        ours.append(run_trelvox(library, report, target))
        floor.append(run_floor(library, *sources, folder))
    ratio = statistics.median(ours) / statistics.median(floor)
    print(f"throughput: trelvox {spread(ours)}")
    print(f"            cat floor {spread(floor)}")
    print(f"            ratio {ratio:.2f}x (goal {GOALS['throughput']}x)")
    return ratio


def instructions(command):
    with tempfile.NamedTemporaryFile() as out:
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out.name}",
                               *command], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              check=True, text=True)
    for line in done.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    sys.exit("benchmark: callgrind gave no instruction count")


def startup(folder):
    library = os.path.join(folder, "small.eqf")
    with open(library, "wb") as f:
        f.write(make_library.make_library(20))
    copier = os.path.join(folder, "copy_library")
    subprocess.run(["cc", "-O2", "-o", copier, os.path.join(HERE, "copy_library.c")], check=True)
    ours = instructions([TRELVOX, library, os.devnull])
    plain = instructions([copier, library])
    ratio = ours / plain
    print(f"start-up:   20 presets, {ours:,} instructions; plain C copy {plain:,}; "
          f"ratio {ratio:.2f}x (goal {GOALS['start-up']}x)")
    return ratio


def peak_kib(library, folder):
    measure = os.path.join(folder, "peak")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", measure, TRELVOX, library, os.devnull],
                   stdout=subprocess.DEVNULL, check=True)
    with open(measure) as f:
        return int(f.read().split()[-1])


def memory(folder, count):
    small, large = peak_kib(os.path.join(folder, "small.eqf"), folder), \
        peak_kib(os.path.join(folder, "library.eqf"), folder)
    print(f"memory:     peak {small:,} KiB for 20 presets, {large:,} KiB for {count:,} "
          f"(goals: growth under {GOALS['memory growth KiB']} KiB, "
          f"peak under {GOALS['peak memory KiB']} KiB)")
    return large - small, max(small, large)


def core(quick):
    print("core:")
    minimum = "0.05" if quick else "0.5"
    done = subprocess.run([CORE_BENCHMARK, f"--benchmark_min_time={minimum}"], check=True,
                          capture_output=True, text=True)
    for line in done.stdout.splitlines():
        print("  " + line)


def main():
    quick = "--quick" in sys.argv[1:]
    count, runs = (20_000, 3) if quick else (500_000, 9)
    subprocess.run(["cmake", "--workflow", "--preset", "bench"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    folder = tempfile.mkdtemp(prefix="trelvox-bench-", dir=base)
    try:
        with open(os.path.join(folder, "library.eqf"), "wb") as f:
            f.write(make_library.make_library(count))
        print(f"library: {count:,} presets in {folder}")
        check_output(folder, count)
        results = {"throughput": throughput(folder, runs), "start-up": startup(folder)}
        results["memory growth KiB"], results["peak memory KiB"] = memory(folder, count)
        core(quick)
    finally:
        shutil.rmtree(folder)
    # The instruction count is the same on every run of the same build, so even a quick run
    # judges it; timings vary with the machine and are judged by a full run only.
    judged = ["start-up"] if quick else list(GOALS)
    missed = [goal for goal in judged if results[goal] > GOALS[goal]]
    print(("quick run, start-up only: " if quick else "goals: ") +
          ("met" if not missed else "missed: " + ", ".join(missed)))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
