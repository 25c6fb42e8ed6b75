#!/usr/bin/env python3
"""Benchmark a escala de clínica: clínicas generadas (semilla fija) exportadas con los cinco
módulos, con los planes por omisión de MariaDB y con split_materialized=off (los de MySQL); la
fase de pacientes contra su piso (build/bench/piso_bench repite las sentencias de la bitácora
de la exportación); la fase del ZIP contra 7-Zip. Lo llama scripts/bench-clinica.sh con el
servidor MariaDB ya levantado."""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_exportar import SOCKET, crear_clinica, preparar_trabajo, sql_root  # noqa: E402

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODULOS = "general,expedientes,caja,agenda,archivos"
PASSWORD = "clave-bench"
REPETICIONES_ZIP = 3  # empaquetados alternados en un núcleo, en dos hilos en dos núcleos y sin fijar
POR_LOTE = 0  # pacientes_por_lote del config.json; 0: el del programa
PLANES = [("por omisión", "split_materialized=on"), ("split off", "split_materialized=off")]


def sql_valor(texto):
    salida = subprocess.run(["mariadb", "--no-defaults", f"--socket={SOCKET}", "-uroot", "-N", "-e", texto],
                            check=True, capture_output=True, text=True)
    return salida.stdout.strip()


def esperar_purga():
    """La carga deja purga de InnoDB en segundo plano que compite por los núcleos."""
    try:
        sql_root("SET GLOBAL innodb_max_purge_lag_wait=0;")
    except subprocess.CalledProcessError:
        time.sleep(15)


class Cronometro(threading.Thread):
    """Sigue la bitácora mientras se escribe y toma la hora de inicio y fin de la fase de
    pacientes: la línea "Iniciando exportación de" y la primera línea INFO que no es la marca
    "[i/n]" de un paciente ni un "Generado: " de sus documentos. Lee cada 10 ms solo lo agregado."""
    INICIO = "INFO  Iniciando exportación de ".encode()
    INFO = b" INFO  "

    def __init__(self, ruta):
        super().__init__(daemon=True)
        self.ruta, self.alto = ruta, threading.Event()
        self.inicio = self.fin = None

    def run(self):
        f, resto = None, b""
        while not self.alto.is_set() and self.fin is None:
            if f is None:
                try:
                    f = open(self.ruta, "rb")
                except FileNotFoundError:
                    time.sleep(0.01)
                    continue
            nuevo = f.read()
            if not nuevo:
                time.sleep(0.01)
                continue
            ahora = time.monotonic()
            datos = resto + nuevo
            corte = datos.rfind(b"\n") + 1
            datos, resto = datos[:corte], datos[corte:]
            if self.inicio is None:
                p = datos.find(self.INICIO)
                if p < 0:
                    continue
                self.inicio = ahora
                datos = datos[p + len(self.INICIO):]
            p = datos.find(self.INFO)
            while p >= 0:
                mensaje = datos[p + len(self.INFO):p + len(self.INFO) + 10]
                if not mensaje.startswith(b"[") and not mensaje.startswith(b"Generado: "):
                    self.fin = ahora
                    break
                p = datos.find(self.INFO, p + 1)
        if f:
            f.close()


