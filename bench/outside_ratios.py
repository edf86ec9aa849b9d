#!/usr/bin/env python3
"""The database downloads against a plain C ODBC client, timed from outside.

Each side runs in a process of its own, kept for every repetition
(build/bench/download_probe for the program's download, build/bench/
plain_read_client --serve for the plain client), and each repetition warms
both alike: a new connection, used before the timing (the program logs in and
browses the customer tree as the wizard's pages before the last; the plain
client sends a select of nothing), then the same channels' rows read, timed.
The "wizard" cases time the metering wizard's last Next itself (offscreen),
the others the data layer's download under it. The PostgreSQL cases also run
through build/bench/delay_relay, a relay process that delays every chunk each
way, as a server across a network would. Repetitions are interleaved (the order
of the two sides alternates) and each ratio is the median of the repetitions'
ratios, wall and CPU apart; the machine's load is printed beside them, and the
round trips each side sent through the relay for the timed part alone (no
login, no browsing; the same download sends as many without the relay).

    KB_PG_SOCKET_DIR=<dir> bench/outside_ratios.py [--build build] [--repeat 15] [--delay 20] [--only TEXT]
"""
import argparse
import os
import statistics
import subprocess
import sys


def start(command):
    return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)


def read_until_ready(process):
    lines = {}
    for line in process.stdout:
        line = line.rstrip("\n")
        if line == "ready":
            return lines
        key, _, value = line.partition(" ")
        lines[key] = value
    raise SystemExit("the probe ended before it was ready")


def relay_sent(relay):
    relay.stdin.write("take\n")
    relay.stdin.flush()
    words = relay.stdout.readline().split()
    return int(words[2])


def probe_download(probe, relay, what, through_relay=False):
    """The download's wall and CPU seconds and the round trips it sent."""
    probe.stdin.write(f"{what}{' relay' if through_relay else ''}\n")
    probe.stdin.flush()
    words = probe.stdout.readline().split()
    if words != ["browsed"]:
        raise SystemExit("login failed: " + " ".join(words))
    relay_sent(relay)
    probe.stdin.write("go\n")
    probe.stdin.flush()
    words = probe.stdout.readline().split()
    if not words or words[0] != "download":
        raise SystemExit("download failed: " + " ".join(words))
    return float(words[3]), float(words[5]), relay_sent(relay)


def plain_read(client, relay, connect, channels):
    """The plain client's wall and CPU seconds and the round trips it sent,
    on a new connection used once before."""
    client.stdin.write(f"connect {connect}\n")
    client.stdin.flush()
    if client.stdout.readline().split() != ["connected"]:
        raise SystemExit("the plain client did not connect")
    relay_sent(relay)
    client.stdin.write("read " + " ".join(channels) + "\n")
    client.stdin.flush()
    out = client.stdout.readline().split()
    if "wall" not in out:
        raise SystemExit("the plain read failed")
    return float(out[out.index("wall") + 1]), float(out[out.index("cpu") + 1]), relay_sent(relay)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--repeat", type=int, default=15)
    parser.add_argument("--delay", type=int, default=20)
    parser.add_argument("--only", default="", help="the cases whose name holds this text")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench")
    socket_dir = os.environ.get("KB_PG_SOCKET_DIR")
    if not socket_dir:
        raise SystemExit("set KB_PG_SOCKET_DIR (scripts/pg-test-server start <dir>)")
    relay = start([os.path.join(bench, "delay_relay"), socket_dir + "/.s.PGSQL.5432", str(args.delay)])
    port = relay.stdout.readline().split()[1]
    zentra = start([os.path.join(bench, "download_probe"), "zentra", port])
    odbc = start([os.path.join(bench, "download_probe"), "odbc"])
    zentra_plain = read_until_ready(zentra)
    odbc_plain = read_until_ready(odbc)
    client = start([os.path.join(bench, "plain_read_client"), "--serve"])

    def metering(n):
        return [f"{r}:{c}" for r in range(1, 5) for c in range(1, 5)][:n]

    meters = [f"{r}:1" for r in range(1, 101)]
    delay = f"{args.delay} ms relay"

    def metering_case(wizard, label, what, plain, channels, through_relay):
        """The wizard's last Next or the data layer's download, against the plain read of its channels."""
        name = f"metering {'wizard ' if wizard else ''}{label}, PostgreSQL{', ' + delay if through_relay else ''}"
        return (name, lambda: probe_download(zentra, relay, ("wizard " if wizard else "") + what, through_relay),
                lambda: plain_read(client, relay, zentra_plain[plain + ("-relay" if through_relay else "")], channels))

    sets = [("16 ch", "16", "plain", metering(16)), ("1 ch", "1", "plain", metering(1)),
            ("100 meters of 1 ch", "meters 100", "plain-meters", meters)]
    cases = [metering_case(wizard, *chosen, through_relay) for wizard in (True, False)
             for through_relay in (False, True) for chosen in sets] + [
        ("ODBC wizard 16 ch, SQLite", lambda: probe_download(odbc, relay, "16"),
         lambda: plain_read(client, relay, odbc_plain["plain"], [f"odbc:{c}" for c in range(101, 117)])),
        ("ODBC wizard 1 ch, SQLite", lambda: probe_download(odbc, relay, "1"),
         lambda: plain_read(client, relay, odbc_plain["plain"], ["odbc:101"])),
    ]
    cases = [c for c in cases if args.only in c[0]]
    # One of each first, not counted: drivers, caches and the server's plans warm.
    for _, project, plain in cases:
        project()
        plain()
    results = {name: [] for name, _, _ in cases}
    loads = []
    for rep in range(args.repeat):
        loads.append(os.getloadavg()[0])
        for name, project, plain in cases:
            if rep % 2 == 0:
                p, q = project(), plain()
            else:
                q, p = plain(), project()
            results[name].append((p, q))
    loads.append(os.getloadavg()[0])
    for process in (zentra, odbc, client, relay):
        process.stdin.close()
        process.wait()
    print(f"load (1 min) {min(loads):.1f}-{max(loads):.1f}; {args.repeat} interleaved repetitions; "
          f"medians, ranges in brackets")
    print("| case | wall, project / plain | project wall / plain wall (s) | CPU, project / plain | "
          "round trips, project / plain |")
    print("|---|---|---|---|---|")
    for name, runs in results.items():
        wall = [p[0] / q[0] for p, q in runs]
        cpu = [p[1] / q[1] for p, q in runs]
        trips = (f"{statistics.median(p[2] for p, _ in runs):.0f} / {statistics.median(q[2] for _, q in runs):.0f}"
                 if "relay" in name else "-")
        print(f"| {name} | {statistics.median(wall):.2f} ({min(wall):.2f}-{max(wall):.2f}) | "
              f"{statistics.median(p[0] for p, _ in runs):.3f} / {statistics.median(q[0] for _, q in runs):.3f} | "
              f"{statistics.median(cpu):.2f} ({min(cpu):.2f}-{max(cpu):.2f}) | {trips} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
