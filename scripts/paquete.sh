#!/usr/bin/env bash
# Arma con CPack, desde la compilación optimizada (build/), el paquete Debian
# exportador_<versión>_amd64.deb (/usr/bin/exportador sin símbolos, enlaces a las fuentes de
# fonts-liberation2 en /usr/share/exportador/assets, el manual exportador(1), el README, copyright
# y changelog.Debian.gz) y exportador-dbgsym_<versión>_amd64.ddeb con los símbolos del binario.
# Depends: fonts-liberation2 y lo que sale de las bibliotecas del binario (dpkg-shlibdeps).
# Deja los dos en la carpeta del proyecto e imprime sus rutas.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release >/dev/null
rm -rf build/paquete-cpack
cpack --config build/CPackConfig.cmake -B build/paquete-cpack >/dev/null
for archivo in build/paquete-cpack/exportador_*_amd64.deb build/paquete-cpack/exportador-dbgsym_*_amd64.ddeb; do
  cp "$archivo" .
  echo "$PWD/$(basename "$archivo")"
done
