#!/usr/bin/env bash
# El revisor de enlaces con dos documentos de muestra: nombra justo los tres enlaces rotos (un
# archivo que falta, un título que falta en otro documento y uno que falta en el mismo) y deja
# pasar los buenos, también los títulos con acentos y con código, y lo que va en un bloque.
set -euo pipefail
cd "$(dirname "$0")"
estado=0
salida="$(python3 revisar_enlaces.py roto/uno.md roto/dos.md)" || estado=$?
esperado="roto/uno.md: tres.md: no existe roto/tres.md
roto/uno.md: dos.md#sección-c: roto/dos.md no tiene el título #sección-c
roto/uno.md: #otro: roto/uno.md no tiene el título #otro"
if [ "$estado" -ne 1 ] || [ "$salida" != "$esperado" ]; then
  echo "FALLA: estado $estado, salida:" >&2
  echo "$salida" >&2
  exit 1
fi
