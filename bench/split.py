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

The first column is each object's own code.  The C and C++ run-time
libraries (libc, libstdc++, the dynamic loader) work for whoever calls them,
so the second column adds to each other object the inclusive cost of its
calls into them: the module's string lengths and copies are its cost.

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


def parse_profile(path):
    """What a callgrind profile says: the instructions spent in each object
    file's own code, and the inclusive cost of each call between functions,
    keyed by the (object, function) of caller and callee.  Cost lines are
    summed under their `ob=`; the line after a `calls=` is the inclusive cost
    of that call, made to the `cfn=` in the object named by the `cob=` before
    it (the caller's own object when there is none)."""
    names = {"ob": {}, "fn": {}}
    own, calls = collections.Counter(), collections.Counter()
    ob = fn = callee_ob = callee_fn = None
    after_call = False

    def resolve(table, value):
        # "(id) name" defines a compressed name, "(id)" refers to it.
        if value.startswith("("):
            ident, _, name = value.partition(")")
            name = name.strip()
            if name:
                names[table][ident] = name
            return names[table][ident]
        return value

    kinds = {"ob": "ob", "cob": "ob", "fn": "fn", "cfn": "fn"}
    with open(path) as f:
        for line in f:
            head = line[:1]
            if head.isdigit() or head in "+-*":
                fields = line.split()
                cost = int(fields[1]) if len(fields) > 1 else 0
                if after_call:
                    after_call = False
                    calls[(ob, fn), (callee_ob, callee_fn)] += cost
                    callee_ob = ob
                else:
                    own[ob] += cost
                continue
            key, equals, value = line.rstrip("\n").partition("=")
            if not equals:
                continue
            if key in kinds:
                name = resolve(kinds[key], value)
                if key == "ob":
                    ob = callee_ob = name
                elif key == "cob":
                    callee_ob = name
                elif key == "fn":
                    fn = name
                else:
                    callee_fn = name
            elif key == "calls":
                after_call = True
    return own, calls


# The C and C++ run-time libraries work for whoever calls them: the copies,
# string lengths and allocations the module asks for are its cost, though
# spent in libc.  The table's second column charges them to the caller.
RUNTIME = ("libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "ld-linux")


def is_runtime(path):
    return path is not None and os.path.basename(path).startswith(RUNTIME)


def runtime_work_by_caller(calls):
    """The run-time libraries' work each other object asks for: the inclusive
    cost of its calls into them.  A run-time function that reaches code
    outside them (the C start-up that runs the interpreter's main, a dlopen
    that runs constructors) is left out: its inclusive cost is mostly other
    objects' own code."""
    callees_of = {}
    for caller, callee in calls:
        if is_runtime(caller[0]):
            callees_of.setdefault(caller, set()).add(callee)
    drivers = {caller for caller, callees in callees_of.items() if any(not is_runtime(c[0]) for c in callees)}
    grown = True
    while grown:
        grown = False
        for caller, callees in callees_of.items():
            if caller not in drivers and callees & drivers:
                drivers.add(caller)
                grown = True
    work = collections.Counter()
    for (caller, callee), cost in calls.items():
        if not is_runtime(caller[0]) and is_runtime(callee[0]) and callee not in drivers:
            work[caller[0]] += cost
    return work


# The rows shown even when they are small: the split is about these.
KEPT = ("(the module)", "(the interpreter)", "(development kernel)")


def role(path):
    """A short name for an object file, with what it stands for."""
    name = os.path.basename(path)
    if name.startswith("_py313mivo"):
        return "_py313mivo (the module)"
    if name.startswith("libpython"):
        return f"{name.split('.so')[0]} (the interpreter)"
    if name.startswith("python"):
        return f"{name} (the interpreter's executable)"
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
    """Instructions by role: in its own code, and the run-time libraries'
    work its own code calls (none for the run-time libraries themselves)."""
    out = directory / f"{workload}-{count}.callgrind"
    # The same hash seed makes both runs' set-up the same; and neither may
    # write a cache of compiled Python the other would not.
    environment = dict(os.environ, PYTHONHASHSEED="0", PYTHONDONTWRITEBYTECODE="1")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", "--trace-children=no",
                    sys.executable, __file__, "--drive", workload, str(port), str(count)],
                   check=True, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    own, calls = parse_profile(out)
    own_by_role, runtime_by_role = collections.Counter(), collections.Counter()
    for path, cost in own.items():
        own_by_role[role(path or "?")] += cost
    for path, cost in runtime_work_by_caller(calls).items():
        runtime_by_role[role(path or "?")] += cost
    return own_by_role, runtime_by_role


def show(workload, count, own, runtime):
    total = sum(own.values())
    print(f"{WORKLOADS[workload]}; instructions per trip ({count} trips less none)")
    print(f"  {'object':<48} {'own code':>14} {'share':>9}   {'with the run-time libraries it calls':>26}")
    shown, other = [], 0
    for name, cost in own.most_common():
        if abs(cost) >= 0.005 * abs(total) or (name.endswith(KEPT) and round(cost)):
            shown.append(name)
        else:
            other += cost
    for name in shown:
        line = f"  {name:<48} {own[name]:>14,.0f} {percent(own[name], total):>7} %"
        if not name.startswith(("libc ", "ld-linux")) and (round(runtime[name]) or name.endswith(KEPT)):
            charged = own[name] + runtime[name]
            line += f"   {charged:>14,.0f} {percent(charged, total):>7} %"
        print(line)
    if round(other):
        print(f"  {'other':<48} {other:>14,.0f} {percent(other, total):>7} %")
    print(f"  {'total':<48} {total:>14,.0f}")
    module = [name for name in own if name.endswith("(the module)")]
    mine = sum(own[name] for name in module)
    charged = mine + sum(runtime[name] for name in module)
    print(f"  the module's share: {percent(mine, total)} % in its own code, "
          f"{percent(charged, total)} % with the run-time libraries' work it calls", flush=True)


def percent(part, whole):
    share = 100 * part / whole
    return f"{share:.1f}" if abs(share) >= 1 else f"{share:.2g}"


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
                own, runtime = ({name: (n[name] - none[name]) / count for name in n.keys() | none.keys()}
                                for n, none in zip(counted, baseline))
                show(workload, count, collections.Counter(own), collections.Counter(runtime))
        finally:
            peer.stop()


if __name__ == "__main__":
    main()
