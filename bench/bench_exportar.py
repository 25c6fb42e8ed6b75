#!/usr/bin/env python3
"""Mide exportaciones completas con el binario: clínicas generadas con "general,agenda" y una
carpeta de archivos del cliente con "archivos". Lo llama scripts/bench-exportar.sh con el
servidor MariaDB de pruebas ya levantado."""
import argparse
import json
import os
import random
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


def exportar(binario, trabajo, base, modulos, clientes):
    os.makedirs(trabajo, exist_ok=True)
    enlace = os.path.join(trabajo, "assets")
    if not os.path.exists(enlace):
        os.symlink(os.path.join(RAIZ, "assets"), enlace)
    with open(os.path.join(trabajo, "config.json"), "w") as f:
        json.dump({"db": {"usuario": "exportador", "password": "clave_pruebas", "host": "127.0.0.1"},
                   "central": "CENTRAL", "limite_memoria_mb": 0, "clientes_dir": clientes}, f)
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


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--bin", required=True)
    a.add_argument("--pacientes", default="1000,4000")
    a.add_argument("--citas", type=int, default=8, help="citas de agenda por paciente")
    a.add_argument("--archivos-mb", type=int, default=1024)
    op = a.parse_args()
    binario = os.path.abspath(op.bin)
    tmp = tempfile.mkdtemp(prefix="bench-exportar-")
    filas = []
    try:
        for n in [int(x) for x in op.pacientes.split(",")]:
            base = f"bench_{n}"
            t0 = time.monotonic()
            crear_clinica(base, n, op.citas)
            print(f"clínica {base}: {n} pacientes, {n * op.citas} citas, cargada en {time.monotonic() - t0:.1f} s",
                  flush=True)
            trabajo = os.path.join(tmp, base)
            e, pared, rss = exportar(binario, trabajo, base, "general,agenda", os.path.join(tmp, "sin-clientes"))
            pags = paginas(os.path.join(trabajo, "exportaciones", base))
            filas.append((f"{n} pacientes, general,agenda", pared, e, rss, pags))
            shutil.rmtree(trabajo)
        clientes = os.path.join(tmp, "clientes")
        t0 = time.monotonic()
        total = carpeta_cliente(os.path.join(clientes, "bench_archivos"), op.archivos_mb)
        print(f"carpeta del cliente: {total / 1048576:.0f} MB, generada en {time.monotonic() - t0:.1f} s", flush=True)
        sql_root("CREATE DATABASE IF NOT EXISTS bench_archivos CHARACTER SET utf8mb4;")
        with open(os.path.join(RAIZ, "tests/db/esquema_clinica.sql"), "rb") as f:
            subprocess.run(["mariadb", "--no-defaults", f"--socket={SOCKET}", "-uroot", "bench_archivos"], stdin=f,
                           check=True)
        e, pared, rss = exportar(binario, os.path.join(tmp, "archivos"), "bench_archivos", "archivos", clientes)
        filas.append((f"archivos {total / 1048576:.0f} MB", pared, e, rss, 0))
        # Referencia sobre los mismos archivos: 7-Zip con AES-256, nivel 5, un hilo.
        salida7z = os.path.join(tmp, "ref.zip")
        t0 = time.monotonic()
        subprocess.run(["7zz", "a", "-tzip", "-mem=AES256", "-mx=5", "-mmt=1", "-pclave-bench", salida7z,
                        "bench_archivos"], cwd=clientes, check=True, capture_output=True)
        siete = time.monotonic() - t0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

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
    comp = filas[-1][2]["duracion_segundos_compresion"]
    print(f"\nZIP de los archivos del cliente: {comp:.2f} s; 7zz -mx=5 -mmt=1 sobre los mismos: {siete:.2f} s "
          f"(razón {siete / comp:.2f})")
    print("\npág/s: páginas de los reportes entre duracion_segundos_pdfs (incluye las consultas);"
          " pico MB: pico_ram_mb del estatus (muestras cada 500 ms); maxrss: máximo residente del kernel.")


if __name__ == "__main__":
    main()
