"""The client's own cost against the wire's, side by side in one run.

    .venv/bin/python bench/run.py [--tiny] [--rounds R] [--only NAME[,NAME...]] [--cpu N] [--peer-cpu N]

Every figure pairs the client with a baseline measured in the same run: the
rounds of the two alternate (which goes first alternates too), the benchmark
and every peer it starts are pinned to one CPU, and each line prints the
minimum, median and maximum of both and the ratio of the medians.  The peer
(bench/qor_peer) answers from frames encoded before the clock starts, so the
test server's own cost stays out; the upload goes to the same peer as a sink.

Two figures are also shown in a second form, because the first flatters:
the nested lists' toPython alone and as a whole trip (invoke to toPython),
both against json.loads of the same data; and the upload on one CPU and
with its peer (and the raw copy's sink) on a CPU of their own (--peer-cpu).
On one CPU the client and the peer take turns at each data request, so
every piece is still in cache when the peer reads it.

Where the instructions of a trip go (the module's, the interpreter's, the
development kernel's) is counted by bench/split.py.

--tiny runs every figure once at a tiny size, so that CI keeps the
benchmarks working; its numbers mean nothing.
"""
import argparse
import gc
import json
import os
import pathlib
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(os.environ.get("MIVO_BUILD_DIR", ROOT / "build")).resolve()
os.environ.setdefault("ZRPATH", str(BUILD / "zr"))
sys.path.insert(0, str(BUILD / "python"))
sys.path.insert(0, str(BUILD / "schema" / "python"))
sys.path.insert(0, str(ROOT / "tests" / "python" / "support"))  # the host package's stand-in
sys.path.insert(0, str(ROOT / "bench"))

import _py313mivo as mivo  # noqa: E402
import qor_pb2  # noqa: E402

import frames  # noqa: E402

FULL = dict(text=10 * 1024 * 1024, ints=100_000, lists=1000, list_width=100, fill=1_000_000,
            rows=400_000, upload=200 * 1000 * 1000, chain=(40_000, 100_000), small=2000,
            trips=100_000, connects=10_000)
TINY = dict(text=1000, ints=10, lists=3, list_width=4, fill=100, rows=10, upload=100_000,
            chain=(50, 100), small=5, trips=20, connects=5)
PIECE = 65536


# Every process the benchmarks start inherits the CPU the script pinned
# itself to (main).  They are started without a preexec_fn, which would make
# subprocess fork this process: its pages would then be copied on the next
# write, and the client's next round would pay for the baseline's start.


