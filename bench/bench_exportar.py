#!/usr/bin/env python3
"""Mide exportaciones completas con el binario: clínicas generadas con "general,agenda" y con
"expedientes,caja" (más expedientes_bench sobre la misma base) y una carpeta de archivos del
cliente con "archivos". Lo llama scripts/bench-exportar.sh con el servidor MariaDB de pruebas ya
levantado."""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOCKET = os.path.join(os.environ.get("EXPORTADOR_DB_DIR", "/tmp/exportador-mariadb"), "mysqld.sock")


def sql_root(texto, base=None):
    args = ["mariadb", "--no-defaults", f"--socket={SOCKET}", "-uroot"] + ([base] if base else [])
    subprocess.run(args, input=texto.encode(), check=True)


def crear_clinica(base, pacientes, citas):
    sql_root(f"DROP DATABASE IF EXISTS `{base}`; CREATE DATABASE `{base}` CHARACTER SET utf8mb4;")
    with open(os.path.join(RAIZ, "tests/db/esquema_clinica.sql"), "rb") as f:
        subprocess.run(["mariadb", "--no-defaults", f"--socket={SOCKET}", "-uroot", base], stdin=f, check=True)
    gen = subprocess.Popen([sys.executable, os.path.join(RAIZ, "bench/generar_clinica.py"), "--pacientes",
                            str(pacientes), "--citas", str(citas), "--semilla", "1", "--central", "CENTRAL"],
                           stdout=subprocess.PIPE)
    subprocess.run(["mariadb", "--no-defaults", f"--socket={SOCKET}", "-uroot", base], stdin=gen.stdout, check=True)
    if gen.wait() != 0:
        raise SystemExit("el generador falló")


