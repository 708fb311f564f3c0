#!/usr/bin/env python3
"""Runs the same benches from two builds alternately and compares our own figures.

Each bench program prints our time beside a peer's; this compares the figure of ours
between an old build and a new one (say main before and after a change), both measured in
the same run: the two builds' programs take turns pair by pair (the order swapped every
other pair), so drift of a shared machine lands on both sides. For each figure it prints
each build's median, the ratio new/old of the medians, the quartiles of the pairs' ratios
and a verdict: "slower" only when the median pair is more than the tolerance slower and
three pairs in four are slower at all, so one noisy pair cannot decide it.

Each build runs the bench source of its own tree, and the figures are read from the printed
lines, so both must print alike (the patterns below fail loudly when a line is missing).
Where a bench's lines changed between the two commits, copy the current bench source into
the old tree before building it there: the benches use only the back end's public calls.

    bench/compare_builds.py OLD_BUILD NEW_BUILD [--pairs 15] [--tolerance 0.05]
                            [--bench NAME[:ARG,ARG...]]...

OLD_BUILD and NEW_BUILD are build folders configured with -DKESTRAFIN_BUILD_BENCH=ON
(RelWithDebInfo, the same flags on both sides). Without --bench it compares the settings
store, the HTTP client, the zip unpack and the node graph. For example:

    git worktree add --detach ../base OLD_COMMIT
    cmake -S ../base -B ../base/build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTRAFIN_BUILD_BENCH=ON -DKESTRAFIN_BUILD_TESTS=OFF -DKESTRAFIN_BUILD_SHELL=OFF
    cmake --build ../base/build-bench --target bench_node_graph   (and the same here)
    bench/compare_builds.py ../base/build-bench build-bench --bench node_graph
"""

import argparse
import os
import re
import statistics
import subprocess
import sys

NUMBER = r"([0-9]+(?:\.[0-9]+)?)"

# What each bench prints of ours: (figure names, pattern with one number, unit), one name
# for each line the pattern matches, in order (the HTTP client prints its net::Client line
# for the small requests and then for the streamed body).
FIGURES = {
    "settings_store": [
        (["read_settings"], r"^read_settings\s+" + NUMBER + " us", "us"),
        (["write_settings"], r"^write_settings\s+" + NUMBER + " us", "us"),
        (["encrypt_secret (64 B)"], r"^encrypt_secret \(64 B\)\s+" + NUMBER + " us", "us"),
        (["decrypt_secret (64 B)"], r"^decrypt_secret \(64 B\)\s+" + NUMBER + " us", "us"),
    ],
    "http_client": [
        (["first request", "small GETs, fresh client each", "streamed body"], r"^\s+net::Client\s+" + NUMBER + " ms", "ms"),
    ],
    "zip_unpack": [
        (["unpack_zip_file"], r"^kestrafin\s+" + NUMBER + " s", "s"),
    ],
    "node_graph": [
        (["create_functions+create_nodes"], r"(?P<size>[0-9]+) nodes \| create_functions\+create_nodes\s+" + NUMBER + " ms", "ms"),
        (["graph load"], r"(?P<size>[0-9]+) nodes \|.*\| graph load\s+" + NUMBER + " ms", "ms"),
    ],
}

# Arguments that keep one run within seconds: one round of 5,000 files in 100 MiB for the
# unpack (its default writes 200 MiB and unpacks three times with each peer).
DEFAULT_ARGS = {
    "settings_store": [],
    "http_client": [],
    "zip_unpack": ["5000", "100", "1"],
    "node_graph": [],
}


def run_once(build, bench, args):
    program = os.path.join(build, "bench", "bench_" + bench)
    done = subprocess.run([program] + args, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{program} exited {done.returncode}:\n{done.stdout}{done.stderr}")
    return done.stdout


def parse(bench, output):
    """The figures of one run, in the order of FIGURES, as {name: value}."""
    values = {}
    lines = output.splitlines()
    for names, pattern, unit in FIGURES[bench]:
        found = [m for m in (re.search(pattern, line) for line in lines) if m]
        if len(found) % len(names) != 0 or not found:
            sys.exit(f"bench_{bench}: {len(found)} lines match {pattern!r} in:\n{output}")
        for index, match in enumerate(found):
            name = names[index % len(names)]
            # A bench given several sizes (the node graph) prints each figure once a size.
            if "size" in match.groupdict():
                name += f", {match.group('size')}"
            values[name] = (float(match.group(match.re.groups)), unit)
    return values


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def compare(old_build, new_build, bench, args, pairs, tolerance):
    load = open("/proc/loadavg").read().split()[:3]
    print(f"bench_{bench} {' '.join(args)}: {pairs} pairs, load {' '.join(load)}", flush=True)
    old_runs, new_runs = [], []
    for pair in range(pairs):
        order = [("old", old_build), ("new", new_build)]
        if pair % 2 == 1:
            order.reverse()
        for side, build in order:
            (old_runs if side == "old" else new_runs).append(parse(bench, run_once(build, bench, args)))
    slower = []
    print(f"  {'figure':<40} {'old':>12} {'new':>12} {'new/old':>8}   pair ratios q1 / median / q3   verdict")
    for name, (_, unit) in old_runs[0].items():
        old = statistics.median(run[name][0] for run in old_runs)
        new = statistics.median(run[name][0] for run in new_runs)
        ratios = [n[name][0] / o[name][0] for o, n in zip(old_runs, new_runs) if o[name][0] > 0]
        if not ratios:
            print(f"  {name:<40} (old figure is zero)")
            continue
        median_ratio = statistics.median(ratios)
        low, high = quartiles(ratios)
        is_slower = median_ratio > 1 + tolerance and low > 1
        verdict = "SLOWER" if is_slower else "no slowdown"
        if is_slower:
            slower.append(name)
        ratio = new / old if old > 0 else float("nan")
        print(
            f"  {name:<40} {old:>9.2f} {unit:<2} {new:>9.2f} {unit:<2} {ratio:>7.2f}x   "
            f"{low:>8.2f} / {median_ratio:.2f} / {high:.2f}          {verdict}"
        )
    print(flush=True)
    return slower


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old_build")
    parser.add_argument("new_build")
    parser.add_argument("--pairs", type=int, default=15)
    parser.add_argument("--tolerance", type=float, default=0.05, help="median slowdown taken as noise")
    parser.add_argument("--bench", action="append", help="NAME or NAME:ARG,ARG,... (repeatable)")
    options = parser.parse_args()
    if options.pairs < 1:
        parser.error("--pairs must be at least 1")

    benches = []
    for entry in options.bench or list(FIGURES):
        name, _, args = entry.partition(":")
        if name not in FIGURES:
            parser.error(f"unknown bench {name!r}; known: {', '.join(FIGURES)}")
        benches.append((name, args.split(",") if args else DEFAULT_ARGS[name]))

    slower = []
    for name, args in benches:
        slower += [f"{name}: {figure}" for figure in compare(
            options.old_build, options.new_build, name, args, options.pairs, options.tolerance)]
    print("slower: " + ", ".join(slower) if slower else "no figure got slower beyond noise")
    return 1 if slower else 0


if __name__ == "__main__":
    sys.exit(main())
