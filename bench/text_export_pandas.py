#!/usr/bin/python3
"""Reference figures for text_export_bench, not one of the project's
benchmarks: pandas DataFrame.to_csv on the rows the text export writes (a date
and a time text column as the export writes them in en_US, and two columns of
15-minute values, one reading in 37 missing), over one and ten years, so the
benchmark's times can be set against it on one machine in one run.

    /usr/bin/python3 bench/text_export_pandas.py [years ...]    default: 1 10

It needs pandas (Debian: python3-pandas), which the build does not install.

Prints the median CPU time (process time) and wall time of several runs of
to_csv, in ms, with the rows and the size of the file written. The frame is
built before the clock starts: to_csv is timed alone.
"""
import datetime as dt
import os
import sys
import tempfile
import time

import numpy as np
import pandas as pd

MISSING_EVERY = 37


def frame(years):
    days = (dt.date(2000 + years, 1, 1) - dt.date(2000, 1, 1)).days
    n = min(days * 96, 350592)  # the benchmark's ten years end a day early
    i = np.arange(n, dtype=np.int64)
    cols = {}
    # Interval endings in New York time, from 1 January 2000 0:15 EST on,
    # 15 minutes apart in standard time: the clock skips and repeats an hour.
    utc = pd.date_range("2000-01-01 05:15", periods=n, freq="15min", tz="UTC")
    local = utc.tz_convert("America/New_York")
    cols["date"] = [f"{t.month}/{t.day}/{t.year}" for t in local]
    cols["time"] = local.strftime("%H:%M")
    for which, name in enumerate(("Main", "Chiller")):
        v = 50 + ((i * 7919 + which * 104729) % 1000) / 10.0
        v[(i + which) % MISSING_EVERY == 0] = np.nan
        cols[name] = v
    return pd.DataFrame(cols)


def timed(fn, runs):
    cpu, wall = [], []
    for _ in range(runs):
        c, w = time.process_time(), time.perf_counter()
        fn()
        cpu.append(time.process_time() - c)
        wall.append(time.perf_counter() - w)
    cpu.sort()
    wall.sort()
    return cpu[len(cpu) // 2] * 1e3, wall[len(wall) // 2] * 1e3


def main():
    years = [int(a) for a in sys.argv[1:]] or [1, 10]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "out.csv")
        for y in years:
            df = frame(y)
            cpu, wall = timed(lambda: df.to_csv(path, index=False, na_rep="", lineterminator="\r\n"), 5 if y < 5 else 3)
            print(f"to_csv {y:>2} y: {len(df):>7} rows  {os.path.getsize(path) / 1e6:6.2f} MB  "
                  f"cpu {cpu:8.1f} ms  wall {wall:8.1f} ms")


if __name__ == "__main__":
    main()
