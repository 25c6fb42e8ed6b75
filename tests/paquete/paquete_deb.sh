#!/usr/bin/env bash
# Arma el paquete Debian con el binario de esta compilación y revisa lo que instala, su Depends y
# que el binario extraído de él corra "estatus" en una carpeta de trabajo nueva armada como dice
# el README. Uso: paquete_deb.sh <carpeta de compilación>
set -euo pipefail
compilacion="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
falla() {
  echo "FALLA: $*" >&2
  exit 1
}

if ! cpack --config "$compilacion/CPackConfig.cmake" -B "$tmp/cpack" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  falla "cpack no armó el paquete"
fi
debs=("$tmp"/cpack/exportador_*_amd64.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || falla "no hay un solo exportador_<versión>_amd64.deb"
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
[ "$(basename "$deb")" = "exportador_${version}_amd64.deb" ] || falla "nombre $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/lista"
for f in ./usr/bin/exportador \
  ./usr/share/exportador/assets/LiberationSerif-Regular.ttf \
  ./usr/share/exportador/assets/LiberationSerif-Bold.ttf \
  ./usr/share/exportador/assets/LiberationSerif-Italic.ttf \
  ./usr/share/exportador/assets/LiberationSerif-BoldItalic.ttf \
  ./usr/share/doc/exportador/README.md; do
  grep -qxF "$f" "$tmp/lista" || falla "el paquete no instala $f"
done
# Nada de la compilación ni de las pruebas fuera de lo esperado.
if grep -v -e '/$' -e '^./usr/bin/exportador$' -e '^./usr/share/exportador/assets/[^/]*\.ttf$' \
  -e '^./usr/share/doc/exportador/' "$tmp/lista" >"$tmp/sobra"; then
  falla "el paquete instala además: $(tr '\n' ' ' <"$tmp/sobra")"
fi

# Depends sale de las bibliotecas del binario.
depende="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libmariadb3 libharfbuzz0b libssl3 zlib1g libutf8proc2; do
  grep -q "\b$lib\b" <<<"$depende" || falla "Depends no nombra $lib: $depende"
done

# Carpeta de trabajo como dice el README, con el binario y las fuentes extraídos del paquete.
dpkg-deb -x "$deb" "$tmp/raiz"
mkdir "$tmp/trabajo"
cd "$tmp/trabajo"
ln -s "$tmp/raiz/usr/share/exportador/assets" assets
cat >config.json <<'JSON'
{
  "db": {"usuario": "exportador", "password": "secreto", "host": "127.0.0.1"},
  "clientes_dir": "/srv/clientes"
}
JSON
[ -f assets/LiberationSerif-Regular.ttf ] || falla "assets/ no llega a las fuentes instaladas"
salida="$("$tmp/raiz/usr/bin/exportador" -accion estatus)" || falla "estatus terminó con $?"
grep -q '"SIN_DATOS"' <<<"$salida" || falla "estatus imprimió: $salida"
echo "paquete $(basename "$deb") bien: $(wc -l <"$tmp/lista") entradas; Depends: $depende"
