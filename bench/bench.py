#!/usr/bin/env python3
"""VeltoWeb against curl, wget and aria2 on one machine, side by side.

Started by bench/run.sh, which runs nginx on 127.0.0.1 over the folder --www.
Every case runs each tool once as a warm-up, then --runs times, the tools
taking turns run by run (the order rotates); medians are quoted. The results
go to --results (bench/RESULTS.md).
"""

import argparse
import datetime
import hashlib
import json
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import time

MIB = 1024 * 1024
BIG = 512 * MIB
MID = 64 * MIB
CHECK = 1024 * MIB
SMALL_COUNT = 1000
SMALL_SIZE = 4096
LINK_MARK = "## Real links"  # where bench/link.py's section of the results begins
CAP_MARK = "## Rate cap"  # case 7's section, written whenever the case runs (also alone)
CAP = 2 * MIB  # case 7: Parametri/MaxRate, bytes per second
CAP_RUNS = 3   # case 7 takes 32 s a run: no warm-up, fewer runs
DISK_NEEDED = 3 * 1024 * MIB  # served files, the 1 GiB file, one downloaded copy, slack


def log(*args):
    print("bench:", *args, file=sys.stderr, flush=True)


class Run:
    """One timed process: wall time, peak resident memory, exit status, output.

    Every tool runs under /usr/bin/time, which only reports the peak resident
    memory: a child started straight from this script would count the script's
    own memory in its peak (the high-water mark survives exec). The wall time
    is taken here, around the whole, so it costs every tool the same."""

    rss_file = None

    def __init__(self, argv, env=None, cwd=None, capture=False, log_path=None):
        out = subprocess.PIPE if capture else subprocess.DEVNULL
        err = open(log_path, "wb") if log_path else subprocess.DEVNULL
        argv = ["/usr/bin/time", "-q", "-f", "%U %S %M", "-o", Run.rss_file] + list(argv)
        try:
            start = time.perf_counter()
            r = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env, cwd=cwd)
            self.seconds = time.perf_counter() - start
        finally:
            if log_path:
                err.close()
        self.status = r.returncode
        with open(Run.rss_file) as f:
            user, system, rss = f.read().split()[-3:]
        self.rss_kib = int(rss)
        self.cpu = float(user) + float(system)
        self.stdout = (r.stdout or b"").decode("latin-1")


def file_sum(data):
    return sum(data) % 256


def file_sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(4 * MIB), b""):
            h.update(chunk)
    return h.hexdigest()


def write_repeated(path, blocks, count):
    """A file of `count` MiB made of the given 1 MiB blocks in turn; returns its checksum."""
    block_sums = [sum(b) for b in blocks]
    total = 0
    with open(path, "wb") as f:
        for i in range(count):
            f.write(blocks[i % len(blocks)])
            total += block_sums[i % len(blocks)]
    os.chmod(path, 0o644)
    return total % 256