class Peer:
    """A server process of bench/ that prints "PORT <n>" and serves until we go."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.PIPE)
        line = self.process.stdout.readline().split()
        if not line or line[0] != b"PORT":
            raise RuntimeError(f"{command[0]} did not start")
        self.port = int(line[1])

    def stop(self):
        self.process.kill()
        self.process.wait()


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def spread(samples):
    return min(samples), statistics.median(samples), max(samples)


# A tiny run only shows that every figure still runs; its ratios mean nothing,
# so it names no targets.
SHOW_TARGETS = True


def report(name, unit, scale, ours, base, base_name, target=None):
    o, b = spread(ours), spread(base)
    ratio = o[1] / b[1]
    shown = lambda s: "/".join(f"{x * scale:.4g}" for x in s)  # noqa: E731
    line = (f"{name:<34} client {shown(o):>26} {unit:<9} | {base_name} {shown(b)} {unit}"
            f" | ratio {ratio:.2f}")
    if target and SHOW_TARGETS:
        line += f" (target {target})"
    print(line, flush=True)


def interleave(rounds, ours, base):
    """Alternates the two measurements; each gives one sample per round."""
    ours_samples, base_samples = [], []
    for r in range(rounds):
        pair = ((ours, ours_samples), (base, base_samples))
        for run, samples in (pair if r % 2 == 0 else pair[::-1]):
            gc.collect()
            samples.append(run())
    return ours_samples, base_samples


def timed(function, repeat=1):
    start = time.perf_counter()
    for _ in range(repeat):
        function()
    return (time.perf_counter() - start) / repeat


def to_python(value):
    return value.toPython(None, None, "surrogateescape", None, None, None, None, None, None)


def one_response(connection, action, parameters):
    assert connection.invoke(action, parameters) == 0, connection.getLastErrorMessage()
    message = connection.receive()
    response = message.toResponse(connection)
    assert response is not None, message.getLastErrorMessage()
    return response


def value_list(items):
    lst = mivo.MV_QORValueList(len(items), None, None)
    for index, (key, item) in enumerate(items):
        if isinstance(item, int):
            lst.setInt64(index, key, item)
        elif isinstance(item, float):
            lst.setDouble(index, key, item)
        else:
            lst.setString(index, key, item)
    return lst


def raw_echo(port, size, count):
    out = subprocess.run([str(BUILD / "bench" / "raw_loopback"), "echo", str(port), str(size), str(count)],
                         check=True, capture_output=True)
    return float(out.stdout)


class Bench:
    def __init__(self, sizes, rounds, workdir, peer_cpu):
        self.sizes, self.rounds, self.workdir, self.peer_cpu = sizes, rounds, workdir, peer_cpu
        frames.write_answers(workdir / "answers", qor_pb2, sizes)
        self.peer = Peer([str(BUILD / "bench" / "qor_peer"), str(workdir / "answers")])
        self.echo = Peer([str(BUILD / "bench" / "raw_loopback"), "echo-server"])
        self.sink = Peer([str(BUILD / "bench" / "raw_loopback"), "sink-server"])
        self.empty = mivo.MV_QORValueList(1, None, None)
        self.empty.setInt64(0, "unused", 0)

    def connect(self):
        return mivo.MV_QORConnection("127.0.0.1", self.peer.port, "bench", "bench-password", None, None)

    def close(self):
        for peer in (self.peer, self.echo, self.sink):
            peer.stop()

    # -- the figures -------------------------------------------------------

    def small(self):
        connection, count = self.connect(), self.sizes["small"]
        parameters = value_list(frames.SMALL)
        request = qor_pb2.Request(action_name="bench.small", parameters=frames.values(qor_pb2, frames.SMALL))
        size = 20 + len(request.SerializeToString())

        def ours():
            return timed(lambda: one_response(connection, "bench.small", parameters), count)

        ours_s, base_s = interleave(self.rounds, ours, lambda: raw_echo(self.echo.port, size, count))
        report("small round trip", "us", 1e6, ours_s, base_s, f"raw echo {size} B", target="<= 1.5")
        connection.destroy()

    def text(self):
        connection, size = self.connect(), self.sizes["text"]
        parameters = value_list([("t", "x" * size)])

        assert to_python(one_response(connection, "bench.text", parameters).getNextResult()) == "x" * size

        def ours():
            return timed(lambda: to_python(one_response(connection, "bench.text", parameters).getNextResult()))

        ours_s, base_s = interleave(self.rounds, ours, lambda: raw_echo(self.echo.port, size, 1))
        report(f"{size >> 20} MiB string echo + toPython", "ms", 1e3, ours_s, base_s, "raw echo", target="<= 1.5")
        connection.destroy()

    def ints(self):
        connection, count = self.connect(), self.sizes["ints"]
        payload = frames.ints_payload(qor_pb2, count)

        def ours():
            def trip():
                response = one_response(connection, "bench.ints", self.empty)
                out = []
                while (value := response.getNextResult()) is not None:
                    out.append(to_python(value))
            return timed(trip)

        def base():
            return timed(lambda: [v.int64_value for v in qor_pb2.Response.FromString(payload).results])

        ours_s, base_s = interleave(self.rounds, ours, base)
        report(f"{count} int64 results + toPython", "ms", 1e3, ours_s, base_s, "protobuf decode", target="<= 1.5")
        connection.destroy()

    def nested(self):
        connection = self.connect()
        data = frames.nested_lists(self.sizes["lists"], self.sizes["list_width"])
        text = json.dumps(data)
        response = one_response(connection, "bench.nested", self.empty)
        value = response.getNextResult()
        assert to_python(value) == data
        ours_s, base_s = interleave(self.rounds, lambda: timed(lambda: to_python(value)),
                                    lambda: timed(lambda: json.loads(text)))
        report(f"toPython {self.sizes['lists']} lists x {self.sizes['list_width']}", "ms", 1e3, ours_s, base_s,
               "json.loads", target="<= 2")

        def trip():
            return to_python(one_response(connection, "bench.nested", self.empty).getNextResult())

        ours_s, base_s = interleave(self.rounds, lambda: timed(trip), lambda: timed(lambda: json.loads(text)))
        report(f"invoke..toPython {self.sizes['lists']} lists x {self.sizes['list_width']}", "ms", 1e3,
               ours_s, base_s, "json.loads")
        connection.destroy()

    def fill(self):
        count = self.sizes["fill"]
        keys = [f"k{i}" for i in range(count)]

        def ours():
            lst = mivo.MV_QORValueList(count, None, None)
            set_int64 = lst.setInt64
            start = time.perf_counter()
            for i in range(count):
                set_int64(i, keys[i], i)
            return (time.perf_counter() - start) / count

        def base():
            lst = []
            append = lst.append
            start = time.perf_counter()
            for i in range(count):
                append((keys[i], i))
            return (time.perf_counter() - start) / count

        ours_s, base_s = interleave(self.rounds, ours, base)
        report(f"fill {count} x setInt64", "ns/item", 1e9, ours_s, base_s, "list of tuples", target="<= 1.25")
        ours_m, base_m = interleave(self.rounds, lambda: self.memory_of("ours", count),
                                    lambda: self.memory_of("base", count))
        report("value list memory while full", "B/item", 1, ours_m, base_m, "list of tuples", target="<= 1.25")

    def memory_of(self, which, count):
        """Bytes per item of a full list, measured in a fresh interpreter."""
        script = f"""
