#!/usr/bin/env bash
# Arma el paquete Debian con el binario de esta compilación y lo revisa: lintian sin errores ni
# avisos en él y en exportador-dbgsym, lo que instalan (binario sin símbolos, enlaces a las fuentes
# de fonts-liberation2, manual, el README de quien lo usa, copyright, changelog.Debian.gz; el
# dbgsym como los de Debian), su Depends y su versión; luego el binario extraído
# de él corre --version, "estatus" y una exportación en una carpeta de trabajo armada como dice el
# README, y pdffonts muestra que los reportes llevan las fuentes a las que llegan los enlaces.
# Usa el servidor MariaDB de pruebas (127.0.0.1:3306). Uso: paquete_deb.sh <carpeta de compilación>
set -euo pipefail
compilacion="$(cd "$1" && pwd)"
fuente="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
clinica=paquete_deb_clinica
central=paquete_deb_central
sql() { mysql -h 127.0.0.1 -P 3306 -u exportador -pclave_pruebas "$@"; }
limpiar() {
  sql -e "DROP DATABASE IF EXISTS $clinica; DROP DATABASE IF EXISTS $central" 2>/dev/null || true
  rm -rf "$tmp"
}
trap limpiar EXIT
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
# Los símbolos van aparte, en exportador-dbgsym.
dbgsym="$tmp/cpack/exportador-dbgsym_${version}_amd64.ddeb"
[ -f "$dbgsym" ] || falla "no hay $(basename "$dbgsym"): $(ls "$tmp/cpack")"

# lintian, como juzga Debian un paquete: ni errores ni avisos en ninguno de los dos (los
# informativos se muestran).
lintian --display-level '>=info' --show-overrides --tag-display-limit 0 "$deb" "$dbgsym" \
  >"$tmp/lintian" 2>&1 || true
cat "$tmp/lintian"
if grep -E '^[EW]: ' "$tmp/lintian"; then falla "lintian da errores o avisos"; fi
# Cada etiqueta pasada por alto lo está en paquete/lintian-overrides, con su razón.
while read -r _ _ etiqueta _; do
  grep -q "^exportador: $etiqueta " "$fuente/paquete/lintian-overrides" ||
    falla "etiqueta pasada por alto sin estar en paquete/lintian-overrides: $etiqueta"
done < <(grep '^O: ' "$tmp/lintian")
# El dbgsym como los de Debian: md5sums con rutas relativas que existen en el paquete (dpkg
# --verify las revisa), el .debug sin ejecución, y su carpeta de doc enlazada a la de exportador.
dpkg-deb -x "$dbgsym" "$tmp/raiz-dbgsym"
dpkg-deb --ctrl-tarfile "$dbgsym" | tar -xO ./md5sums >"$tmp/md5sums-dbgsym"
[ -s "$tmp/md5sums-dbgsym" ] || falla "exportador-dbgsym sin md5sums"
(cd "$tmp/raiz-dbgsym" && md5sum --quiet --strict -c "$tmp/md5sums-dbgsym") ||
  falla "md5sums de exportador-dbgsym no corresponde a sus archivos: $(cat "$tmp/md5sums-dbgsym")"
[ "$(wc -l <"$tmp/md5sums-dbgsym")" -eq "$(find "$tmp/raiz-dbgsym" -type f | wc -l)" ] ||
  falla "md5sums de exportador-dbgsym no lista cada archivo"
if find "$tmp/raiz-dbgsym/usr/lib/debug" -type f -perm /111 | grep .; then
  falla "exportador-dbgsym trae archivos ejecutables en usr/lib"
fi
[ "$(readlink "$tmp/raiz-dbgsym/usr/share/doc/exportador-dbgsym")" = exportador ] ||
  falla "usr/share/doc/exportador-dbgsym no enlaza a exportador"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "exportador (= $version)" ] ||
  falla "exportador-dbgsym depende de: $(dpkg-deb -f "$dbgsym" Depends)"

dpkg-deb -x "$deb" "$tmp/raiz"
(cd "$tmp/raiz" && find . ! -type d -printf '%y %p\n' | sort) >"$tmp/lista"
esperado="$(
  cat <<'LISTA'
