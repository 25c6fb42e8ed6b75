# Carpetas del tamaño de las de la clínica de 10,000 pacientes, sin base de datos: se incluye con
# `source` desde los benchmarks del archivo (bench-verificar.sh, bench-archivar.sh).

# leerOpcionesClinica "$@": deja pacientes, archivosMb, repeticiones y tmp (por omisión 10000, 2048,
# 3 y vacía) y en el arreglo resto las opciones que no son de estas.
leerOpcionesClinica() {
  pacientes=10000
  archivosMb=2048
  repeticiones=3
  tmp=""
  resto=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --pacientes) pacientes="$2"; shift 2 ;;
      --archivos-mb) archivosMb="$2"; shift 2 ;;
      --repeticiones) repeticiones="$2"; shift 2 ;;
      --tmp) tmp="$2"; shift 2 ;;
      *) resto+=("$1"); shift ;;
    esac
  done
}

# temporalSiFalta <nombre>: sin --tmp, tmp es una carpeta temporal nueva que se borra al salir.
temporalSiFalta() {
  if [ -z "$tmp" ]; then
    tmp="$(mktemp -d "/tmp/$1.XXXXXX")"
    trap 'rm -rf "$tmp"' EXIT
  fi
}
# prepararCarpetasClinica <tmp> <pacientes> <archivosMb> <carpeta de los binarios>
#   deja <tmp>/registros (Pacientes.pdf y, por paciente, sus dos PDF de muestra de pdf_bench,
#   enlazados sin copiar bytes) y <tmp>/clientes (bench/generar_archivos_cliente.py, semilla 1);
#   las que ya están no se rehacen.
prepararCarpetasClinica() {
  local tmp="$1" pacientes="$2" archivosMb="$3" bin="$4" i d
  if [ ! -d "$tmp/registros" ]; then
    rm -rf "$tmp/muestras" "$tmp/registros.tmp"
    mkdir -p "$tmp/muestras" "$tmp/registros.tmp"
    "$bin/bench/pdf_bench" "$tmp/muestras" >/dev/null
    cp "$tmp/muestras/Pacientes.pdf" "$tmp/registros.tmp/Pacientes.pdf"
    for ((i = 1; i <= pacientes; i++)); do
      d="$tmp/registros.tmp/$i - Paciente Núñez $i"
      mkdir "$d"
      ln "$tmp/muestras/Expediente.pdf" "$d/$i - Expediente.pdf"
      ln "$tmp/muestras/TablaCruza.pdf" "$d/$i - Caja.pdf"
    done
    mv "$tmp/registros.tmp" "$tmp/registros"
  fi
  if [ ! -d "$tmp/clientes" ]; then
    rm -rf "$tmp/clientes.tmp"
    python3 bench/generar_archivos_cliente.py "$tmp/clientes.tmp" --mb "$archivosMb" --semilla 1 >/dev/null
    mv "$tmp/clientes.tmp" "$tmp/clientes"
  fi
}
