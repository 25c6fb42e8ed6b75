#!/usr/bin/env bash
# Revisa que cada carpeta de src/ (y cada subcarpeta de zip/) incluya solo carpetas de pisos
# inferiores y que <hb.h> y <mysql.h> no lleguen por cabeceras públicas.
# Uso: scripts/revisar-capas.sh [carpeta src]
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"

# Carpeta → carpetas que puede incluir (además de sí misma).
declare -A permitidas=(
  [util]=""
  [pdf]="util"
  [zip]="util"
  [run]="util"
  [db]="run util"
  [reportes]="db pdf run util"
  [expediente]="reportes db pdf run util"
  [documentos]="expediente reportes db pdf run util"
  [exportacion]="documentos expediente reportes zip db pdf run util"
  [cli]="db run util"
  [acciones]="exportacion db run zip util"
)

fallas=0
for dir in "$src"/*/; do
  carpeta=$(basename "$dir")
  if [ -z "${permitidas[$carpeta]+x}" ]; then
    echo "carpeta sin piso asignado: src/$carpeta"
    fallas=1
    continue
  fi
  while IFS= read -r linea; do
    archivo=${linea%%:*}
    [[ $linea =~ \#include\ \"([a-z_]+)/ ]] && incluida=${BASH_REMATCH[1]}
    [ "$incluida" = "$carpeta" ] && continue
    if [[ " ${permitidas[$carpeta]} " != *" $incluida "* ]]; then
      echo "${archivo#"$src"/} incluye $incluida/, que no está debajo de $carpeta/"
      fallas=1
    fi
  done < <(grep -rHE '^#include "[a-z_]+/' "$dir" || true)
done

# Dentro de zip/: cada subcarpeta incluye solo las de abajo; las cabeceras sueltas de zip/ (el
# archivo entero) quedan encima de todas.
declare -A pisosZip=(
  [cifrado]=""
  [formato]="cifrado"
  [escritura]="formato cifrado"
  [lectura]="formato cifrado"
)
for dir in "$src"/zip/*/; do
  sub=$(basename "$dir")
  if [ -z "${pisosZip[$sub]+x}" ]; then
    echo "carpeta sin piso asignado: src/zip/$sub"
    fallas=1
    continue
  fi
  while IFS= read -r linea; do
    archivo=${linea%%:*}
    if [[ $linea =~ \#include\ \"zip/([a-z_]+)/ ]]; then
      incluida=${BASH_REMATCH[1]}
    else
      incluida="zip"  # una cabecera suelta de zip/
    fi
    [ "$incluida" = "$sub" ] && continue
    if [[ " ${pisosZip[$sub]} " != *" $incluida "* ]]; then
      [ "$incluida" = zip ] && incluida="una cabecera suelta de zip/" || incluida="zip/$incluida/"
      echo "${archivo#"$src"/} incluye $incluida, que no está debajo de zip/$sub/"
      fallas=1
    fi
  done < <(grep -rHE '^#include "zip/' "$dir" || true)
done

# Cabeceras de C que solo ven los .cpp que las usan (y la cabecera privada de HarfBuzz).
while IFS= read -r linea; do
  echo "cabecera pública con una cabecera de C interna: ${linea#"$src"/}"
  fallas=1
done < <(grep -rHE '^#include <(hb|hb-[a-z]+|mysql)\.h>' --include='*.h' "$src" |
  grep -v '^'"$src"'/pdf/harfbuzz.h:' || true)

exit $fallas
