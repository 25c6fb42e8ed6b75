#!/usr/bin/env bash
# Pruebas con hilos (etiqueta "hilos" de tests/CMakeLists.txt: trabajadores del ZIP, compresión de
# páginas en el fondo, vigilante de memoria con estatus y bitácora) bajo ThreadSanitizer, en
# build-tsan/. No usan la base de pruebas. Falla ante cualquier informe de ThreadSanitizer, también
# de un proceso hijo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh

dir="$(bash scripts/compilar.sh --carpeta tsan)"
bash scripts/compilar.sh tsan pruebas_hilos

informes="$PWD/$dir/informes-tsan"
rm -rf "$informes"
mkdir -p "$informes"
# Cada proceso que informa deja informe.<pid>; halt_on_error lo termina en el primero.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$informes/informe suppressions=$PWD/scripts/tsan-supresiones.txt"
estado=0
ctest --test-dir "$dir" -L hilos --output-on-failure -j "$(nproc)" || estado=$?
if compgen -G "$informes/informe*" >/dev/null; then
  echo "ThreadSanitizer informó:" >&2
  cat "$informes"/informe* >&2
  exit 1
fi
exit "$estado"
