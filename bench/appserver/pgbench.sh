#!/usr/bin/env bash
# PostgreSQL's read-only pgbench (-S) on this machine, for bench_appserver to compare with:
# installs PostgreSQL when missing (scripts/install-deps.sh), starts a throw-away cluster in a
# temporary folder on a loopback port (as the user "nobody" when run as root, since PostgreSQL
# refuses to run as root), runs pgbench -S for each client count, stops the cluster and removes
# the folder. Prints one line "<clients> <tps>" per count.
# Usage: pgbench.sh <seconds> <clients>...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-10}"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 8 32)

bash "$root/scripts/install-deps.sh" postgresql >&2
bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$bindir/initdb" ] || { echo "pgbench.sh: no PostgreSQL server found" >&2; exit 1; }

work="$(mktemp -d /tmp/tarvo-pgbench.XXXXXX)"
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$work"
    as_owner=(runuser -u nobody --)
fi
port=""
for candidate in $(seq 55432 55532); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        port="$candidate"
        break
    fi
done
[ -n "$port" ] || { echo "pgbench.sh: no free port" >&2; exit 1; }

stop() {
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop EXIT

"${as_owner[@]}" "$bindir/initdb" -D "$work/data" -A trust -U postgres >/dev/null
"${as_owner[@]}" "$bindir/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
    -o "-p $port -k $work -c listen_addresses=127.0.0.1 -c max_connections=100" \
    start >/dev/null
connect=(-h 127.0.0.1 -p "$port" -U postgres)
"$bindir/pgbench" "${connect[@]}" -i -q -s 1 postgres >/dev/null 2>&1
for clients in "${counts[@]}"; do
    threads=$(( clients < 2 ? clients : 2 ))
    tps=$("$bindir/pgbench" "${connect[@]}" -S -n -c "$clients" -j "$threads" -T "$seconds" postgres 2>/dev/null \
        | sed -n 's/^tps = \([0-9.]*\).*/\1/p' | head -n 1)
    echo "$clients $tps"
done
