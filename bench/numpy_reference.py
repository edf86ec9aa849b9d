#!/usr/bin/python3
"""Reference figures, not one of the project's benchmarks: the same work as
expr_bench, model_bench (percentile curve) and tariff_bench (bill) written as
whole-array numpy, on the same data at 1x, 10x and 100x, so the benchmarks'
times can be set against it on one machine in one run.

    /usr/bin/python3 bench/numpy_reference.py [row ...]    rows: expr pct bill

It needs numpy (Debian: python3-numpy), which the build does not install.

Prints the median CPU time (process time) and wall time of several runs, in
ms, and the check figures the benchmarks print as counters.
"""
import sys
import time

import numpy as np

MISSING = 1e308
KMISS = 64
K_PER_DAY = 96
K_DAYS = 3652
K_VALUES = K_DAYS * K_PER_DAY  # 350,592
K_START = 42005  # 1 January 2015


def timed(fn, runs):
    cpu, wall = [], []
    out = None
    for _ in range(runs):
        c, w = time.process_time(), time.perf_counter()
        out = fn()
        cpu.append(time.process_time() - c)
        wall.append(time.perf_counter() - w)
    cpu.sort()
    wall.sort()
    return cpu[len(cpu) // 2] * 1e3, wall[len(wall) // 2] * 1e3, out


def report(name, n, runs, fn):
    cpu, wall, out = timed(fn, runs)
    print(f"{name:34s} {cpu:10.2f} ms cpu {wall:10.2f} ms wall  {cpu * 1e6 / n:8.2f} ns/value  {out}", flush=True)


# ---------------------------------------------------------------- expressions
def decade_inputs(decades):
    """expr_bench's channels A, B, C (values, statuses), repeated decade by decade."""
    i = np.arange(K_VALUES, dtype=np.int64)
    vals, sts = [], []
    for c in range(3):
        v = ((i * (c + 3) + c) % 41).astype(np.float64)
        s = np.where((i + c * 5) % 97 == 0, KMISS, 0).astype(np.uint32)
        vals.append(np.tile(v, decades))
        sts.append(np.tile(s, decades))
    return vals, sts


def a_plus_2b(a, sa, b, sb):
    st = sa | sb
    miss = (st & KMISS) != 0
    out = a + b * 2
    out[miss] = 0
    st[miss] |= KMISS
    return out, st


def six(vals, sts, days):
    a, b, c = vals
    sa, sb, sc = sts
    e1, s1 = a_plus_2b(a, sa, b, sb)
    # SUMI: the sum of the present values
    ma, mb, mc = (sa & KMISS) != 0, (sb & KMISS) != 0, (sc & KMISS) != 0
    e2 = np.where(ma, 0, a) + np.where(mb, 0, b) + np.where(mc, 0, c)
    s2 = np.where(ma & mb & mc, KMISS, 0)
    # IF(A>10,A,0)
    e3 = np.where(ma, 0, np.where(a > 10, a, 0))
    s3 = sa
    # CVTILEN(60,AVG,E1): hourly means of E1's present values
    ok = (s1 & KMISS) == 0
    cnt = ok.reshape(-1, 4).sum(1)
    e4 = np.where(cnt > 0, np.where(ok, e1, 0).reshape(-1, 4).sum(1) / np.maximum(cnt, 1), 0)
    # A[96]: the value a day earlier
    e5 = np.empty_like(a)
    e5[:96] = 0
    e5[96:] = a[:-96]
    s5 = np.empty_like(sa)
    s5[:96] = KMISS
    s5[96:] = sa[:-96]
    # SUMPEAK(A,ISWEEKDAY,13:00,19:00): per day, the sum of A in the weekday window
    day = K_START + np.arange(days)
    weekday = ((day + 6) % 7 >= 1) & ((day + 6) % 7 <= 5)
    slot = np.arange(K_PER_DAY)
    window = (slot >= 13 * 4) & (slot <= 19 * 4)
    inside = weekday[:, None] & window[None, :]
    av = np.where(ma, 0, a).reshape(days, K_PER_DAY)
    on = np.where(inside, av, 0).sum(1)
    off = np.where(inside, 0, av).sum(1)
    e6 = np.where(inside, on[:, None], off[:, None])
    return e1, s1, e2, s2, e3, s3, e4, e5, s5, e6


def row_expr(scales):
    for decades in scales:
        vals, sts = decade_inputs(decades)
        n = K_VALUES * decades
        runs = 7 if decades < 100 else 3
        report(f"A+B*2 x{decades}", n, runs,
               lambda: float(a_plus_2b(vals[0], sts[0].copy(), vals[1], sts[1])[0][-96:].sum()))
        report(f"six expressions x{decades}", n, runs,
               lambda: float(six(vals, sts, K_DAYS * decades)[0][-96:].sum()))
        del vals, sts


# ---------------------------------------------------------------- percentiles
def percentile_series(n):
    i = np.arange(n, dtype=np.int64)
    v = 50 + ((i * 7919) % 1000) / 10.0
    v[::37] = MISSING
    return v


def row_pct(scales):
    q = np.linspace(0, 100, 101)
    for k in scales:
        n = K_VALUES * k
        v = percentile_series(n)
        runs = 7 if k < 100 else 3
        report(f"101 percentiles of {n}", n, runs,
               lambda: float(np.percentile(v[v != MISSING], q).sum()))
        del v


# ---------------------------------------------------------------- bill
def bill(v, start_day, years):
    """tariff_bench's four-period tariff: hourly readings (energy, highest demand),
    four seasons, four periods, energy and demand blocks, July ratchet,
    surcharge, adjustment, tax, customer charge and minimum bill, per month."""
    energy = (v.reshape(-1, 4) * 0.25).sum(1)  # kW over 15 minutes -> kWh
    peak = v.reshape(-1, 4).max(1)
    hours = energy.size
    h = np.arange(hours)
    day = start_day + h // 24
    hod = h % 24
    dates = (np.datetime64("1899-12-30") + day.astype("timedelta64[D]"))
    month_abs = dates.astype("datetime64[M]").astype(np.int64)  # months since 1970-01
    month = month_abs % 12 + 1
    year = month_abs // 12 + 1970
    weekend = ((day + 6) % 7 == 0) | ((day + 6) % 7 == 6)
    period = np.zeros(hours, dtype=np.int64)
    period[(hod >= 8) & (hod <= 11)] = 1
    period[(hod >= 19) & (hod <= 21)] = 2
    period[(hod >= 12) & (hod <= 18)] = 3
    period[weekend] = 0
    m0 = month_abs[0]
    mi = month_abs - m0
    months = int(mi[-1]) + 1
    key = mi * 4 + period
    pe = np.bincount(key, weights=energy, minlength=months * 4).reshape(months, 4)
    starts = np.flatnonzero(np.diff(mi, prepend=-1))
    pp = np.stack([np.maximum.reduceat(np.where(period == p, peak, 0), starts) for p in range(4)], 1)
    month_peak = pp.max(1)
    mm = (np.arange(months) + m0) % 12 + 1
    yy = (np.arange(months) + m0) // 12 + 1970
    ratchet = np.zeros(months)
    for y in np.unique(yy):
        july = (yy == y) & (mm == 7)
        ratchet[yy == y] = 0.8 * month_peak[july].max() if july.any() else 0
    billing = np.maximum(pp, ratchet[:, None])
    t = np.arange(4)
    p1, p2, p3 = 0.08 + 0.02 * t, 0.07 + 0.02 * t, 0.06 + 0.02 * t
    e_cost = np.minimum(pe, 500) * p1 + np.clip(pe - 500, 0, 2000) * p2 + np.maximum(pe - 2500, 0) * p3
    d_cost = np.minimum(billing, 50) * 4.0 * t + np.maximum(billing - 50, 0) * 3.0 * t
    adj = 0.002 * pe
    ec, dc, ac = e_cost.sum(1), d_cost.sum(1), adj.sum(1)
    surcharge = ec * 0.03
    tax = (ec + dc) * 0.06
    customer = np.full(months, 25.0)
    total = dc + ec + ac + surcharge + tax + customer
    customer = np.where(total < 50, customer + 50 - total, customer)
    total = dc + ec + ac + surcharge + tax + customer
    return total


def bill_series(years):
    i = np.arange(35040 * years, dtype=np.int64)
    return 50 + 30 * (((i // 4) % 24 >= 9) & ((i // 4) % 24 < 18)) + (i % 7).astype(np.float64)


def row_bill(scales):
    start = 38718  # 1 January 2006
    for years in scales:
        v = bill_series(years)
        runs = 7 if years < 100 else 3
        report(f"bill of {years} years", v.size, runs, lambda: float(bill(v, start, years).sum()))


def main():
    rows = sys.argv[1:] or ["expr", "pct", "bill"]
    scales = (1, 10, 100)
    for r in rows:
        {"expr": row_expr, "pct": row_pct, "bill": row_bill}[r](scales)


if __name__ == "__main__":
    main()
