"""Whose instructions a round trip spends: the module's, the interpreter's,
the development kernel's, the C library's.

    .venv/bin/python bench/split.py [--trips N] [--text-trips N]

The module is what we ship; the kernel and the server are what a user gets
from elsewhere, and here the development kernel (build/zr/zrvu.dll) stands in
for the kernel.  A timed figure of bench/run.py is therefore partly the
development kernel's.  This counts the user-mode instructions of one trip by
the object file they run in, with valgrind's callgrind:

  small   invoke + receive + toResponse of bench.small (as run.py's
          "small round trip")
  text    the same trip with a 10 MiB string, plus getNextResult and
          toPython (as run.py's "10 MiB string echo + toPython")

Each workload runs twice in a fresh interpreter under callgrind, after the
same set-up and one warm-up trip: once with N trips and once with none.  The
difference divided by N is one trip's, so start-up and import cost cancel.
The peer is bench/qor_peer, run natively and not counted.  Kernel time
(system calls) is not user-mode and is not counted either.

Needs valgrind (Debian: apt-get install valgrind); nothing in the test
command runs this.
"""
import argparse
import collections
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import run  # noqa: E402  (the benchmarks' paths, peer and trip helpers)
import frames  # noqa: E402

WORKLOADS = {
    "small": "small trip: invoke + receive + toResponse",
    "text": "10 MiB text trip: invoke + receive + toResponse + getNextResult + toPython",
}


def drive(workload, port, count):
    """Runs inside callgrind: set-up, one warm-up trip, then `count` trips."""
    mivo = run.mivo
    connection = mivo.MV_QORConnection("127.0.0.1", port, "bench", "bench-password", None, None)
    if workload == "small":
        parameters = run.value_list(frames.SMALL)

        def trip():
            run.one_response(connection, "bench.small", parameters)
    else:
        parameters = run.value_list([("t", "x" * run.FULL["text"])])

        def trip():
            run.to_python(run.one_response(connection, "bench.text", parameters).getNextResult())
    trip()
    for _ in range(count):
        trip()
    connection.destroy()


def self_cost_by_object(path):
    """The instructions spent in each object file, calls to others excluded:
    the cost lines of a callgrind profile summed under their `ob=`, except the
    line after each `calls=`, which is the inclusive cost of that call."""
    names, costs = {}, collections.Counter()
    current, after_call = None, False

    def resolve(value):
        # "(id) name" defines a compressed name, "(id)" refers to it.
        if value.startswith("("):
            ident, _, name = value.partition(")")
            name = name.strip()
            if name:
                names[ident] = name
            return names[ident]
        return value

    with open(path) as f:
        for line in f:
            head = line[:1]
            if head.isdigit() or head in "+-*":
                if after_call:
                    after_call = False
                else:
                    fields = line.split()
                    if len(fields) > 1:
                        costs[current] += int(fields[1])
                continue
            key, equals, value = line.rstrip("\n").partition("=")
            if not equals:
                continue
            if key == "ob":
                current = resolve(value)
            elif key == "cob":
                resolve(value)
            elif key == "calls":
                after_call = True
    return costs


# The rows shown even when they are small: the split is about these.
KEPT = ("(the module)", "(the interpreter)", "(development kernel)")


def role(path):
    """A short name for an object file, with what it stands for."""
    name = os.path.basename(path)
    if name.startswith("_py313mivo"):
        return "_py313mivo (the module)"
    if name.startswith("libpython") or name.startswith("python"):
        return f"{name.split('.so')[0]} (the interpreter)"
    if pathlib.Path(path).resolve().parent == (run.BUILD / "zr").resolve():
        return f"{name} (development kernel)"
    if name.startswith("libc.so"):
        return "libc (C library)"
    if name.startswith("ld-linux"):
        # Almost all of it is __tls_get_addr: the thread-local look-ups of
        # a shared libpython (its thread state) and of the module.
        return f"{name.split('.so')[0]} (dynamic loader, thread-locals)"
    return name.split(".so")[0]


def profile(workload, port, count, directory):
    out = directory / f"{workload}-{count}.callgrind"
    environment = dict(os.environ, PYTHONHASHSEED="0")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", "--trace-children=no",
                    sys.executable, __file__, "--drive", workload, str(port), str(count)],
                   check=True, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    by_role = collections.Counter()
    for path, cost in self_cost_by_object(out).items():
        by_role[role(path or "?")] += cost
    return by_role


def show(workload, count, per_trip):
    total = sum(per_trip.values())
    print(f"{WORKLOADS[workload]} ({count} trips less none, per trip)")
    shown, other = [], 0
    for name, cost in per_trip.most_common():
        if abs(cost) >= 0.005 * total or name.endswith(KEPT):
            shown.append((name, cost))
        else:
            other += cost
    if round(other):
        shown.append(("other", other))
    for name, cost in shown:
        print(f"  {name:<40} {cost:>14,.0f} {100 * cost / total:6.1f} %")
    print(f"  {'total':<40} {total:>14,.0f}")
    module = sum(cost for name, cost in per_trip.items() if name.endswith("(the module)"))
    print(f"  the module's share: {100 * module / total:.1f} %", flush=True)


def main():
    if sys.argv[1:2] == ["--drive"]:
        drive(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--trips", type=int, default=2000, help="small trips counted (default 2000)")
    options.add_argument("--text-trips", type=int, default=5, help="10 MiB text trips counted (default 5)")
    options.add_argument("--only", default=",".join(WORKLOADS))
    arguments = options.parse_args()
    chosen = arguments.only.split(",")
    unknown = [name for name in chosen if name not in WORKLOADS]
    if unknown:
        options.error(f"unknown workload {', '.join(unknown)}; the workloads are {', '.join(WORKLOADS)}")
    if min(arguments.trips, arguments.text_trips) < 1:
        options.error("--trips and --text-trips count at least one trip")
    if shutil.which("valgrind") is None:
        sys.exit("bench/split.py counts instructions with valgrind's callgrind, which is not installed "
                 "(Debian: apt-get install valgrind)")
    with tempfile.TemporaryDirectory(prefix="mivo-split-") as workdir:
        workdir = pathlib.Path(workdir)
        # Only the text's answer needs its full size.
        frames.write_answers(workdir / "answers", run.qor_pb2, dict(run.TINY, text=run.FULL["text"]))
        peer = run.Peer([str(run.BUILD / "bench" / "qor_peer"), str(workdir / "answers")])
        try:
            for workload in chosen:
                count = arguments.trips if workload == "small" else arguments.text_trips
                try:
                    counted = profile(workload, peer.port, count, workdir)
                    baseline = profile(workload, peer.port, 0, workdir)
                except subprocess.CalledProcessError as failure:
                    sys.exit(f"bench/split.py: the {workload} run under callgrind failed:\n"
                             f"{failure.stderr.decode(errors='replace')[-2000:]}")
                per_trip = collections.Counter({name: (counted[name] - baseline[name]) / count
                                                for name in counted.keys() | baseline.keys()})
                show(workload, count, per_trip)
        finally:
            peer.stop()


if __name__ == "__main__":
    main()
