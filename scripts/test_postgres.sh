# A throw-away PostgreSQL server for the journal tests (sourced by test.sh).
# start_test_postgres makes a cluster in a temporary folder, run as the user
# postgres when we are root (the server refuses to run as root), listening on
# 127.0.0.1 only, sets it up with data/journal-postgresql.sql and exports what
# the tests read:
#   UCH_PG_HOST, UCH_PG_PORT, UCH_PG_DATABASE  where the server is
#   UCH_PG_ADMIN, UCH_PG_PUPIL, UCH_PG_TEACHER the superuser and a login of each group
#   UCH_PG_DATA                                the cluster (postmaster.pid gives the server's PID)
#   UCH_PG_START                               a command that starts it again after a test stopped it
#   PGPASSFILE                                 the passwords, where libpq looks for them
# stop_test_postgres stops it and removes the folder.

start_test_postgres() {
    local here_pg bindir as=() port tries
    here_pg="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    bindir="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
    UCH_PG_DIR="$(mktemp -d /tmp/uch-pg.XXXXXX)"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$UCH_PG_DIR"
        as=(runuser -u postgres --)
    fi
    local password
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    printf '%s\n' "$password" >"$UCH_PG_DIR/pw"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$UCH_PG_DIR/pw"
    "${as[@]}" "$bindir/initdb" -D "$UCH_PG_DIR/data" -U uch_admin --pwfile="$UCH_PG_DIR/pw" \
        --auth=scram-sha-256 --no-locale -E UTF8 >"$UCH_PG_DIR/initdb.log"
    for tries in 1 2 3 4 5 6 7 8 9 10; do
        port=$((20000 + RANDOM % 20000))
        UCH_PG_START="${as[*]} $bindir/pg_ctl -D $UCH_PG_DIR/data -w -l $UCH_PG_DIR/server.log \
-o '-c listen_addresses=127.0.0.1 -p $port -k $UCH_PG_DIR' start"
        if sh -c "$UCH_PG_START" >/dev/null; then
            break
        fi
        [ "$tries" -eq 10 ] && { echo "cannot start the test PostgreSQL server" >&2; return 1; }
    done
    export UCH_PG_HOST=127.0.0.1 UCH_PG_PORT="$port" UCH_PG_DATABASE=journal UCH_PG_ADMIN=uch_admin
    export UCH_PG_PUPIL=pupil_test UCH_PG_TEACHER=teacher_test UCH_PG_DATA="$UCH_PG_DIR/data" UCH_PG_START
    export PGPASSFILE="$UCH_PG_DIR/pgpass"
    (umask 077 && for role in uch_admin pupil_test teacher_test; do
        printf '127.0.0.1:%s:*:%s:%s\n' "$port" "$role" "$password"
    done >"$PGPASSFILE")
    local psql=(psql -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U uch_admin)
    "${psql[@]}" -d postgres -c "CREATE DATABASE journal" >/dev/null
    "${psql[@]}" -d journal -f "$here_pg/data/journal-postgresql.sql" >/dev/null
    "${psql[@]}" -d journal >/dev/null <<SQL
CREATE ROLE pupil_test LOGIN PASSWORD '$password' IN ROLE uch_pupils;
CREATE ROLE teacher_test LOGIN PASSWORD '$password' IN ROLE uch_teachers;
SQL
    echo "Test PostgreSQL server on 127.0.0.1:$port"
}

stop_test_postgres() {
    [ -n "${UCH_PG_DIR:-}" ] || return 0
    local bindir as=()
    bindir="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
    [ "$(id -u)" -eq 0 ] && as=(runuser -u postgres --)
    "${as[@]}" "$bindir/pg_ctl" -D "$UCH_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$UCH_PG_DIR"
    unset UCH_PG_DIR
}
