"""Runs every benchmark once and makes one report of their figures (bench/run starts it).

Each benchmark prints what a person reads and, for the report, lines of the form

    @figure <TAB> name <TAB> value <TAB> unit <TAB> anchor <TAB> anchor's value <TAB> goal

(bench/common/BenchFigure.h). A figure stands beside its anchor measured in the same run, so
a ratio means something on any machine; the goal is checked here. The report says which
machine ran it and how loaded it was, benchmark by benchmark: a figure taken at load 6 on two
cores is not the figure of a quiet machine.
"""

import argparse
import datetime
import os
import platform
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
BEGIN = "<!-- bench/run: the table below is written by bench/run; edit the text around it -->"
END = "<!-- bench/run: end of the table -->"


@dataclass
class Bench:
    name: str  # executable under <build>/bench
    args: list  # arguments of a full run
    quick_args: list  # arguments of a short run (--quick)
    what: str  # one line for the report
    needs: str = ""  # "sqlserver", "wine": skipped with a reason when missing


BENCHES = [
    Bench("bench_startup", ["15"], ["5"], "process start until the login window shows its list"),
    Bench("bench_login", ["15"], ["5"], "login click until the main window shows, 100,000 users"),
    Bench("bench_statements", ["1000"], ["200"], "login and logout statements next to the sqlite3 shell"),
    Bench("bench_shapes", [], ["5000", "2"], "statement shapes in the embedded engine"),
    Bench("bench_console", ["1000000"], ["200000"], "SQL console on 1,000,000 rows, direct and through the server"),
    Bench("bench_appserver", ["5"], ["2"], "the user query through tarvo-appserver, next to an echo and pgbench -S"),
    Bench("bench_patch", ["200"], ["50"], "the middle-tier login's patch check on loopback"),
    Bench("bench_upgrade", ["5"], ["2"], "publish and upgrade this build's application folder"),
    Bench("bench_login_sqlserver", ["15"], ["5"], "sign-in on the T-SQL test server", needs="sqlserver"),
    Bench("bench_startup_wine", ["15"], ["5"], "Tarvo.exe under Wine until its login window shows", needs="wine"),
]


@dataclass
class Figure:
    bench: str
    name: str
    value: float
    unit: str
    anchor: str
    anchor_value: float
    goal: str

    def ratio(self):
        if not self.anchor or self.anchor_value <= 0 or self.value < 0:
            return None
        return self.value / self.anchor_value

    def met(self):
        """True, False, or None when there is no goal or nothing to check it on."""
        match = re.fullmatch(r"(ratio|value)\s*(<=|>=)\s*([0-9.]+)", self.goal.strip())
        if not match:
            return None
        subject = self.ratio() if match.group(1) == "ratio" else self.value
        if subject is None or subject < 0:
            return None
        bound = float(match.group(3))
        return subject <= bound if match.group(2) == "<=" else subject >= bound


@dataclass
class Outcome:
    bench: Bench
    status: str  # "ran", "failed (…)", "skipped: …"
    seconds: float = 0
    load_before: float = 0
    load_after: float = 0
    figures: list = field(default_factory=list)


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def machine():
    model = "unknown processor"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = 0
    try:
        for line in open("/proc/meminfo"):
            if line.startswith("MemTotal:"):
                memory = int(line.split()[1]) / (1024 * 1024)
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores, {memory:.0f} GiB, Linux {platform.release()}"


def commit():
    try:
        sha = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", str(REPO), "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True).stdout.strip()
        return sha + (" with changes not committed" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def build_type(build):
    try:
        for line in open(build / "CMakeCache.txt"):
            if line.startswith("CMAKE_BUILD_TYPE:"):
                return line.split("=", 1)[1].strip() or "no build type"
    except OSError:
        pass
    return "unknown"


def parse_figures(bench, output):
    figures = []
    for line in output.splitlines():
        if not line.startswith("@figure\t"):
            continue
        parts = line.split("\t")
        if len(parts) != 7:
            continue
        try:
            figures.append(Figure(bench, parts[1], float(parts[2]), parts[3], parts[4],
                                  float(parts[5]), parts[6]))
        except ValueError:
            continue
    return figures


def command_for(bench, build, quick):
    args = bench.quick_args if quick else bench.args
    if bench.needs == "wine":
        windows = build / "windows"
        minimal = windows / "bench" / "bench_minimal_qt_window.exe"
        return ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", str(build / "bench" / bench.name),
                str(windows / "Tarvo"), str(minimal)] + args
    return [str(build / "bench" / bench.name)] + args


def missing_reason(bench, build):
    if not (build / "bench" / bench.name).exists():
        return f"not built ({build / 'bench' / bench.name} is missing)"
    if bench.needs == "sqlserver" and not os.environ.get("TARVO_TEST_SQLSERVER"):
        return "TARVO_TEST_SQLSERVER is not set (../shared/tds-server starts a server)"
    if bench.needs == "wine":
        if not (build / "windows" / "Tarvo").is_dir():
            return "no Windows build (scripts/build-windows.sh)"
        if not shutil.which("wine") or not shutil.which("xvfb-run"):
            return "wine or xvfb-run is not installed"
    return ""


