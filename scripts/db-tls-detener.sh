#!/usr/bin/env bash
# Detiene los servidores MariaDB de pruebas con y sin TLS (db-tls-iniciar.sh) y borra su carpeta.
set -uo pipefail

DIR="${EXPORTADOR_DB_TLS_DIR:-/tmp/exportador-mariadb-tls}"

for pidfile in "$DIR/con_tls/mysqld.pid" "$DIR/sin_tls/mysqld.pid"; do
  [ -f "$pidfile" ] || continue
  pid="$(cat "$pidfile")"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 120); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  fi
done
case "$DIR" in
  /tmp/*) rm -rf "$DIR" ;;
  *) echo "no se borra $DIR: no está bajo /tmp" >&2 ;;
esac
exit 0
