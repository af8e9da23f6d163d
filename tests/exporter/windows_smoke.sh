#!/bin/sh
# The Windows exporter under Wine: it starts, serves its page and a probe of a loopback host that
# refuses (probe_success 0, both servers refused), and stops cleanly on Ctrl+C (SIGINT, which
# Wine hands to the program as a console event).
#   windows_smoke.sh quellary-exporter.exe wine-command...
set -u
exporter="$1"
shift
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
fail() {
    echo "FAILED: $*"
    echo "--- the exporter said:"
    cat "$log"
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    exit 1
}

"$@" "$exporter" --web.listen-address 127.0.63.1:0 --connect-timeout 2 --read-timeout 2 >"$log" 2>&1 &
pid=$!

port=""
for _ in $(seq 600); do
    port=$(sed -n 's/.*listening on 127\.0\.63\.1:\([0-9][0-9]*\).*/\1/p' "$log")
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the exporter ended before listening"
    sleep 0.1
done
[ -n "$port" ] || fail "the exporter did not listen within 60 s"
base="http://127.0.63.1:$port"

page=$(curl -fsS -m 10 "$base/") || fail "GET / failed"
echo "$page" | grep -q '<form action="probe"' || fail "the page has no probe form"
probe=$(curl -fsS -m 20 -H 'X-Prometheus-Scrape-Timeout-Seconds: 10' "$base/probe?target=127.0.63.2") ||
    fail "GET /probe failed"
for line in 'probe_success 0' 'quellary_server_state{server="login",state="refused"} 1' \
            'quellary_server_state{server="game",state="refused"} 1'; do
    echo "$probe" | grep -qxF "$line" || fail "the probe has no line: $line"
done
status=$(curl -sS -m 10 -o /dev/null -w '%{http_code}' "$base/probe?target=127.0.63.2:80")
[ "$status" = 400 ] || fail "a target with a port got $status, not 400"

kill -INT "$pid"
for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the exporter did not stop within 20 s of Ctrl+C"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "the exporter ended with $code"
grep -q 'quellary-exporter: stopped' "$log" || fail "the exporter did not say it stopped"
echo "passed: page, refused probe, bad target, clean stop"