class Bench:
    def __init__(self, args):
        self.a = args
        self.build = args.build
        self.work = args.work
        self.www = args.www
        self.url = args.url
        self.runs = args.runs
        self.veltoweb = os.path.join(self.build, "bin", "veltoweb")
        self.rows = []      # (case, tool, median text, ratio text, extra)
        self.targets = []   # (target, measured, met)
        self.failures = []

    # ---- files -----------------------------------------------------------

    def generate(self):
        free = shutil.disk_usage(self.work).free
        if free < DISK_NEEDED:
            raise SystemExit(f"bench: {free // MIB} MiB free in {self.work}, {DISK_NEEDED // MIB} MiB needed")
        rnd = random.Random(20240601)
        blocks = [rnd.randbytes(MIB) for _ in range(3)]
        os.makedirs(os.path.join(self.www, "big"), exist_ok=True)
        os.makedirs(os.path.join(self.www, "small"), exist_ok=True)
        self.big_sum = write_repeated(os.path.join(self.www, "big", "big512.bin"), blocks, BIG // MIB)
        self.mid_sum = write_repeated(os.path.join(self.www, "big", "mid64.bin"), blocks, MID // MIB)
        self.check_path = os.path.join(self.work, "check1g.bin")
        self.check_sum = write_repeated(self.check_path, blocks, CHECK // MIB)
        self.small = []
        for i in range(SMALL_COUNT):
            name = f"f{i:04d}.bin"
            data = rnd.randbytes(SMALL_SIZE)
            path = os.path.join(self.www, "small", name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, 0o644)
            self.small.append((name, file_sum(data)))

        # The session's lists: one update per case.
        self.slist = self.write_text("slist.txt", f"SITI#@&bench={self.url}&")
        self.ulist_big = self.write_text(
            "ulist-big.txt", f"UL=BIG#big#0#512 MiB#big512.bin {BIG} {self.big_sum} P BIG512 one large file#@")
        self.big_sha = file_sha256(os.path.join(self.www, "big", "big512.bin"))
        self.ulist_digest = self.write_text(
            "ulist-digest.txt", f"UL=DIG#big#0#512 MiB sha256={self.big_sha}#"
                                f"big512.bin {BIG} {self.big_sum} P BIG512 one large file#@")
        self.ulist_mid = self.write_text(
            "ulist-mid.txt", f"UL=MID#big#0#64 MiB#mid64.bin {MID} {self.mid_sum} P MID064 one middle file#@")
        # Case 7: the same file capped, with a good speed far above the cap, a
        # low-speed rule that would apply after 5 s, and a second site to switch to.
        self.ulist_cap = self.write_text(
            "ulist-cap.txt", f"UL=CAP#big#{100 * MIB}#64 MiB capped#mid64.bin {MID} {self.mid_sum} P MID064 "
                             "one middle file#@")
        self.slist_cap = self.write_text("slist-cap.txt", f"SITI#@&bench={self.url}&bench2={self.url}&param=5,500,65&")
        items = "".join(f"{n} {SMALL_SIZE} {s} P SMA{i % 1000:03d} small file {i}#"
                        for i, (n, s) in enumerate(self.small))
        self.ulist_small = self.write_text("ulist-small.txt", f"UL=SMALL#small#0#1000 files#{items}@")

        # The peers' lists for the same 1000 URLs.
        with open(os.path.join(self.work, "curl-small.cfg"), "w") as f:
            for n, _ in self.small:
                f.write(f'url = "{self.url}/small/{n}"\noutput = "{n}"\n')
        self.curl_cfg = os.path.join(self.work, "curl-small.cfg")
        self.url_list = self.write_text("urls-small.txt", "".join(f"{self.url}/small/{n}\n" for n, _ in self.small))

        self.stp = os.path.join(self.work, "stp")
        self.cfg = os.path.join(self.work, "cfg")
        self.dest = os.path.join(self.work, "dest")
        for d in (self.stp, self.cfg, self.dest):
            os.makedirs(d, exist_ok=True)
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.cfg)
        self.cfg_cap = os.path.join(self.work, "cfg-cap")
        os.makedirs(self.cfg_cap, exist_ok=True)
        with open(os.path.join(self.cfg_cap, "Velto.ini"), "w") as f:
            f.write(f"[Parametri]\nMaxRate={CAP}\n")
        self.env_cap = dict(os.environ, XDG_CONFIG_HOME=self.cfg_cap)

    def write_text(self, name, text):
        path = os.path.join(self.work, name)
        with open(path, "w", encoding="latin-1") as f:
            f.write(text)
        return path

    def clean_dest(self):
        for name in os.listdir(self.dest):
            p = os.path.join(self.dest, name)
            if os.path.isdir(p):
                shutil.rmtree(p)
            else:
                os.unlink(p)
        # Nothing of the previous run left to write back or discard while the next one runs.
        os.sync()

    # ---- tools -----------------------------------------------------------

    def session(self, ulist, slist=None):
        return [self.veltoweb, "--ui", "tty", "--stp", self.stp, "--dwp", self.dest,
                "download", "--ulist-file", ulist, "--slist-file", slist or self.slist]

    def run_session(self, ulist, expect, slist=None, env=None):
        r = Run(self.session(ulist, slist), env=env or self.env, capture=True,
                log_path=os.path.join(self.work, "session.log"))
        ok = r.status == 0 and "@SUCCESSO@" in r.stdout and self.files_ok(expect)
        if not ok:
            with open(os.path.join(self.work, "session.log"), "rb") as f:
                tail = f.read()[-2000:].decode("latin-1")
            self.fail(f"session failed (status {r.status}): {r.stdout[:300]!r} {tail!r}")
        return r

    def files_ok(self, expect):
        for name, size in expect:
            p = os.path.join(self.dest, name)
            if not os.path.isfile(p) or os.path.getsize(p) != size:
                return False
        return True

    def run_peer(self, tool, argv, expect, cwd=None):
        r = Run(argv, cwd=cwd)
        if r.status != 0 or not self.files_ok(expect):
            self.fail(f"{tool} failed (status {r.status})")
        return r

    def fail(self, text):
        log(text)
        self.failures.append(text)
        raise SystemExit(f"bench: {text}")

    # ---- running ---------------------------------------------------------

    def alternate(self, tools, before=None):
        """tools: [(name, function returning a Run)]. One warm-up each, then self.runs
        timed runs, the order rotating by one tool every run."""
        results = {name: [] for name, _ in tools}
        for rnd in range(self.runs + 1):
            order = tools[rnd % len(tools):] + tools[:rnd % len(tools)]
            for name, fn in order:
                if before:
                    before()
                r = fn()
                if rnd > 0:
                    results[name].append(r)
            log(("warm-up" if rnd == 0 else f"run {rnd}/{self.runs}") + ": "
                + ", ".join(f"{n} {results[n][-1].seconds:.3f}s (cpu {results[n][-1].cpu:.2f}s)" if rnd else n
                          for n, _ in order))
        return results

    @staticmethod
    def median(runs, key=lambda r: r.seconds):
        return statistics.median(key(r) for r in runs)

    def case_big(self):
        log("case 1: one file of 512 MiB")
        url = f"{self.url}/big/big512.bin"
        out = os.path.join(self.dest, "big512.bin")
        expect = [("big512.bin", BIG)]
        tools = [
            ("VeltoWeb session", lambda: self.run_session(self.ulist_big, expect)),
            ("curl -o", lambda: self.run_peer("curl", ["curl", "-sSf", "-o", out, url], expect)),
            # The session flushes the file to the disk before handing it off;
            # curl -o leaves it in the page cache. This peer pays the same flush.
            ("curl -o; sync FILE", lambda: self.run_peer("curl", [
                "sh", "-c", 'curl -sSf -o "$1" "$2" && sync "$1"', "sh", out, url], expect)),
            ("wget -O", lambda: self.run_peer("wget", ["wget", "-q", "-O", out, url], expect)),
            ("aria2c", lambda: self.run_peer("aria2c", [
                "aria2c", "-q", "--allow-overwrite=true", "--auto-file-renaming=false",
                "--file-allocation=none", "-d", self.dest, "-o", "big512.bin", url], expect)),
        ]
        res = self.alternate(tools, before=self.clean_dest)
        self.clean_dest()
        self.big_runs = res["VeltoWeb session"]
        self.time_rows("1. one file of 512 MiB", res, "curl -o", 1.10, "session time <= 1.10 x curl")

    def case_small(self):
        log("case 2: one update of 1000 files of 4 KiB")
        small_dir = self.dest
        expect = [(n, SMALL_SIZE) for n, _ in self.small]
        tools = [
            ("VeltoWeb session", lambda: self.run_session(self.ulist_small, expect)),
            ("curl (one process, keep-alive)", lambda: self.run_peer(
                "curl", ["curl", "-sSf", "-K", self.curl_cfg], expect, cwd=small_dir)),
            ("wget -i", lambda: self.run_peer(
                "wget", ["wget", "-q", "-i", self.url_list, "-P", small_dir], expect)),
            ("aria2c -i -j1", lambda: self.run_peer("aria2c", [
                "aria2c", "-q", "-i", self.url_list, "-j1", "-d", small_dir, "--allow-overwrite=true",
                "--auto-file-renaming=false", "--file-allocation=none"], expect)),
        ]
        res = self.alternate(tools, before=self.clean_dest)
        self.clean_dest()
        self.time_rows("2. one update of 1000 files of 4 KiB", res, "curl (one process, keep-alive)", 1.5,
                       "session time <= 1.5 x curl")

    def time_rows(self, case, res, reference, limit, target):
        medians = {n: self.median(rs) for n, rs in res.items()}
        peers = {n: m for n, m in medians.items() if n != "VeltoWeb session"}
        best = min(peers.values())
        for n, m in medians.items():
            rss = self.median(res[n], key=lambda r: r.rss_kib) / 1024
            self.rows.append((case, n, f"{m:.3f} s", f"{m / best:.2f}", f"{rss:.1f} MB"))
        ratio = medians["VeltoWeb session"] / medians[reference]
        self.targets.append((f"{case}: {target}", f"{ratio:.2f} x", ratio <= limit))

    def case_digest(self):
        log("case 6: one file of 512 MiB with its SHA-256 in the list")
        url = f"{self.url}/big/big512.bin"
        out = os.path.join(self.dest, "big512.bin")
        expect = [("big512.bin", BIG)]

        def curl_sha():
            r = Run(["sh", "-c", 'curl -sSf -o "$1" "$2" && sha256sum "$1"', "sh", out, url], capture=True)
            if r.status != 0 or not self.files_ok(expect) or r.stdout.split()[:1] != [self.big_sha]:
                self.fail(f"curl + sha256sum failed (status {r.status}): {r.stdout[:100]!r}")
            return r

        tools = [
            ("VeltoWeb session", lambda: self.run_session(self.ulist_digest, expect)),
            ("curl -o", lambda: self.run_peer("curl", ["curl", "-sSf", "-o", out, url], expect)),
            ("curl -o; sha256sum", curl_sha),
        ]
        res = self.alternate(tools, before=self.clean_dest)
        self.clean_dest()
        case = "6. one file of 512 MiB, SHA-256 in the list"
        medians = {n: self.median(rs) for n, rs in res.items()}
        for n, m in medians.items():
            rss = self.median(res[n], key=lambda r: r.rss_kib) / 1024
            self.rows.append((case, n, f"{m:.3f} s", f"{m / medians['curl -o']:.2f}", f"{rss:.1f} MB"))
        session = medians["VeltoWeb session"]
        for peer, limit in (("curl -o", 1.0), ("curl -o; sha256sum", 0.6)):
            ratio = session / medians[peer]
            self.targets.append((f"{case}: session time <= {limit:.1f} x {peer}", f"{ratio:.2f} x", ratio <= limit))
        if getattr(self, "big_runs", None):
            with_digest = self.median(res["VeltoWeb session"], key=lambda r: r.rss_kib) / 1024
            without = self.median(self.big_runs, key=lambda r: r.rss_kib) / 1024
            self.targets.append((f"{case}: session peak RSS as case 1's (within 1 MB)",
                                 f"{with_digest:.1f} / {without:.1f} MB", abs(with_digest - without) < 1.0))

    def case_checksum(self):
        log("case 3: checksum of 1 GiB in the page cache")
        prog = os.path.join(self.build, "bin", "bench_checksum")

        def ours():
            r = Run([prog, self.check_path], capture=True)
            if r.status != 0 or int(r.stdout.split()[0]) != self.check_sum:
                self.fail(f"bench_checksum gave {r.stdout.strip()!r}, expected {self.check_sum}")
            return r

        def peer(argv):
            r = Run(argv)
            if r.status != 0:
                self.fail(f"{argv[0]} failed")
            return r

        tools = [
            ("FileChecksum", ours),
            ("cat FILE >/dev/null", lambda: peer(["cat", self.check_path])),
            ("cksum", lambda: peer(["cksum", self.check_path])),
        ]
        res = self.alternate(tools)
        medians = {n: self.median(rs) for n, rs in res.items()}
        speed = {n: CHECK / m / (1024 * MIB) for n, m in medians.items()}
        best = max(v for n, v in speed.items() if n != "FileChecksum")
        for n, m in medians.items():
            self.rows.append(("3. checksum of 1 GiB (page cache)", n, f"{m:.3f} s",
                              f"{speed[n] / best:.2f}", f"{speed[n]:.1f} GiB/s"))
        ratio = speed["FileChecksum"] / speed["cat FILE >/dev/null"]
        self.targets.append(("3. checksum throughput >= 0.8 x cat", f"{ratio:.2f} x", ratio >= 0.8))

    def case_parse(self):
        log("case 4: parsing an update list of 32767 files")
        prog = os.path.join(self.build, "bin", "bench_parse")
        r = subprocess.run([prog, f"--benchmark_repetitions={self.runs}", "--benchmark_format=json",
                            "--benchmark_report_aggregates_only=true"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        data = json.loads(r.stdout)
        rows = data["benchmarks"]

        def median_ms(name):
            mine = [b for b in rows if b.get("run_name", b["name"]).startswith(name)]
            med = next((b for b in mine if b.get("aggregate_name") == "median"), mine[0])
            unit = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[med["time_unit"]]
            return med["real_time"] * unit

        ms = median_ms("BM_ParseUpdateList")
        verify = median_ms("BM_VerifyUpdateList")
        self.rows.append(("4. ParseUpdateList, 32767 files", "ParseUpdateList", f"{ms:.1f} ms", "", ""))
        self.rows.append(("4. ParseUpdateList, 32767 files", "VerifyListSignature (same list, signed)",
                          f"{verify:.1f} ms", f"{verify / ms:.2f}", ""))
        self.targets.append(("4. parse <= 50 ms", f"{ms:.1f} ms", ms <= 50))
        self.targets.append(("4. signature check <= 0.2 x parse", f"{verify / ms:.2f} x", verify <= 0.2 * ms))

    def case_memory(self):
        log("case 5: peak resident memory of a session, 64 MiB and 512 MiB")
        expect = [("mid64.bin", MID)]
        runs = self.alternate([("VeltoWeb session", lambda: self.run_session(self.ulist_mid, expect))],
                              before=self.clean_dest)["VeltoWeb session"]
        self.clean_dest()
        mid = self.median(runs, key=lambda r: r.rss_kib) / 1024
        big = self.median(self.big_runs, key=lambda r: r.rss_kib) / 1024
        self.rows.append(("5. session peak RSS", "64 MiB file", f"{mid:.1f} MB", "", ""))
        self.rows.append(("5. session peak RSS", "512 MiB file", f"{big:.1f} MB", "", ""))
        same = abs(big - mid) < 1.0
        self.targets.append(("5. peak RSS < 40 MB, the same for both sizes (within 1 MB)",
                             f"{mid:.1f} / {big:.1f} MB", max(mid, big) < 40 and same))

    def case_cap(self):
        log(f"case 7: one file of 64 MiB capped at {CAP // MIB} MiB/s (Parametri/MaxRate)")
        expect = [("mid64.bin", MID)]
        rows = []
        for i in range(CAP_RUNS):
            self.clean_dest()
            r = self.run_session(self.ulist_cap, expect, self.slist_cap, self.env_cap)
            with open(os.path.join(self.work, "session.log"), "rb") as f:
                said = f.read().decode("latin-1")
            rate = MID / r.seconds
            # The history entry ends with the site the update came from.
            switched = not r.stdout.rstrip().endswith("@bench@")
            prompted = "scaricamento risulta molto bassa" in said
            rows.append((r.seconds, rate, switched, prompted))
            log(f"run {i + 1}/{CAP_RUNS}: {r.seconds:.2f} s, {rate / MIB:.3f} MiB/s"
                + (", site switched" if switched else "") + (", low-speed prompt" if prompted else ""))
        self.clean_dest()
        secs = statistics.median(x[0] for x in rows)
        rate = MID / secs
        worst = max(abs(x[1] / CAP - 1) for x in rows)
        switches = sum(x[2] for x in rows)
        prompts = sum(x[3] for x in rows)
        self.cap_lines = [
            CAP_MARK,
            "",
            f"Written by `./dev bench` (case 7; alone: `./dev bench --no-link --cases 7`), "
            f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, "
            f"load average {os.getloadavg()[0]:.2f}.",
            "",
            f"- The session fetches the 64 MiB file from nginx on 127.0.0.1 with `MaxRate={CAP}` in "
            "group `Parametri` of its Velto.ini; the update's good speed is 100 MiB/s and the site list "
            "has `param=5,500,65` (the low-speed rule would apply after 5 s) and a second site. "
            f"{CAP_RUNS} runs, no warm-up; the mean rate is the file's size over the session's wall time "
            "(process start to exit).",
            "",
            "| Case | Median time | Mean rate (median run) | Runs' rates | Site switches | Low-speed prompts |",
            "|---|---:|---:|---|---:|---:|",
            f"| 7. one file of 64 MiB capped at {CAP // MIB} MiB/s | {secs:.2f} s | {rate / MIB:.3f} MiB/s | "
            + ", ".join(f"{x[1] / MIB:.3f}" for x in rows) + f" MiB/s | {switches} | {prompts} |",
            "",
            "| Target | Measured | Met |",
            "|---|---:|:---:|",
            f"| 7. mean rate within 5 % of the cap, every run | {worst * 100:.1f} % off at worst | "
            f"{'yes' if worst <= 0.05 else '**no**'} |",
            f"| 7. no low-speed prompt, no site switch | {prompts} / {switches} | "
            f"{'yes' if prompts == 0 and switches == 0 else '**no**'} |",
            "",
        ]

    @staticmethod
    def splice_cap(old, cap_lines):
        """The results text old with its rate-cap section (before the real-link
        section) replaced by cap_lines, or kept as it is when cap_lines is None."""
        main, links = old, ""
        if LINK_MARK in old:
            main, links = old[:old.index(LINK_MARK)], old[old.index(LINK_MARK):]
        cap = ""
        if CAP_MARK in main:
            main, cap = main[:main.index(CAP_MARK)], main[main.index(CAP_MARK):]
        if cap_lines is not None:
            cap = "\n".join(cap_lines)
        return "\n\n".join(p.strip("\n") for p in (main, cap, links) if p.strip()) + "\n"

    def write_cap_only(self, path):
        old = open(path).read() if os.path.exists(path) else ""
        with open(path, "w") as f:
            f.write(self.splice_cap(old, self.cap_lines))
        log("wrote the rate-cap section of", path)

    # ---- report ----------------------------------------------------------

    def machine(self):
        def first(argv, stream="stdout"):
            try:
                r = subprocess.run(argv, capture_output=True, text=True)
                text = (r.stdout if stream == "stdout" else r.stderr).strip()
                return text.splitlines()[0] if text else "?"
            except OSError:
                return "?"

        cpu = "?"
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
        with open("/proc/meminfo") as f:
            mem = int(f.readline().split()[1]) / (1024 * 1024)
        debian = open("/etc/debian_version").read().strip() if os.path.exists("/etc/debian_version") else "?"
        tools = "; ".join([
            " ".join(first(["curl", "--version"]).split()[:2]),
            " ".join(first(["wget", "--version"]).split()[:3]),
            first(["aria2c", "--version"]),
            first(["nginx", "-v"], "stderr").replace("nginx version: ", ""),
        ])
        return (f"{cpu}, {os.cpu_count()} CPUs, {mem:.1f} GiB RAM; Linux {platform.release()}, "
                f"Debian {debian}; {tools}")

    def write_results(self, started, load_before):
        load_after = os.getloadavg()
        lines = [
            "# Benchmark results",
            "",
            "Written by `./dev bench` (bench/run.sh, bench/bench.py); re-run it to refresh this file.",
            "",
            f"- Machine: {self.machine()}",
            f"- Date: {started:%Y-%m-%d %H:%M} UTC; load average {load_before[0]:.2f} at the start, "
            f"{load_after[0]:.2f} at the end",
            f"- Method: nginx on 127.0.0.1 (sendfile, keep-alive) serving generated files; each case "
            f"runs every tool once as a warm-up, then {self.runs} times, the tools taking turns run by run; "
            "medians of wall time (process start to exit) and of peak resident memory (`/usr/bin/time`). Downloads go to a cleaned folder on the same file system.",
            "- The session is `veltoweb --ui tty --stp S --dwp D download --ulist-file U --slist-file S`: "
            "a whole update session with the size and checksum check of every file, the journal, "
            "the report and the installer lists. aria2c runs with `--file-allocation=none`. "
            "In case 6 the list carries the file's SHA-256 (`sha256=` in the entry's info), which the session "
            "checks as well; its peers are curl alone and curl followed by `sha256sum`.",
            "",
            "| Case | Tool | Median | Ratio to best peer | Other |",
            "|---|---|---:|---:|---:|",
        ]
        for case, tool, med, ratio, extra in self.rows:
            lines.append(f"| {case} | {tool} | {med} | {ratio} | {extra} |")
        lines += [
            "",
            "Ratio to best peer: time over the fastest peer's time (cases 1, 2), over `curl -o` (case 6); "
            "throughput over the fastest peer's throughput (case 3); time over the parse's time (case 4, the "
            "signature check). Other: median peak RSS (cases 1, 2, 6), "
            "throughput (case 3).",
            "",
            "## Targets",
            "",
            "| Target | Measured | Met |",
            "|---|---:|:---:|",
        ]
        for target, measured, met in self.targets:
            lines.append(f"| {target} | {measured} | {'yes' if met else '**no**'} |")
        lines.append("")
        # The rate-cap section stays unless case 7 ran; the real-link section
        # (bench/link.py) stays until link.py replaces it.
        old = open(self.a.results).read() if os.path.exists(self.a.results) else ""
        rest = old[old.index(CAP_MARK):] if CAP_MARK in old else old[old.index(LINK_MARK):] if LINK_MARK in old else ""
        with open(self.a.results, "w") as f:
            f.write(self.splice_cap("\n".join(lines) + "\n" + rest, getattr(self, "cap_lines", None)))
        log("wrote", self.a.results)
        print("\n".join(lines))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--www", required=True)
    ap.add_argument("--url", required=True)
    ap.add_argument("--results", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cases", default="1,2,3,4,5,6,7", help="comma-separated case numbers (5 needs 1)")
    args = ap.parse_args()

    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = os.getloadavg()
    Run.rss_file = os.path.join(args.work, "rss.txt")
    b = Bench(args)
    log("generating files in", args.work)
    b.generate()
    cases = set(args.cases.split(","))
    if "1" in cases:
        b.case_big()
    if "2" in cases:
        b.case_small()
    if "3" in cases:
        b.case_checksum()
    if "4" in cases:
        b.case_parse()
    if "5" in cases and "1" in cases:
        b.case_memory()
    if "6" in cases:
        b.case_digest()
    if "7" in cases:
        b.case_cap()
    if {"1", "2", "3", "4", "5", "6"} <= cases:
        b.write_results(started, load_before)
    else:
        if "7" in cases:
            b.write_cap_only(b.a.results)
            b.cap_lines = None  # recorded: the partial file below keeps its own
        b.a.results = os.path.join(args.work, "partial.md")
        b.write_results(started, load_before)


if __name__ == "__main__":
    main()
