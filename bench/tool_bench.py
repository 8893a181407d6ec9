#!/usr/bin/env python3
"""The end-to-end benchmark of wpgtool: `wpgtool decode` of generated WPG files,
timed from outside, beside zlib alone compressing the same filtered rows in the
same run, for one or more builds of the tool side by side.

Each round runs every case with every tool in turn (alternated, so that a busy
machine slows them alike), and the report takes each figure's median over the
rounds. A tool's time for one large file is a whole `wpgtool decode` run; for
the folder of small files, one run over all of them with --jobs 1. The zlib
figures compress the rows of the first tool's PNG (its image data inflated:
filter bytes and filtered rows), each image at once, in this process.

    tool_bench.py --inputs DIR --scratch DIR --tool main=PATH --tool new=PATH
                  [--rounds 5] [--one-core 3] [--cores 0-7] [--threads 8]
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zlib

LARGE = [f"{shape}-d{depth}" for depth in (8, 4, 1)
         for shape in ("photo", "dithered", "flat", "noise")] + [
             "photo-unordered-d8", "photo-unordered-d4", "grey-photo-d8"]


def image_data(path):
    """A PNG's image data inflated: each row's filter byte and bytes."""
    with open(path, "rb") as file:
        data = file.read()
    at, idat = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idat.append(data[at + 8:at + 8 + length])
        at += 12 + length
    return zlib.decompress(b"".join(idat))


def zlib_time(rows, level, strategy=zlib.Z_DEFAULT_STRATEGY):
    start = time.perf_counter()
    size = 0
    for row_bytes in rows:
        compressor = zlib.compressobj(level, zlib.DEFLATED, 15, 8, strategy)
        size += len(compressor.compress(row_bytes)) + len(compressor.flush())
    return time.perf_counter() - start, size


def run_tool(path, args, cpus):
    command = ["taskset", "-c", cpus, path, "decode", "-q", "-f"] + args
    start = time.perf_counter()
    subprocess.run(command, check=True)
    return time.perf_counter() - start


def output_size(path):
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(path, name)) for name in os.listdir(path))
    return os.path.getsize(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--inputs", required=True, help="wpg_tool_inputs' folder")
    parser.add_argument("--scratch", required=True, help="where the outputs go")
    parser.add_argument("--tool", action="append", required=True, help="NAME=PATH, first the baseline")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--one-core", default="3", help="the CPU of the one-core runs")
    parser.add_argument("--cores", default="0-7", help="the CPUs of the runs on several threads")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--cases", default="", help="comma-separated case names (default all)")
    options = parser.parse_args()
    tools = [tuple(named.split("=", 1)) for named in options.tool]

    cases = []  # (name, input arguments, output path maker, cpus)
    for name in LARGE:
        source = os.path.join(options.inputs, "large", name + ".wpg")
        cases.append((f"{name} --jobs 1", [source, "--jobs", "1"], name + ".png", options.one_core))
        if name in ("photo-d8", "dithered-d8", "grey-photo-d8"):
            cases.append((f"{name} --jobs {options.threads}",
                          [source, "--jobs", str(options.threads)], name + ".png", options.cores))
    small = sorted(os.listdir(os.path.join(options.inputs, "small")))
    small_paths = [os.path.join(options.inputs, "small", name) for name in small]
    cases.append((f"{len(small)} x 640 x 480 d4 --jobs 1", small_paths + ["--jobs", "1"], "small",
                  options.one_core))
    if options.cases:
        wanted = options.cases.split(",")
        cases = [case for case in cases if any(case[0].startswith(w) for w in wanted)]

    times = {(case[0], tool[0]): [] for case in cases for tool in tools}
    sizes = {}
    for round_number in range(options.rounds):
        for name, args, out, cpus in cases:
            for tool, path in tools:
                target = os.path.join(options.scratch, tool, out)
                if out == "small":
                    shutil.rmtree(target, ignore_errors=True)
                    output = ["-d", target]
                else:
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    output = ["-o", target]
                times[(name, tool)].append(run_tool(path, args + output, cpus))
                sizes[(name, tool)] = output_size(target)
        print(f"round {round_number + 1} of {options.rounds} done", file=sys.stderr)

    # zlib alone on the baseline's filtered rows, on the one core.
    os.sched_setaffinity(0, {int(options.one_core)})
    baseline = tools[0][0]
    zlib_rows = {}
    for name, _, out, _ in cases:
        target = os.path.join(options.scratch, baseline, out)
        if os.path.isdir(target):
            rows = [image_data(os.path.join(target, f)) for f in sorted(os.listdir(target))]
        else:
            rows = [image_data(target)]
        figures = {}
        for label, level, strategy in (("6", 6, 0), ("3", 3, 0), ("1", 1, 0),
                                       ("rle", 1, zlib.Z_RLE)):
            runs = [zlib_time(rows, level, strategy) for _ in range(3)]
            figures[label] = (statistics.median(r[0] for r in runs), runs[0][1])
        zlib_rows[name] = figures

    names = [tool for tool, _ in tools]
    head = ["case"] + [f"{n} s" for n in names] + [f"{n} MB" for n in names]
    head += [f"speed-up {n}" for n in names[1:]] + [f"size {n} / {baseline}" for n in names[1:]]
    head += ["zlib 6 s (MB)", "zlib 3", "zlib 1", "zlib rle"]
    head += [f"{n} / zlib 6" for n in names]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" + "---:|" * (len(head) - 1))
    for name, _, _, _ in cases:
        medians = {n: statistics.median(times[(name, n)]) for n in names}
        cells = [name] + [f"{medians[n]:.3f}" for n in names]
        cells += [f"{sizes[(name, n)] / 1e6:.3f}" for n in names]
        cells += [f"{medians[baseline] / medians[n]:.2f} x" for n in names[1:]]
        cells += [f"{sizes[(name, n)] / sizes[(name, baseline)]:.3f}" for n in names[1:]]
        z = zlib_rows[name]
        cells += [f"{z[k][0]:.3f} ({z[k][1] / 1e6:.3f})" for k in ("6", "3", "1", "rle")]
        cells += [f"{medians[n] / z['6'][0]:.2f}" for n in names]
        print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
