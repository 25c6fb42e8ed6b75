#!/usr/bin/env python3
"""Arma el README que instala el paquete: el de quien usa el programa.

Uso: readme_usuario.py <README.md> <salida>

Quita las secciones de nivel 2 que hablan del repositorio ("Los dos comandos", "Desarrollo") y lo
que va entre <!-- repositorio --> y <!-- /repositorio -->.
"""
import sys

SECCIONES_DEL_REPOSITORIO = {"Los dos comandos", "Desarrollo"}


def readme_usuario(lineas):
    out = []
    saltando_seccion = False
    saltando_marca = False
    en_codigo = False
    for l in lineas:
        if l.startswith("```"):
            en_codigo = not en_codigo
        if not en_codigo and l.startswith("## "):
            saltando_seccion = l[3:].strip() in SECCIONES_DEL_REPOSITORIO
        if l.strip() == "<!-- repositorio -->":
            saltando_marca = True
            continue
        if l.strip() == "<!-- /repositorio -->":
            saltando_marca = False
            continue
        if not saltando_seccion and not saltando_marca:
            out.append(l)
    texto = "".join(out)
    while "\n\n\n" in texto:
        texto = texto.replace("\n\n\n", "\n\n")
    return texto.rstrip("\n") + "\n"


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        texto = readme_usuario(f.readlines())
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(texto)


if __name__ == "__main__":
    main()
