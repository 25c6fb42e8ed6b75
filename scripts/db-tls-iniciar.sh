#!/usr/bin/env bash
# Levanta, junto a la base de pruebas de 3306, dos servidores MariaDB más para las conexiones
# cifradas: uno con TLS y require_secure_transport=ON en 127.0.0.1:3307 y uno sin TLS en
# 127.0.0.1:3308, cada uno con las bases clinica_prueba y CENTRAL (esquemas de tests/db/) y el
# usuario exportador/clave_pruebas; el de TLS tiene además exportador_x509 (REQUIRE X509).
# Los certificados se hacen aquí con openssl, en la carpeta certs/:
#   ca.pem            CA de las pruebas (firma al servidor y al cliente)
#   servidor.pem      certificado del servidor, solo para el nombre "localhost"
#   cliente.pem/.key  certificado de cliente firmado por la CA
#   ajena.pem         otra CA, que no firmó al servidor
#   cliente_ajeno.pem/.key  certificado de cliente firmado por la CA ajena
# Se puede correr varias veces: lo que quedó de una corrida anterior se detiene y se borra.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/servidor-comun.sh

DIR="${EXPORTADOR_DB_TLS_DIR:-/tmp/exportador-mariadb-tls}"
USUARIO=exportador
CLAVE=clave_pruebas
CLINICA=clinica_prueba
CERTS="$DIR/certs"

bash scripts/db-tls-detener.sh
mkdir -p "$CERTS"
comoUsuario=()
if [ "$(id -u)" -eq 0 ]; then comoUsuario=(--user=root); fi

# Certificados: nada privado queda en el repositorio, todo nace en cada corrida.
certificado() {  # nombre firmante sujeto extensiones
  local nombre="$1" firmante="$2" sujeto="$3" ext="$4"
  openssl req -new -newkey rsa:2048 -nodes -keyout "$CERTS/$nombre.key" -subj "$sujeto" \
    -out "$CERTS/$nombre.csr" 2>/dev/null
  printf '%s\n' "$ext" >"$CERTS/$nombre.ext"
  openssl x509 -req -in "$CERTS/$nombre.csr" -CA "$CERTS/$firmante.pem" \
    -CAkey "$CERTS/$firmante.key" -CAcreateserial -days 2 -sha256 \
    -extfile "$CERTS/$nombre.ext" -out "$CERTS/$nombre.pem" 2>/dev/null
}
autoridad() {  # nombre sujeto
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$CERTS/$1.key" -subj "$2" -days 2 -sha256 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -out "$CERTS/$1.pem" 2>/dev/null
}
autoridad ca "/CN=CA de pruebas del exportador"
autoridad ajena "/CN=CA ajena"
certificado servidor ca "/CN=servidor de pruebas" \
  "$(printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth')"
certificado cliente ca "/CN=exportador_x509" "extendedKeyUsage=clientAuth"
certificado cliente_ajeno ajena "/CN=exportador_x509" "extendedKeyUsage=clientAuth"
chmod 600 "$CERTS"/*.key

# Arranca un servidor en carpeta y puerto con las opciones extra; el servidor sigue vivo al
# terminar este script y db-tls-detener.sh lo detiene por su pid.
arrancar() {
  local carpeta="$1" puerto="$2"
  shift 2
  # Cada servidor con su carpeta temporal: dos instalaciones a la vez chocan en /tmp.
  mkdir -p "$carpeta/tmp"
  mariadb-install-db --no-defaults --datadir="$carpeta/datos" --tmpdir="$carpeta/tmp" "${comoUsuario[@]}" \
    --auth-root-authentication-method=normal --skip-test-db >"$carpeta/instalacion.log" 2>&1 || {
    cat "$carpeta/instalacion.log" >&2
    return 1
  }
  setsid mariadbd --no-defaults "${comoUsuario[@]}" --datadir="$carpeta/datos" \
    --tmpdir="$carpeta/tmp" --socket="$carpeta/mysqld.sock" --pid-file="$carpeta/mysqld.pid" --port="$puerto" \
    --bind-address=127.0.0.1 --skip-name-resolve --log-error="$carpeta/error.log" --skip-log-bin \
    --innodb-buffer-pool-size=16M --innodb-log-file-size=8M --innodb-flush-log-at-trx-commit=0 \
    --innodb-doublewrite=0 --innodb-flush-method=nosync --innodb-file-per-table=0 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --sql-mode=ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION \
    "$@" </dev/null >/dev/null 2>&1 &
  esperarServidor "$carpeta/mysqld.sock" "$carpeta/error.log" || return 1
  # Por el socket: require_secure_transport lo da por seguro.
  local sql=(mariadb --no-defaults --socket="$carpeta/mysqld.sock" -uroot)
  "${sql[@]}" <<SQL
CREATE USER '$USUARIO'@'%' IDENTIFIED BY '$CLAVE';
GRANT ALL PRIVILEGES ON *.* TO '$USUARIO'@'%';
CREATE USER '${USUARIO}_x509'@'%' IDENTIFIED BY '$CLAVE' REQUIRE X509;
GRANT ALL PRIVILEGES ON *.* TO '${USUARIO}_x509'@'%';
CREATE DATABASE \`$CLINICA\` CHARACTER SET utf8mb4;
CREATE DATABASE CENTRAL CHARACTER SET utf8mb4;
SQL
  "${sql[@]}" "$CLINICA" <tests/db/esquema_clinica.sql
  "${sql[@]}" CENTRAL <tests/db/esquema_central.sql
}

arrancar "$DIR/con_tls" 3307 --ssl-ca="$CERTS/ca.pem" --ssl-cert="$CERTS/servidor.pem" \
  --ssl-key="$CERTS/servidor.key" --require-secure-transport=ON &
conTls=$!
arrancar "$DIR/sin_tls" 3308 --skip-ssl &
sinTls=$!
fallo=0
wait "$conTls" || fallo=1
wait "$sinTls" || fallo=1
if [ "$fallo" -ne 0 ]; then exit 1; fi

# Comprobación desde fuera: el de 3307 solo admite TLS, el de 3308 no lo ofrece.
if mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P3307 -u"$USUARIO" -p"$CLAVE" --skip-ssl \
  -e 'SELECT 1' >/dev/null 2>&1; then
  echo "el servidor de 3307 admitió una conexión sin TLS" >&2
  exit 1
fi
mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P3307 -u"$USUARIO" -p"$CLAVE" --ssl \
  --ssl-ca="$CERTS/ca.pem" -e 'SELECT 1' >/dev/null
mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P3308 -u"$USUARIO" -p"$CLAVE" --skip-ssl \
  -e 'SELECT 1' >/dev/null
echo "MariaDB con TLS en 127.0.0.1:3307 y sin TLS en 127.0.0.1:3308, certificados en $CERTS"
