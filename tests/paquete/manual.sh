#!/usr/bin/env bash
# Revisa el manual exportador(1) de la compilación: man lo muestra sin avisos en 80 columnas, y
# nombra cada acción, cada opción de la lista de -h, --version, cada clave de config.json que lee
# src/db/config.cpp, los estados de salida y la comprobación de una copia con 7-Zip y sha256sum.
# Uso: manual.sh <carpeta de compilación> <carpeta fuente>
set -euo pipefail
compilacion="$(cd "$1" && pwd)"
fuente="$(cd "$2" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
falla() {
  echo "FALLA: $*" >&2
  exit 1
}

manual="$compilacion/exportador.1"
[ -f "$manual" ] || falla "no hay $manual"
MANWIDTH=80 man --warnings -l "$manual" >"$tmp/texto" 2>"$tmp/avisos" || falla "man terminó con $?"
[ ! -s "$tmp/avisos" ] || falla "man avisa: $(cat "$tmp/avisos")"
# Ningún renglón pasa de 80 columnas.
if awk 'length($0) > 80 {print; n++} END {exit n > 0 ? 0 : 1}' "$tmp/texto"; then
  falla "renglones de más de 80 columnas"
fi
head -1 "$tmp/texto" | grep -q '^EXPORTADOR(1)' || falla "encabezado: $(head -1 "$tmp/texto")"
version="$("$compilacion/exportador" --version)"
tail -1 "$tmp/texto" | grep -qF "$version" || falla "el pie no dice $version"
lexgrog "$manual" | grep -qF 'exportador - exporta' || falla "NOMBRE sin resumen: $(lexgrog "$manual")"

# Lo que el manual debe nombrar, tomado del programa mismo.
faltan=()
nombra() { grep -qF -- "$1" "$tmp/texto" || faltan+=("$1"); }
# Opciones de la lista de uso.
"$compilacion/exportador" -h 2>"$tmp/uso" || true
opciones="$(grep -oE '^  -[a-z]+' "$tmp/uso" | tr -d ' ')"
[ "$(wc -l <<<"$opciones")" -ge 5 ] || falla "la lista de uso no tiene opciones: $(cat "$tmp/uso")"
for o in $opciones -h -help --version -version; do nombra "$o"; done
# Acciones: las que nombra la descripción de -accion en la lista de uso, y verificar.
acciones="$(grep -A1 -- '^  -accion' "$tmp/uso" | tail -1 | sed 's/.*: //; s/ (.*//; s/,/ /g; s/ o / /g')"
for a in $acciones verificar; do nombra "-accion $a"; done
# Claves de config.json: las de las tablas de campos de src/db/config.cpp.
claves="$(grep -oE '^ +\{"[a-z_]+", &' "$fuente/src/db/config.cpp" | grep -oE '"[a-z_]+"')"
[ "$(wc -l <<<"$claves")" -ge 14 ] || falla "no se leyeron las claves de config.cpp: $claves"
for c in $claves; do nombra "$c"; done
# Archivos, estados de salida y la comprobación sin este programa.
for t in config.json assets/ exportaciones/estatus.json exportaciones/exportacion.log \
  .exportacion.candado .mantenimiento.candado SHA256SUMS.txt "sha256sum --strict -c SHA256SUMS.txt" \
  "7zz x" "ESTADO DE SALIDA" "EJEMPLOS" "/usr/share/exportador/assets"; do
  nombra "$t"
done
sed -n '/^ESTADO DE SALIDA$/,/^[A-Z]/p' "$tmp/texto" >"$tmp/estados"
for codigo in 0 1 2; do grep -qE "^ {7}$codigo( |$)" "$tmp/estados" || faltan+=("estado $codigo"); done
[ "${#faltan[@]}" -eq 0 ] || falla "el manual no nombra: ${faltan[*]}"
# Cada página de VÉASE TAMBIÉN existe en este sistema (7zz(1) es la del paquete 7zip de Debian).
paginas="$(sed -n '/^VÉASE TAMBIÉN$/,$p' "$tmp/texto" | grep -oE '[a-z0-9_.-]+\([0-9]\)')"
[ -n "$paginas" ] || falla "VÉASE TAMBIÉN sin páginas"
for p in $paginas; do
  seccion="${p#*(}"
  man -w "${seccion%)}" "${p%(*}" >/dev/null 2>&1 || falla "VÉASE TAMBIÉN nombra $p, que no existe"
done
# La primera línea declara UTF-8 para man-db; en una configuración UTF-8 los acentos se ven y en C
# se transliteran sin perder la letra.
head -1 "$manual" | grep -qxF "'\\\" -*- coding: UTF-8 -*-" || falla "sin declaración de codificación"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manual" 2>/dev/null | grep -q '^DESCRIPCIÓN$' ||
  falla "con C.UTF-8 el manual pierde los acentos"
env -u LANG -u LC_ALL -u LC_CTYPE MANWIDTH=80 man -l "$manual" 2>/dev/null | grep -q '^DESCRIPCION$' ||
  falla "sin LANG el manual pierde letras acentuadas"
echo "manual bien: $(wc -l <"$tmp/texto") renglones"
