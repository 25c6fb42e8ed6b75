#!/usr/bin/env python3
"""Revisa los enlaces relativos de documentos Markdown: cada archivo enlazado existe y cada
"#ancla" (en el mismo documento o en otro) es la de uno de sus títulos, como las arma GitHub.
Imprime cada enlace roto y termina con 1 si hay alguno. Uso: revisar_enlaces.py <archivo.md>..."""
import os
import re
import sys

ENLACE = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
CERCO = re.compile(r"^\s*(```|~~~)")


def lineas_fuera_de_cercos(texto):
    """Las líneas del documento que no están dentro de un bloque de código."""
    dentro = False
    for linea in texto.split("\n"):
        if CERCO.match(linea):
            dentro = not dentro
            continue
        if not dentro:
            yield linea


def ancla(titulo):
    """El ancla de un título: minúsculas, sin puntuación salvo "-" y "_", blancos como "-"."""
    t = titulo.strip().lower().replace("`", "")
    t = "".join(c for c in t if c.isalnum() or c in " -_")
    return t.replace(" ", "-")


def anclas(ruta, cache={}):
    if ruta not in cache:
        with open(ruta, encoding="utf-8") as f:
            texto = f.read()
        vistas, resultado = {}, set()
        for linea in lineas_fuera_de_cercos(texto):
            m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", linea)
            if not m:
                continue
            base = ancla(m.group(1))
            n = vistas.get(base, 0)
            vistas[base] = n + 1
            resultado.add(base if n == 0 else f"{base}-{n}")
        cache[ruta] = resultado
    return cache[ruta]


def rotos(ruta):
    with open(ruta, encoding="utf-8") as f:
        texto = f.read()
    carpeta = os.path.dirname(ruta)
    for linea in lineas_fuera_de_cercos(texto):
        for destino in ENLACE.findall(re.sub(r"`[^`]*`", "", linea)):
            if re.match(r"^[a-z]+:", destino):
                continue  # http:, https:, mailto:
            archivo, _, fragmento = destino.partition("#")
            objetivo = os.path.normpath(os.path.join(carpeta, archivo)) if archivo else ruta
            if not os.path.exists(objetivo):
                yield f"{ruta}: {destino}: no existe {objetivo}"
            elif fragmento and objetivo.endswith(".md") and fragmento not in anclas(objetivo):
                yield f"{ruta}: {destino}: {objetivo} no tiene el título #{fragmento}"


def main(rutas):
    malos = [r for ruta in rutas for r in rotos(ruta)]
    for m in malos:
        print(m)
    return 1 if malos else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
