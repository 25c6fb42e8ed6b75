#!/usr/bin/env bash
# Detiene el servidor MariaDB de pruebas y borra su carpeta de datos.
set -uo pipefail
source "$(dirname "$0")/servidor-comun.sh"

DIR="${EXPORTADOR_DB_DIR:-/tmp/exportador-mariadb}"
detenerPorPid "$DIR/mysqld.pid"
borrarCarpetaDatos "$DIR"
exit 0
