#!/usr/bin/env python3
"""Times whole wraps against one reference compile, and the cache after the corpus.

    bench/wrap/wrap_bench.py [BUILD_DIR] [RUNS]

The reference compile: a C file that includes windows.h and rpcproxy.h,
i686-w64-mingw32-gcc -O2 -c, as every generated source of a wrap does.

Two subjects are wrapped: the bundled example (sensorlib.h with its DLL) and
the corpus header that builds on windows.h (tests/corpus/headers/
winapi_demo.h, no DLL). Each is wrapped three ways:
  sequential  TARNWICK_SEQUENTIAL=1: one stage, one compiler at a time, no
              precompiled headers (the way every build went before);
  cold        an empty cache, as on a user's first wrap;
  warm        a cache that the same wrap has filled (two wraps before).
Every way runs RUNS times (default 3), alternating with the others so that a
change of the machine's load hits all of them alike; the best wall-clock and
processor times are printed with the ratios:
  cold / sequential   goal <= 0.6, each subject
  warm / reference    goal <= 4, each subject
Then every header of the corpus (tests/corpus/CMakeLists.txt) that is
installed is wrapped once, in turn, into one empty cache, and the cache's
size is printed (goal <= 150 MB).

The caches are private to the benchmark (TARNWICK_PCH_DIR). Ratios compare
figures of one run of the benchmark; the load average is printed with them.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
CORPUS_DIR = os.path.join(SOURCE, "tests", "corpus")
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


def corpus_cases():
    """(name, header, siblings) of every corpus case, as tests/corpus lists them."""
    with open(os.path.join(CORPUS_DIR, "CMakeLists.txt")) as listing:
        text = listing.read()
    cases = []
    for entry in re.findall(r'^\s*"([^"|]+\|[^"]+)"\s*$', text, re.MULTILINE):
        fields = [field.replace("${CMAKE_CURRENT_SOURCE_DIR}", CORPUS_DIR) for field in entry.split("|")]
        cases.append((fields[0], fields[1], fields[2:]))
    return cases


def fresh_copy(work, name, files):
    """The files in a new folder of their own; the path of the first."""
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for file in files:
        shutil.copy(file, folder)
    return os.path.join(folder, os.path.basename(files[0]))


def cache_size(cache):
    total, count = 0, 0
    for root, _, files in os.walk(cache):
        for file in files:
            total += os.path.getsize(os.path.join(root, file))
            count += file.endswith(".gch.zst")
    return total, count


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    tarnwick = os.path.join(build, "driver", "tarnwick")
    if not os.access(tarnwick, os.X_OK):
        sys.exit("no %s: build first (scripts/build.sh)" % tarnwick)
    example = os.path.join(build, "examples", "sensorlib")
    subjects = [("example", [os.path.join(example, "sensorlib.h"), os.path.join(example, "sensorlib.dll")]),
                ("winapi_demo", [os.path.join(CORPUS_DIR, "headers", "winapi_demo.h")])]
    print("load average at start: %.2f %.2f %.2f (%d processors)" % (os.getloadavg() + (os.cpu_count(),)))

    with tempfile.TemporaryDirectory(prefix="wrap-bench-") as work:
        base = dict(os.environ)
        base.pop("TARNWICK_SEQUENTIAL", None)
        reference = os.path.join(work, "reference.c")
        with open(reference, "w") as out:
            out.write(REFERENCE)
        reference_command = ["i686-w64-mingw32-gcc", "-O2", "-c", reference, "-o", os.path.join(work, "ref.o")]

        def wrap(subject, files, way, cache):
            environment = dict(base, TARNWICK_PCH_DIR=cache)
            if way == "sequential":
                environment["TARNWICK_SEQUENTIAL"] = "1"
            return measure([tarnwick, fresh_copy(work, "%s-%s" % (subject, way), files)], environment)

        warm_cache = os.path.join(work, "warm")
        for subject, files in subjects:
            for _ in range(2):
                wrap(subject, files, "warm", warm_cache)

        results = {"reference": []}
        for run in range(runs):
            results["reference"].append(measure(reference_command, base))
            for subject, files in subjects:
                cold_cache = os.path.join(work, "cold-%d" % run)
                shutil.rmtree(cold_cache, ignore_errors=True)
                results.setdefault((subject, "sequential"), []).append(
                    wrap(subject, files, "sequential", os.path.join(work, "unused")))
                results.setdefault((subject, "cold"), []).append(wrap(subject, files, "cold", cold_cache))
                results.setdefault((subject, "warm"), []).append(wrap(subject, files, "warm", warm_cache))
                shutil.rmtree(cold_cache, ignore_errors=True)

        best = {key: (min(w for w, _ in values), min(c for _, c in values)) for key, values in results.items()}
        print("%-36s %9s %9s" % ("best of %d" % runs, "wall s", "cpu s"))
        print("%-36s %9.2f %9.2f" % ("reference compile", best["reference"][0], best["reference"][1]))
        for subject, _ in subjects:
            for way, label in (("sequential", "sequential"), ("cold", "empty cache"), ("warm", "warm cache")):
                print("%-36s %9.2f %9.2f" % ("%s, %s" % (subject, label), best[(subject, way)][0],
                                             best[(subject, way)][1]))
        for subject, _ in subjects:
            print("%-12s cold / sequential (wall): %5.2f (goal <= 0.6)" %
                  (subject, best[(subject, "cold")][0] / best[(subject, "sequential")][0]))
            print("%-12s warm / reference  (wall): %5.2f (goal <= 4)" %
                  (subject, best[(subject, "warm")][0] / best["reference"][0]))

        corpus_cache = os.path.join(work, "corpus")
        wrapped, start = [], time.perf_counter()
        for name, header, siblings in corpus_cases():
            if not all(os.path.isfile(file) for file in [header] + siblings):
                continue
            environment = dict(base, TARNWICK_PCH_DIR=corpus_cache)
            status = subprocess.call([tarnwick, fresh_copy(work, "corpus-" + name, [header] + siblings)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
            wrapped.append(name if status == 0 else name + " (exit %d)" % status)
        size, count = cache_size(corpus_cache)
        print("corpus: %d headers wrapped in %.0f s: %s" % (len(wrapped), time.perf_counter() - start,
                                                          ", ".join(wrapped)))
        print("cache after the corpus: %.1f MB in %d precompiled headers (goal <= 150 MB)" % (size / 1e6, count))
    print("load average at end:   %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
