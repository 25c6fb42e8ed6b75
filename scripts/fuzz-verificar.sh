#!/usr/bin/env bash
# Arneses de libFuzzer del lector del archivo (fuzz/), con clang de Debian, AddressSanitizer y
# UndefinedBehaviorSanitizer, en build-fuzz/. Corre cada uno segundos segundos (60 por omisión):
#   verificar_crudo: cualquier archivo, tal cual, por la revisión completa, con uno y dos hilos;
#   verificar_sellado: archivos con códigos de autenticación válidos (nombres, contenidos, flujos
#     Deflate y lista del fuzzer) y algunos bytes cambiados; sin cambios y con nombres que valen,
#     tiene que salir válido;
#   lista_sumas: la lista leída entera y de a trozos da lo mismo.
# Las semillas las escribe semillas_fuzz; el corpus crece en build-fuzz/corpus/<arnés> y lo que
# falle queda en build-fuzz/hallazgos/. Uso: scripts/fuzz-verificar.sh [segundos] [arnés...]
set -euo pipefail
cd "$(dirname "$0")/.."
segundos="${1:-60}"
shift || true
arneses=("$@")
[ ${#arneses[@]} -gt 0 ] || arneses=(verificar_crudo verificar_sellado lista_sumas)

bash scripts/instalar-dependencias.sh
# clang y la biblioteca de libFuzzer de Debian, si faltan.
if ! command -v clang++ >/dev/null ||
  ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq clang libclang-rt-14-dev
fi

dir=build-fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" -DEXPORTADOR_FUZZ=ON -DEXPORTADOR_PRUEBAS=OFF \
  -DEXPORTADOR_BENCH=OFF >/dev/null
objetivos=(semillas_fuzz)
for a in "${arneses[@]}"; do objetivos+=("${a}_fuzz"); done
cmake --build "$dir" -j "$(nproc)" $(printf -- '--target %s ' "${objetivos[@]}")

mkdir -p "$dir/semillas" "$dir/hallazgos"
"$dir/fuzz/semillas_fuzz" "$dir/semillas"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for a in "${arneses[@]}"; do
  semillas="$dir/semillas/crudo"
  [ "$a" = lista_sumas ] && semillas="$dir/semillas/lista"
  [ "$a" = verificar_sellado ] && semillas="$dir/semillas/sellado"
  mkdir -p "$dir/corpus/$a"
  echo "== $a: $segundos s"
  "$dir/fuzz/${a}_fuzz" -max_total_time="$segundos" -timeout=20 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$dir/hallazgos/$a-" "$dir/corpus/$a" \
    "$semillas" 2>&1 |
    grep -E '^(#[0-9]+ +DONE|stat::|==|SUMMARY|artifact_prefix|Test unit written)' || true
done
hallazgos=$(find "$dir/hallazgos" -type f | wc -l)
echo "hallazgos: $hallazgos (en $dir/hallazgos)"
[ "$hallazgos" -eq 0 ]
