#!/usr/bin/env python3
"""VeltoWeb against curl, wget and aria2 over an emulated long, lossy link.

Started by bench/link.sh, which makes the link (client, relay and server
network namespaces) and runs nginx in the server namespace. Every tool runs
in the client namespace. Before every timed run the relay restarts its random
sequence, so each run meets the same losses frame for frame. The results
replace the section "Real links" at the end of --results (bench/RESULTS.md),
after the loopback cases that bench/bench.py writes.
"""

import argparse
import datetime
import os
import re
import signal
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import LINK_MARK as MARK, MIB, Run, file_sum, log, write_repeated  # noqa: E402

MID = 64 * MIB
SMALL_COUNT = 200
SMALL_SIZE = 16 * 1024
MIXED_BIG = 32 * MIB   # the mixed update: one file this large ...
MIXED_COUNT = 100      # ... and this many of SMALL_SIZE
HALF = MID // 2
TOOLS = ("VeltoWeb session", "curl", "wget", "aria2c")


def replace_section(path, text):
    """Puts text (a section starting with MARK) in place of the old one, or at the end."""
    old = open(path).read() if os.path.exists(path) else ""
    head = old.split(MARK, 1)[0].rstrip("\n")
    with open(path, "w") as f:
        f.write((head + "\n\n" if head else "") + text)


