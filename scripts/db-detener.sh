#!/usr/bin/env bash
# Detiene el servidor MariaDB de pruebas y borra su carpeta de datos.
set -uo pipefail

DIR="${EXPORTADOR_DB_DIR:-/tmp/exportador-mariadb}"
PIDFILE="$DIR/mysqld.pid"

if [ -f "$PIDFILE" ]; then
  pid="$(cat "$PIDFILE")"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 120); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  fi
fi
case "$DIR" in
  /tmp/*) rm -rf "$DIR" ;;
  *) echo "no se borra $DIR: no está bajo /tmp" >&2 ;;
esac
exit 0
