#!/usr/bin/env python3
"""Convierte la fuente del manual (doc/exportador.1.md) a roff de man(7).

Uso: manual_roff.py <fuente> <versión> <salida>

La fuente usa un Markdown reducido:
  % NOMBRE SECCIÓN | fecha | manual      primera línea: el encabezado .TH
  # TÍTULO                               sección (.SH)
  ## Título                              subsección (.SS)
  texto                                  párrafo (líneas seguidas se juntan)
  - elemento                             lista con viñetas (continuación con dos blancos)
  término / :   definición               lista de definiciones (.TP; continuación con cuatro blancos)
  ```  ...  ```                          bloque literal (sin formato, sin rellenar)
En línea: `código` y **negrita** en negrita, *cursiva* en cursiva. @VERSION@ es la versión.
"""

import re
import sys


def escapar(texto, literal=False):
    """Escapa para roff: barra inversa, guiones (signo menos) y comillas."""
    texto = texto.replace("\\", "\\e")
    if literal:
        texto = texto.replace("-", "\\-")
    return texto


def en_linea(texto):
    """Convierte `código`, **negrita** y *cursiva* a fuentes de roff."""
    salida = []
    i = 0
    patron = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*")
    for m in patron.finditer(texto):
        salida.append(escapar(texto[i : m.start()]))
        if m.group(1) is not None:
            salida.append("\\fB" + escapar(m.group(1), literal=True) + "\\fR")
        elif m.group(2) is not None:
            salida.append("\\fB" + escapar(m.group(2), literal=True) + "\\fR")
        else:
            salida.append("\\fI" + escapar(m.group(3)) + "\\fR")
        i = m.end()
    salida.append(escapar(texto[i:]))
    return "".join(salida)


def linea_roff(texto):
    """Una línea de texto que roff no tome por petición."""
    if texto.startswith((".", "'")):
        return "\\&" + texto
    return texto


def convertir(lineas, version):
    lineas = [l.rstrip("\n").replace("@VERSION@", version) for l in lineas]
    if not lineas or not lineas[0].startswith("% "):
        raise SystemExit("la primera línea debe ser el encabezado '% NOMBRE SECCIÓN | fecha | manual'")
    nombre_seccion, fecha, manual = [p.strip() for p in lineas[0][2:].split("|")]
    nombre, seccion = nombre_seccion.split()
    out = [
        # Declaración de codificación de man-db (manconv): el texto lleva acentos en UTF-8.
        "'\\\" -*- coding: UTF-8 -*-",
        '.\\" Generado por cmake/manual_roff.py desde doc/exportador.1.md; no editar.',
        '.TH %s %s "%s" "exportador %s" "%s"' % (nombre, seccion, fecha, version, manual),
        ".nh",  # sin guiones de partición: rutas y nombres de archivo quedan enteros
    ]
    parrafo = []
    seccion_actual = [""]

    def cerrar_parrafo():
        if parrafo:
            texto = linea_roff(en_linea(" ".join(parrafo)))
            if seccion_actual[0] == "NOMBRE":
                # "nombre \- resumen", como lo leen lexgrog y apropos
                texto = texto.replace(" - ", " \\- ", 1)
            else:
                out.append(".PP")
            out.append(texto)
            parrafo.clear()

    i = 1
    while i < len(lineas):
        l = lineas[i]
        if l.startswith("```"):
            cerrar_parrafo()
            out += [".PP", ".RS 4", ".nf"]
            i += 1
            while i < len(lineas) and not lineas[i].startswith("```"):
                out.append(linea_roff(escapar(lineas[i], literal=True)) if lineas[i] else "")
                i += 1
            out += [".fi", ".RE"]
            i += 1
            continue
        if l.startswith("## "):
            cerrar_parrafo()
            out.append(".SS " + en_linea(l[3:]))
        elif l.startswith("# "):
            cerrar_parrafo()
            seccion_actual[0] = l[2:].strip()
            out.append(".SH " + en_linea(l[2:]))
        elif l.startswith("- "):
            cerrar_parrafo()
            texto = [l[2:]]
            while i + 1 < len(lineas) and lineas[i + 1].startswith("  ") and lineas[i + 1].strip():
                i += 1
                texto.append(lineas[i].strip())
            out += [".IP \\(bu 2", linea_roff(en_linea(" ".join(texto)))]
        elif l.strip() and i + 1 < len(lineas) and lineas[i + 1].startswith(":   "):
            cerrar_parrafo()
            out += [".TP", linea_roff(en_linea(l.strip()))]
            i += 1
            texto = [lineas[i][4:]]
            while i + 1 < len(lineas) and lineas[i + 1].startswith("    ") and lineas[i + 1].strip():
                i += 1
                texto.append(lineas[i].strip())
            out.append(linea_roff(en_linea(" ".join(texto))))
        elif not l.strip():
            cerrar_parrafo()
        else:
            parrafo.append(l.strip())
        i += 1
    cerrar_parrafo()
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    fuente, version, salida = sys.argv[1:]
    with open(fuente, encoding="utf-8") as f:
        roff = convertir(f.readlines(), version)
    with open(salida, "w", encoding="utf-8") as f:
        f.write(roff)


if __name__ == "__main__":
    main()