class LinkBench:
    def __init__(self, a):
        self.a = a
        self.veltoweb = os.path.join(a.build, "bin", "veltoweb")
        self.rows = []      # (case, tool, median, ratio, other)
        self.targets = []   # (target, measured, met)
        self.link_rows = []  # (what, measured)
        self.full = {}      # tool -> median seconds of the whole 64 MiB file
        self.notes = []     # lines under the tables
        self.rtt_ms = 50.0  # the link's measured average round trip

    # ---- set-up ------------------------------------------------------------

    def ns(self, argv):
        return ["ip", "netns", "exec", self.a.netns] + list(argv)

    def generate(self):
        import random
        rnd = random.Random(20240602)
        blocks = [rnd.randbytes(MIB) for _ in range(3)]
        os.makedirs(os.path.join(self.a.www, "big"), exist_ok=True)
        os.makedirs(os.path.join(self.a.www, "small"), exist_ok=True)
        self.mid_sum = write_repeated(os.path.join(self.a.www, "big", "mid64.bin"), blocks, MID // MIB)
        self.mixed_sum = write_repeated(os.path.join(self.a.www, "small", "mixed32.bin"), blocks, MIXED_BIG // MIB)
        self.small = []
        for i in range(SMALL_COUNT):
            name = f"s{i:03d}.bin"
            data = rnd.randbytes(SMALL_SIZE)
            p = os.path.join(self.a.www, "small", name)
            with open(p, "wb") as f:
                f.write(data)
            os.chmod(p, 0o644)
            self.small.append((name, file_sum(data)))
        w = self.a.work
        self.slist = self.text("slist.txt", f"SITI#@&link={self.a.url}&")
        self.ulist_mid = self.text(
            "ulist-mid.txt", f"UL=MID#big#0#64 MiB#mid64.bin {MID} {self.mid_sum} P MID064 one middle file#@")
        items = "".join(f"{n} {SMALL_SIZE} {s} P SMA{i:03d} small file {i}#" for i, (n, s) in enumerate(self.small))
        self.ulist_small = self.text("ulist-small.txt", f"UL=SMALL#small#0#{SMALL_COUNT} files#{items}@")
        half = MIXED_COUNT // 2
        mixed = "".join(f"{n} {SMALL_SIZE} {s} P MXS{i:03d} small file {i}#" for i, (n, s) in enumerate(self.small[:half]))
        mixed += f"mixed32.bin {MIXED_BIG} {self.mixed_sum} P MXB001 one large file#"
        mixed += "".join(f"{n} {SMALL_SIZE} {s} P MXS{i:03d} small file {i}#"
                         for i, (n, s) in enumerate(self.small[half:MIXED_COUNT], half))
        self.ulist_mixed = self.text("ulist-mixed.txt", f"UL=MIXED#small#0#mixed#{mixed}@")
        self.curl_cfg = self.text("curl-small.cfg", "".join(
            f'url = "{self.a.url}/small/{n}"\noutput = "{n}"\n' for n, _ in self.small))
        self.url_list = self.text("urls-small.txt", "".join(f"{self.a.url}/small/{n}\n" for n, _ in self.small))
        self.stp, self.cfg, self.cache, self.dest = (os.path.join(w, d) for d in ("stp", "cfg", "cache", "dest"))
        for d in (self.stp, self.cfg, self.cache, self.dest):
            os.makedirs(d, exist_ok=True)
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.cfg, XDG_CACHE_HOME=self.cache)

    def text(self, name, content):
        p = os.path.join(self.a.work, name)
        with open(p, "w", encoding="latin-1") as f:
            f.write(content)
        return p

    def clean_dest(self):
        for name in os.listdir(self.dest):
            os.unlink(os.path.join(self.dest, name))
        os.sync()

    # ---- the relay and the server's log --------------------------------------

    def relay(self, sig):
        os.kill(self.a.relay_pid, sig)

    def relay_counts(self):
        """{direction: {received, forwarded, lost, queue_drops}} and whether loss is on."""
        try:
            os.unlink(self.a.relay_stats)
        except FileNotFoundError:
            pass
        self.relay(signal.SIGUSR1)
        for _ in range(100):
            if os.path.exists(self.a.relay_stats):
                text = open(self.a.relay_stats).read()
                if text.endswith("\n") and "loss" in text:
                    break
            time.sleep(0.02)
        counts = {}
        for line in text.splitlines():
            parts = line.split()
            if parts[0] in ("a_to_b", "b_to_a"):
                counts[parts[0]] = {parts[i]: int(parts[i + 1]) for i in range(1, len(parts), 2)}
        return counts

    def log_offset(self):
        return os.path.getsize(self.a.access_log) if os.path.exists(self.a.access_log) else 0

    def bytes_sent_since(self, offset, settle=True):
        """Bytes nginx sent (headers included) for the requests logged after offset."""
        if settle:
            time.sleep(0.5)  # an aborted request is logged when nginx notices the closed connection
        with open(self.a.access_log, "rb") as f:
            f.seek(offset)
            lines = f.read().decode("latin-1").splitlines()
        return sum(int(line.split()[2]) for line in lines if line.strip()), lines

    # ---- the link's own figures ----------------------------------------------

    def measure_link(self):
        log("measuring the link: round trip, rate without loss, loss")
        r = subprocess.run(self.ns(["ping", "-q", "-c", "40", "-i", "0.05", self.a.server_ip]),
                           capture_output=True, text=True)
        m = re.search(r"= ([\d.]+)/([\d.]+)/([\d.]+)/", r.stdout)
        self.link_rows.append(("round trip (ping, 40 packets): min / avg / max",
                               f"{m.group(1)} / {m.group(2)} / {m.group(3)} ms" if m else "?"))
        if m:
            self.rtt_ms = float(m.group(2))
        self.relay(signal.SIGUSR2)  # loss off
        try:
            out = os.path.join(self.a.work, "rate.bin")
            r = subprocess.run(self.ns(["curl", "-sS", "-o", out, "-r", f"0-{16 * MIB - 1}",
                                        "-w", "%{speed_download}", f"{self.a.url}/big/mid64.bin"]),
                               capture_output=True, text=True)
            os.unlink(out)
            mbit = float(r.stdout) * 8 / 1e6
            self.link_rows.append(("rate: 16 MiB by curl with the loss off (TCP payload)", f"{mbit:.2f} Mbit/s"))
        finally:
            self.relay(signal.SIGUSR2)  # loss on again
        self.relay(signal.SIGHUP)

    # ---- the tools -------------------------------------------------------------

    def session(self, ulist):
        return self.ns([self.veltoweb, "--ui", "tty", "--stp", self.stp, "--dwp", self.dest,
                        "download", "--ulist-file", ulist, "--slist-file", self.slist])

    def files_ok(self, expect):
        return all(os.path.isfile(os.path.join(self.dest, n)) and os.path.getsize(os.path.join(self.dest, n)) == s
                   for n, s in expect)

    def timed(self, tool, argv, expect, env=None, cwd=None):
        self.relay(signal.SIGHUP)  # the same losses for every run
        r = Run(argv, env=env, cwd=cwd, capture=True, log_path=os.path.join(self.a.work, "tool.log"))
        if r.status != 0 or not self.files_ok(expect) or (tool == TOOLS[0] and "@SUCCESSO@" not in r.stdout):
            tail = open(os.path.join(self.a.work, "tool.log"), "rb").read()[-1500:].decode("latin-1")
            raise SystemExit(f"bench: {tool} failed (status {r.status}): {r.stdout[:200]!r} {tail!r}")
        return r

    def whole_file(self, tool, resume=False):
        """argv fetching mid64.bin into dest (continuing a partial copy when resume)."""
        url = f"{self.a.url}/big/mid64.bin"
        out = os.path.join(self.dest, "mid64.bin")
        if tool == TOOLS[0]:
            return self.session(self.ulist_mid)
        if tool == "curl":
            return self.ns(["curl", "-sSf"] + (["-C", "-"] if resume else []) + ["-o", out, url])
        if tool == "wget":
            return self.ns(["wget", "-q"] + (["-c"] if resume else []) + ["-P", self.dest, url])
        return self.ns(["aria2c", "-q", "--file-allocation=none", "--allow-overwrite=true",
                        "--auto-file-renaming=false"] + (["-c"] if resume else []) +
                       ["-d", self.dest, "-o", "mid64.bin", url])

    def alternate(self, tools, warmup):
        results = {name: [] for name, _ in tools}
        rounds = self.a.runs + (1 if warmup else 0)
        for rnd in range(rounds):
            order = tools[rnd % len(tools):] + tools[:rnd % len(tools)]
            for name, fn in order:
                self.clean_dest()
                r = fn()
                if rnd > 0 or not warmup:
                    results[name].append(r)
            label = "warm-up" if warmup and rnd == 0 else f"run {rnd + (0 if warmup else 1)}/{self.a.runs}"
            log(label + ": " + ", ".join(f"{n} {results[n][-1].seconds:.2f}s" if results[n] else n
                                         for n, _ in order))
        self.clean_dest()
        return results

    def time_rows(self, case, res, target=None):
        med = {n: statistics.median(r.seconds for r in rs) for n, rs in res.items()}
        best = min(m for n, m in med.items() if n != TOOLS[0])
        for n, m in med.items():
            spread = f"{min(r.seconds for r in res[n]):.2f}-{max(r.seconds for r in res[n]):.2f} s"
            conns = sorted({getattr(r, "connections", None) for r in res[n]} - {None})
            if conns:
                spread += "; " + "/".join(str(c) for c in conns) + " connection(s)"
            self.rows.append((case, n, f"{m:.2f} s", f"{m / best:.2f}", spread))
        if target:
            ratio = med[TOOLS[0]] / med["curl"]
            self.targets.append((f"{case}: {target}", f"{ratio:.2f} x", ratio <= 1.05))
        return med

    # ---- the cases ---------------------------------------------------------------

    def case_mid(self):
        log("link case 1: one file of 64 MiB")
        expect = [("mid64.bin", MID)]
        tools = [(t, lambda t=t: self.timed(t, self.whole_file(t), expect,
                                            env=self.env if t == TOOLS[0] else None)) for t in TOOLS]
        self.full = self.time_rows("L1. one file of 64 MiB", self.alternate(tools, warmup=False),
                                   "session time <= 1.05 x curl")

    def connections_since(self, offset):
        """The connections nginx served the requests logged after offset on."""
        _, lines = self.bytes_sent_since(offset, settle=False)
        return len({line.split()[-1] for line in lines if line.strip()})

    def counted(self, name, fn):
        """(name, fn) whose run also notes the connections it used."""
        def run():
            offset = self.log_offset()
            r = fn()
            r.connections = self.connections_since(offset)
            return r
        return name, run

    def case_small(self):
        log(f"link case 2: one update of {SMALL_COUNT} files of 16 KiB")
        expect = [(n, SMALL_SIZE) for n, _ in self.small]
        tools = [
            (TOOLS[0], lambda: self.timed(TOOLS[0], self.session(self.ulist_small), expect, env=self.env)),
            ("curl", lambda: self.timed("curl", self.ns(["curl", "-sSf", "-K", self.curl_cfg]), expect,
                                        cwd=self.dest)),
            ("wget", lambda: self.timed("wget", self.ns(["wget", "-q", "-i", self.url_list, "-P", self.dest]),
                                        expect)),
            ("aria2c", lambda: self.timed("aria2c", self.ns([
                "aria2c", "-q", "-i", self.url_list, "-j1", "-d", self.dest, "--allow-overwrite=true",
                "--auto-file-renaming=false", "--file-allocation=none"]), expect)),
            ("curl --parallel-max 6", lambda: self.timed("curl", self.ns([
                "curl", "-sSf", "--parallel", "--parallel-max", "6", "-K", self.curl_cfg]), expect, cwd=self.dest)),
            ("aria2c -j 6", lambda: self.timed("aria2c", self.ns([
                "aria2c", "-q", "-i", self.url_list, "-j6", "-d", self.dest, "--allow-overwrite=true",
                "--auto-file-renaming=false", "--file-allocation=none"]), expect)),
        ]
        case = f"L2. one update of {SMALL_COUNT} files of 16 KiB"
        med = self.time_rows(case, self.alternate([self.counted(n, f) for n, f in tools], warmup=True))
        ratio = med[TOOLS[0]] / med["curl"]
        self.targets.append((f"{case}: session time <= 0.2 x sequential curl", f"{ratio:.2f} x", ratio <= 0.2))
        for peer in ("curl --parallel-max 6", "aria2c -j 6"):
            r = med[TOOLS[0]] / med[peer]
            self.targets.append((f"{case}: no slower than {peer}", f"{r:.2f} x", r <= 1.0))
        per_file = ", ".join(f"{n} {1000 * m / SMALL_COUNT:.0f} ms" for n, m in med.items())
        self.notes.append(f"L2 per file: {per_file}; at a {self.rtt_ms:.1f} ms round trip that is "
                          f"{1000 * med[TOOLS[0]] / SMALL_COUNT / self.rtt_ms:.2f} round trips a file for VeltoWeb, "
                          f"{1000 * med['curl'] / SMALL_COUNT / self.rtt_ms:.2f} for curl (one request per file "
                          "on a kept-alive connection is at least one).")

    def case_mixed(self):
        log(f"link case 4: one update of one 32 MiB file and {MIXED_COUNT} files of 16 KiB")
        big = [("mixed32.bin", MIXED_BIG)]
        expect = [(n, SMALL_SIZE) for n, _ in self.small[:MIXED_COUNT]] + big
        tools = [
            (TOOLS[0], lambda: self.timed(TOOLS[0], self.session(self.ulist_mixed), expect, env=self.env)),
            ("curl (the 32 MiB file alone)", lambda: self.timed("curl", self.ns([
                "curl", "-sSf", "-o", os.path.join(self.dest, "mixed32.bin"), f"{self.a.url}/small/mixed32.bin"]), big)),
        ]
        case = f"L4. one update of a 32 MiB file and {MIXED_COUNT} files of 16 KiB"
        med = self.time_rows(case, self.alternate(tools, warmup=False))
        ratio = med[TOOLS[0]] / med["curl (the 32 MiB file alone)"]
        self.targets.append((f"{case}: session time <= 1.1 x the 32 MiB file alone by curl", f"{ratio:.2f} x",
                             ratio <= 1.1))

    def interrupt_at_half(self, tool):
        """Starts a whole fetch and stops it once the file holds half its bytes; returns the bytes sent."""
        self.relay(signal.SIGHUP)
        start = self.log_offset()
        out = os.path.join(self.dest, "mid64.bin")
        p = subprocess.Popen(self.whole_file(tool), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=self.env if tool == TOOLS[0] else None)
        deadline = time.monotonic() + 600
        while time.monotonic() < deadline and p.poll() is None:
            if os.path.exists(out) and os.path.getsize(out) >= HALF:
                break
            time.sleep(0.01)
        if p.poll() is not None:
            raise SystemExit(f"bench: {tool} ended before half the file arrived")
        p.send_signal(signal.SIGINT)  # VeltoWeb: the stop button; the others end
        if tool == TOOLS[0]:
            try:
                p.stdin.write(b"Si\n")  # "Interruzione dello scaricamento ?"
                p.stdin.close()         # "Scaricamento interrotto !" takes its OK
            except BrokenPipeError:
                pass
        else:
            p.stdin.close()
        p.wait(timeout=120)
        kept = os.path.getsize(out) if os.path.exists(out) else 0
        sent, _ = self.bytes_sent_since(start)
        return kept, sent

    def case_resume(self):
        log("link case 3: a 64 MiB file stopped at half, then completed")
        expect = [("mid64.bin", MID)]
        res = {t: [] for t in TOOLS}
        for rnd in range(self.a.runs):
            for tool in TOOLS[rnd % len(TOOLS):] + TOOLS[:rnd % len(TOOLS)]:
                self.clean_dest()
                kept, first = self.interrupt_at_half(tool)
                offset = self.log_offset()
                r = self.timed(tool, self.whole_file(tool, resume=True), expect,
                               env=self.env if tool == TOOLS[0] else None)
                sent, lines = self.bytes_sent_since(offset)
                res[tool].append((r.seconds, sent, kept))
                log(f"run {rnd + 1}/{self.a.runs}: {tool} kept {kept / MIB:.1f} MiB, completion "
                    f"{r.seconds:.2f}s, server sent {sent / MIB:.2f} MiB in {len(lines)} request(s)")
        self.clean_dest()
        for tool in TOOLS:
            secs = statistics.median(x[0] for x in res[tool])
            sent = statistics.median(x[1] for x in res[tool])
            share = sent / MID
            of_full = secs / self.full[tool]
            self.rows.append(("L3. 64 MiB stopped at half, then completed", tool, f"{secs:.2f} s",
                              f"{of_full:.2f} of its whole fetch", f"{share * 100:.1f} % of the file sent"))
            if tool == TOOLS[0]:
                self.targets.append(("L3. the completion: bytes sent <= 52 % of the file", f"{share * 100:.1f} %",
                                     share <= 0.52))
                self.targets.append(("L3. the completion: time <= 0.55 x a whole fetch", f"{of_full:.2f} x",
                                     of_full <= 0.55))

    # ---- results -------------------------------------------------------------------

    def write(self, started, load_before):
        counts = self.relay_counts()
        for d, what in (("b_to_a", "server to client"), ("a_to_b", "client to server")):
            c = counts.get(d, {})
            got = c.get("received", 0)
            self.link_rows.append((f"frames lost by the relay, {what}, over the last timed run",
                                   f"{c.get('lost', 0)} of {got} ({100.0 * c.get('lost', 0) / max(got, 1):.2f} %); "
                                   f"{c.get('queue_drops', 0)} more dropped by the full tbf queue"))
        load_after = os.getloadavg()
        lines = [
            MARK,
            "",
            "Written by `./dev bench` (bench/link.sh, bench/link.py) after the cases above.",
            "",
            f"- Date: {started:%Y-%m-%d %H:%M} UTC; load average {load_before[0]:.2f} at the start, "
            f"{load_after[0]:.2f} at the end",
            f"- Link: {self.a.link}. Three network namespaces, client -- relay -- server, two veth pairs; "
            "the relay (bench_linkrelay, raw packet sockets) holds every frame for half the round trip and drops "
            "0.5 % at random (the same sequence for every run); tbf on its two ends limits the rate; offloads "
            "off. nginx (sendfile, keep-alive) in the server namespace logs the bytes it sends.",
            f"- Method: every tool in the client namespace; {self.a.runs} runs each, the tools taking turns; "
            "median wall time (range in the last column for L1 and L2). L2 has one warm-up run each. L3: each tool "
            "fetches the file, is stopped (SIGINT; VeltoWeb's stop answered \"Si\") once half of it is on disk, and "
            "is run again to complete it (curl -C -, wget -c, aria2c -c, VeltoWeb a new session); time and bytes "
            "of the completion, against the tool's own whole fetch in L1.",
            "",
            "| The link | Measured |",
            "|---|---|",
        ] + [f"| {w} | {m} |" for w, m in self.link_rows] + [
            "",
            "| Case | Tool | Median | Ratio to best peer | Other |",
            "|---|---|---:|---:|---:|",
        ] + [f"| {c} | {t} | {m} | {r} | {o} |" for c, t, m, r, o in self.rows] + [
            "",
            "| Target | Measured | Met |",
            "|---|---:|:---:|",
        ] + [f"| {t} | {m} | {'yes' if ok else '**no**'} |" for t, m, ok in self.targets] + [""] + [
            f"- {n}" for n in self.notes] + ([""] if self.notes else [])
        text = "\n".join(lines)
        replace_section(self.a.results, text)
        log("wrote", self.a.results)
        print(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--results", required=True)
    ap.add_argument("--skipped", help="write only the reason the cases were skipped")
    ap.add_argument("--build")
    ap.add_argument("--work")
    ap.add_argument("--www")
    ap.add_argument("--netns")
    ap.add_argument("--url")
    ap.add_argument("--server-ip")
    ap.add_argument("--relay-pid", type=int)
    ap.add_argument("--relay-stats")
    ap.add_argument("--access-log")
    ap.add_argument("--link", default="")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cases", default="1,2,3,4", help="comma-separated link cases (3 needs 1)")
    args = ap.parse_args()
    if args.skipped:
        replace_section(args.results, f"{MARK}\n\nSkipped on this machine: {args.skipped}.\n")
        return
    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = os.getloadavg()
    Run.rss_file = os.path.join(args.work, "rss.txt")
    b = LinkBench(args)
    log("generating files in", args.work)
    b.generate()
    b.measure_link()
    cases = set(args.cases.split(","))
    if "1" in cases:
        b.case_mid()
    if "2" in cases:
        b.case_small()
    if "3" in cases and "1" in cases:
        b.case_resume()
    if "4" in cases:
        b.case_mixed()
    if cases != {"1", "2", "3", "4"}:
        args.results = os.path.join(args.work, "partial.md")
    b.write(started, load_before)


if __name__ == "__main__":
    main()
