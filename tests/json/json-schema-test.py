#!/usr/bin/env python3
"""Every kt40ctl command's --json output, and every JSON file it writes, against its schema in
docs/schema/ (docs/json.md): each row of COMMANDS runs the real kt40ctl against a kt40sim of its
own on a pseudo-terminal. Beyond the schemas, the convention's rules that a schema cannot say: the
object's exit is the program's, and every null of a module's values is explained by a status.

Usage: json-schema-test.py KT40CTL KT40SIM SCHEMA_DIR
Exit 0 when every row passed, 1 when one failed, 77 (skipped) without python3-jsonschema.
"""

import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

try:
    import jsonschema
except ImportError:
    print("SKIP: python3-jsonschema is not installed (scripts/setup installs it)")
    sys.exit(77)

CTL, SIM, SCHEMAS = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
HERE = pathlib.Path(__file__).resolve().parent

# The bins of a line test's turnaround histogram: 1 ms up to 20 ms, then 12 wider ones.
LINE_TEST_BINS = 20 + 12

# name, the simulator's options, kt40ctl's arguments after --port, the schema of standard output,
# the files written ({dir}/NAME) and their schemas ("FILE#POINTER" for a part of one). In the
# arguments {dir} is the row's own folder (a file given as "{dir}/NAME=TEXT" is made there
# first) and {here} this test's folder.
COMMANDS = [
    # read: every setting; the error value and an open circuit are nulls with their status.
    ("read", ["--error", "2", "--open", "3"], ["read"], "read.json", []),
    ("read no reply", [], ["--address", "9", "--timeout", "100", "read", "ch1"], "read.json", []),
    ("read exception", ["--exception", "2"], ["read", "baud"], "read.json", []),
    ("read port fails", [], ["--port", "{dir}/none", "read"], "read.json", []),
    ("write", [], ["write", "upper.ch1", "120"], "write.json", []),
    ("write every channel", [], ["write", "type.all", "0~20mA"], "write.json", []),
    ("write broadcast", [], ["--address", "0", "--broadcast", "write", "upper.ch1", "120"],
     "write.json", []),
    ("raw", [], ["raw", "1"], "raw.json", []),
    ("raw open circuit", ["--open", "3"], ["raw", "3"], "raw.json", []),
    ("reset", [], ["reset"], "reset.json", []),
    ("restart", [], ["restart"], "restart.json", []),
    ("search", [], ["search"], "search.json", []),
    ("watch", ["--error", "2"], ["watch", "--count", "2", "--interval", "0.05"], "watch.json", []),
    ("watch no reply", [], ["--address", "9", "--timeout", "100", "watch", "--count", "1"],
     "watch.json", []),
    ("save", [], ["save", "{dir}/saved.ini"], "save.json", []),
    ("verify", [], ["verify", "{dir}/v.ini=type.ch1 = 0~10V\nupper.ch1 = 100\nenable.ch2 = 开启\n"],
     "verify.json", []),
    ("apply", [], ["apply", "{dir}/a.ini=upper.ch1 = 90\nstop = 1.0\ntype.ch2 = 4~20mA\n"],
     "apply.json", []),
    ("apply broadcast", [], ["--address", "0", "--broadcast", "apply", "{dir}/b.ini=upper.ch1 = 90\n"],
     "apply.json", []),
    # Two modules at address 4: a garbled answer there.
    ("scan", ["--module", "1", "--module", "4", "--module", "4"], ["scan", "--to", "5"], "scan.json",
     []),
    ("report", ["--error", "2"],
     ["report", "{dir}/r.pdf", "--seconds", "0.3", "--interval", "0.1",
      "--expect", "{dir}/e.ini=expect.ch1 = 25 +- 30\nupper.ch1 = 100\ntype.ch2 = 0~10V\n"],
     "report.json", [("r.json", "report.json#/$defs/record")]),
    # report with a line test and a bring-up done earlier on this port: their sections, the
    # plan's tag beside CH1 and its note.
    ("report with a line test and a bring-up", [],
     ["report", "{dir}/r.pdf", "--seconds", "0.1", "--interval", "0.1",
      "--linetest", "{dir}/lt.json=" + json.dumps({
          "command": "linetest", "time": "2027-01-02T21:00:00.000+08:00",
          "tool": "kt40ctl 1.0.0", "port": "{dir}/tty", "line": "8N1", "count": 2,
          "rates": [9600], "wait_ms": 1000, "asked": [1],
          "stations": [{"station": 1, "rates": [{
              "rate": 9600, "sent": 2, "answered": 2,
              "histogram": [{"count": 0}] * LINE_TEST_BINS}]}]}),
      "--commission", "{dir}/bu.json=" + json.dumps({
          "command": "commission", "time": "2027-01-02T21:30:00.000+08:00",
          "tool": "kt40ctl 1.0.0", "port": "{dir}/tty", "plan": "line7.ini",
          "factory_address": 1, "factory_baud": 9600,
          "scan": {"done": True, "from": 1, "to": 247, "rates": [9600]},
          "stations": [{"station": 1, "baud": 9600, "outcome": "already done", "id": 12,
                        "answers_at": {"address": 1, "baud": 9600}, "found_at_end": True,
                        "tags": {"ch1": "PT-301"}, "note": "P-301",
                        "time": "2027-01-02T21:30:00.000+08:00"}]})],
     "report.json", [("r.json", "report.json#/$defs/record")]),
    ("report port fails", [], ["--port", "{dir}/none", "report", "{dir}/r.pdf"], "report.json", []),
    ("report silent station", [],
     ["--address", "1,2", "--timeout", "100", "report", "{dir}/r.pdf", "--seconds", "0.2",
      "--interval", "0.1"],
     "report.json", [("r.json", "report.json#/$defs/record")]),
    ("loopcheck", ["--still"],
     ["loopcheck", "{dir}/l.pdf", "--points", "50", "--samples", "2", "--interval", "0.05",
      "--settle-timeout", "2", "--source", "true"],
     "loopcheck.json", [("l.json", "loopcheck.json#/$defs/record")]),
    ("loopcheck port fails", [], ["--port", "{dir}/none", "loopcheck", "{dir}/l.pdf"],
     "loopcheck.json", []),
    ("loopcheck no answer", [],
     ["--address", "7", "--timeout", "100", "loopcheck", "{dir}/l.pdf", "--points", "50",
      "--source", "true"],
     "loopcheck.json", [("l.json", "loopcheck.json#/$defs/record")]),
    # Trimmed: as left and the calibration's writes.
    ("loopcheck adjusted", ["--still", "--error-at", "1:2"],
     ["loopcheck", "{dir}/l.pdf", "--points", "0,100", "--samples", "2", "--interval", "0.05",
      "--settle-timeout", "2", "--adjust", "--source", "true", "--ref-id", "CAL-7",
      "--ref-due", "2027-06-30", "--ref-uncertainty", "0.1"],
     "loopcheck.json", [("l.json", "loopcheck.json#/$defs/record")]),
    # A loop check that kt40ctl wrote before its JSON followed these names, in a report.
    ("report with an earlier loop check", [],
     ["report", "{dir}/r.pdf", "--loopcheck", "{here}/loopcheck-before.json", "--seconds", "0.2",
      "--interval", "0.1"],
     "report.json", [("r.json", "report.json#/$defs/record")]),
    # commission: a new module brought up to 5, station 6 not found (no module joins for it),
    # and the final scan finds the module at 9 that is not planned.
    ("commission", ["--module", "9", "--spare", "1", "--connect", "auto"],
     ["commission", "{dir}/plan.ini=[5]\ntype.ch1 = 0~10V\ntag.ch1 = PT-301\n[6]\n", "--yes",
      "--to", "9", "--timeout", "200", "--result", "{dir}/c.json"],
     "commission.json", [("c.json", "commission.json#/$defs/record")]),
    # Nothing at the factory address: the station fails, the scan finds only the module at 9.
    ("commission no answer", ["--module", "9"],
     ["--timeout", "100", "commission", "{dir}/plan.ini=[5]\n", "--yes", "--to", "9", "--result",
      "{dir}/c.json"],
     "commission.json", [("c.json", "commission.json#/$defs/record")]),
    ("commission port fails", [], ["--port", "{dir}/none", "commission", "{dir}/plan.ini=[5]\n"],
     "commission.json", []),
    ("commission bad plan", [], ["commission", "{dir}/plan.ini=[5]\naddress = 6\n"],
     "commission.json", []),
    # An adapter with echo at station 3, nothing at 4; a scan that finds a line without bias.
    ("linetest", ["--module", "3:echo"],
     ["--address", "3,4", "--timeout", "100", "linetest", "--count", "5", "--result",
      "{dir}/t.json"],
     "linetest.json", [("t.json", "linetest.json#/$defs/record")]),
    ("linetest scan", ["--module", "1", "--module", "4:leading-zeros", "--module", "9"],
     ["linetest", "--scan", "--to", "5", "--count", "3", "--result", "{dir}/t.json"],
     "linetest.json", [("t.json", "linetest.json#/$defs/record")]),
    ("linetest port fails", [], ["--port", "{dir}/none", "linetest"], "linetest.json", []),
    ("help", [], ["help"], "help.json", []),
    ("help as an option", [], ["read", "--help"], "help.json", []),
    ("version", [], ["--version"], "version.json", []),
    # Behind a gateway, which sets the line itself: no line settings or rates of the PC's.
    ("loopcheck through a gateway", ["--tcp", "--still"],
     ["loopcheck", "{dir}/l.pdf", "--points", "50", "--samples", "2", "--interval", "0.05",
      "--settle-timeout", "1", "--source", "true"],
     "loopcheck.json", [("l.json", "loopcheck.json#/$defs/record")]),
    ("linetest through a gateway", ["--tcp"],
     ["linetest", "--count", "3", "--result", "{dir}/t.json"],
     "linetest.json", [("t.json", "linetest.json#/$defs/record")]),
    ("scan through a gateway", ["--tcp", "--module", "1", "--module", "4", "--module", "4"],
     ["scan", "--to", "5", "--rates", "9600,19200"], "scan.json", []),
    ("report scan through a gateway", ["--tcp", "--module", "1:baud=19200", "--module", "4:baud=19200",
                                       "--module", "4:baud=19200"],
     ["report", "{dir}/r.pdf", "--scan", "--to", "5", "--seconds", "0.1", "--interval", "0.1"],
     "report.json", [("r.json", "report.json#/$defs/record")]),
    ("commission through a gateway", ["--tcp", "--module", "9", "--spare", "1", "--connect", "auto"],
     ["commission", "{dir}/plan.ini=[5]\n", "--yes", "--to", "9", "--timeout", "200", "--result",
      "{dir}/c.json"],
     "commission.json", [("c.json", "commission.json#/$defs/record")]),
    ("bad command line", [], ["frobnicate"], "usage.json", []),
]


