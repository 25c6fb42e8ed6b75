#!/usr/bin/env bash
# Benchmark de la acción verificar, sin base de datos: arma un archivo del tamaño del de la clínica
# de 10,000 pacientes (dos PDF de muestra por paciente, de build/bench/pdf_bench, y 2 GB de archivos
# del cliente de bench/generar_archivos_cliente.py) con zip_bench --archivar, como la exportación,
# y mide `exportador -accion verificar` (un hilo por núcleo, hasta 8) contra `7zz t` y contra sí
# mismo en un hilo y un núcleo, en dos hilos y dos núcleos y en ocho hilos y ocho núcleos
# (zip_bench --verificar-archivo) sobre el mismo archivo, alternados, con el
# archivo ya en la caché de páginas: el mejor de N tiempos de pared y el residente máximo (GNU time).
# Uso: scripts/bench-verificar.sh [--pacientes 10000] [--archivos-mb 2048] [--repeticiones 3]
#        [--tmp <carpeta>]   (por omisión, una temporal que se borra al terminar)
set -euo pipefail
cd "$(dirname "$0")/.."
raiz="$(pwd)"
source scripts/carpetas-clinica-bench.sh
leerOpcionesClinica "$@"
if [ ${#resto[@]} -gt 0 ]; then echo "opción desconocida: ${resto[0]}" >&2; exit 2; fi
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release exportador zip_bench pdf_bench >/dev/null
bin="$raiz/$(bash scripts/compilar.sh --carpeta release)"
temporalSiFalta bench-verificar
clave="contrasena de prueba"  # la de zip_bench --archivar
base=bench

prepararCarpetasClinica "$tmp" "$pacientes" "$archivosMb" "$bin"
mkdir -p "$tmp/trabajo"
zip="$tmp/trabajo/exportaciones/$base.zip"
if [ ! -f "$zip" ]; then
  (cd "$tmp/trabajo" && "$bin/bench/zip_bench" --archivar ../registros "$base" ../clientes)
fi
entradas=$(7zz l -slt "$zip" | grep -c '^Path = ' || true)
entradas=$((entradas - 1))
mb=$(( $(stat -c %s "$zip") / 1048576 ))
echo "archivo: $mb MB, $entradas entradas ($pacientes pacientes con 2 PDF, $archivosMb MB del cliente)"

# Una corrida: segundos de pared y residente máximo en MB; falla si la herramienta no da por bueno
# el archivo.
medir() {
  local salida="$tmp/salida" tiempos="$tmp/tiempos"
  if ! /usr/bin/time -v -o "$tiempos" "$@" >"$salida" 2>&1; then
    echo "falló: $*" >&2
    cat "$salida" >&2
    exit 1
  fi
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f ", s }
              /Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$tiempos"
}

cat "$zip" >/dev/null  # a la caché de páginas: todas las corridas leen lo mismo de memoria
# La acción sin fijar, verificarZip (zip_bench --verificar-archivo) en un hilo y un núcleo, en dos
# hilos y dos núcleos y en ocho y ocho, y 7zz t, alternados.
nombres=("exportador verificar" "un hilo (taskset -c 0)" "dos hilos (taskset -c 0,1)"
  "ocho hilos (taskset -c 0-7)" "7zz t")
comandos=(
  "cd '$tmp/trabajo' && '$bin/exportador' -accion verificar -db '$base' -password '$clave'"
  "taskset -c 0 '$bin/bench/zip_bench' --verificar-archivo '$zip' --hilos 1"
  "taskset -c 0,1 '$bin/bench/zip_bench' --verificar-archivo '$zip' --hilos 2"
  "taskset -c 0-7 '$bin/bench/zip_bench' --verificar-archivo '$zip' --hilos 8"
  "7zz t '-p$clave' '$zip'"
)
mejor=("" "" "" "" ""); rss=("" "" "" "" "")
for ((r = 1; r <= repeticiones; r++)); do
  for i in 0 1 2 3 4; do
    read -r s m < <(medir bash -c "${comandos[$i]}")
    echo "  ${nombres[$i]}: $s s, $m MB"
    if [ -z "${mejor[$i]}" ] || [ "$(echo "$s < ${mejor[$i]}" | bc)" = 1 ]; then mejor[$i]=$s; fi
    if [ -z "${rss[$i]}" ] || [ "$(echo "$m > ${rss[$i]}" | bc)" = 1 ]; then rss[$i]=$m; fi
  done
done
printf '%-28s %8s %8s %12s\n' "" "mejor s" "MB/s" "max RSS MB"
for i in 0 1 2 3 4; do
  printf '%-28s %8s %8s %12s\n' "${nombres[$i]}" "${mejor[$i]}" "$(echo "$mb / ${mejor[$i]}" | bc)" "${rss[$i]}"
done
cumple() { [ "$1" = 1 ] && echo cumple || echo "NO CUMPLE"; }
razon=$(echo "scale=2; ${mejor[4]} / ${mejor[0]}" | bc)
echo "verificar contra 7zz t: $razon veces (mínimo 5): $(cumple "$(echo "$razon >= 5" | bc)")"
razon=$(echo "scale=2; ${mejor[1]} / ${mejor[3]}" | bc)
echo "ocho hilos en ocho núcleos contra un hilo: $razon veces (mínimo 5): $(cumple "$(echo "$razon >= 5" | bc)")"
razon=$(echo "scale=2; ${mejor[1]} / ${mejor[2]}" | bc)
echo "dos hilos en dos núcleos contra un hilo: $razon veces (mínimo 1.9): $(cumple "$(echo "$razon >= 1.9" | bc)")"
echo "memoria de verificar: ${rss[0]} MB (tope 64): $(cumple "$(echo "${rss[0]} < 64" | bc)")"
