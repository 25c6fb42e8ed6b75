#!/usr/bin/env bash
# Detiene los servidores MariaDB de pruebas con y sin TLS (db-tls-iniciar.sh) y borra su carpeta.
set -uo pipefail
source "$(dirname "$0")/servidor-comun.sh"

DIR="${EXPORTADOR_DB_TLS_DIR:-/tmp/exportador-mariadb-tls}"
detenerPorPid "$DIR/con_tls/mysqld.pid"
detenerPorPid "$DIR/sin_tls/mysqld.pid"
borrarCarpetaDatos "$DIR"
exit 0
