#!/usr/bin/env bash
# Benchmark del empaque en varios hilos contra un núcleo, sin base de datos: arma carpetas del
# tamaño de las de la clínica de 10,000 pacientes (scripts/carpetas-clinica-bench.sh) y las archiva
# con zip_bench --archivar, como la exportación, alternando tras `sync` un núcleo (un hilo, taskset
# -c 0), dos hilos en dos núcleos (taskset -c 0,1), ocho hilos en ocho núcleos (taskset -c 0-7) y
# ocho hilos sin fijar; imprime el mejor de N de cada uno, las razones contra el núcleo y el
# residente máximo.
# Uso: scripts/bench-archivar.sh [--pacientes 10000] [--archivos-mb 2048] [--repeticiones 3]
#        [--tmp <carpeta>]        (por omisión, una temporal que se borra al terminar)
#        [--zip-bench <programa>] (otro zip_bench, p. ej. el de un commit anterior)
set -euo pipefail
cd "$(dirname "$0")/.."
raiz="$(pwd)"
source scripts/carpetas-clinica-bench.sh
leerOpcionesClinica "$@"
zipBench=""
set -- "${resto[@]}"
while [ $# -gt 0 ]; do
  case "$1" in
    --zip-bench) zipBench="$(realpath "$2")"; shift 2 ;;
    *) echo "opción desconocida: $1" >&2; exit 2 ;;
  esac
done
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release zip_bench pdf_bench >/dev/null
bin="$raiz/$(bash scripts/compilar.sh --carpeta release)"
[ -n "$zipBench" ] || zipBench="$bin/bench/zip_bench"
temporalSiFalta bench-archivar
prepararCarpetasClinica "$tmp" "$pacientes" "$archivosMb" "$bin"
trabajo="$tmp/trabajo-archivar"
mkdir -p "$trabajo"
# Las carpetas a la caché de páginas: cada corrida lee lo mismo de memoria.
find "$tmp/registros" "$tmp/clientes" -type f -exec cat {} + >/dev/null

# Una corrida: "segundos pico_rss_mb bytes_archivo"; falla si zip_bench falla.
archivar() {
  local nucleos="$1" hilos="$2" fijar=() linea
  [ "$nucleos" = todos ] || fijar=(taskset -c "$nucleos")
  rm -rf "$trabajo/exportaciones"
  # Sin la escritura pendiente de la corrida anterior: cada una paga solo la de su archivo.
  sync
  linea=$(cd "$trabajo" && "${fijar[@]}" "$zipBench" --archivar ../registros bench ../clientes --hilos "$hilos" | grep '^archivar ')
  awk '{ for (i = 2; i <= NF; i++) { split($i, p, "="); v[p[1]] = p[2] }
         printf "%s %.1f %s\n", v["segundos"], v["pico_rss_kb"] / 1024, v["bytes_archivo"] }' <<<"$linea"
}

nombres=("un núcleo (taskset -c 0)" "dos hilos en dos núcleos (taskset -c 0,1)"
  "ocho hilos en ocho núcleos (taskset -c 0-7)" "ocho hilos sin fijar")
nucleos=(0 0,1 0-7 todos)
hilos=(1 2 8 8)
mejor=("" "" "" ""); rss=("" "" "" "")
for ((r = 1; r <= repeticiones; r++)); do
  for i in 0 1 2 3; do
    read -r s m bytes < <(archivar "${nucleos[$i]}" "${hilos[$i]}") || true
    if [ -z "${bytes:-}" ]; then echo "falló zip_bench --archivar (${nombres[$i]})" >&2; exit 1; fi
    echo "  ${nombres[$i]}: $s s, $m MB"
    if [ -z "${mejor[$i]}" ] || [ "$(echo "$s < ${mejor[$i]}" | bc)" = 1 ]; then mejor[$i]=$s; fi
    if [ -z "${rss[$i]}" ] || [ "$(echo "$m > ${rss[$i]}" | bc)" = 1 ]; then rss[$i]=$m; fi
  done
done
rm -rf "$trabajo/exportaciones"
echo "archivo: $((bytes / 1048576)) MB ($pacientes pacientes con 2 PDF, $archivosMb MB del cliente)"
printf '%-44s %8s %14s %12s\n' "" "mejor s" "razón al núcleo" "max RSS MB"
for i in 0 1 2 3; do
  printf '%-44s %8s %14s %12s\n' "${nombres[$i]}" "${mejor[$i]}" \
    "$(echo "scale=2; ${mejor[0]} / ${mejor[$i]}" | bc)" "${rss[$i]}"
done
cumple() { [ "$1" = 1 ] && echo cumple || echo "NO CUMPLE"; }
razon=$(echo "scale=2; ${mejor[0]} / ${mejor[1]}" | bc)
echo "dos hilos en dos núcleos contra un núcleo: $razon veces (mínimo 1.9): $(cumple "$(echo "$razon >= 1.9" | bc)")"
razon=$(echo "scale=2; ${mejor[0]} / ${mejor[3]}" | bc)
echo "ocho hilos sin fijar contra un núcleo: $razon veces (mínimo 6): $(cumple "$(echo "$razon >= 6" | bc)")"
maximo=$(printf '%s\n' "${rss[@]}" | sort -g | tail -1)
echo "memoria: $maximo MB (tope 64): $(cumple "$(echo "$maximo < 64" | bc)")"
