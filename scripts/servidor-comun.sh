# Funciones de los scripts que arrancan y detienen los servidores MariaDB de pruebas (se incluyen
# con source).

# Detiene el proceso del archivo de pid dado: SIGTERM, hasta 60 s de espera, y SIGKILL si sigue.
detenerPorPid() {
  local pidfile="$1" pid
  [ -f "$pidfile" ] || return 0
  pid="$(cat "$pidfile")"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 120); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  fi
}

# Borra la carpeta de datos, solo si está bajo /tmp.
borrarCarpetaDatos() {
  case "$1" in
    /tmp/*) rm -rf "$1" ;;
    *) echo "no se borra $1: no está bajo /tmp" >&2 ;;
  esac
}

# Espera hasta 60 s a que responda el servidor del socket dado; si no, muestra su registro de
# errores y falla.
esperarServidor() {
  local socket="$1" registro="$2"
  for _ in $(seq 1 120); do
    if mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1; then return 0; fi
    sleep 0.5
  done
  echo "el servidor MariaDB de $socket no respondió" >&2
  cat "$registro" >&2 || true
  return 1
}