def load_schemas():
    schemas = {}
    for path in SCHEMAS.glob("*.json"):
        schema = json.loads(path.read_text(encoding="utf-8"))
        schemas[path.name] = schema
    return schemas


def validator_for(schemas, name):
    """A validator of SCHEMAS/NAME ("FILE#POINTER" for a part), its $refs into the others."""
    file, _, pointer = name.partition("#")
    base = schemas[file]["$id"]
    schema = {"$ref": base + ("#" + pointer if pointer else "")}
    cls = jsonschema.Draft202012Validator
    try:
        from referencing import Registry, Resource

        registry = Registry().with_resources(
            (s["$id"], Resource.from_contents(s)) for s in schemas.values())
        return cls(schema, registry=registry)
    except ImportError:
        resolver = jsonschema.RefResolver(base, schemas[file],
                                          store={s["$id"]: s for s in schemas.values()})
        return cls(schema, resolver=resolver)


# Maps of a module's values whose nulls the record's status explains (docs/json.md).
VALUE_MAPS = ("values", "settings")


def status_faults(value, where="$"):
    """Where a null of a module's values has no status, or a status names no null."""
    faults = []
    if isinstance(value, list):
        for n, item in enumerate(value):
            faults += status_faults(item, f"{where}[{n}]")
        return faults
    if not isinstance(value, dict):
        return faults
    status = value.get("status")
    status = status if isinstance(status, dict) else {}
    nulls = {k for k, v in value.items() if v is None}
    # A station's identifier is a module's value too, wherever it stands.
    if "id" in nulls and "id" not in status:
        faults.append(f"{where}.id is null without a status")
    for name in VALUE_MAPS:
        if isinstance(value.get(name), dict):
            held = {k for k, v in value[name].items() if v is None}
            faults += [f"{where}.{name}.{k} is null without a status" for k in held - status.keys()]
            nulls |= held
    faults += [f"{where}.status.{k} explains no null" for k in status.keys() - nulls]
    for k, v in value.items():
        if k != "status":
            faults += status_faults(v, f"{where}.{k}")
    return faults


