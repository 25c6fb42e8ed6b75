#!/usr/bin/env bash
# Levanta un servidor MariaDB de pruebas en 127.0.0.1:3306 con una carpeta de datos desechable,
# crea la base de la clínica y la base CENTRAL y carga sus esquemas. Se puede correr varias veces.
# EXPORTADOR_DB_BUFFER cambia el buffer pool de InnoDB (64M por omisión).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/servidor-comun.sh

DIR="${EXPORTADOR_DB_DIR:-/tmp/exportador-mariadb}"
USUARIO=exportador
CLAVE=clave_pruebas
CLINICA=clinica_prueba
SOCKET="$DIR/mysqld.sock"

# Un servidor que quedó de una corrida anterior se detiene y su carpeta se borra.
bash scripts/db-detener.sh

# Carpeta temporal propia: las tablas temporales en disco de otro servidor en /tmp chocaban con
# las de este.
mkdir -p "$DIR/tmp"
comoUsuario=()
if [ "$(id -u)" -eq 0 ]; then comoUsuario=(--user=root); fi

mariadb-install-db --no-defaults --datadir="$DIR/datos" --tmpdir="$DIR/tmp" "${comoUsuario[@]}" \
  --auth-root-authentication-method=normal --skip-test-db >"$DIR/instalacion.log" 2>&1 || {
  cat "$DIR/instalacion.log" >&2
  exit 1
}

# El servidor sigue vivo al terminar este script; db-detener.sh lo detiene por su pid.
setsid mariadbd --no-defaults "${comoUsuario[@]}" --datadir="$DIR/datos" --tmpdir="$DIR/tmp" --socket="$SOCKET" \
  --pid-file="$DIR/mysqld.pid" --port=3306 --bind-address=127.0.0.1 --skip-name-resolve \
  --log-error="$DIR/error.log" --skip-log-bin --innodb-buffer-pool-size="${EXPORTADOR_DB_BUFFER:-64M}" \
  --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 --innodb-flush-method=nosync --innodb-file-per-table=0 \
  --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
  --sql-mode=ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION \
  </dev/null >/dev/null 2>&1 &

esperarServidor "$SOCKET" "$DIR/error.log"

sqlRoot() { mariadb --no-defaults --socket="$SOCKET" -uroot "$@"; }
sqlRoot <<SQL
CREATE USER IF NOT EXISTS '$USUARIO'@'%' IDENTIFIED BY '$CLAVE';
GRANT ALL PRIVILEGES ON *.* TO '$USUARIO'@'%';
CREATE DATABASE IF NOT EXISTS \`$CLINICA\` CHARACTER SET utf8mb4;
CREATE DATABASE IF NOT EXISTS CENTRAL CHARACTER SET utf8mb4;
SQL
sqlRoot "$CLINICA" <tests/db/esquema_clinica.sql
sqlRoot CENTRAL <tests/db/esquema_central.sql

# La cuenta de pruebas entra por TCP, como el programa.
mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P3306 -u"$USUARIO" -p"$CLAVE" "$CLINICA" \
  -e 'SELECT 1' >/dev/null
echo "MariaDB de pruebas en 127.0.0.1:3306 (base $CLINICA, usuario $USUARIO), datos en $DIR"
