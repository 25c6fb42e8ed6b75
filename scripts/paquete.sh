#!/usr/bin/env bash
# Arma el paquete Debian exportador_<versión>_amd64.deb con CPack desde la compilación optimizada
# (build/): /usr/bin/exportador, las fuentes en /usr/share/exportador/assets y el README en
# /usr/share/doc/exportador; Depends sale de las bibliotecas del binario (dpkg-shlibdeps).
# Deja el paquete en la carpeta del proyecto e imprime su ruta.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release >/dev/null
cpack --config build/CPackConfig.cmake -B build/paquete >/dev/null
deb="$(ls build/paquete/exportador_*_amd64.deb)"
cp "$deb" .
echo "$PWD/$(basename "$deb")"