import os, sys
sys.path[:0] = {[str(BUILD / "python")]!r}
import _py313mivo as mivo
def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
count = {count}
keys = [f"k{{i}}" for i in range(count)]
mivo.MV_QORValueList(1, None, None).setInt64(0, "warm", 0)
before = rss()
if {which!r} == "ours":
    lst = mivo.MV_QORValueList(count, None, None)
    for i in range(count):
        lst.setInt64(i, keys[i], i)
else:
    lst = []
    for i in range(count):
        lst.append((keys[i], i))
print((rss() - before) / count)
"""
        out = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True)
        return float(out.stdout)

    def table(self):
        connection, count = self.connect(), self.sizes["rows"]
        rows = frames.table_rows(count)
        packed = b"".join(rows)
        table_ = one_response(connection, "bench.table", self.empty).getNextResult().getTable()
        cells = count * 4
        db = sqlite3.connect(":memory:")
        db.execute("create table t (id integer, x real, name text, k integer)")
        db.executemany("insert into t values (?, ?, ?, ?)",
                       ((a, b, c.decode().rstrip(), d) for a, b, c, d in struct.iter_unpack("<qd16si", packed)))
        assert len(table_.toTuples(None, None, None, None)) == count

        def ours():
            return cells / timed(lambda: table_.toTuples(None, None, None, None))

        def unpack():
            return cells / timed(lambda: [(a, b, c.decode().rstrip(), d)
                                          for a, b, c, d in struct.iter_unpack("<qd16si", packed)])

        ours_s, base_s = interleave(self.rounds, ours, unpack)
        report(f"toTuples {count} rows x 4", "Mcells/s", 1e-6, ours_s, base_s, "struct.iter_unpack",
               target=">= 1.0")
        ours_s, base_s = interleave(self.rounds, ours,
                                    lambda: cells / timed(lambda: db.execute("select * from t").fetchall()))
        report(f"toTuples {count} rows x 4", "Mcells/s", 1e-6, ours_s, base_s, "sqlite3 fetchall",
               target=">= 2")
        connection.destroy()

    def upload(self):
        size = self.sizes["upload"]
        path = self.workdir / "upload.bin"
        with open(path, "wb") as f:
            f.write(os.urandom(min(size, 1 << 20)) * (size // (1 << 20)) + os.urandom(size % (1 << 20)))
        self.upload_to(self.peer, self.sink, path, "one CPU", target=">= 0.5")
        if self.peer_cpu is None:
            print(f"{'upload, peer on a CPU of its own':<34} skipped: only one CPU is allowed", flush=True)
        else:
            # Peers of their own, so that the other figures keep one CPU.
            peer = Peer([str(BUILD / "bench" / "qor_peer"), str(self.workdir / "answers")])
            sink = Peer([str(BUILD / "bench" / "raw_loopback"), "sink-server"])
            try:
                for process in (peer, sink):
                    os.sched_setaffinity(process.process.pid, {self.peer_cpu})
                self.upload_to(peer, sink, path, f"peer on CPU {self.peer_cpu}")
            finally:
                peer.stop()
                sink.stop()
        path.unlink()

    def upload_to(self, peer, sink, path, where, target=None):
        size = self.sizes["upload"]
        connection = mivo.MV_QORConnection("127.0.0.1", peer.port, "bench", "bench-password", None, None)

        def ours():
            start = time.perf_counter()
            response = connection.upload(str(path), None)
            elapsed = time.perf_counter() - start
            assert response is not None, connection.getLastErrorMessage()
            return size / elapsed

        def base():
            out = subprocess.run([str(BUILD / "bench" / "raw_loopback"), "copy", str(sink.port), str(size)],
                                 check=True, capture_output=True)
            return size / float(out.stdout)

        ours_s, base_s = interleave(self.rounds, ours, base)
        report(f"upload {size // 1000000} MB, {where}", "MB/s", 1e-6, ours_s, base_s, "raw copy", target=target)
        connection.destroy()

    def chain(self):
        """A chain of createListAt against a wide list of as many lists, each
        built and dropped in an interpreter of its own."""
        def run(shape, count):
            script = f"""
