#!/usr/bin/env bash
# Rearma exportador-dbgsym_*.ddeb como los dbgsym de Debian: md5sums con rutas relativas, el
# archivo .debug sin permiso de ejecución y usr/share/doc/exportador-dbgsym enlazado a la carpeta
# de exportador (copyright y changelog del paquete del que depende con su misma versión).
# Uso: dbgsym_debian.sh <archivo .ddeb>
set -euo pipefail
ddeb="$(realpath "$1")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -R "$ddeb" "$tmp/raiz"
cd "$tmp/raiz"
find usr/lib/debug -type f -name '*.debug' -exec chmod 0644 {} +
mkdir -p usr/share/doc
ln -sfn exportador usr/share/doc/exportador-dbgsym
find usr -type f -printf '%P\n' | sort | sed 's|^|usr/|' | xargs -r md5sum >DEBIAN/md5sums
chmod 0644 DEBIAN/md5sums
cd "$tmp"
dpkg-deb --root-owner-group -Zxz --build raiz "$tmp/nuevo.ddeb" >/dev/null
mv "$tmp/nuevo.ddeb" "$ddeb"
