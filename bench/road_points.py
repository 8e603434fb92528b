#!/usr/bin/env python3
"""The popup's road point by point, from the callgrind files of `realdata_profile roads` runs.

    road_points.py FOLDER [OLD_FOLDER]

Each FOLDER holds the files one run wrote (callgrind.out.PID.N, the point's number in its header).
Prints the instructions per point of each run (p50, p90, p99, the largest and the sum) and, given
two runs over the same points file, the ratios of the new run (FOLDER) to the old one and the
points that grew the most. A percentile is the value at that share of the points, sorted (the
nearest rank, rounded up).
"""
import math
import pathlib
import sys


def counts(folder):
    """The instructions of each point, in the order of the points file."""
    by_point = {}
    for path in pathlib.Path(folder).iterdir():
        point = total = None
        with open(path, errors='replace') as f:
            for line in f:
                if line.startswith('desc: Trigger: Client Request: point '):
                    point = int(line.rsplit(' ', 1)[1])
                elif line.startswith(('summary:', 'totals:')):
                    total = int(line.split()[1])
        if point is not None and total is not None:
            by_point[point] = total
    return [by_point[i] for i in sorted(by_point)]


def percentile(values, share):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share / 100 * len(ordered)) - 1)]


def describe(name, values):
    figures = ' '.join(f'p{p}={percentile(values, p) / 1e6:.3f}M' for p in (50, 90, 99))
    print(f'{name}: {len(values)} points {figures} max={max(values) / 1e6:.3f}M sum={sum(values) / 1e6:.1f}M')


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    new = counts(sys.argv[1])
    describe(sys.argv[1], new)
    if len(sys.argv) == 3:
        old = counts(sys.argv[2])
        describe(sys.argv[2], old)
        if len(old) != len(new):
            sys.exit('the two runs counted different numbers of points')
        for p in (50, 99):
            print(f'p{p} ratio: {percentile(new, p) / percentile(old, p):.2f}')
        print(f'sum ratio: {sum(new) / sum(old):.2f}')
        grown = sorted(range(len(new)), key=lambda i: new[i] / old[i], reverse=True)
        for i in grown[:10]:
            print(f'point {i}: {old[i] / 1e6:.3f}M -> {new[i] / 1e6:.3f}M ({new[i] / old[i]:.2f}x)')


if __name__ == '__main__':
    main()