import sys, time
sys.path[:0] = {[str(BUILD / "python")]!r}
import _py313mivo as mivo
count = {count}
start = time.perf_counter()
if {shape!r} == "chain":
    root = node = mivo.MV_QORValueList(1, None, None)
    for _ in range(count):
        node = node.createListAt(0, None, 1)
    del node
else:
    root = mivo.MV_QORValueList(count, None, None)
    for i in range(count):
        root.createListAt(i, None, 1)
del root
print(time.perf_counter() - start)
"""
            out = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True)
            return float(out.stdout)

        for count in self.sizes["chain"]:
            ours_s, base_s = interleave(self.rounds, lambda: run("chain", count), lambda: run("wide", count))
            report(f"createListAt chain {count}", "s", 1, ours_s, base_s, "wide list", target="linear")

    def memory(self):
        """Memory after many round trips and connects; flat means no growth."""
        connection = self.connect()
        parameters = value_list(frames.SMALL)
        trips, connects = self.sizes["trips"], self.sizes["connects"]
        for _ in range(min(1000, trips)):
            one_response(connection, "bench.small", parameters)
        before = rss_bytes()
        for _ in range(trips):
            one_response(connection, "bench.small", parameters).getNextResult()
        after_trips = rss_bytes()
        connection.destroy()
        for _ in range(connects):
            self.connect().destroy()
        after_connects = rss_bytes()
        print(f"{'memory':<34} {trips} round trips: {(after_trips - before) / 1024:+.0f} KiB; "
              f"{connects} connects: {(after_connects - after_trips) / 1024:+.0f} KiB", flush=True)


FIGURES = ("small", "text", "ints", "nested", "fill", "table", "upload", "chain", "memory")


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--tiny", action="store_true", help="every figure once at a tiny size (CI)")
    options.add_argument("--rounds", type=int, default=7)
    options.add_argument("--only", default=",".join(FIGURES), help=f"some of {','.join(FIGURES)}")
    cpus = sorted(os.sched_getaffinity(0))
    options.add_argument("--cpu", type=int, default=cpus[-1])
    options.add_argument("--peer-cpu", type=int, default=None,
                         help="the CPU of the upload's peer in its second form (default: the highest other one)")
    arguments = options.parse_args()
    chosen = arguments.only.split(",")
    unknown = [name for name in chosen if name not in FIGURES]
    if unknown:
        options.error(f"unknown figure {', '.join(unknown)}; the figures are {', '.join(FIGURES)}")
    peer_cpu = arguments.peer_cpu
    if peer_cpu is None:
        peer_cpu = max((cpu for cpu in cpus if cpu != arguments.cpu), default=None)
    elif peer_cpu == arguments.cpu:
        options.error("--peer-cpu must differ from --cpu")
    rounds = 1 if arguments.tiny else arguments.rounds
    global SHOW_TARGETS
    SHOW_TARGETS = not arguments.tiny
    os.sched_setaffinity(0, {arguments.cpu})
    with tempfile.TemporaryDirectory(prefix="mivo-bench-") as workdir:
        bench = Bench(TINY if arguments.tiny else FULL, rounds, pathlib.Path(workdir), peer_cpu)
        try:
            print(f"pinned to CPU {arguments.cpu}; {rounds} interleaved rounds; min/median/max", flush=True)
            for name in chosen:
                getattr(bench, name)()
        finally:
            bench.close()


if __name__ == "__main__":
    main()
