#!/usr/bin/env python3
"""Times the header front end against GCC's syntax check on two inputs.

    bench/frontend/frontend_bench.py [BUILD_DIR] [RUNS]

The generated input: a header made by generate_header.py (about 1.2 MB),
checked by gcc -fsyntax-only -x c. The windows.h input: a header that
includes windows.h, preprocessed by the stand-in cl /P for Tarnwick (about
2 MB), and by i686-w64-mingw32-gcc -E for gcc, which then checks its own
output with -fsyntax-only -fpreprocessed. Each command runs RUNS times
(default 5), alternating; the best wall-clock and processor time (user +
system) and the largest peak memory of each are printed, with the ratios,
and a closing summary gives both inputs' processor-time ratios and peaks.
Processor time is the steadier figure on a busy machine. Peak memory is the
maximum resident set of the command and the children it waited for (gcc's
cc1).
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# GCC does not know the Microsoft keywords; its preprocessor drops them.
GCC_DEFINES = ["-D__stdcall=", "-D__cdecl=", "-D__declspec(x)=", "-D__inline=inline", "-D__int64=long long"]


WINDOWS_HEADER = "#include <windows.h>\nDWORD WINAPI bench_measure(HWND window, LPCSTR text, const RECT *frame);\n"


def measure(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s failed with exit code %d" % (command[0], code))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def compare(title, size, commands, runs):
    best = {name: (float("inf"), float("inf"), 0) for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            wall, cpu, peak = measure(command)
            best[name] = (min(best[name][0], wall), min(best[name][1], cpu), max(best[name][2], peak))
    print("%s: %d bytes, best of %d runs" % (title, size, runs))
    for name, (wall, cpu, peak) in best.items():
        print("  %-18s wall %.3f s, cpu %.3f s, peak memory %d KiB" % (name + ":", wall, cpu, peak))
    ours, gcc = best["tarnwick-parse"], best["gcc -fsyntax-only"]
    print("  ratio (front end / gcc): wall %.2f, cpu %.2f" % (ours[0] / gcc[0], ours[1] / gcc[1]))
    return ours[1] / gcc[1], ours[2], gcc[2]


def summarize(results):
    """One line per input with the processor-time ratio and both peaks, the
    figures the goal is stated in."""
    print("summary (cpu ratio front end / gcc; peak memory front end, gcc):")
    for title, (ratio, our_peak, gcc_peak) in results:
        print("  %-17s cpu ratio %.2f, peak memory %d KiB / %d KiB" % (title + ":", ratio, our_peak, gcc_peak))


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    build_dir = os.path.abspath(build_dir)
    parser = os.path.join(build_dir, "frontend", "tarnwick-parse")
    stand_in_cl = os.path.join(build_dir, "data", "bin", "cl-x86")
    if not os.access(parser, os.X_OK):
        sys.exit("no %s; build the tarnwick-parse target first" % parser)
    with tempfile.TemporaryDirectory() as work:
        header = os.path.join(work, "bench.i")
        subprocess.run([sys.executable, os.path.join(HERE, "generate_header.py"), header], check=True)
        results = []
        results.append(("generated header", compare("generated header", os.path.getsize(header), {
            "tarnwick-parse": [parser, "-q", header],
            "gcc -fsyntax-only": ["gcc", "-fsyntax-only", "-x", "c", "-w"] + GCC_DEFINES + [header],
        }, runs)))

        if not os.access(stand_in_cl, os.X_OK):
            print("windows.h: no %s; build the stand-in tools to time this input" % stand_in_cl)
            summarize(results)
            return
        source = os.path.join(work, "winbench.h")
        with open(source, "w") as out:
            out.write(WINDOWS_HEADER)
        ours = os.path.join(work, "winbench.i")
        gcc_own = os.path.join(work, "winbench.gcc.i")
        subprocess.run([stand_in_cl, "/nologo", "/P", "/Fi" + ours, source], check=True, cwd=work,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["i686-w64-mingw32-gcc", "-E", "-x", "c", source, "-o", gcc_own], check=True)
        results.append(("windows.h", compare("windows.h", os.path.getsize(ours), {
            "tarnwick-parse": [parser, "-q", ours],
            "gcc -fsyntax-only": ["i686-w64-mingw32-gcc", "-fsyntax-only", "-fpreprocessed", "-x", "c", "-w", gcc_own],
        }, runs)))
        summarize(results)


if __name__ == "__main__":
    main()