def carpeta_cliente(ruta, mb):
    """Archivos subidos: 60 % fotos (incompresibles), 40 % documentos de texto."""
    r = random.Random(1)
    palabras = [w.encode() for w in "paciente consulta diagnóstico tratamiento receta análisis "
                "radiografía clínica médico evolución control síntomas dosis".split()]
    total, i = 0, 0
    while total < mb * 1024 * 1024:
        i += 1
        sub = os.path.join(ruta, f"Carpeta {i % 20:02d} — ñandú")
        os.makedirs(sub, exist_ok=True)
        if i % 5 < 3:
            tam = r.randint(1, 6) * 1024 * 1024
            datos = r.randbytes(tam)
            nombre = f"Foto {i} José.jpg"
        else:
            tam = r.randint(200, 2000) * 1024
            bloque = b" ".join(r.choice(palabras) for _ in range(4000)) + b"\n"
            datos = (bloque * (tam // len(bloque) + 1))[:tam]
            nombre = f"Documento {i} Núñez.txt"
        with open(os.path.join(sub, nombre), "wb") as f:
            f.write(datos)
        total += tam
    return total


def preparar_trabajo(trabajo, clientes):
    """Carpeta de trabajo del binario: assets/ enlazado y config.json con clientes_dir."""
    os.makedirs(trabajo, exist_ok=True)
    enlace = os.path.join(trabajo, "assets")
    if not os.path.exists(enlace):
        os.symlink(os.path.join(RAIZ, "assets"), enlace)
    with open(os.path.join(trabajo, "config.json"), "w") as f:
        json.dump({"db": {"usuario": "exportador", "password": "clave_pruebas", "host": "127.0.0.1"},
                   "central": "CENTRAL", "limite_memoria_mb": 0, "clientes_dir": clientes}, f)


def exportar(binario, trabajo, base, modulos, clientes):
    preparar_trabajo(trabajo, clientes)
    t0 = time.monotonic()
    p = subprocess.Popen([binario, "-accion", "exportar", "-db", base, "-modulos", modulos, "-password",
                          "clave-bench"], cwd=trabajo, stderr=subprocess.PIPE)
    error = p.stderr.read()
    _, estado, uso = os.wait4(p.pid, 0)
    pared = time.monotonic() - t0
    with open(os.path.join(trabajo, "exportaciones/estatus.json")) as f:
        e = json.load(f)
    if os.waitstatus_to_exitcode(estado) != 0 or e["estatus"] != "COMPLETADO":
        raise SystemExit(f"exportación fallida: {e['mensaje']}\n{error.decode()}")
    return e, pared, uso.ru_maxrss  # KiB, máximo residente de este proceso


def paginas(carpeta):
    n = 0
    for raiz, _, archivos in os.walk(carpeta):
        for a in archivos:
            if a.endswith(".pdf"):
                salida = subprocess.run(["qpdf", "--show-npages", os.path.join(raiz, a)], capture_output=True)
                n += int(salida.stdout)
    return n


LINEA_BITACORA = re.compile(r"^\[[^\]]*\] (\S+)\s+(.*)$")
MARCA_PACIENTE = re.compile(r"^\[\d+/\d+\] (.*)$")


def sentencias_por_paciente(ruta):
    """Las líneas SQL de la bitácora agrupadas bajo la marca "[i/n] <código> - <nombre>" de cada
    paciente, en orden: lista de (marca sin el contador, [sentencias])."""
    bloques = []
    with open(ruta, encoding="utf-8", errors="replace") as f:
        for linea in f:
            m = LINEA_BITACORA.match(linea.rstrip("\n"))
            if not m:
                continue
            nivel, texto = m.groups()
            marca = MARCA_PACIENTE.match(texto) if nivel == "INFO" else None
            if marca:
                bloques.append((marca.group(1), []))
            elif nivel == "SQL" and bloques:
                bloques[-1][1].append(texto)
    return bloques


def revisar_sentencias(bench, base, bitacora_exportacion, tmp, n=3):
    """Compara las sentencias de los primeros n pacientes en la bitácora de la exportación con las
    de una pasada de consultas de expedientes_bench; termina si difieren."""
    propia = os.path.join(tmp, f"{base}-bench.log")
    subprocess.run([bench, base, str(n), "--bitacora", propia], check=True, capture_output=True)
    esperado = sentencias_por_paciente(bitacora_exportacion)[:n]
    obtenido = sentencias_por_paciente(propia)
    if len(esperado) < n or len(obtenido) != n:
        raise SystemExit(f"{base}: bitácoras incompletas ({len(esperado)} y {len(obtenido)} pacientes)")
    for (marca_e, sql_e), (marca_o, sql_o) in zip(esperado, obtenido):
        if marca_e != marca_o:
            raise SystemExit(f"{base}: pacientes distintos: {marca_e!r} y {marca_o!r}")
        if sql_e != sql_o:
            for i in range(max(len(sql_e), len(sql_o))):
                a = sql_e[i] if i < len(sql_e) else "(nada)"
                b = sql_o[i] if i < len(sql_o) else "(nada)"
                if a != b:
                    raise SystemExit(f"{base}, paciente {marca_e}: la sentencia {i + 1} difiere\n"
                                     f"  exportación: {a[:200]}\n  expedientes_bench: {b[:200]}")
    return sum(len(sql) for _, sql in esperado)


def paginas_pdfs(bench, archivos):
    """Páginas y bytes de cada PDF según expedientes_bench --paginas: {ruta: (páginas, bytes)}."""
    info = {}
    for i in range(0, len(archivos), 500):
        salida = subprocess.run([bench, "--paginas"] + archivos[i:i + 500], check=True, capture_output=True,
                                text=True).stdout
        for linea in salida.splitlines():
            pags, tam, ruta = linea.split("\t", 2)
            info[ruta] = (int(pags), int(tam))
    if len(info) != len(archivos):
        raise SystemExit(f"expedientes_bench --paginas contó {len(info)} de {len(archivos)} PDFs")
    return info


def revisar_paginas(info, muestra):
    """Las páginas de la muestra según qpdf deben ser las de expedientes_bench; termina si no."""
    for ruta in muestra:
        qpdf = int(subprocess.run(["qpdf", "--show-npages", ruta], check=True, capture_output=True).stdout)
        if qpdf != info[ruta][0]:
            raise SystemExit(f"{ruta}: qpdf cuenta {qpdf} páginas, expedientes_bench {info[ruta][0]}")
    return len(muestra)


def documentos_pacientes(bench, carpeta):
    """Páginas de todos los PDFs de la exportación por paciente y bytes por página de los
    expedientes, con el conteo revisado con qpdf sobre una muestra."""
    pdfs = sorted(os.path.join(raiz, a) for raiz, _, archivos in os.walk(carpeta) for a in archivos
                  if a.endswith(".pdf"))
    info = paginas_pdfs(bench, pdfs)
    expedientes = [r for r in pdfs if r.endswith(" - Expediente.pdf")]
    if not expedientes:
        raise SystemExit(f"{carpeta}: sin expedientes")
    por_pagina = {r: info[r][1] / info[r][0] for r in expedientes}
    caja = [r for r in pdfs if r.endswith(" - Caja.pdf")]
    muestra = set(expedientes[:5] + caja[:2])
    muestra.add(max(por_pagina, key=por_pagina.get))
    muestra.add(max(expedientes, key=lambda r: info[r][0]))
    revisadas = revisar_paginas(info, sorted(muestra))
    return {"paginas": sum(p for p, _ in info.values()), "expedientes": len(expedientes),
            "bytes_pagina_max": max(por_pagina.values()),
            "bytes_pagina_media": sum(por_pagina.values()) / len(por_pagina), "revisadas_qpdf": revisadas}


def expedientes_bench(bench, base):
    """Corre expedientes_bench sobre la base, muestra su salida y devuelve su línea resumen."""
    salida = subprocess.run([bench, base], check=False, capture_output=True, text=True)
    print(salida.stdout, end="", flush=True)
    if salida.returncode != 0:
        raise SystemExit(f"expedientes_bench {base} terminó con {salida.returncode}: {salida.stderr}"
                         "(una falla de consulta o de PDF termina sin mensaje; repetir con --bitacora)")
    for linea in salida.stdout.splitlines():
        if linea.startswith("resumen: "):
            return {k: float(v) for k, v in (par.split("=") for par in linea[len("resumen: "):].split())}
    raise SystemExit(f"expedientes_bench {base}: sin línea resumen")


def veredicto(ok):
    return "cumple" if ok else "NO CUMPLE"


def imprimir_objetivos(pacientes):
    """Los objetivos de los módulos por paciente con sus cifras; devuelve cuántos no se cumplen."""
    fallas = 0
    print("\nObjetivos de expedientes,caja:")
    if len(pacientes) > 1:
        a, b = pacientes[0], pacientes[-1]
        razon = b["ms_paciente"] / a["ms_paciente"]
        ok = abs(razon - 1) <= 0.10
        fallas += not ok
        print(f"  tiempo por paciente de la exportación: {a['n']} → {b['n']} pacientes, {a['ms_paciente']:.2f} → "
              f"{b['ms_paciente']:.2f} ms ({100 * (razon - 1):+.1f} %, tope ±10 %): {veredicto(ok)}"
              f" (expedientes_bench completo: {a['completo_ms']:.2f} → {b['completo_ms']:.2f} ms)")
    for p in pacientes:
        # El trabajo propio se mide en CPU del proceso: la diferencia de tiempos de pared entre las
        # pasadas incluye además esperas al servidor que varían con la carga de la máquina.
        ok = p["cpu_propio_pct"] < 20
        fallas += not ok
        print(f"  trabajo propio, {p['n']} pacientes: {p['cpu_propio_ms']:.2f} ms de CPU de {p['completo_ms']:.2f} "
              f"ms por paciente ({p['cpu_propio_pct']:.1f} %, tope 20 %): {veredicto(ok)}"
              f" (en tiempo de pared {p['propio_ms']:.2f} ms, {p['propio_pct']:.1f} %)")
    for p in pacientes:
        ok = p["pico"] < 64 and p["rss"] < 64
        fallas += not ok
        print(f"  memoria, {p['n']} pacientes: pico_ram_mb {p['pico']:.1f}, max RSS {p['rss']:.1f} MB "
              f"(tope 64 MB): {veredicto(ok)}")
    for p in pacientes:
        ok = p["bytes_pagina_max"] <= 30 * 1024
        fallas += not ok
        print(f"  expediente más pesado, {p['n']} pacientes: {p['bytes_pagina_max'] / 1024:.1f} KB/página "
              f"(media {p['bytes_pagina_media'] / 1024:.1f}, tope 30 KB): {veredicto(ok)}")
    return fallas


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--bin", required=True)
    a.add_argument("--pacientes", default="1000,4000")
    a.add_argument("--citas", type=int, default=8, help="citas de agenda por paciente")
    a.add_argument("--archivos-mb", type=int, default=1024)
    a.add_argument("--sin-archivos", action="store_true", help="sin la corrida de archivos del cliente")
    a.add_argument("--prefijo", default="bench_", help="prefijo de las bases generadas")
    a.add_argument("--bench", help="expedientes_bench (por omisión, bench/ junto al binario)")
    op = a.parse_args()
    binario = os.path.abspath(op.bin)
    bench = os.path.abspath(op.bench or os.path.join(os.path.dirname(binario), "bench", "expedientes_bench"))
    tmp = tempfile.mkdtemp(prefix="bench-exportar-")
    filas = []
    pacientes = []
    siete = None
    try:
        for n in [int(x) for x in op.pacientes.split(",")]:
            base = f"{op.prefijo}{n}"
            t0 = time.monotonic()
            crear_clinica(base, n, op.citas)
            print(f"clínica {base}: {n} pacientes, {n * op.citas} citas, cargada en {time.monotonic() - t0:.1f} s",
                  flush=True)
            trabajo = os.path.join(tmp, base)
            e, pared, rss = exportar(binario, trabajo, base, "general,agenda", os.path.join(tmp, "sin-clientes"))
            pags = paginas(os.path.join(trabajo, "exportaciones", base))
            filas.append((f"{n} pacientes, general,agenda", pared, e, rss, pags))
            shutil.rmtree(trabajo)

            trabajo = os.path.join(tmp, base + "-pacientes")
            e, pared, rss = exportar(binario, trabajo, base, "expedientes,caja", os.path.join(tmp, "sin-clientes"))
            docs = documentos_pacientes(bench, os.path.join(trabajo, "exportaciones", base))
            revisadas = revisar_sentencias(bench, base, os.path.join(trabajo, "exportaciones/exportacion.log"), tmp)
            print(f"{base}: sentencias de los 3 primeros pacientes iguales en la bitácora y en expedientes_bench "
                  f"({revisadas}); páginas de {docs['revisadas_qpdf']} PDFs iguales con qpdf", flush=True)
            filas.append((f"{n} pacientes, expedientes,caja", pared, e, rss, docs["paginas"]))
            shutil.rmtree(trabajo)
            r = expedientes_bench(bench, base)
            pdfs = e["duracion_segundos_pdfs"]
            pacientes.append(dict(r, n=n, pared=pared, pdfs=pdfs, ms_paciente=1000 * pdfs / n,
                                  pico=e["pico_ram_mb"], rss=rss / 1024, **docs))
        if op.sin_archivos:
            return informe(filas, pacientes, None)
        clientes = os.path.join(tmp, "clientes")
        base = f"{op.prefijo}archivos"
        t0 = time.monotonic()
        total = carpeta_cliente(os.path.join(clientes, base), op.archivos_mb)
        print(f"carpeta del cliente: {total / 1048576:.0f} MB, generada en {time.monotonic() - t0:.1f} s", flush=True)
        sql_root(f"CREATE DATABASE IF NOT EXISTS `{base}` CHARACTER SET utf8mb4;")
        with open(os.path.join(RAIZ, "tests/db/esquema_clinica.sql"), "rb") as f:
            subprocess.run(["mariadb", "--no-defaults", f"--socket={SOCKET}", "-uroot", base], stdin=f,
                           check=True)
        e, pared, rss = exportar(binario, os.path.join(tmp, "archivos"), base, "archivos", clientes)
        filas.append((f"archivos {total / 1048576:.0f} MB", pared, e, rss, 0))
        # Referencia sobre los mismos archivos: 7-Zip con AES-256, nivel 5, un hilo.
        salida7z = os.path.join(tmp, "ref.zip")
        t0 = time.monotonic()
        subprocess.run(["7zz", "a", "-tzip", "-mem=AES256", "-mx=5", "-mmt=1", "-pclave-bench", salida7z,
                        base], cwd=clientes, check=True, capture_output=True)
        siete = time.monotonic() - t0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    informe(filas, pacientes, siete)


def informe(filas, pacientes, siete):
    """Las tablas y los objetivos; siete es el tiempo de 7zz (None sin corrida de archivos)."""
    print()
    print(f"{'corrida':<30} {'pared s':>8} {'pdfs s':>7} {'zip s':>7} {'PDFs MB':>8} {'arch. MB':>9} "
          f"{'ZIP MB':>8} {'pico MB':>8} {'maxrss MB':>9} {'páginas':>8} {'pág/s':>7} {'MB/s zip':>8}")
    for nombre, pared, e, rss, pags in filas:
        pdfs, comp = e["duracion_segundos_pdfs"], e["duracion_segundos_compresion"]
        ritmo = f"{pags / pdfs:7.0f}" if pags and pdfs > 0 else f"{'-':>7}"
        mbs = (e["peso_pdfs_mb"] + e["peso_archivos_mb"]) / comp if comp > 0 else 0
        rss_txt = f"{rss / 1024:9.1f}"
        print(f"{nombre:<30} {pared:8.2f} {pdfs:7.2f} {comp:7.2f} {e['peso_pdfs_mb']:8.2f} "
              f"{e['peso_archivos_mb']:9.2f} {e['peso_zip_mb']:8.2f} {e['pico_ram_mb']:8.2f} {rss_txt} "
              f"{pags:8d} {ritmo} {mbs:8.1f}")
    if siete is not None:
        comp = filas[-1][2]["duracion_segundos_compresion"]
        print(f"\nZIP de los archivos del cliente: {comp:.2f} s; 7zz -mx=5 -mmt=1 sobre los mismos: {siete:.2f} s "
              f"(razón {siete / comp:.2f})")
    print("\npág/s: páginas de los reportes entre duracion_segundos_pdfs (incluye las consultas);"
          " pico MB: pico_ram_mb del estatus (muestras cada 500 ms); maxrss: máximo residente del kernel.")
    if not pacientes:
        return
    print(f"\n{'expedientes,caja':<18} {'pared s':>8} {'pdfs s':>7} {'pac/s':>7} {'ms/pac':>7} {'consultas':>9} "
          f"{'completo':>9} {'propio':>7} {'propio %':>8} {'CPU prop':>8} {'CPU %':>6} {'pico MB':>8} {'maxrss MB':>9} {'B/pág máx':>9} "
          f"{'B/pág media':>11}")
    for p in pacientes:
        print(f"{str(p['n']) + ' pacientes':<18} {p['pared']:8.2f} {p['pdfs']:7.2f} {p['n'] / p['pdfs']:7.1f} "
              f"{p['ms_paciente']:7.2f} {p['consultas_ms']:9.2f} {p['completo_ms']:9.2f} {p['propio_ms']:7.2f} "
              f"{p['propio_pct']:8.1f} {p['cpu_propio_ms']:8.2f} {p['cpu_propio_pct']:6.1f} {p['pico']:8.2f} {p['rss']:9.1f} {p['bytes_pagina_max']:9.0f} "
              f"{p['bytes_pagina_media']:11.0f}")
    print("\npac/s y ms/pac: de duracion_segundos_pdfs de la exportación; consultas, completo y propio: ms por"
          " paciente de expedientes_bench (mejor de dos pasadas; propio = completo − consultas; CPU prop: lo"
          " mismo en CPU del proceso); B/pág: bytes por"
          " página de los expedientes de la exportación.")
    fallas = imprimir_objetivos(pacientes)
    print(f"  {'todos se cumplen' if not fallas else f'{fallas} sin cumplir'}")


if __name__ == "__main__":
    main()