def exportar(binario, trabajo, base, clientes, modulos=MODULOS, limite=0):
    """Corre exportar (por omisión con los cinco módulos); devuelve estatus, pared, max RSS (MB) y
    la fase de pacientes (s) medida sobre la bitácora (nada sin expedientes)."""
    preparar_trabajo(trabajo, clientes)
    fijar_limite(trabajo, limite)
    if POR_LOTE:
        ruta = os.path.join(trabajo, "config.json")
        with open(ruta) as f:
            c = json.load(f)
        c["pacientes_por_lote"] = POR_LOTE  # el binario de antes no mira esta clave
        with open(ruta, "w") as f:
            json.dump(c, f)
    os.makedirs(os.path.join(trabajo, "exportaciones"), exist_ok=True)
    bitacora = os.path.join(trabajo, "exportaciones/exportacion.log")
    if os.path.exists(bitacora):
        os.unlink(bitacora)
    crono = Cronometro(bitacora)
    crono.start()
    t0 = time.monotonic()
    # El máximo residente lo mide GNU time: el ru_maxrss de un hijo de Python incluye el residente
    # que tenía Python al lanzarlo (vfork comparte su memoria hasta el exec).
    medida = os.path.join(trabajo, "maxrss.txt")
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", medida, binario, "-accion", "exportar", "-db", base,
                          "-modulos", modulos, "-password", PASSWORD], cwd=trabajo, stderr=subprocess.PIPE)
    error = p.stderr.read()
    _, estado, _ = os.wait4(p.pid, 0)
    pared = time.monotonic() - t0
    with open(medida) as f:
        maxrss = int(f.read().split()[-1]) / 1024
    crono.alto.set()
    crono.join()
    with open(os.path.join(trabajo, "exportaciones/estatus.json")) as f:
        e = json.load(f)
    if os.waitstatus_to_exitcode(estado) != 0 or e["estatus"] != "COMPLETADO":
        raise SystemExit(f"exportación fallida: {e['mensaje']}\n{error.decode()}")
    if "expedientes" not in modulos:
        return e, pared, maxrss, None, bitacora
    if crono.inicio is None or crono.fin is None:
        raise SystemExit(f"{base}: la bitácora no marca el inicio y el fin de la fase de pacientes")
    return e, pared, maxrss, crono.fin - crono.inicio, bitacora


def fijar_limite(trabajo, limite):
    """limite_memoria_mb del config.json: None lo quita (rige el de omisión del programa)."""
    ruta = os.path.join(trabajo, "config.json")
    with open(ruta) as f:
        c = json.load(f)
    if limite is None:
        c.pop("limite_memoria_mb", None)
    else:
        c["limite_memoria_mb"] = limite
    with open(ruta, "w") as f:
        json.dump(c, f)


def paginas(pdf):
    return int(subprocess.run(["qpdf", "--show-npages", pdf], check=True, capture_output=True,
                              text=True).stdout)


def pdfs_de(raiz):
    """Rutas relativas de los PDF bajo raiz, ordenadas."""
    salida = []
    for d, _, archivos in os.walk(raiz):
        salida += [os.path.relpath(os.path.join(d, a), raiz) for a in archivos if a.endswith(".pdf")]
    return sorted(salida)


def texto_pdf(pdf):
    return subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True).stdout


def comparar_textos(nuevo, referencia):
    """Compara el texto de pdftotext -layout y las páginas de cada PDF de dos exportaciones;
    devuelve (PDFs comparados, lista de diferencias)."""
    a, b = pdfs_de(nuevo), pdfs_de(referencia)
    difs = [f"solo en una de las dos: {r}" for r in sorted(set(a) ^ set(b))]

    def diferencia(r):
        x, y = os.path.join(nuevo, r), os.path.join(referencia, r)
        if texto_pdf(x) != texto_pdf(y):
            return f"texto distinto: {r}"
        if paginas(x) != paginas(y):
            return f"páginas distintas: {r}"
        return None

    # Miles de PDF: pdftotext y qpdf en varios procesos a la vez.
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as hilos:
        difs += [d for d in hilos.map(diferencia, [r for r in a if r in set(b)]) if d]
    return len(a), difs