def start_sim(folder, options):
    """The simulator on a pseudo-terminal, or with options "--tcp" first behind a gateway on a
    free loopback port; and the port kt40ctl is to use."""
    link = os.path.join(folder, "tty")
    serve = ["--tcp", "127.0.0.1:0"] if options[:1] == ["--tcp"] else ["--link", link]
    options = options[1:] if serve[0] == "--tcp" else options
    log = open(os.path.join(folder, "sim.log"), "w+", encoding="utf-8")
    sim = subprocess.Popen([SIM] + serve + ["--seed", "7"] + options, stdout=log,
                           stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        log.seek(0)
        text = log.read()
        gateway = re.search(r"kt40sim ready: (tcp://[^,]+),", text)
        if gateway and serve[0] == "--tcp":
            return sim, gateway.group(1)
        if "kt40sim ready:" in text and os.path.exists(link):
            return sim, link
        if sim.poll() is not None:
            break
        time.sleep(0.02)
    sim.kill()
    raise RuntimeError("kt40sim not ready: " + " ".join(options))


def arguments(folder, args):
    result = []
    for arg in args:
        arg = arg.replace("{dir}", folder).replace("{here}", str(HERE))
        path, eq, text = arg.partition("=")
        if eq and path.startswith(folder):
            pathlib.Path(path).write_text(text, encoding="utf-8")
            arg = path
        result.append(arg)
    return result


def run_row(schemas, row, folder):
    name, sim_options, args, schema, files = row
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"), QT_QPA_PLATFORM="offscreen",
               ASAN_OPTIONS="detect_leaks=0")
    sim, link = start_sim(folder, sim_options)
    try:
        port = [] if name.startswith("bad") or "--port" in args else ["--port", link]
        ctl = subprocess.run([CTL, "--json"] + port + arguments(folder, args), env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    finally:
        sim.terminate()
        sim.wait(5)
    faults = []
    lines = ctl.stdout.decode("utf-8").splitlines()
    if not lines:
        return [f"no output (exit {ctl.returncode}): {ctl.stderr.decode(errors='replace')}"]
    documents = []
    for n, line in enumerate(lines):
        try:
            document = json.loads(line)
        except json.JSONDecodeError as error:
            faults.append(f"line {n + 1} is no JSON ({error}): {line[:200]}")
            continue
        if isinstance(document, dict):
            documents.append((f"line {n + 1}", document, schema))
        else:
            faults.append(f"line {n + 1} is no JSON object: {line[:200]}")
    if documents and documents[-1][1].get("exit") != ctl.returncode:
        faults.append(f"exit {documents[-1][1].get('exit')!r}, the program's {ctl.returncode}")
    for file, file_schema in files:
        path = os.path.join(folder, file)
        if not os.path.exists(path):
            faults.append(f"{file} was not written")
            continue
        documents.append((file, json.loads(pathlib.Path(path).read_text(encoding="utf-8")),
                          file_schema))
    for what, document, schema_name in documents:
        for error in validator_for(schemas, schema_name).iter_errors(document):
            place = "/".join(str(p) for p in error.absolute_path)
            faults.append(f"{what}: {schema_name}: at /{place}: {error.message[:300]}")
        faults += [f"{what}: {fault}" for fault in status_faults(document)]
    return faults


def main():
    schemas = load_schemas()
    passed = failed = 0
    for row in COMMANDS:
        with tempfile.TemporaryDirectory(prefix="kt40-json-") as folder:
            faults = run_row(schemas, row, folder)
        if faults:
            failed += 1
            print(f"FAIL: {row[0]}")
            for fault in faults[:20]:
                print("    " + fault)
        else:
            passed += 1
            print(f"ok: {row[0]}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
