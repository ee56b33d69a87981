#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, in a temporary folder, listening only on a Unix socket there
# and on 127.0.0.1 (TLS with a certificate of its own throwaway authority).
#
# Usage: throwaway_server.sh start|stop|kill|resume|promote <state folder>
#        throwaway_server.sh standby <state folder> <primary's state folder>
#   start   makes the server and starts it; <state folder> then holds `connection` (a libpq connection
#           string for the role "vitacard", which may create databases, over the socket), its password file,
#           the certificate authorities (tls/ca.crt, and tls/other-ca.crt that signed nothing of it) and
#           `server` (the server's folder, port and programs, for the other commands)
#   standby makes a streaming standby of the running primary (pg_basebackup -R) and starts it; the primary
#           then acknowledges a commit only once the standby has it (synchronous_standby_names). The state
#           folder holds the same files as after start, the standby's socket and port in them.
#   stop    stops it and removes everything it made
#   kill    stops it at once, as a power cut would (pg_ctl stop -m immediate)
#   resume  starts it again after kill
#   promote makes a standby the primary (pg_ctl promote), waiting until it takes writes
# As root, the server runs as the user "nobody" (initdb refuses root); otherwise as the caller.
set -Eeuo pipefail

command="${1:?usage: throwaway_server.sh start|stop|kill|resume <state folder>}"
state="${2:?usage: throwaway_server.sh start|stop|kill|resume <state folder>}"

bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
[ -x "$bindir/initdb" ] || { echo "throwaway_server: PostgreSQL's server programs are missing (scripts/setup installs postgresql)" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
    owner=nobody
    as_owner() { runuser -u nobody -- "$@"; }
else
    owner="$(id -un)"
    as_owner() { "$@"; }
fi

load() {
    [ -f "$state/server" ] || { echo "throwaway_server: no server in $state" >&2; exit 1; }
    # shellcheck disable=SC1091
    . "$state/server"
}

stop_server() {
    [ -f "$state/server" ] || return 0
    load
    if [ -d "$base/data" ]; then
        as_owner "$bindir/pg_ctl" -D "$base/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$base"
    rm -rf "$state"
}

free_port() {
    local port
    for _ in $(seq 50); do
        port=$(( 20000 + RANDOM % 40000 ))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    echo "throwaway_server: no free port on 127.0.0.1" >&2
    exit 1
}

make_certificates() {
    local tls="$1"
    mkdir -p "$tls"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vitacard test authority" \
        -keyout "$tls/ca.key" -out "$tls/ca.crt" >/dev/null 2>&1
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Another authority" \
        -keyout "$tls/other-ca.key" -out "$tls/other-ca.crt" >/dev/null 2>&1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=vitacard.test" \
        -keyout "$tls/server.key" -out "$tls/server.csr" >/dev/null 2>&1
    printf 'subjectAltName=DNS:vitacard.test\n' >"$tls/server.ext"
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -CAcreateserial \
        -days 2 -extfile "$tls/server.ext" -out "$tls/server.crt" >/dev/null 2>&1
    rm -f "$tls/ca.key" "$tls/other-ca.key" "$tls/server.csr" "$tls/server.ext" "$tls/ca.srl"
}

# Writes down where the server in "$base" is (for stop and for the tests) and starts it.
record_and_start() {
    cat >"$state/server" <<SERVER
base='$base'
port='$port'
bindir='$bindir'
SERVER
    as_owner "$bindir/pg_ctl" -D "$base/data" -l "$base/log/server.log" -w -t 60 start >/dev/null
}

start_server() {
    stop_server
    mkdir -p "$state"
    chmod 700 "$state"
    base="$(mktemp -d /tmp/vitacard-pg.XXXXXX)"
    chmod 755 "$base"
    # Whatever fails from here on leaves nothing running and nothing behind.
    trap 'as_owner "$bindir/pg_ctl" -D "$base/data" -m immediate stop >/dev/null 2>&1 || true; rm -rf "$base" "$state"' ERR

    mkdir "$base/data" "$base/socket" "$base/tls" "$base/log"
    make_certificates "$state/tls"
    cp "$state/tls/server.crt" "$state/tls/server.key" "$base/tls/"
    rm "$state/tls/server.key"
    chown -R "$owner" "$base/data" "$base/socket" "$base/tls" "$base/log"
    chmod 700 "$base/data" "$base/tls"
    chmod 600 "$base/tls/server.key"

    local admin_password role_password
    admin_password="$(openssl rand -hex 16)"
    role_password="$(openssl rand -hex 16)"
    printf '%s\n' "$admin_password" >"$base/pwfile"
    chown "$owner" "$base/pwfile"
    chmod 600 "$base/pwfile"
    as_owner "$bindir/initdb" -D "$base/data" -U postgres --pwfile="$base/pwfile" --auth=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$base/initdb.log" 2>&1
    rm -f "$base/pwfile"

    cat >"$base/data/pg_hba.conf" <<HBA
local   all all              scram-sha-256
hostssl all all 127.0.0.1/32 scram-sha-256
host    all all 127.0.0.1/32 scram-sha-256
local   replication postgres scram-sha-256
HBA
    port="$(free_port)"
    cat >>"$base/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$base/socket'
ssl = on
ssl_cert_file = '$base/tls/server.crt'
ssl_key_file = '$base/tls/server.key'
max_connections = 60
shared_buffers = 32MB
CONF
    record_and_start

    printf '*:*:*:postgres:%s\n*:*:*:vitacard:%s\n' "$admin_password" "$role_password" >"$state/passfile"
    chmod 600 "$state/passfile"
    PGPASSFILE="$state/passfile" "$bindir/psql" -q -X -v ON_ERROR_STOP=1 \
        "host=$base/socket port=$port user=postgres dbname=postgres" \
        -c "CREATE ROLE vitacard LOGIN CREATEDB PASSWORD '$role_password'" >/dev/null
    printf 'host=%s port=%s user=vitacard dbname=postgres passfile=%s\n' "$base/socket" "$port" \
        "$state/passfile" >"$state/connection"
    trap - ERR
    echo "throwaway_server: PostgreSQL on $base/socket and 127.0.0.1:$port"
}

# A standby of the primary in "$1": the primary's files copied by pg_basebackup, its own socket and port.
start_standby() {
    local primary="$1"
    [ -f "$primary/server" ] || { echo "throwaway_server: no primary in $primary" >&2; exit 1; }
    local primary_base primary_port
    primary_base="$(. "$primary/server"; echo "$base")"
    primary_port="$(. "$primary/server"; echo "$port")"
    stop_server
    mkdir -p "$state"
    chmod 700 "$state"
    base="$(mktemp -d /tmp/vitacard-pg.XXXXXX)"
    chmod 755 "$base"
    trap 'as_owner "$bindir/pg_ctl" -D "$base/data" -m immediate stop >/dev/null 2>&1 || true; rm -rf "$base" "$state"' ERR
    mkdir "$base/data" "$base/socket" "$base/log" "$base/tls"
    cp -r "$primary/tls" "$state/tls"
    cp "$primary/passfile" "$state/passfile"
    # The server's own copy of the password file, for its connection to the primary.
    cp "$primary/passfile" "$base/passfile"
    cp "$primary_base/tls/server.crt" "$primary_base/tls/server.key" "$base/tls/"
    chown -R "$owner" "$base/data" "$base/socket" "$base/log" "$base/tls" "$base/passfile"
    chmod 700 "$base/data" "$base/tls"
    chmod 600 "$base/tls/server.key" "$base/passfile"
    as_owner env PGPASSFILE="$base/passfile" "$bindir/pg_basebackup" -D "$base/data" -R -X stream \
        -h "$primary_base/socket" -p "$primary_port" -U postgres >&2
    port="$(free_port)"
    cat >>"$base/data/postgresql.conf" <<CONF
port = $port
unix_socket_directories = '$base/socket'
ssl_cert_file = '$base/tls/server.crt'
ssl_key_file = '$base/tls/server.key'
CONF
    record_and_start
    # From now on the primary's commits wait for this standby.
    PGPASSFILE="$primary/passfile" "$bindir/psql" -q -X -v ON_ERROR_STOP=1 \
        "host=$primary_base/socket port=$primary_port user=postgres dbname=postgres" \
        -c "ALTER SYSTEM SET synchronous_standby_names = '*'" -c "SELECT pg_reload_conf()" >/dev/null
    local streaming=""
    for _ in $(seq 100); do
        streaming="$(PGPASSFILE="$primary/passfile" "$bindir/psql" -A -t -q -X \
            "host=$primary_base/socket port=$primary_port user=postgres dbname=postgres" \
            -c "SELECT count(*) FROM pg_stat_replication WHERE sync_state = 'sync'")"
        [ "$streaming" = 1 ] && break
        sleep 0.1
    done
    [ "$streaming" = 1 ] || { echo "throwaway_server: the standby does not stream synchronously" >&2; false; }
    printf 'host=%s port=%s user=vitacard dbname=postgres passfile=%s\n' "$base/socket" "$port" \
        "$state/passfile" >"$state/connection"
    trap - ERR
    echo "throwaway_server: standby on $base/socket and 127.0.0.1:$port"
}

case "$command" in
start) start_server ;;
standby) start_standby "${3:?usage: throwaway_server.sh standby <state folder> <primary state folder>}" ;;
promote)
    load
    as_owner "$bindir/pg_ctl" -D "$base/data" -w -t 60 promote >/dev/null
    ;;
stop) stop_server ;;
kill)
    load
    as_owner "$bindir/pg_ctl" -D "$base/data" -m immediate -w stop >/dev/null
    ;;
resume)
    load
    as_owner "$bindir/pg_ctl" -D "$base/data" -l "$base/log/server.log" -w -t 60 start >/dev/null
    ;;
*)
    echo "usage: throwaway_server.sh start|stop|kill|resume <state folder>" >&2
    exit 2
    ;;
esac
