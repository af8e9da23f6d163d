#!/usr/bin/env python3
"""Checks the Grafana dashboard: it parses, its panels fit the grid without overlapping, every
variable its queries use is defined, and promtool accepts every query (as a recording rule, with
Grafana's variables filled in) and finds only metric names that the exporter or the service write.

    dashboard_check.py PROMTOOL DASHBOARD.json
"""

import json
import os
import re
import subprocess
import sys
import tempfile

KNOWN_METRICS = {
    "probe_success", "quellary_up", "quellary_server_state", "quellary_step_duration_seconds",
    "quellary_exporter_probes_total", "quellary_status_state", "quellary_status_uptime_ratio",
    "quellary_status_latency_seconds", "quellary_greeting_info", "quellary_protocol_revision",
    "quellary_status_last_check_timestamp_seconds", "quellary_status_server_info",
}
FUNCTIONS = {"count", "sum", "max", "min", "avg_over_time", "rate", "sort", "vector"}


def main():
    promtool, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as file:
        dashboard = json.load(file)
    problems = []
    variables = {v["name"] for v in dashboard["templating"]["list"]} | {"__rate_interval"}
    ids = [p["id"] for p in dashboard["panels"]]
    if len(ids) != len(set(ids)):
        problems.append("panel ids repeat: %r" % ids)

    cells = {}
    exprs = []
    for p in dashboard["panels"]:
        g = p["gridPos"]
        if g["x"] < 0 or g["w"] <= 0 or g["x"] + g["w"] > 24:
            problems.append("%s: off the 24-column grid: %r" % (p["title"], g))
        for x in range(g["x"], g["x"] + g["w"]):
            for y in range(g["y"], g["y"] + g["h"]):
                if (x, y) in cells:
                    problems.append("%s overlaps %s at %d,%d" % (p["title"], cells[(x, y)], x, y))
                cells[(x, y)] = p["title"]
        for t in p.get("targets", []):
            exprs.append((p["title"], t["expr"]))

    for title, expr in exprs:
        for name in re.findall(r"\$(\w+)", expr):
            if name not in variables:
                problems.append("%s: undefined variable $%s" % (title, name))
        # What is left without label lists, matchers, ranges and strings: functions and metric names.
        bare = re.sub(r"\b(by|without|on|group_left)\s*\([^)]*\)|\{[^}]*\}|\[[^\]]*\]|\"[^\"]*\"", " ", expr)
        for name, call in re.findall(r"\b([a-zA-Z_][a-zA-Z0-9_:]*)\s*(\(?)", bare):
            if call and name not in FUNCTIONS:
                problems.append("%s: unknown function %s" % (title, name))
            elif not call and name not in KNOWN_METRICS and name not in ("or", "and", "unless"):
                problems.append("%s: unknown metric %s" % (title, name))

    # promtool parses queries only as rules: one recording rule each, variables filled in.
    filled = {"__rate_interval": "5m", "period": "30d", "status_job": "quellary_status", "probe_job": "lineage2"}
    rules = {"groups": [{"name": "dashboard", "rules": [
        {"record": "dashboard:query_%d" % i, "expr": re.sub(r"\$(\w+)", lambda m: filled.get(m.group(1), "x"), e)}
        for i, (_, e) in enumerate(exprs)]}]}
    with tempfile.TemporaryDirectory() as scratch:
        file = os.path.join(scratch, "dashboard-rules.yml")
        with open(file, "w", encoding="utf-8") as out:
            json.dump(rules, out)  # JSON is YAML
        run = subprocess.run([promtool, "check", "rules", file], capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            problems.append("promtool: " + run.stdout + run.stderr)

    for problem in problems:
        print("FAIL:", problem)
    print("%d queries in %d panels; %d problems" % (len(exprs), len(ids), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
