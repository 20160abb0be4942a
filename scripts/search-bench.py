#!/usr/bin/env python3
"""Runs the search benchmark (bench_searchbench) and prints its medians: the memchr floor, the whole
search, page MB/s, run / floor, the 200,000 / 20,000 listings ratio (also as measured by turns within
one process, BM_ListingsRatio, which the machine's changing load moves far less), the run's peak heap
over the page and allocations per block. Several builds can be compared side by side: LABEL=PATH arguments are
run in turn, ROUNDS times each (2 unless set), interleaved, so that the machine's load falls on all of them alike."""
import json
import os
import subprocess
import sys


def run(path):
    out = subprocess.run([path, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"].split("/repeats:")[0]] = b
        elif b["name"].startswith("BM_ListingsRatio"):
            medians["BM_ListingsRatio"] = b
    return medians


def main():
    targets = []
    for arg in sys.argv[1:] or ["build-bench/bench/bench_searchbench"]:
        label, _, path = arg.rpartition("=")
        targets.append((label or "this", path))
    rounds = {label: [] for label, _ in targets}
    for _ in range(int(os.environ.get("ROUNDS", "2"))):
        for label, path in targets:
            rounds[label].append(run(path))
    print(f"load average before the table: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}")
    print(f"{'build':10} {'listings':>8} {'floor ms':>9} {'run ms':>9} {'MB/s':>7} {'run/floor':>9} "
          f"{'peak/page':>9} {'allocs/block':>12}")
    for label, _ in targets:
        for r, medians in enumerate(rounds[label]):
            runs = {}
            for n in ("20000", "200000"):
                floor = medians[f"BM_MemchrFloor/{n}"]
                search = medians[f"BM_WholeSearch/{n}"]
                runs[n] = search["real_time"]
                print(f"{label:10} {n:>8} {floor['real_time']:9.2f} {search['real_time']:9.2f} "
                      f"{search['bytes_per_second'] / 1e6:7.1f} {search['real_time'] / floor['real_time']:9.1f} "
                      f"{search.get('peak_x_page', 0):9.2f} {search.get('allocs_per_block', 0):12.2f}")
            print(f"{label:10} round {r + 1}: 200,000 / 20,000 = {runs['200000'] / runs['20000']:.2f}")
            ratio = medians.get("BM_ListingsRatio")
            if ratio:
                print(f"{label:10} round {r + 1}: 200,000 / 20,000 run by turns = {ratio['ratio']:.2f} "
                      f"(quartiles {ratio['ratio_q1']:.2f} to {ratio['ratio_q3']:.2f})")


if __name__ == "__main__":
    main()
