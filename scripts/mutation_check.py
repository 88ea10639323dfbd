#!/usr/bin/env python3
"""Plants one fault at a time in the C++ sources and checks that the test suite notices it.

Each mutant changes one line of one .cpp file in an area: a comparison swapped (< <= > >= == !=), a
constant changed (0 <-> 1, true <-> false, n -> n + 1), an if condition negated, or a statement that is a
bare call removed. Comments, string literals, logging, asserts and lines that only set a look (spacing,
margins, colours, tool tips) are never mutated. The mutants are drawn with a fixed seed, so the same
command on the same sources makes the same mutants.

A mutant is built in a copy of the committed tree of its own (build-mutation/slot-N/, with its build in
slot-N/build), so the checkout itself is never changed, and the copy's file is put back after every mutant,
whatever happens (Ctrl-C too). Only the area's test program is rebuilt; the area's tests run through ctest,
first those that name the mutated file, then the rest, stopping at the first failure; a mutant of the PDF
layer or of core that they miss then meets the tests of the layers above (core's and the editor's). A
mutant that does not build (the compiler, or a warning under -Werror) counts as not compiled; one whose
tests run past the time limit counts as killed by timeout. Each outcome goes to build-mutation/journal.jsonl
as it comes; the report is made from it, with the survivors judged by hand kept from the report before.

  scripts/mutation_check.py --sample 30 -j 2 --report docs/mutation-report.md
  scripts/mutation_check.py --area core --sample 10 --list      the mutants, without running them
  scripts/mutation_check.py --ids core-3,app-7 --sample 30       run again only these (same seed and sample)
  scripts/mutation_check.py --sample 30 --resume               go on after a stop
  scripts/mutation_check.py --sample 30 --report-only --report docs/mutation-report.md
  scripts/mutation_check.py --self-test                          check the mutation operators
"""
import argparse
import concurrent.futures
import io
import json
import os
import random
import re
import signal
import subprocess
import sys
import tarfile
import threading
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WORK = ROOT / "build-mutation"
AREAS = {
    "pdf": {"src": "src/platform/pdf", "binary": "test_platform", "tests": "tests/platform",
            "also": [("test_core", "tests/core"), ("test_editor", "tests/editor")]},
    "core": {"src": "src/core", "binary": "test_core", "tests": "tests/core", "also": [("test_editor", "tests/editor")]},
    "editor": {"src": "src/editor", "binary": "test_editor", "tests": "tests/editor"},
    "app": {"src": "src/app", "binary": "test_app", "tests": "tests/app"},
}
JUDGED = "## Survivors judged"
# Tests that act on the machine rather than on the code, whose failures would count as kills: installing
# the package system-wide (it fails while another program holds the package manager), and the drags and
# window placement on a display and window manager of their own (which a busy machine may fail to start).
MACHINE_TESTS = r"^(Install|FileDrops|WindowManager)\."
STOP = threading.Event()  # set on Ctrl-C: running builds and tests are ended, no further mutant starts
RUNNING = set()

# Lines whose effect the tests are not meant to see: logging, asserts, preprocessor and Qt boilerplate.
SKIP_LINE = re.compile(r"^\s*#|\b(qDebug|qWarning|qInfo|qCritical|qFatal|fz_warn|Q_ASSERT\w*|assert|static_assert|"
                       r"Q_UNUSED|Q_OBJECT|Q_PROPERTY|fprintf|printf|std::cerr|std::clog)\b"
                       # Look alone, which no test reads: spacing, margins, colours, tool tips, render hints.
                       r"|\b(setContentsMargins|setSpacing|addSpacing|setToolTip|setRenderHints?|setStyleSheet|QColor|"
                       r"fromRgb|setPen|setBrush)\b")
