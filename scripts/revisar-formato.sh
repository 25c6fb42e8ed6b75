#!/usr/bin/env bash
# Revisa con clang-format (--dry-run -Werror, el .clang-format del repositorio) cada archivo C++ del
# repositorio: los que sigue git y los nuevos que no ignora o, fuera de un clon, los de src/, tests/
# y bench/. Imprime lo que cambiaría y falla si algo no está en formato.
# Uso: scripts/revisar-formato.sh [carpeta fuente]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror
else
  find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format --dry-run -Werror
fi