def bench_agenda(binario, referencia, total, tmp, vacia, op):
    """Una clínica de 1,000 pacientes con total citas en su agenda, exportada solo con agenda y
    el límite de memoria por omisión; con referencia, también con ese binario (sin límite) y el
    texto de sus PDF comparado."""
    base = f"{op.prefijo}agenda_{total}"
    t0 = time.monotonic()
    crear_clinica(base, 1000, max(1, total // 1000))
    esperar_purga()
    citas = int(sql_valor(f"SELECT COUNT(*) FROM `{base}`.D_AGENDA"))
    print(f"clínica {base}: {citas} citas en la agenda, cargada en {time.monotonic() - t0:.1f} s", flush=True)
    fila = dict(citas=citas)
    for clave, bin_, limite in [("nuevo", binario, None), ("ref", referencia, 0)]:
        if not bin_:
            continue
        trabajo = os.path.join(tmp, f"{base}-{clave}")
        if os.path.exists(trabajo):
            shutil.rmtree(trabajo)
        e, pared, rss, _, _ = exportar(bin_, trabajo, base, vacia, "agenda", limite)
        agenda = os.path.join(trabajo, "exportaciones", base, "Agenda")
        pags = sum(paginas(os.path.join(agenda, a)) for a in os.listdir(agenda))
        fila[clave] = dict(e=e, pared=pared, rss=rss, paginas=pags, ms_pag=1000 * e["duracion_segundos_pdfs"] / pags)
        print(f"  {clave}: pared {pared:.1f} s, {pags} páginas, {fila[clave]['ms_pag']:.3f} ms/página, max RSS "
              f"{rss:.1f} MB", flush=True)
    if referencia:
        n, difs = comparar_textos(os.path.join(tmp, f"{base}-nuevo", "exportaciones", base),
                                  os.path.join(tmp, f"{base}-ref", "exportaciones", base))
        fila["identidad"] = (n, difs)
    for clave in ("nuevo", "ref"):
        shutil.rmtree(os.path.join(tmp, f"{base}-{clave}"), ignore_errors=True)
    sql_root(f"DROP DATABASE `{base}`;")
    return fila


def piso(bench, base, bitacora, repeticiones):
    """Una línea "piso:" de piso_bench sobre la bitácora, como diccionario."""
    salida = subprocess.run([bench, base, bitacora, "--repeticiones", str(repeticiones)], check=True,
                            capture_output=True, text=True).stdout
    for linea in salida.splitlines():
        if linea.startswith("piso: "):
            return dict(par.split("=", 1) for par in linea[len("piso: "):].split())
    raise SystemExit(f"piso_bench {base}: sin línea piso")


def mydumper(base, hilos, tmp, repeticiones):
    """El volcado de toda la base con mydumper en hilos hilos (la más rápida de repeticiones), en s."""
    mejor = None
    for _ in range(repeticiones):
        destino = os.path.join(tmp, f"mydumper-{base}")
        shutil.rmtree(destino, ignore_errors=True)
        t = cronometrar(["mydumper", "-S", SOCKET, "-u", "root", "-B", base, "-t", str(hilos), "-o", destino])
        shutil.rmtree(destino, ignore_errors=True)
        mejor = t if mejor is None else min(mejor, t)
    return mejor


def cronometrar(args, cwd=None):
    t0 = time.monotonic()
    subprocess.run(args, cwd=cwd, check=True, capture_output=True)
    return time.monotonic() - t0


def siete_zip(carpetas, hilos, destino):
    """7-Zip con AES-256, nivel 5, sobre las carpetas (ruta, nombre en el ZIP); segundos y bytes.
    Con un hilo corre fijo en un núcleo, como la cifra de un núcleo propia."""
    if os.path.exists(destino):
        os.unlink(destino)
    total = 0
    for ruta, _ in carpetas:
        fijar = ["taskset", "-c", "0"] if hilos == 1 else []
        os.sync()
        total += cronometrar(fijar + ["7zz", "a", "-tzip", "-mem=AES256", "-mx=5", f"-mmt={hilos}",
                                      f"-p{PASSWORD}", destino, os.path.basename(ruta)],
                             cwd=os.path.dirname(ruta))
    return total, os.path.getsize(destino)


def archivar_propio(zip_bench, registros, base, clientes, hilos, tmp, via_rapida=True, nucleos=None):
    """Nuestro empaquetado de las mismas carpetas con zip_bench --archivar (proceso propio; el
    archivo queda en <tmp>/exportaciones y se borra); nucleos: los de taskset -c, o sin fijar."""
    args = (["taskset", "-c", nucleos] if nucleos else []) + [zip_bench, "--archivar", registros, base]
    args += ([clientes] if clientes else []) + ["--hilos", str(hilos)] + ([] if via_rapida else ["--sin-via-rapida"])
    os.makedirs(os.path.join(tmp, "exportaciones"), exist_ok=True)
    # Sin la escritura pendiente de lo anterior: cada medición paga solo la de su archivo.
    os.sync()
    salida = subprocess.run(args, check=True, capture_output=True, text=True, cwd=tmp).stdout
    shutil.rmtree(os.path.join(tmp, "exportaciones"), ignore_errors=True)
    for linea in salida.splitlines():
        if linea.startswith("archivar "):
            return {k: float(v) for k, v in (par.split("=", 1) for par in linea[len("archivar "):].split())}
    raise SystemExit(f"zip_bench --archivar: sin línea archivar\n{salida}")


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--bin", required=True)
    a.add_argument("--pacientes", default="1000,4000,10000")
    a.add_argument("--citas", type=int, default=8, help="citas de agenda por paciente")
    a.add_argument("--archivos-mb", type=int, default=2048, help="carpeta del cliente de la clínica mayor")
    a.add_argument("--repeticiones", type=int, default=2, help="exportaciones y pisos alternados por clínica y plan")
    a.add_argument("--prefijo", default="bench_clinica_")
    a.add_argument("--sin-zip", action="store_true", help="sin las comparaciones del ZIP con 7-Zip")
    a.add_argument("--tmp", help="carpeta de trabajo (por omisión, una temporal que se borra)")
    a.add_argument("--agenda", default="80000,800000",
                   help="citas de las clínicas exportadas solo con agenda (vacío: ninguna)")
    a.add_argument("--referencia", help="binario de antes: misma agenda y texto de los PDF comparados")
    a.add_argument("--modulos", default=MODULOS, help="módulos de las exportaciones de las clínicas")
    a.add_argument("--pacientes-por-lote", type=int, default=0, help="pacientes_por_lote del config.json")
    a.add_argument("--solo-por-omision", action="store_true", help="solo los planes por omisión de MariaDB")
    op = a.parse_args()
    planes = PLANES[:1] if op.solo_por_omision else PLANES
    global POR_LOTE
    POR_LOTE = op.pacientes_por_lote
    binario = os.path.abspath(op.bin)
    referencia = os.path.abspath(op.referencia) if op.referencia else None
    bench_dir = os.path.join(os.path.dirname(binario), "bench")
    piso_bench, zip_bench = os.path.join(bench_dir, "piso_bench"), os.path.join(bench_dir, "zip_bench")
    tmp = op.tmp or tempfile.mkdtemp(prefix="bench-clinica-")
    os.makedirs(tmp, exist_ok=True)
    tamanos = [int(x) for x in op.pacientes.split(",")]
    print(f"MariaDB {sql_valor('SELECT @@version')}, buffer pool "
          f"{int(sql_valor('SELECT @@innodb_buffer_pool_size')) // 1048576} MB; {os.cpu_count()} núcleos; "
          f"{op.repeticiones} exportaciones y pisos alternados por clínica y plan (la más rápida de cada uno)",
          flush=True)
    filas, zipinfo, agendas, identidad = [], None, [], []
    try:
        vacia = os.path.join(tmp, "sin-clientes")
        os.makedirs(vacia, exist_ok=True)
        for total in [int(x) for x in op.agenda.split(",") if x]:
            agendas.append(bench_agenda(binario, referencia, total, tmp, vacia, op))
            if "identidad" in agendas[-1]:
                identidad.append((f"agenda de {agendas[-1]['citas']:,} citas",) + agendas[-1]["identidad"])
        for n in tamanos:
            base = f"{op.prefijo}{n}"
            t0 = time.monotonic()
            crear_clinica(base, n, op.citas)
            esperar_purga()
            print(f"clínica {base}: {n} pacientes, {n * op.citas} citas, cargada en {time.monotonic() - t0:.1f} s",
                  flush=True)
            clientes = vacia
            if n == max(tamanos) and op.archivos_mb > 0:
                clientes = os.path.join(tmp, "clientes")
                t0 = time.monotonic()
                subprocess.run([sys.executable, os.path.join(RAIZ, "bench/generar_archivos_cliente.py"),
                                os.path.join(clientes, base), "--mb", str(op.archivos_mb), "--semilla", "1"],
                               check=True)
                print(f"carpeta del cliente generada en {time.monotonic() - t0:.1f} s", flush=True)
            volcado = (mydumper(base, 1, tmp, 3), mydumper(base, 4, tmp, 3))
            print(f"mydumper de {base}: {volcado[0]:.2f} s en un hilo, {volcado[1]:.2f} s en cuatro", flush=True)
            for plan, switch in planes:
                sql_root(f"SET GLOBAL optimizer_switch='{switch}';")
                trabajo = os.path.join(tmp, f"{base}-{switch}")
                # Exportación y piso alternados; de cada uno, la corrida más rápida (la máquina
                # virtual cambia de velocidad de un minuto a otro); la memoria, la mayor.
                # Con --referencia, en los planes por omisión, el binario de antes se alterna con el
                # de ahora (la más rápida de cada uno).
                mejor, piso_s, rss, pared_ref = None, None, 0, None
                ref = os.path.join(tmp, f"{base}-referencia")
                for _ in range(op.repeticiones):
                    if referencia and plan == PLANES[0][0]:
                        if os.path.exists(ref):
                            shutil.rmtree(ref)
                        _, pr, _, _, _ = exportar(referencia, ref, base, clientes, op.modulos)
                        pared_ref = min(pared_ref or float("inf"), pr)
                    if os.path.exists(trabajo):
                        shutil.rmtree(trabajo)
                    e, pared, rss_i, fase, bitacora = exportar(binario, trabajo, base, clientes, op.modulos)
                    rss = max(rss, rss_i)
                    if mejor is None or fase < mejor[3]:
                        mejor = (e, pared, rss_i, fase)
                    p = piso(piso_bench, base, bitacora, 1)
                    if p["split_materialized"] != switch.split("=")[1]:
                        raise SystemExit(f"piso_bench vio split_materialized={p['split_materialized']}")
                    piso_s = min(piso_s or float("inf"), float(p["pacientes_s"]))
                e, pared, _, fase = mejor
                filas.append(dict(n=n, plan=plan, pared=pared, e=e, rss=rss, fase=fase, piso=piso_s,
                                  sentencias=int(p["sentencias_pacientes"]), volcado=volcado,
                                  pared_ref=pared_ref))
                if pared_ref:
                    print(f"{base}, {plan}: binario de antes {pared_ref:.1f} s de pared; este {pared / pared_ref:.2f} "
                          f"veces", flush=True)
                print(f"{base}, {plan}: pared {pared:.1f} s, fase de pacientes {fase:.2f} s, piso {piso_s:.2f} s "
                      f"({fase / piso_s:.2f}x), {p['sentencias_pacientes']} sentencias", flush=True)
                if n == max(tamanos) and plan == PLANES[0][0] and not op.sin_zip:
                    zipinfo = comparar_zip(zip_bench, trabajo, base, clientes if clientes != vacia else None, e,
                                           tmp)
                    zipinfo.update(comparar_verificacion(binario, trabajo, base))
                if referencia and plan == PLANES[0][0]:
                    # La exportación completa de cada clínica con el binario de antes: el texto y
                    # las páginas de cada PDF deben ser los mismos.
                    identidad.append((f"{n:,} pacientes, {op.modulos}",) + comparar_textos(
                        os.path.join(trabajo, "exportaciones", base), os.path.join(ref, "exportaciones", base)))
                    shutil.rmtree(ref)
                shutil.rmtree(trabajo)
            sql_root(f"SET GLOBAL optimizer_switch='{PLANES[0][1]}';")
    finally:
        if not op.tmp:
            shutil.rmtree(tmp, ignore_errors=True)
    informe(filas, zipinfo, agendas, identidad)


def comparar_zip(zip_bench, trabajo, base, clientes, e, tmp):
    """La fase del ZIP de la exportación contra 7-Zip y contra nuestro empaquetado en un núcleo,
    sobre las mismas carpetas; y, solo con los archivos del cliente, la vía rápida contra nivel 5."""
    registros = os.path.join(trabajo, "exportaciones", base)
    carpetas = [(registros, base)] + ([(clientes, base)] if clientes else [])
    destino = os.path.join(tmp, "ref.zip")
    z = {"exportacion2": e["duracion_segundos_compresion"], "zip_mb": e["peso_zip_mb"]}
    print("ZIP: 7zz -mmt=1, -mmt=2 y nuestro empaquetado en un núcleo y en dos hilos sobre las mismas carpetas",
          flush=True)
    z["siete1"], z["siete1_bytes"] = siete_zip(carpetas, 1, destino)
    z["siete2"], _ = siete_zip(carpetas, 2, destino)
    # Un núcleo y dos hilos alternados, en las mismas condiciones; de cada uno, la más rápida (la
    # máquina virtual cambia de velocidad de un minuto a otro).
    z["propio1"], z["propio2"], z["propio2n"] = float("inf"), float("inf"), float("inf")
    for _ in range(REPETICIONES_ZIP):
        uno = archivar_propio(zip_bench, registros, base, clientes, 1, tmp, nucleos="0")
        dosn = archivar_propio(zip_bench, registros, base, clientes, 2, tmp, nucleos="0,1")
        dos = archivar_propio(zip_bench, registros, base, clientes, 2, tmp)
        z["propio1"], z["propio2"] = min(z["propio1"], uno["segundos"]), min(z["propio2"], dos["segundos"])
        z["propio2n"] = min(z["propio2n"], dosn["segundos"])
    if clientes:
        vacia = os.path.join(tmp, "registros-vacios", base)
        os.makedirs(vacia, exist_ok=True)
        rapida = archivar_propio(zip_bench, vacia, base, os.path.join(clientes, base), 1, tmp, nucleos="0")
        nivel5 = archivar_propio(zip_bench, vacia, base, os.path.join(clientes, base), 1, tmp,
                                 via_rapida=False, nucleos="0")
        z["clientes_mb"] = rapida["bytes_entrada"] / 1048576
        z["clientes_rapida"], z["clientes_rapida_bytes"] = rapida["segundos"], rapida["bytes_archivo"]
        z["clientes_nivel5"], z["clientes_nivel5_bytes"] = nivel5["segundos"], nivel5["bytes_archivo"]
        z["clientes_siete1"], _ = siete_zip([(os.path.join(clientes, base), base)], 1, destino)
    if os.path.exists(destino):
        os.unlink(destino)
    return z


def medir_con_time(args, cwd=None):
    """Segundos de pared y residente máximo en MB según GNU time -v; termina si el programa falla."""
    r = subprocess.run(["/usr/bin/time", "-v"] + args, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit(f"{' '.join(args)}: estado {r.returncode}\n{r.stdout}\n{r.stderr}")
    segundos = rss = None
    for linea in r.stderr.splitlines():
        linea = linea.strip()
        if linea.startswith("Elapsed (wall clock) time"):
            segundos = 0.0
            for parte in linea.rsplit(": ", 1)[1].split(":"):
                segundos = segundos * 60 + float(parte)
        elif linea.startswith("Maximum resident set size"):
            rss = int(linea.rsplit(": ", 1)[1]) / 1024
    return segundos, rss


def comparar_verificacion(binario, trabajo, base):
    """La acción verificar sobre el archivo de la exportación contra 7zz t, alternados, con el
    archivo en la caché de páginas: el mejor tiempo de cada uno y su residente máximo."""
    zip_exportado = os.path.join(trabajo, "exportaciones", base + ".zip")
    with open(zip_exportado, "rb") as f:
        while f.read(1 << 24):
            pass
    v = {"verificar": float("inf"), "verificar_rss": 0, "siete_t": float("inf"), "siete_t_rss": 0}
    print("verificar contra 7zz t sobre el archivo de la exportación", flush=True)
    for _ in range(REPETICIONES_ZIP):
        s, m = medir_con_time([binario, "-accion", "verificar", "-db", base, "-password", PASSWORD], cwd=trabajo)
        v["verificar"], v["verificar_rss"] = min(v["verificar"], s), max(v["verificar_rss"], m)
        s, m = medir_con_time(["7zz", "t", f"-p{PASSWORD}", zip_exportado])
        v["siete_t"], v["siete_t_rss"] = min(v["siete_t"], s), max(v["siete_t_rss"], m)
    return v


def veredicto(ok):
    return "cumple" if ok else "NO CUMPLE"


def tabla_agenda(agendas):
    if agendas:
        print(f"\n{'citas':>9} {'binario':<8} {'pared s':>8} {'pdfs s':>7} {'páginas':>8} {'ms/pág':>7} "
              f"{'PDFs MB':>8} {'pico MB':>8} {'maxrss MB':>9}")
        for a in agendas:
            for clave in ("nuevo", "ref"):
                if clave in a:
                    f = a[clave]
                    print(f"{a['citas']:>9,} {'actual' if clave == 'nuevo' else 'antes':<8} {f['pared']:8.1f} "
                          f"{f['e']['duracion_segundos_pdfs']:7.2f} {f['paginas']:8,} {f['ms_pag']:7.3f} "
                          f"{f['e']['peso_pdfs_mb']:8.1f} {f['e']['pico_ram_mb']:8.1f} {f['rss']:9.1f}")
        print("solo el módulo agenda; actual con el límite de memoria por omisión, antes sin límite; ms/pág: "
              "duración de los PDFs entre las páginas de los tres reportes.")


def objetivos_agenda(agendas, identidad):
    """Objetivos de las agendas y del texto comparado; devuelve cuántos no se cumplen."""
    fallas = 0
    for a in agendas:
        pico = max(a["nuevo"]["rss"], a["nuevo"]["e"]["pico_ram_mb"])
        ok = pico < 64
        fallas += not ok
        print(f"  memoria, agenda de {a['citas']:,} citas: {pico:.1f} MB (tope 64): {veredicto(ok)}")
        if "ref" in a:
            ok = a["nuevo"]["ms_pag"] <= a["ref"]["ms_pag"] * 1.05
            fallas += not ok
            print(f"  tiempo por página, agenda de {a['citas']:,} citas: {a['nuevo']['ms_pag']:.3f} ms contra "
                  f"{a['ref']['ms_pag']:.3f} de antes (tope +5 % de ruido): {veredicto(ok)}")
    if len(agendas) > 1:
        chica, grande = agendas[0]["nuevo"]["rss"], agendas[-1]["nuevo"]["rss"]
        ok = abs(grande / chica - 1) <= 0.10
        fallas += not ok
        print(f"  memoria plana: max RSS {chica:.1f} MB a {agendas[0]['citas']:,} citas y {grande:.1f} MB a "
              f"{agendas[-1]['citas']:,} ({100 * (grande / chica - 1):+.1f} %, tope ±10 %): {veredicto(ok)}")
    for nombre, n, difs in identidad:
        ok = not difs
        fallas += not ok
        print(f"  mismo texto y páginas que antes, {nombre}: {n} PDF, {len(difs)} distintos: {veredicto(ok)}")
        for d in difs[:10]:
            print(f"    {d}")
    return fallas


def informe(filas, z, agendas, identidad):
    print()
    print(f"{'pacientes':>9} {'planes':<12} {'pared s':>8} {'total s':>8} {'pdfs s':>7} {'zip s':>7} "
          f"{'PDFs MB':>8} {'arch. MB':>9} {'ZIP MB':>8} {'pico MB':>8} {'maxrss MB':>9} {'pac/s':>6} "
          f"{'fase pac s':>10} {'ms/pac':>7} {'piso s':>7} {'fase/piso':>9}")
    for f in filas:
        e = f["e"]
        print(f"{f['n']:>9,} {f['plan']:<12} {f['pared']:8.1f} {e['duracion_segundos']:8.2f} "
              f"{e['duracion_segundos_pdfs']:7.2f} {e['duracion_segundos_compresion']:7.2f} {e['peso_pdfs_mb']:8.1f} "
              f"{e['peso_archivos_mb']:9.1f} {e['peso_zip_mb']:8.1f} {e['pico_ram_mb']:8.1f} {f['rss']:9.1f} "
              f"{f['n'] / f['fase']:6.1f} {f['fase']:10.2f} {1000 * f['fase'] / f['n']:7.2f} {f['piso']:7.2f} "
              f"{f['fase'] / f['piso']:9.2f}")
    print("\ntotal, pdfs, zip: duraciones del estatus; pico MB: pico_ram_mb del estatus; maxrss: máximo residente"
          " del proceso (kernel); fase pac: de \"Iniciando exportación de\" al fin del último paciente en la"
          " bitácora; piso: las mismas sentencias de esa fase repetidas sin PDF (piso_bench); pac/s: pacientes"
          " entre la fase de pacientes.")
    tabla_agenda(agendas)
    print("\nObjetivos:")
    fallas = objetivos_agenda(agendas, identidad)
    for f in filas:
        ok = f["fase"] / f["piso"] <= 1.15
        fallas += not ok
        print(f"  fase de pacientes sobre su piso, {f['n']:,} pacientes, {f['plan']}: {f['fase'] / f['piso']:.2f}"
              f" (tope 1.15): {veredicto(ok)}")
    for plan, _ in PLANES:
        propias = [f for f in filas if f["plan"] == plan]
        if len(propias) > 1:
            a, b = propias[0], propias[-1]
            razon = (b["fase"] / b["n"]) / (a["fase"] / a["n"])
            ok = abs(razon - 1) <= 0.10
            fallas += not ok
            print(f"  tiempo por paciente {a['n']:,} → {b['n']:,}, {plan}: {1000 * a['fase'] / a['n']:.2f} → "
                  f"{1000 * b['fase'] / b['n']:.2f} ms ({100 * (razon - 1):+.1f} %, tope ±10 %): {veredicto(ok)}")
    for f in filas:
        if f["plan"] != PLANES[0][0]:
            continue
        uno, cuatro = f["volcado"]
        razon = f["piso"] / uno
        ok = razon <= 4
        fallas += not ok
        print(f"  sentencias de la fase de pacientes (piso, {f['piso']:.2f} s) sobre mydumper -t 1 ({uno:.2f} s; "
              f"-t 4 {cuatro:.2f} s), {f['n']:,} pacientes: {razon:.2f} (tope 4): {veredicto(ok)}")
        if f["pared_ref"]:
            razon = f["pared"] / f["pared_ref"]
            tope = 0.2 if f["n"] >= 10000 else None
            if tope:
                ok = razon <= tope
                fallas += not ok
            print(f"  pared sobre la del binario de antes, {f['n']:,} pacientes: {f['pared']:.1f} / "
                  f"{f['pared_ref']:.1f} s = {razon:.2f}" + (f" (tope {tope}): {veredicto(ok)}" if tope else ""))
    mayor = max(f["n"] for f in filas)
    for f in filas:
        if f["n"] == mayor:
            pico = max(f["rss"], f["e"]["pico_ram_mb"])
            ok = pico < 64
            fallas += not ok
            print(f"  memoria, {f['n']:,} pacientes, {f['plan']}: {pico:.1f} MB (tope 64): {veredicto(ok)}")
    if z:
        print(f"\nZIP de la clínica mayor (PDFs y archivos del cliente): nuestro {z['propio2n']:.2f} s en dos hilos "
              f"en dos núcleos, {z['propio2']:.2f} s sin fijar, "
              f"{z['propio1']:.2f} s en un núcleo (mejor de {REPETICIONES_ZIP} alternados); 7zz -mmt=1 "
              f"{z['siete1']:.2f} s, -mmt=2 {z['siete2']:.2f} s; fase del ZIP dentro de la exportación "
              f"{z['exportacion2']:.2f} s")
        checks = [("un núcleo contra 7zz -mmt=1", z["siete1"] / z["propio1"], 2.0),
                  ("dos hilos en dos núcleos contra nuestro un núcleo", z["propio1"] / z["propio2n"], 1.9)]
        print(f"  dos hilos sin fijar contra nuestro un núcleo: {z['propio1'] / z['propio2']:.2f} veces")
        print(f"  dos hilos contra 7zz -mmt=2: {z['siete2'] / z['propio2']:.2f} veces")
        if "clientes_rapida" in z:
            print(f"  archivos del cliente solos ({z['clientes_mb']:.0f} MB, un núcleo): vía rápida "
                  f"{z['clientes_rapida']:.2f} s, nivel 5 {z['clientes_nivel5']:.2f} s, 7zz -mmt=1 "
                  f"{z['clientes_siete1']:.2f} s")
            checks.append(("archivos del cliente contra 7zz -mmt=1", z["clientes_siete1"] / z["clientes_rapida"], 5.0))
        if "verificar" in z:
            print(f"  verificar el archivo: {z['verificar']:.2f} s ({z['verificar_rss']:.1f} MB de residente "
                  f"máximo); 7zz t {z['siete_t']:.2f} s ({z['siete_t_rss']:.1f} MB), mejor de {REPETICIONES_ZIP}")
            checks.append(("verificar contra 7zz t", z["siete_t"] / z["verificar"], 2.0))
            ok = z["verificar_rss"] < 64
            fallas += not ok
            print(f"  memoria de verificar: {z['verificar_rss']:.1f} MB (tope 64): {veredicto(ok)}")
        for nombre, razon, tope in checks:
            ok = razon >= tope
            fallas += not ok
            print(f"  {nombre}: {razon:.2f} veces (mínimo {tope}): {veredicto(ok)}")
        if "clientes_rapida" in z:
            extra = 100 * (z["clientes_rapida_bytes"] / z["clientes_nivel5_bytes"] - 1)
            ok = extra <= 0.1
            fallas += not ok
            print(f"  tamaño con la vía rápida sobre nivel 5: {extra:+.3f} % (tope 0.1 %): {veredicto(ok)}")
    print(f"  {'todos se cumplen' if not fallas else f'{fallas} sin cumplir'}")


if __name__ == "__main__":
    main()