COMPARE = re.compile(r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s)")
SWAPS = {"<": ["<=", ">="], "<=": ["<", ">"], ">": [">=", "<="], ">=": [">", "<"], "==": ["!="], "!=": ["=="]}
INTEGER = re.compile(r"(?<![\w.'])(\d+)(?![\w.'])")
BOOL = re.compile(r"\b(true|false)\b")
IF = re.compile(r"\bif\s*\(")
DECLARES = re.compile(r"\s*(const\s+)?[\w:<>,]+[\s*&]+\w+\s*[={]")
CALL = re.compile(r"^(\s*)((?:emit\s+)?[A-Za-z_][\w:]*(?:(?:\.|->)[A-Za-z_]\w*|\(\))*\s*\(.*\)\s*;)\s*$")
NOT_CALLS = {"if", "while", "for", "switch", "catch", "return", "sizeof", "decltype", "new", "delete", "throw",
             "fz_try", "fz_catch", "fz_always", "static_cast", "reinterpret_cast", "const_cast"}
STATEMENT_BEFORE = (";", "{", "}", ")", ":", "else")


def blank_comments_and_strings(text):
    """The text with comments and string and character literals blanked, offsets and newlines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i)
            end = ")" + text[i + 2:k] + '"'
            j = text.find(end, k)
            j = n if j < 0 else j + len(end)
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isdigit()):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            out.append(c)
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def matching_paren(code, start):
    depth = 0
    for k in range(start, len(code)):
        depth += {"(": 1, ")": -1}.get(code[k], 0)
        if depth == 0:
            return k
    return -1


def mutations_of(text):
    """Every mutation of a C++ source: (line number, kind, what, new line)."""
    lines, code = text.split("\n"), blank_comments_and_strings(text).split("\n")
    found, previous = [], ";"
    for number, (orig, c) in enumerate(zip(lines, code), 1):
        if not c.strip() or SKIP_LINE.search(orig):
            previous = c.strip() or previous
            continue

        def swap(start, end, new, kind, what):
            found.append((number, kind, what, orig[:start] + new + orig[end:]))

        for m in COMPARE.finditer(c):
            for new in SWAPS[m.group(1)]:
                swap(m.start(1), m.end(1), new, "comparison", f"{m.group(1)} -> {new}")
        for m in INTEGER.finditer(c):
            value = int(m.group(1))
            new = {0: 1, 1: 0}.get(value, value + 1)
            swap(m.start(1), m.end(1), str(new), "constant", f"{value} -> {new}")
        for m in BOOL.finditer(c):
            new = "false" if m.group(1) == "true" else "true"
            swap(m.start(1), m.end(1), new, "constant", f"{m.group(1)} -> {new}")
        for m in IF.finditer(c):
            close = matching_paren(c, m.end() - 1)
            cond = c[m.end():close]
            if close < 0 or ";" in cond or DECLARES.match(cond) or re.match(r"\s*constexpr\b", c[m.end() - 1 + 1:]):
                continue
            swap(m.end(), close, "!(" + orig[m.end():close] + ")", "condition", "if (c) -> if (!(c))")
        call = CALL.match(c)
        # A whole statement, not the tail of an expression begun on the line before.
        if call and re.match(r"(?:emit\s+)?([A-Za-z_]\w*)", call.group(2)).group(1) not in NOT_CALLS \
                and c.count("(") == c.count(")") and any(previous.endswith(e) for e in STATEMENT_BEFORE):
            swap(len(call.group(1)), len(orig), "{}", "call removed", orig.strip())
        previous = c.strip()
    return found


def area_mutants(area, seed, sample, drawn_at=None):
    """The area's mutants drawn with the seed, in file and line order, each with a stable id. With drawn_at (a
    commit), they are drawn from the sources as they were then, so that the ids of an earlier run keep
    naming the same mutants after the sources changed."""
    prefix = AREAS[area]["src"] + "/"
    sources = committed_files(drawn_at) if drawn_at else \
        {str(p.relative_to(ROOT)): p.read_bytes() for p in (ROOT / AREAS[area]["src"]).rglob("*.cpp")}
    every = []
    for rel in sorted(sources):
        if not rel.startswith(prefix) or not rel.endswith(".cpp") or rel.endswith("/main.cpp"):
            continue
        text = sources[rel].decode()
        lines = text.split("\n")
        every += [(rel,) + m + (lines[m[0] - 1],) for m in mutations_of(text)]
    chosen = sorted(random.Random(f"{seed}:{area}").sample(every, min(sample, len(every))),
                    key=lambda m: (m[0], m[1], m[2], m[3]))
    return [{"id": f"{area}-{k}", "area": area, "file": f, "line": n, "kind": kind, "what": what, "new": new,
             "old": old} for k, (f, n, kind, what, new, old) in enumerate(chosen, 1)], len(every)


def suites_in(paths):
    suites = set()
    for p in paths:
        suites |= set(re.findall(r"^\s*TEST(?:_F|_P)?\s*\(\s*(\w+)\s*,", p.read_text(errors="replace"), re.M))
    return suites


def ctest_regex(suites):
    return "^([^/]*/)?(" + "|".join(sorted(suites)) + r")\." if suites else None


def committed_files(commit="HEAD"):
    """{path: bytes} of the tree at HEAD: mutants run against what is committed, never half-made edits."""
    data = subprocess.run(["git", "archive", "--format=tar", commit], cwd=ROOT, check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return {m.name: tar.extractfile(m).read() for m in tar.getmembers() if m.isfile()}


class Slot:
    """A copy of the tree with a build folder of its own, where one mutant at a time is built and run."""

    def __init__(self, index, jobs, timeout):
        self.dir, self.jobs, self.timeout = WORK / f"slot-{index}", jobs, timeout
        self.build = self.dir / "build"

    def prepare(self):
        # Write only what differs, so unchanged files keep their times and nothing is rebuilt for them; a
        # written file gets a new time, so the build sees it.
        for name, content in committed_files().items():
            dst = self.dir / name
            if not dst.exists() or dst.read_bytes() != content:
                dst.parent.mkdir(parents=True, exist_ok=True)
                dst.write_bytes(content)
        cache = ROOT / ".cache"
        if cache.exists() and not (self.dir / ".cache").exists():
            (self.dir / ".cache").symlink_to(cache.resolve())
        if not (self.build / "build.ninja").exists():
            self.run(["cmake", "-S", str(self.dir), "-B", str(self.build), "-G", "Ninja",
                      "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache",
                      "-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DVMK_WERROR=ON"], None)

    def run(self, cmd, timeout, cwd=None):
        """(return code or None on timeout, output); the whole process group goes on timeout."""
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        if STOP.is_set():
            raise KeyboardInterrupt
        proc = subprocess.Popen(cmd, cwd=cwd or self.dir, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True)
        RUNNING.add(proc)
        try:
            out, _ = proc.communicate(timeout=timeout)
            code = proc.returncode
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            out, _ = proc.communicate()
            code = None
        except BaseException:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise
        finally:
            RUNNING.discard(proc)
        if STOP.is_set():  # ended by Ctrl-C, not by the mutant: no verdict
            raise KeyboardInterrupt
        return code, out.decode(errors="replace")

    def build_area(self, area, binary=None):
        return self.run(["cmake", "--build", str(self.build), "-j", str(self.jobs), "--target",
                         binary or AREAS[area]["binary"]], None)

    def test(self, regex, exclude=None):
        """'passed', 'timeout' or the name of the first failing test."""
        cmd = ["ctest", "-R", regex, "-j", str(self.jobs), "--stop-on-failure", "--no-tests=error", "--output-on-failure"]
        exclude = f"{exclude}|{MACHINE_TESTS}" if exclude else MACHINE_TESTS
        code, out = self.run(cmd + ["-E", exclude], self.timeout, cwd=self.build)
        if code is None or re.search(r"\(Timeout\)", out):
            return "timeout", out
        if code == 0:
            return "passed", out
        failed = re.findall(r"^\s*\d+ - (\S+) \((?:Failed|SEGFAULT|Subprocess aborted|Child aborted|Exception|"
                            r"Bus error|ILLEGAL|OTHER_FAULT|Not Run)", out, re.M)
        return (failed[0] if failed else "ctest failed"), out

    def try_mutant(self, m, log):
        path = self.dir / m["file"]
        original = path.read_text()
        lines = original.split("\n")
        # A mutant drawn from earlier sources runs only where its line still reads as it did.
        if len(lines) < m["line"] or lines[m["line"] - 1] != m["old"]:
            return "line changed", ""
        lines[m["line"] - 1] = m["new"]
        try:
            path.write_text("\n".join(lines))
            code, out = self.build_area(m["area"])
            log.write_text(out)
            if code != 0:
                # A mutant whose test program crashes while listing its tests did build, and was caught.
                if "Error running test executable" in out:
                    return "killed", "test listing crashed"
                return "not compiled", ""
            stem = Path(m["file"]).stem
            area = AREAS[m["area"]]
            tests = self.dir / area["tests"]

            def naming(folder):
                return [p for p in folder.rglob("*.cpp") if re.search(rf"\b{re.escape(stem)}\b", p.read_text(errors="replace"))]
            first = ctest_regex(suites_in(naming(tests)))
            rest = ctest_regex(suites_in(tests.rglob("*.cpp")))
            runs = ([(first, None, None)] if first else []) + [(rest, first, None)]
            # The layer above may hold the tests of this code (the PDF layer's line splitting is tested with
            # the edits of core that use it): a mutant its own tests miss meets those too, in their program.
            for binary, folder in area.get("also", []):
                runs.append((ctest_regex(suites_in((self.dir / folder).rglob("*.cpp"))), None, binary))
            for regex, exclude, binary in runs:
                if binary and self.build_area(m["area"], binary)[0] != 0:
                    break
                verdict, out = self.test(regex, exclude)
                log.write_text(log.read_text() + out)
                if verdict == "timeout":
                    return "killed", "timeout"
                if verdict != "passed":
                    return "killed", verdict
            return "survived", ""
        finally:
            path.write_text(original)


def baseline(slot, area):
    code, out = slot.build_area(area)
    if code != 0:
        sys.exit(f"mutation_check: the unmutated {area} tests do not build:\n{out[-3000:]}")
    verdict, out = slot.test(ctest_regex(suites_in((ROOT / AREAS[area]["tests"]).rglob("*.cpp"))))
    if verdict != "passed":
        sys.exit(f"mutation_check: the unmutated {area} tests fail ({verdict}); fix them first:\n{out[-3000:]}")


def write_report(path, args, commands, results, totals):
    old = path.read_text() if path.exists() else ""
    kept = old[old.index(JUDGED):] if JUDGED in old else f"{JUDGED}\n\n(none yet)\n"
    lines = ["# Mutation check", "",
             "Faults planted one at a time in the sources, to show the tests catch them. Made by (a later "
             "command with --ids checked those mutants again, after tests were added):", ""] + \
            [f"    {c}" for c in commands] + ["", f"(each on the commit named), seed {args.seed}. A killed mutant made a test fail (or hang past "
             f"{args.timeout} s: 'timeout'); a mutant that did not build (compiler, or -Werror) is not counted.", "",
             "| area | candidates | mutants | killed | of which timeout | survived | not compiled | killed of compiled |",
             "|---|---|---|---|---|---|---|---|"]
    all_k = all_c = 0
    for area in args.areas:
        rs = [r for r in results if r["area"] == area]
        k = sum(r["outcome"] == "killed" for r in rs)
        t = sum(r["by"] == "timeout" for r in rs)
        s = sum(r["outcome"] == "survived" for r in rs)
        n = sum(r["outcome"] == "not compiled" for r in rs)
        all_k, all_c = all_k + k, all_c + k + s
        rate = f"{100 * k / (k + s):.0f} %" if k + s else "-"
        lines.append(f"| {area} | {totals[area]} | {len(rs)} | {k} | {t} | {s} | {n} | {rate} |")
    if all_c:
        lines += ["", f"Whole run: {all_k} of {all_c} compiled mutants killed ({100 * all_k / all_c:.1f} %)."]
    lines += ["", "## Survivors", ""]
    for r in results:
        if r["outcome"] == "survived":
            lines.append(f"- `{r['id']}` {r['file']}:{r['line']} — {r['kind']}, `{r['what']}`: `{r['new'].strip()}`")
    lines += ["", "## Killed, and by which test", ""]
    for r in results:
        if r["outcome"] == "killed":
            lines.append(f"- `{r['id']}` {r['file']}:{r['line']} {r['kind']} `{r['what']}` — {r['by']}")
    lines += ["", "## Not compiled", "", ", ".join(f"`{r['id']}`" for r in results if r["outcome"] == "not compiled")
              or "(none)", ""]
    changed = ", ".join(f"`{r['id']}`" for r in results if r["outcome"] == "line changed")
    lines += (["## Not run: the line changed since the mutants were drawn", "", changed, ""] if changed else []) + [""]
    path.write_text("\n".join(lines) + kept)


def run(args, mutants, journal, command):
    """Builds and tests each mutant, keeping each outcome in the journal as it comes."""
    # Ctrl-C, or a TERM, ends the run with every source put back (even when started in the background,
    # where the shell would have it ignore Ctrl-C).
    def interrupted(*_):
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)
    head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=ROOT, capture_output=True, text=True).stdout.strip()
    slots = [Slot(args.first_slot + k, args.build_jobs, args.timeout) for k in range(args.jobs)]
    for s in slots:
        s.prepare()
    if not args.skip_baseline:
        # The layers above whose tests meet a mutant must pass unmutated too.
        needed = {m["area"] for m in mutants}
        needed |= {a for m in mutants for b, _ in AREAS[m["area"]].get("also", []) for a in AREAS if AREAS[a]["binary"] == b}
        with concurrent.futures.ThreadPoolExecutor(len(slots)) as pool:
            free = list(slots)
            lock = threading.Lock()

            def base(area):
                with lock:
                    s = free.pop()
                try:
                    baseline(s, area)
                finally:
                    with lock:
                        free.append(s)
            list(pool.map(base, sorted(needed)))
    # Kept once the unmutated tests pass: a run stopped by a failing baseline leaves nothing.
    with journal.open("a" if args.ids or args.resume else "w") as j:
        j.write(json.dumps({"command": f"{command}    (commit {head})"}) + "\n")
    results, lock, free = [], threading.Lock(), list(slots)
    logs = WORK / "logs"
    logs.mkdir(exist_ok=True)

    def one(m):
        with lock:
            s = free.pop()
        began = time.time()
        try:
            outcome, by = s.try_mutant(m, logs / f"{m['id']}.log")
        finally:
            with lock:
                free.append(s)
        r = dict(m, outcome=outcome, by=by)
        with lock:
            results.append(r)
            with journal.open("a") as j:
                j.write(json.dumps(r) + "\n")
            print(f"[{len(results)}/{len(mutants)}] {m['id']} {m['file']}:{m['line']} {m['kind']} {m['what']}: "
                  f"{outcome} {by} ({time.time() - began:.0f} s)", flush=True)
        return r

    pool = concurrent.futures.ThreadPoolExecutor(len(slots))
    try:
        for f in [pool.submit(one, m) for m in mutants]:
            f.result()
    except KeyboardInterrupt:
        print("stopping: ending the builds and tests under way, putting the sources back", flush=True)
        raise
    finally:
        STOP.set()
        for proc in list(RUNNING):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        pool.shutdown(wait=True, cancel_futures=True)
        # The copies must match the committed tree again, and the checkout must be as it was.
        committed = committed_files()
        for s in slots:
            for m in mutants:
                if (s.dir / m["file"]).read_bytes() != committed[m["file"]]:
                    (s.dir / m["file"]).write_bytes(committed[m["file"]])
        dirty = subprocess.run(["git", "diff", "--stat", "--", "src"], cwd=ROOT, capture_output=True, text=True).stdout
        print("git diff of src/: " + ("clean" if not dirty else "NOT CLEAN\n" + dirty), flush=True)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--area", action="append", choices=sorted(AREAS), help="an area to mutate (default: all four)")
    ap.add_argument("--sample", type=int, default=25, help="mutants per area")
    ap.add_argument("--seed", default="vellumark", help="the seed mutants are drawn with")
    ap.add_argument("-j", "--jobs", type=int, default=1, choices=[1, 2], help="mutants built and run at once")
    ap.add_argument("--first-slot", type=int, default=0, help="the first build copy to use (two runs at once use two)")
    ap.add_argument("--build-jobs", type=int, default=3, help="compile and test processes per mutant")
    ap.add_argument("--timeout", type=int, default=900, help="seconds a mutant's tests may take before it is killed")
    ap.add_argument("--ids", help="comma-separated mutant ids to run, of the same seed and sample")
    ap.add_argument("--drawn-at", help="draw the mutants from the sources at this commit (ids of an earlier run)")
    ap.add_argument("--resume", action="store_true", help="go on with a run that was stopped (same seed and sample)")
    ap.add_argument("--list", action="store_true", help="print the mutants and stop")
    ap.add_argument("--skip-baseline", action="store_true", help="trust that the unmutated tests pass")
    ap.add_argument("--report", type=Path, help="the Markdown report to write (judged survivors are kept)")
    ap.add_argument("--report-only", action="store_true", help="write the report from the outcomes kept, run nothing")
    ap.add_argument("--self-test", action="store_true", help="check the mutation operators and stop")
    args = ap.parse_args(argv)
    if args.self_test:
        return 0 if unittest.main(argv=["mutation_check"], exit=False).result.wasSuccessful() else 1
    args.areas = args.area or list(AREAS)
    mutants, totals = [], {}
    for area in args.areas:
        ms, totals[area] = area_mutants(area, args.seed, args.sample, args.drawn_at)
        mutants += ms
    # Every outcome is kept as it comes in the journal: a run that was stopped goes on with --resume, and
    # a run of chosen ids checks them again, its outcomes replacing the earlier ones.
    journal = WORK / "journal.jsonl"
    command = "python3 scripts/mutation_check.py " + " ".join(argv)
    done, every = {}, {m["id"]: m["new"] for m in mutants}
    if (args.ids or args.resume) and journal.exists():
        for line in journal.read_text().splitlines():
            entry = json.loads(line)
            done[entry.get("id", "")] = entry
    if args.ids:
        wanted = set(args.ids.split(","))
        mutants = [m for m in mutants if m["id"] in wanted]
    elif args.resume:
        mutants = [m for m in mutants if done.get(m["id"], {}).get("new") != m["new"]]
    if args.list:
        for m in mutants:
            print(f"{m['id']:>10} {m['file']}:{m['line']} {m['kind']} {m['what']}: {m['new'].strip()}")
        print(f"{len(mutants)} mutants; candidates per area: {totals}")
        return 0

    WORK.mkdir(exist_ok=True)
    if not args.report_only:
        run(args, mutants, journal, command)
    commands, merged = [], {}
    for line in journal.read_text().splitlines():
        entry = json.loads(line)
        if "command" in entry:
            commands.append(entry["command"])
        elif every.get(entry["id"]) == entry["new"]:
            merged[entry["id"]] = entry
    results = sorted(merged.values(), key=lambda r: (list(AREAS).index(r["area"]), int(r["id"].split("-")[1])))
    if args.report:
        write_report(args.report, args, commands, results, totals)
    return 0


class Operators(unittest.TestCase):
    SAMPLE = "\n".join([
        "int f(int a, int b) {",
        "  // if (a < b) return 0;",
        '  qWarning() << "a < b" << 1;',
        "  if (a < b && ok)",
        "    g(a, 1);",
        "  auto s = QStringLiteral(\"x == 2\");",
        "  bool done = false;",
        "  int x = a +",
        "      k(b);",
        "  return a == 7 ? 0 : b;",
        "}"])

    def found(self):
        return {(n, kind, what) for n, kind, what, _ in mutations_of(self.SAMPLE)}

    def test_each_operator_finds_its_mutants(self):
        for expected in [(4, "comparison", "< -> <="), (4, "comparison", "< -> >="), (4, "condition", "if (c) -> if (!(c))"),
                         (5, "constant", "1 -> 0"), (5, "call removed", "g(a, 1);"), (7, "constant", "false -> true"),
                         (10, "comparison", "== -> !="), (10, "constant", "7 -> 8"), (10, "constant", "0 -> 1")]:
            self.assertIn(expected, self.found())

    def test_comments_strings_logging_and_continuations_are_left_alone(self):
        lines = {n for n, _, _ in self.found()}
        self.assertFalse(lines & {1, 2, 3, 6, 9}, sorted(lines))

    def test_the_mutated_line_is_the_original_with_one_change(self):
        new = {(n, what): line for n, _, what, line in mutations_of(self.SAMPLE)}
        self.assertEqual(new[(4, "if (c) -> if (!(c))")], "  if (!(a < b && ok))")
        self.assertEqual(new[(5, "g(a, 1);")], "    {}")


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.exit("mutation_check: stopped; the sources are as they were")