f ./usr/bin/exportador
f ./usr/share/doc/exportador/README.md.gz
f ./usr/share/doc/exportador/changelog.Debian.gz
f ./usr/share/doc/exportador/copyright
f ./usr/share/lintian/overrides/exportador
f ./usr/share/man/man1/exportador.1.gz
l ./usr/share/exportador/assets/LiberationSerif-Bold.ttf
l ./usr/share/exportador/assets/LiberationSerif-BoldItalic.ttf
l ./usr/share/exportador/assets/LiberationSerif-Italic.ttf
l ./usr/share/exportador/assets/LiberationSerif-Regular.ttf
LISTA
)"
[ "$(cat "$tmp/lista")" = "$esperado" ] || falla "el paquete instala: $(cat "$tmp/lista")"

# Las fuentes son enlaces relativos a las de fonts-liberation2, que el paquete pide.
for estilo in Regular Bold Italic BoldItalic; do
  enlace="$tmp/raiz/usr/share/exportador/assets/LiberationSerif-$estilo.ttf"
  [ "$(readlink "$enlace")" = "../../fonts/truetype/liberation2/LiberationSerif-$estilo.ttf" ] ||
    falla "assets/LiberationSerif-$estilo.ttf apunta a $(readlink "$enlace")"
done
depende="$(dpkg-deb -f "$deb" Depends)"
for paquete in fonts-liberation2 libc6 libmariadb3 libharfbuzz0b libssl3 zlib1g libutf8proc2; do
  grep -q "\b$paquete\b" <<<"$depende" || falla "Depends no nombra $paquete: $depende"
done
[ -n "$(dpkg-deb -f "$deb" Description | sed -n '3p')" ] || falla "sin descripción extendida"

# Binario sin tabla de símbolos ni información de depuración; su build-id está en el dbgsym.
if readelf -S "$tmp/raiz/usr/bin/exportador" | grep -qE '\.symtab|\.debug_info'; then
  falla "el binario no está sin símbolos"
fi
id="$(readelf -n "$tmp/raiz/usr/bin/exportador" | awk '/Build ID/ {print $3}')"
[ -n "$id" ] || falla "el binario no tiene build-id"
dpkg-deb -c "$dbgsym" | grep "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" >/dev/null ||
  falla "exportador-dbgsym no trae los símbolos del build-id $id"

# El README instalado es el de quien usa el programa, comprimido: las secciones del README del
# repositorio hasta "Desarrollo", sin "Los dos comandos" ni los scripts del repositorio.
readme="$tmp/raiz/usr/share/doc/exportador/README.md.gz"
gzip -t "$readme" || falla "README.md.gz no es gzip"
zcat "$readme" >"$tmp/readme"
titulos() { grep -E '^## ' "$1"; }
[ "$(titulos "$tmp/readme")" = "$(sed '/^## Desarrollo$/,$d' "$fuente/README.md" |
  titulos /dev/stdin | grep -vx '## Los dos comandos')" ] ||
  falla "secciones del README instalado: $(titulos "$tmp/readme")"
if grep -nE 'scripts/|build-|## Desarrollo' "$tmp/readme"; then
  falla "el README instalado habla del repositorio"
fi
grep -q 'LicenseRef-exportador-reservada' "$tmp/readme" || falla "el README instalado no dice la licencia"
[ "$(dpkg-deb -f "$deb" Suggests)" = 7zip ] || falla "Suggests: $(dpkg-deb -f "$deb" Suggests)"

# copyright en formato legible por máquinas, changelog con la versión del paquete.
head -1 "$tmp/raiz/usr/share/doc/exportador/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  falla "copyright sin el formato DEP-5"
zcat "$tmp/raiz/usr/share/doc/exportador/changelog.Debian.gz" | head -1 |
  grep -q "^exportador ($version) " || falla "changelog.Debian.gz no empieza por la versión $version"

# El manual instalado es el de la compilación y se muestra sin avisos.
cmp -s <(zcat "$tmp/raiz/usr/share/man/man1/exportador.1.gz") "$compilacion/exportador.1" ||
  falla "el manual del paquete no es el de la compilación"
MANWIDTH=80 man --warnings -l "$tmp/raiz/usr/share/man/man1/exportador.1.gz" \
  >"$tmp/manual.txt" 2>"$tmp/manual.err" || falla "man terminó con $?"
[ ! -s "$tmp/manual.err" ] || falla "man avisa: $(cat "$tmp/manual.err")"

# Raíz extraída con las fuentes de fonts-liberation2 donde el paquete las espera.
mkdir -p "$tmp/raiz/usr/share/fonts/truetype"
ln -s /usr/share/fonts/truetype/liberation2 "$tmp/raiz/usr/share/fonts/truetype/liberation2"
bin="$tmp/raiz/usr/bin/exportador"
[ "$("$bin" --version)" = "exportador ${version%-*}" ] || falla "--version: $("$bin" --version)"

