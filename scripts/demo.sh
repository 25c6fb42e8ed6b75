#!/usr/bin/env bash
# Demostración de punta a punta: instala, compila, levanta una clínica de ejemplo y la exporta
# completa (todos los módulos), mostrando el avance. Uso: scripts/demo.sh [pacientes]
set -euo pipefail
cd "$(dirname "$0")/.."
raiz="$(pwd)"
pacientes="${1:-200}"
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release

trabajo="$raiz/demo"
rm -rf "$trabajo"
mkdir -p "$trabajo/clientes"
ln -s "$raiz/assets" "$trabajo/assets"

# Clínica de ejemplo: el servidor desechable de pruebas con la base clinica_prueba.
db=clinica_prueba
trap 'bash "$raiz/scripts/db-detener.sh"' EXIT
bash scripts/db-iniciar.sh
bash scripts/db-ejemplo.sh "$db" "$pacientes"

# Archivos subidos por la clínica, con nombres acentuados: fotos (ya comprimidas) y documentos.
cliente="$trabajo/clientes/$db"
python3 - "$cliente" <<'PY'
import os, random, sys
raiz = sys.argv[1]
r = random.Random(7)
archivos = {
    "Radiografías/Tórax José Núñez.jpg": 3_000_000,
    "Radiografías/Rodilla María Ávila.jpg": 2_000_000,
    "Estudios/Ultrasonido 2ª revisión.png": 1_500_000,
}
for nombre, tam in archivos.items():
    ruta = os.path.join(raiz, nombre)
    os.makedirs(os.path.dirname(ruta), exist_ok=True)
    with open(ruta, "wb") as f:
        f.write(r.randbytes(tam))
textos = {
    "Consentimientos/Consentimiento informado — Peña.txt": "Acepto el tratamiento indicado.\n",
    "Análisis/Biometría hemática.csv": "Parámetro,Valor\nHemoglobina,14.2\n",
}
for nombre, texto in textos.items():
    ruta = os.path.join(raiz, nombre)
    os.makedirs(os.path.dirname(ruta), exist_ok=True)
    with open(ruta, "w", encoding="utf-8") as f:
        f.write(texto * 2000)
PY

cat >"$trabajo/config.json" <<JSON
{
  "db": {"usuario": "exportador", "password": "clave_pruebas", "host": "127.0.0.1"},
  "central": "CENTRAL",
  "limite_memoria_mb": 1024,
  "clientes_dir": "$trabajo/clientes"
}
JSON

cd "$trabajo"
bin="$raiz/$(bash "$raiz/scripts/compilar.sh" --carpeta release)/exportador"
password="demo-clave"
echo "== alcance"
"$bin" -accion alcance -db "$db"

echo "== exportar (general, expedientes, agenda, caja, archivos)"
inicio=$(date +%s.%N)
"$bin" -accion exportar -db "$db" -modulos general,expedientes,agenda,caja,archivos \
  -password "$password" &
pid=$!
ultimo=""
# El avance es el archivo de estatus, el mismo que lee el servicio web.
while kill -0 "$pid" 2>/dev/null; do
  linea=$("$bin" -accion estatus | python3 -c '
import json, sys
e = json.load(sys.stdin)
print("%-11s %6.2f %%  %s" % (e["estatus"], e["progreso"], e["mensaje"]))')
  if [ "$linea" != "$ultimo" ]; then
    printf '  %s\n' "$linea"
    ultimo="$linea"
  fi
  sleep 0.2
done
estado=0
wait "$pid" || estado=$?
fin=$(date +%s.%N)

echo "== estatus final"
"$bin" -accion estatus
zip="$trabajo/exportaciones/$db.zip"
if [ "$estado" -eq 0 ] && [ -f "$zip" ]; then
  printf '== archivo: %s (%s bytes, %s entradas), %.1f s\n' "$zip" "$(stat -c %s "$zip")" \
    "$(7zz l -slt -p"$password" "$zip" | grep -c '^Path = ' | awk '{print $1 - 1}')" \
    "$(echo "$fin - $inicio" | bc)"
else
  echo "la exportación terminó con estado $estado; detalle en $trabajo/exportaciones/exportacion.log" >&2
  exit 1
fi