def run(bench, build, quick, logs, timeout):
    reason = missing_reason(bench, build)
    if reason:
        return Outcome(bench, "skipped: " + reason)
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    before = load_average()
    started = time.monotonic()
    try:
        done = subprocess.run(command_for(bench, build, quick), cwd=build, env=env, capture_output=True,
                              text=True, errors="replace", timeout=timeout)
        output, code = done.stdout + done.stderr, done.returncode
    except subprocess.TimeoutExpired as expired:
        output = (expired.stdout or b"").decode(errors="replace") if isinstance(expired.stdout, bytes) \
            else (expired.stdout or "")
        code = None
    seconds = time.monotonic() - started
    (logs / f"{bench.name}.log").write_text(output)
    sys.stdout.write(output)
    sys.stdout.flush()
    if code is None:
        status = f"failed (stopped after {timeout} s)"
    elif code != 0:
        status = f"failed (exit code {code})"
    else:
        status = "ran"
    return Outcome(bench, status, seconds, before, load_average(), parse_figures(bench.name, output))


def number(value):
    if value is None:
        return ""
    if abs(value) >= 1000:
        return f"{value:,.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.3g}"


def table(outcomes, quick, build):
    now = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    lines = [
        f"Run of {now} ({'short runs, --quick' if quick else 'full runs'}): {machine()}; "
        f"commit {commit()}, {build_type(build)} build.",
        "",
        "| Benchmark | Figure | Measured | Anchor, same run | Anchor | Ratio | Goal | Met | Load |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for outcome in outcomes:
        load = f"{outcome.load_before:.1f}–{outcome.load_after:.1f}" if outcome.status == "ran" else ""
        if not outcome.figures:
            lines.append(f"| `{outcome.bench.name}` | {outcome.bench.what}: **{outcome.status}** "
                         f"| | | | | | | {load} |")
            continue
        for figure in outcome.figures:
            unit = f" {figure.unit}" if figure.unit else ""
            met = {True: "yes", False: "**no**", None: ""}[figure.met()]
            anchor = number(figure.anchor_value) + unit if figure.anchor else ""
            name = figure.name if outcome.status == "ran" else f"{figure.name} ({outcome.status})"
            lines.append(f"| `{outcome.bench.name}` | {name} | {number(figure.value)}{unit} "
                         f"| {figure.anchor} | {anchor} | {number(figure.ratio())} "
                         f"| {figure.goal} | {met} | {load} |")
    missed = [f for o in outcomes for f in o.figures if f.met() is False]
    lines += ["", f"{sum(len(o.figures) for o in outcomes)} figures, "
                  f"{sum(1 for o in outcomes for f in o.figures if f.met())} goals met, "
                  f"{len(missed)} missed; load is the one-minute load average before and after "
                  f"each benchmark."]
    return "\n".join(lines) + "\n"


def write_report(path, text):
    block = f"{BEGIN}\n\n{text}\n{END}"
    if path.exists():
        current = path.read_text()
        if BEGIN in current and END in current:
            head, rest = current.split(BEGIN, 1)
            tail = rest.split(END, 1)[1]
            path.write_text(head + block + tail)
            return
        path.write_text(current.rstrip("\n") + "\n\n## Figures of one run\n\n" + block + "\n")
        return
    path.write_text("# Performance\n\n## Figures of one run\n\n" + block + "\n")


def main():
    parser = argparse.ArgumentParser(prog="bench/run", description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(REPO / "build"), help="the build folder (default: build)")
    parser.add_argument("--quick", action="store_true", help="short runs: for trying the report, not for figures")
    parser.add_argument("--only", nargs="+", metavar="BENCH", help="run these benchmarks only")
    parser.add_argument("--report", default=str(REPO / "docs" / "performance.md"),
                        help="the page the table goes into (default: docs/performance.md)")
    parser.add_argument("--no-write", action="store_true", help="print the table, leave the page alone")
    parser.add_argument("--timeout", type=int, default=1800, help="seconds a benchmark may take (default 1800)")
    options = parser.parse_args()

    build = Path(options.build).resolve()
    benches = [b for b in BENCHES if not options.only or b.name in options.only]
    unknown = set(options.only or []) - {b.name for b in BENCHES}
    if unknown:
        parser.error("no such benchmark: " + ", ".join(sorted(unknown)))
    logs = build / "bench-run"
    logs.mkdir(parents=True, exist_ok=True)

    outcomes = []
    for bench in benches:
        print(f"== {bench.name}: {bench.what}", flush=True)
        outcomes.append(run(bench, build, options.quick, logs, options.timeout))
        print(f"== {bench.name}: {outcomes[-1].status}\n", flush=True)

    report = table(outcomes, options.quick, build)
    print(report)
    if not options.no_write:
        write_report(Path(options.report), report)
        print(f"written to {options.report}; each benchmark's output is in {logs}")
    return 1 if any(o.status.startswith("failed") for o in outcomes) else 0


if __name__ == "__main__":
    sys.exit(main())
