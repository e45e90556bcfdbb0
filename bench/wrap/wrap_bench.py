#!/usr/bin/env python3
"""Times a whole wrap of the bundled example against one reference compile.

    bench/wrap/wrap_bench.py [BUILD_DIR] [RUNS]

The reference compile: a C file that includes windows.h and rpcproxy.h,
i686-w64-mingw32-gcc -O2 -c, as every generated source of a wrap does.
The sequential way: tarnwick on sensorlib.h with TARNWICK_SEQUENTIAL=1 (one
compiler at a time, no precompiled headers). The new way: compilers side by
side and precompiled headers, first with an empty cache ("cold"), then with
the cache that run filled ("warm"). The cache is private to the benchmark.
Each timed command runs RUNS times (default 3), alternating; the best
wall-clock and processor times are printed with the ratios, warm against
the reference compile (goal <= 7.5) and against the sequential way
(goal <= 0.45).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = "#include <windows.h>\n#include <rpcproxy.h>\nint bench_reference(void) { return 0; }\n"


def measure(command, environment, cwd=None):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment,
                               cwd=cwd)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s failed with exit code %d" % (" ".join(command), code))
    return wall, usage.ru_utime + usage.ru_stime


def fresh_example(work, build, name):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for file in ("sensorlib.h", "sensorlib.dll"):
        shutil.copy(os.path.join(build, "examples", "sensorlib", file), folder)
    return os.path.join(folder, "sensorlib.h")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    tarnwick = os.path.join(build, "driver", "tarnwick")
    if not os.access(tarnwick, os.X_OK):
        sys.exit("no %s: build first (scripts/build.sh)" % tarnwick)

    with tempfile.TemporaryDirectory(prefix="wrap-bench-") as work:
        cache = os.path.join(work, "pch")
        base = dict(os.environ, TARNWICK_PCH_DIR=cache)
        base.pop("TARNWICK_SEQUENTIAL", None)
        sequential = dict(base, TARNWICK_SEQUENTIAL="1")
        reference = os.path.join(work, "reference.c")
        with open(reference, "w") as out:
            out.write(REFERENCE)
        reference_command = ["i686-w64-mingw32-gcc", "-O2", "-c", reference, "-o", os.path.join(work, "ref.o")]

        cold = measure([tarnwick, fresh_example(work, build, "cold")], base)
        results = {"reference": [], "sequential": [], "warm": []}
        for run in range(runs):
            results["reference"].append(measure(reference_command, base))
            results["sequential"].append(measure([tarnwick, fresh_example(work, build, "sequential")], sequential))
            results["warm"].append(measure([tarnwick, fresh_example(work, build, "warm")], base))

        best = {name: (min(w for w, _ in values), min(c for _, c in values)) for name, values in results.items()}
        best["cold"] = cold
        print("%-28s %9s %9s" % ("", "wall s", "cpu s"))
        for name, label in (("reference", "reference compile"), ("sequential", "wrap, sequential"),
                            ("cold", "wrap, empty cache"), ("warm", "wrap, warm cache")):
            print("%-28s %9.2f %9.2f" % (label, best[name][0], best[name][1]))
        print("warm wrap / reference compile (wall): %.2f (goal <= 7.5)" % (best["warm"][0] / best["reference"][0]))
        print("warm wrap / sequential wrap (wall):   %.2f (goal <= 0.45)" % (best["warm"][0] / best["sequential"][0]))
        print("cold wrap / sequential wrap (wall):   %.2f" % (best["cold"][0] / best["sequential"][0]))


if __name__ == "__main__":
    main()
