#!/usr/bin/env bash
# Instala los paquetes de Debian que necesitan la compilación, las pruebas y la demostración.
set -euo pipefail

PAQUETES=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev
  libmariadb-dev mariadb-server mariadb-client
  libharfbuzz-dev zlib1g-dev libssl-dev
  nlohmann-json3-dev libhowardhinnant-date-dev libutf8proc-dev tzdata
  7zip libarchive-tools unzip qpdf poppler-utils fonts-liberation2
  python3 bc procps time file openssl mydumper
  lintian man-db groff-base fontconfig
)

faltan=()
for p in "${PAQUETES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltan+=("$p")
  fi
done

if [ ${#faltan[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${faltan[@]}"
