#!/usr/bin/env bash
# La sonda del certificado de "requerido" y "verificar_ca" no bloquea al host: contra un MariaDB con
# resolución de nombres y max_connect_errors=2, tras tres `alcance` con la clave equivocada en cada
# modo, uno con la correcta entra, y performance_schema.host_cache no cuenta errores de saludo.
# El servidor no cuenta los errores de 127.0.0.1: corre como root en un espacio de red y de montaje
# propios (unshare), con 127.0.0.24 en lo y su nombre en un /etc/hosts propio.
# Uso: sonda_sin_bloqueo.sh <exportador> <carpeta fuente>; sale con 77 (se salta) sin root.
set -euo pipefail
if [ "${1:-}" != "--dentro" ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare --net --mount true 2>/dev/null; then
    echo "se salta: hace falta root y unshare --net --mount"
    exit 77
  fi
  exec unshare --net --mount bash "$0" --dentro "$(realpath "$1")" "$(realpath "$2")"
fi
bin="$2"
fuente="$3"
source "$fuente/scripts/servidor-comun.sh"
tmp="$(mktemp -d /tmp/sonda-sin-bloqueo.XXXXXX)"
servidor=""
trap '[ -n "$servidor" ] && kill "$servidor" 2>/dev/null && wait "$servidor"; rm -rf "$tmp"' EXIT
falla() {
  echo "FALLA: $*" >&2
  exit 1
}

ip link set lo up
ip addr add 127.0.0.24/32 dev lo
printf '127.0.0.1 localhost\n127.0.0.24 sonda.prueba\n' >"$tmp/hosts"
mount --bind "$tmp/hosts" /etc/hosts

# Un certificado autofirmado, que es también la CA de verificar_ca.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/servidor.key" -out "$tmp/ca.pem" \
  -subj /CN=sonda.prueba -days 2 2>/dev/null
mkdir -p "$tmp/tmp" "$tmp/trabajo"
mariadb-install-db --no-defaults --datadir="$tmp/datos" --tmpdir="$tmp/tmp" --user=root \
  --auth-root-authentication-method=normal --skip-test-db >"$tmp/instalacion.log" 2>&1 ||
  falla "mariadb-install-db: $(cat "$tmp/instalacion.log")"
# Sin --skip-name-resolve: con la resolución de nombres el servidor lleva la cuenta por host.
mariadbd --no-defaults --user=root --datadir="$tmp/datos" --tmpdir="$tmp/tmp" \
  --socket="$tmp/mysqld.sock" --pid-file="$tmp/mysqld.pid" --port=3306 --bind-address=127.0.0.24 \
  --log-error="$tmp/error.log" --skip-log-bin --innodb-buffer-pool-size=16M \
  --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
  --max-connect-errors=2 --performance-schema=ON \
  --ssl-cert="$tmp/ca.pem" --ssl-key="$tmp/servidor.key" </dev/null >/dev/null 2>&1 &
servidor=$!
esperarServidor "$tmp/mysqld.sock" "$tmp/error.log"
sql=(mariadb --no-defaults --socket="$tmp/mysqld.sock" -uroot)
"${sql[@]}" <<'SQL'
CREATE USER 'exportador'@'%' IDENTIFIED BY 'clave_pruebas';
GRANT ALL PRIVILEGES ON *.* TO 'exportador'@'%';
CREATE DATABASE clinica_prueba CHARACTER SET utf8mb4;
CREATE DATABASE CENTRAL CHARACTER SET utf8mb4;
SQL
"${sql[@]}" clinica_prueba <"$fuente/tests/db/esquema_clinica.sql"
"${sql[@]}" CENTRAL <"$fuente/tests/db/esquema_central.sql"

alcance() {  # modo clave
  printf '{"db": {"usuario": "exportador", "password": "%s", "host": "127.0.0.24", "tls": "%s",
    "tls_ca": "%s"}, "clientes_dir": "%s"}\n' "$2" "$1" "$tmp/ca.pem" "$tmp/clientes" \
    >"$tmp/trabajo/config.json"
  (cd "$tmp/trabajo" && "$bin" -accion alcance -db clinica_prueba) \
    >"$tmp/salida" 2>&1
}

for modo in requerido verificar_ca; do
  "${sql[@]}" -e 'FLUSH HOSTS'
  for intento in 1 2 3; do
    if alcance "$modo" clave_equivocada; then falla "$modo: entró con la clave equivocada"; fi
    grep -qF "Access denied for user 'exportador'@'sonda.prueba'" "$tmp/salida" ||
      falla "$modo, intento $intento: $(cat "$tmp/salida")"
  done
  alcance "$modo" clave_pruebas || falla "$modo, con la clave correcta: $(cat "$tmp/salida")"
  errores="$("${sql[@]}" -N -e "SELECT SUM_CONNECT_ERRORS, COUNT_HANDSHAKE_ERRORS
    FROM performance_schema.host_cache WHERE IP = '127.0.0.24'")"
  [ "$errores" = "$(printf '0\t0')" ] ||
    falla "$modo: host_cache cuenta errores de saludo (SUM_CONNECT_ERRORS, COUNT_HANDSHAKE_ERRORS: $errores)"
done
echo "la sonda no cuenta como error de saludo en requerido ni en verificar_ca"
