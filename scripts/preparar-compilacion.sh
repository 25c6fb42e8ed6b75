#!/usr/bin/env bash
# Borra la carpeta de compilación dada si la configuró otro generador que Ninja (CMake no puede
# cambiarlo en una carpeta ya configurada). Uso: scripts/preparar-compilacion.sh <carpeta>
set -euo pipefail
dir="$1"
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
  rm -rf "$dir"
fi
