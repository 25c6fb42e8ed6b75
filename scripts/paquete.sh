#!/usr/bin/env bash
# Arma con CPack, desde la compilación optimizada (build/), el paquete Debian
# exportador_<versión>_amd64.deb (/usr/bin/exportador sin símbolos, enlaces a las fuentes de
# fonts-liberation2 en /usr/share/exportador/assets, el manual exportador(1), el README de quien lo
# usa (README.md.gz), copyright y changelog.Debian.gz) y exportador-dbgsym_<versión>_amd64.ddeb
# con los símbolos del binario (rehecho como los dbgsym de Debian por cmake/dbgsym_debian.sh).
# Suggests: 7zip.
# Depends: fonts-liberation2 y lo que sale de las bibliotecas del binario (dpkg-shlibdeps).
# Deja los dos en la carpeta del proyecto e imprime sus rutas.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release >/dev/null
dir="$(bash scripts/compilar.sh --carpeta release)"
rm -rf "$dir/paquete-cpack"
cpack --config "$dir/CPackConfig.cmake" -B "$dir/paquete-cpack" >/dev/null
for archivo in "$dir"/paquete-cpack/exportador_*_amd64.deb "$dir"/paquete-cpack/exportador-dbgsym_*_amd64.ddeb; do
  cp "$archivo" .
  echo "$PWD/$(basename "$archivo")"
done
