#!/usr/bin/env bash
# Demostración de punta a punta: instala, compila, levanta una base de ejemplo y corre el trabajo principal.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz="$(pwd)"
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release

trabajo="$raiz/demo"
rm -rf "$trabajo"
mkdir -p "$trabajo/assets" "$trabajo/clientes"
cp assets/*.ttf "$trabajo/assets/" 2>/dev/null || true

# Base de ejemplo: el servidor desechable de pruebas con la base clinica_prueba.
db=clinica_prueba
trap 'bash "$raiz/scripts/db-detener.sh"' EXIT
bash scripts/db-iniciar.sh
if [ -x scripts/db-ejemplo.sh ]; then bash scripts/db-ejemplo.sh "$db"; fi
mkdir -p "$trabajo/clientes/$db/fotos"
printf 'radiografía de ejemplo' >"$trabajo/clientes/$db/fotos/rx.txt"
cat >"$trabajo/config.json" <<JSON
{
  "db": {"usuario": "exportador", "password": "clave_pruebas", "host": "localhost"},
  "central": "CENTRAL",
  "limite_memoria_mb": 0,
  "clientes_dir": "$trabajo/clientes"
}
JSON

cd "$trabajo"
bin="$raiz/build/exportador"
echo "== alcance"
"$bin" -accion alcance -db "$db" || true
echo "== exportar"
"$bin" -accion exportar -db "$db" -modulos general,expedientes,agenda,caja,archivos -password demo || true
echo "== estatus"
"$bin" -accion estatus
echo "== bitácora"
cat exportaciones/exportacion.log || true
ls -la exportaciones
