#!/usr/bin/env python3
"""Times the header front end against GCC's syntax check on one large header.

    bench/frontend/frontend_bench.py [BUILD_DIR] [RUNS]

Generates the header with generate_header.py (about 1.2 MB), then runs
BUILD_DIR/frontend/tarnwick-parse -q and gcc -fsyntax-only -x c on it RUNS
times each (default 5), alternating, and prints the best wall-clock and the
best processor time (user + system) of each, with the ratios. Processor time
is the steadier figure on a busy machine.
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# GCC does not know the Microsoft keywords; its preprocessor drops them.
GCC_DEFINES = ["-D__stdcall=", "-D__cdecl=", "-D__declspec(x)=", "-D__inline=inline", "-D__int64=long long"]


def measure(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s failed with exit code %d" % (command[0], code))
    return wall, usage.ru_utime + usage.ru_stime


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    parser = os.path.join(build_dir, "frontend", "tarnwick-parse")
    if not os.access(parser, os.X_OK):
        sys.exit("no %s; build the tarnwick-parse target first" % parser)
    with tempfile.TemporaryDirectory() as work:
        header = os.path.join(work, "bench.i")
        subprocess.run([sys.executable, os.path.join(HERE, "generate_header.py"), header], check=True)
        commands = {
            "tarnwick-parse": [parser, "-q", header],
            "gcc -fsyntax-only": ["gcc", "-fsyntax-only", "-x", "c", "-w"] + GCC_DEFINES + [header],
        }
        best = {name: (float("inf"), float("inf")) for name in commands}
        for _ in range(runs):
            for name, command in commands.items():
                wall, cpu = measure(command)
                best[name] = (min(best[name][0], wall), min(best[name][1], cpu))
        print("header: %d bytes, best of %d runs" % (os.path.getsize(header), runs))
        for name, (wall, cpu) in best.items():
            print("%-18s wall %.3f s, cpu %.3f s" % (name + ":", wall, cpu))
        ours, gcc = best["tarnwick-parse"], best["gcc -fsyntax-only"]
        print("ratio (front end / gcc): wall %.2f, cpu %.2f" % (ours[0] / gcc[0], ours[1] / gcc[1]))


if __name__ == "__main__":
    main()