# Carpeta de trabajo como dice el README.
mkdir "$tmp/trabajo"
cd "$tmp/trabajo"
ln -s "$tmp/raiz/usr/share/exportador/assets" assets
cat >config.json <<JSON
{
  "db": {"usuario": "exportador", "password": "clave_pruebas", "host": "127.0.0.1"},
  "central": "$central",
  "clientes_dir": "/srv/clientes"
}
JSON
salida="$("$bin" -accion estatus)" || falla "estatus terminó con $?"
grep -q '"SIN_DATOS"' <<<"$salida" || falla "estatus imprimió: $salida"

# Una exportación del módulo general: sus reportes llevan las fuentes a las que llegan los
# enlaces (nombre PostScript del archivo apuntado, incrustadas como subconjunto).
sql -e "DROP DATABASE IF EXISTS $clinica; CREATE DATABASE $clinica;
        DROP DATABASE IF EXISTS $central; CREATE DATABASE $central"
sql "$clinica" <"$fuente/tests/db/esquema_clinica.sql"
sql "$clinica" <"$fuente/tests/db/fixtures_consultas.sql"
sql "$central" <"$fuente/tests/db/esquema_central.sql"
sql "$central" <"$fuente/tests/db/fixtures_central.sql"
exportar() { "$bin" -accion exportar -db "$clinica" -modulos general -password clave; }
# Fuentes de los PDF de la exportación: "nombre-PostScript sí/no incrustada".
fuentesPdf() {
  for pdf in exportaciones/$clinica/*.pdf; do
    pdffonts "$pdf" | awk 'NR > 2 {sub(/^[A-Z]{6}\+/, "", $1); print $1, $(NF-4)}'
  done | sort -u
}
exportar 2>"$tmp/error" || falla "exportar terminó con $?: $(cat "$tmp/error")"
[ ! -s "$tmp/error" ] || falla "exportar escribió en el error estándar: $(cat "$tmp/error")"
fuentesPdf >"$tmp/fuentes"
[ -s "$tmp/fuentes" ] || falla "los reportes no tienen fuentes"
# Nombre PostScript de cada archivo al que llega un enlace de assets/ (fc-scan).
declare -A archivoDe=()
for estilo in Regular Bold Italic BoldItalic; do
  archivo="$(readlink -f "assets/LiberationSerif-$estilo.ttf")"
  [ "$archivo" = "/usr/share/fonts/truetype/liberation2/LiberationSerif-$estilo.ttf" ] ||
    falla "assets/LiberationSerif-$estilo.ttf no llega a fonts-liberation2: $archivo"
  archivoDe["$(fc-scan --format '%{postscriptname}' "$archivo")"]="$archivo"
done
while read -r nombre incrustada; do
  [ "$incrustada" = yes ] || falla "$nombre no va incrustada"
  [ -n "${archivoDe[$nombre]:-}" ] || falla "$nombre no es una de las fuentes de assets/"
done <"$tmp/fuentes"
echo "fuentes de los reportes: $(tr "\n" " " <"$tmp/fuentes")"
grep -q '^LiberationSerif yes$' "$tmp/fuentes" || falla "sin LiberationSerif: $(cat "$tmp/fuentes")"

# Prueba de control: con otras fuentes donde apuntan los enlaces, los reportes llevan esas.
"$bin" -accion eliminar -db "$clinica" >/dev/null
mkdir "$tmp/otras"
for estilo in Regular Bold Italic BoldItalic; do
  cp "/usr/share/fonts/truetype/liberation2/LiberationSans-$estilo.ttf" \
    "$tmp/otras/LiberationSerif-$estilo.ttf"
done
ln -sfn "$tmp/otras" "$tmp/raiz/usr/share/fonts/truetype/liberation2"
exportar 2>"$tmp/error" || falla "exportar con otras fuentes terminó con $?: $(cat "$tmp/error")"
fuentesPdf | grep -q '^LiberationSans yes$' ||
  falla "los reportes no siguen a los enlaces: $(fuentesPdf)"
fuentesPdf | grep -q '^LiberationSerif' && falla "quedó LiberationSerif con otras fuentes"

echo "paquete $(basename "$deb") bien: $(wc -l <"$tmp/lista") archivos; Depends: $depende"
