#!/usr/bin/python3
"""Reference figure for xlsx_bench, not one of the project's benchmarks:
openpyxl's write_only workbook on the rows BM_WriteTenYears writes (350,592
rows of a date and a number), so the benchmark's time can be set against it
on one machine in one run.

    /usr/bin/python3 bench/xlsx_openpyxl.py [runs]    default: 3

It needs openpyxl (Debian: python3-openpyxl, which scripts/setup installs).
Prints the median wall time of the runs in ms and the size of the file. The
rows are made before the clock starts: the write is timed alone.
"""
import datetime as dt
import os
import statistics
import sys
import tempfile
import time

import openpyxl

SAMPLES = 3652 * 96


def values():
    out, s = [], 12345
    for _ in range(SAMPLES):
        s = (s * 1103515245 + 12345) & 0xFFFFFFFF
        out.append(((s >> 8) % 1000000) / 1000.0)
    return out


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    start = dt.datetime(2009, 1, 1)
    rows = [(start + dt.timedelta(minutes=15 * (i + 1)), v) for i, v in enumerate(values())]
    times = []
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "openpyxl.xlsx")
        for _ in range(runs):
            t = time.perf_counter()
            wb = openpyxl.Workbook(write_only=True)
            ws = wb.create_sheet()
            for r in rows:
                ws.append(r)
            wb.save(path)
            times.append((time.perf_counter() - t) * 1000)
        size = os.path.getsize(path)
    print(f"openpyxl write_only, {SAMPLES} rows: {statistics.median(times):.0f} ms (median of {runs}), {size} bytes")


if __name__ == "__main__":
    main()
