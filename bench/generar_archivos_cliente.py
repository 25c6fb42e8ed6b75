#!/usr/bin/env python3
"""Genera una carpeta de archivos subidos por una clínica para el benchmark de "archivos".

Uso: generar_archivos_cliente.py <carpeta> --mb 2048 [--semilla 1] [--hilos 2] [--revisar]

Por bytes, cerca de 70 % son fotos y escaneos (JPEG y PNG, ya comprimidos) y el resto PDF,
documentos de oficina (.docx, .xlsx) y texto (.txt, .csv, .rtf). Primero arma un juego base de
archivos distintos (las imágenes las dibujan pdftoppm y, las de grises, pdftocairo desde PDF
mínimos) y luego llena el tamaño con copias de ese juego bajo otros nombres y carpetas de
pacientes. Con la misma semilla salen los mismos nombres, bytes y fechas. Imprime una línea por
clase, el total y qué tanto comprime zlib nivel 5 los primeros 64 KiB de una muestra de cada
clase. --revisar pasa además qpdf --check, pdftotext y python3 -m zipfile -t sobre el juego base
y recorre la carpeta terminada.
"""
import argparse
import concurrent.futures
import csv
import io
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import zipfile
import zlib
from xml.sax.saxutils import escape

MB = 1024 * 1024

# Parte de los bytes de cada clase; fotos y escaneos suman 70 %.
PARTES = {"fotos": 0.50, "escaneos": 0.20, "pdf": 0.18, "documentos": 0.08, "texto": 0.04}

NOMBRES = ["José", "María", "Sofía", "Raúl", "Lucía", "Jesús", "Inés", "Andrés", "Begoña", "Ramón",
           "Mónica", "Óscar", "Ángela", "Tomás", "Verónica", "Martín", "Noemí", "Héctor", "Julián",
           "Rocío"]
APELLIDOS = ["Núñez", "Pérez", "López", "García", "Hernández", "Martínez", "Ruiz", "Díaz", "Muñoz",
             "Sánchez", "Gómez", "Ibáñez", "Peña", "Jiménez", "Álvarez", "Cortés", "Ordóñez",
             "Méndez", "Rodríguez", "Gutiérrez"]
ZONAS = ["tórax", "rodilla derecha", "mano izquierda", "columna lumbar", "cráneo", "abdomen",
         "pie derecho", "hombro izquierdo", "cadera", "muñeca", "región lumbar", "órbita"]
MOTIVOS = ["dolor abdominal de tipo cólico", "cefalea intensa", "tos persistente",
           "control de diabetes", "revisión postoperatoria", "lumbalgia",
           "fiebre y malestar general", "control prenatal", "una lesión en la piel",
           "dolor de rodilla al subir escaleras", "mareo y náusea", "ardor al orinar"]
HALLAZGOS = ["abdomen blando, depresible, sin datos de irritación peritoneal",
             "campos pulmonares con buena entrada y salida de aire",
             "herida quirúrgica limpia, sin datos de infección",
             "marcha sin alteraciones y fuerza muscular conservada",
             "faringe hiperémica, sin exudado", "ruidos cardiacos rítmicos, de buena intensidad",
             "edema leve en ambos tobillos", "lesión eritematosa de bordes bien definidos"]
MEDICAMENTOS = ["paracetamol 500 mg", "ibuprofeno 400 mg", "amoxicilina 500 mg",
                "metformina 850 mg", "losartán 50 mg", "omeprazol 20 mg", "naproxeno 250 mg",
                "loratadina 10 mg"]
DIAGNOSTICOS = ["Hipertensión arterial sistémica", "Diabetes mellitus tipo 2",
                "Infección de vías respiratorias altas", "Gastritis crónica", "Lumbalgia mecánica",
                "Esguince de tobillo grado I", "Dermatitis de contacto", "Cistitis aguda"]
ESTUDIOS = [("Glucosa en ayuno", "mg/dL", 70, 110), ("Hemoglobina", "g/dL", 12, 17),
            ("Colesterol total", "mg/dL", 120, 240), ("Triglicéridos", "mg/dL", 50, 200),
            ("Creatinina", "mg/dL", 0.6, 1.3), ("Ácido úrico", "mg/dL", 3, 7.5),
            ("Leucocitos", "miles/µL", 4, 11), ("Plaquetas", "miles/µL", 150, 450),
            ("Hemoglobina glucosilada", "%", 4.5, 9), ("Sodio", "mmol/L", 135, 145)]
CLINICAS = ["Clínica San José", "Centro Médico Núñez", "Laboratorio Clínico Peña",
            "Radiología e Imagen del Bajío", "Consultorio Médico Ángeles"]
TITULOS = ["Resultados de laboratorio", "Receta médica", "Consentimiento informado",
           "Nota de evolución", "Constancia médica", "Interpretación radiológica",
           "Solicitud de estudios"]


# Vocabulario de las notas libres: con él el texto comprime como prosa y no como plantilla.
VOCABULARIO = """
de la que el en y a los se del las por un para con no una su al lo como más pero sus le ya o
este sí porque esta entre cuando muy sin sobre también me hasta hay donde quien desde todo nos
durante todos uno les ni contra otros ese eso ante ellos e esto antes algunos qué unos otro otras
paciente dolor días semanas meses años tratamiento consulta control revisión estudio estudios
resultado resultados laboratorio análisis muestra sangre orina glucosa presión arterial pulso
temperatura peso talla índice masa corporal cintura cadera abdomen tórax cabeza cuello espalda
brazo pierna rodilla tobillo hombro codo muñeca mano pie columna piel mucosa garganta oído nariz
ojo visión audición sueño apetito ánimo ansiedad tristeza estrés cansancio fatiga debilidad mareo
vértigo náusea vómito diarrea estreñimiento fiebre escalofríos tos flema disnea sibilancias
palpitaciones edema inflamación enrojecimiento comezón ardor hormigueo adormecimiento rigidez
molestia intensidad frecuencia duración inicio evolución mejoría empeoramiento recaída alivio
reposo ejercicio caminata dieta alimentación agua azúcar sal grasa fruta verdura harina refresco
alcohol tabaco café medicamento medicamentos dosis tableta cápsula jarabe gotas pomada crema
inyección vacuna receta indicación indicaciones cita próxima cada horas mañana tarde noche
ayuno después comida cena desayuno hoy ayer semana mes año previo previa anterior actual nuevo
nueva persistente intermitente leve moderado moderada severo severa agudo aguda crónico crónica
derecho derecha izquierdo izquierda bilateral superior inferior anterior posterior lateral
normal normales alterado alterada elevado elevada bajo baja estable inestable adecuado adecuada
buena bueno mala malo regular favorable desfavorable probable posible descartado confirmado
refiere niega acude presenta manifiesta comenta señala indica solicita sugiere recomienda
continúa suspende inicia ajusta aumenta disminuye mantiene valora explora encuentra observa
palpa ausculta revisa explica comprende acepta firma entrega trae olvida tolera mejora empeora
familiar madre padre hermano hermana hijo hija esposo esposa abuelo abuela antecedentes
hipertensión diabetes asma alergia alergias cirugía fractura hospitalización infección anemia
obesidad colesterol triglicéridos tiroides migraña gastritis colitis artritis osteoporosis
embarazo parto lactancia menstruación anticonceptivo ultrasonido radiografía tomografía
resonancia electrocardiograma biometría química perfil cultivo referencia especialista
cardiólogo dermatólogo ginecólogo pediatra nutrióloga psicóloga urgencias hospital clínica
farmacia seguro trabajo escuela casa familia situación económica traslado teléfono correo
""".split()


def nombre_persona(r):
    return f"{r.choice(NOMBRES)} {r.choice(APELLIDOS)} {r.choice(APELLIDOS)}"


def fecha(r):
    return f"{r.randint(1, 28):02d}/{r.randint(1, 12):02d}/{r.randint(2019, 2024)}"


def nota_libre(r):
    """Oración libre con palabras del vocabulario; un tercio son las 60 más comunes."""
    palabras = [VOCABULARIO[r.randrange(60 if r.random() < 0.35 else len(VOCABULARIO))]
                for _ in range(r.randint(6, 20))]
    if r.random() < 0.4:
        palabras.insert(r.randrange(len(palabras)), str(r.randint(2, 250)))
    oracion = " ".join(palabras)
    return oracion[0].upper() + oracion[1:] + r.choice([".", ".", ".", "; ", ", sin cambios."])


def frase(r):
    """Una oración clínica en español armada al azar: de plantilla o libre."""
    eleccion = r.randrange(20)
    if eleccion >= 8:
        return nota_libre(r)
    if eleccion == 0:
        return (f"Paciente {r.choice(['masculino', 'femenino'])} de {r.randint(3, 90)} años que "
                f"acude por {r.choice(MOTIVOS)}.")
    if eleccion == 1:
        return (f"Refiere {r.choice(MOTIVOS)} de {r.randint(1, 30)} días de evolución, "
                f"{r.choice(['de intensidad moderada', 'que cede con reposo', 'sin mejoría'])}.")
    if eleccion == 2:
        return f"A la exploración física se encuentra {r.choice(HALLAZGOS)}."
    if eleccion == 3:
        return (f"Se indica {r.choice(MEDICAMENTOS)} cada {r.choice([6, 8, 12, 24])} horas por "
                f"{r.randint(3, 14)} días.")
    if eleccion == 4:
        return (f"Tensión arterial {r.randint(100, 160)}/{r.randint(60, 100)} mmHg, frecuencia "
                f"cardiaca {r.randint(55, 110)} lpm, temperatura {r.uniform(36, 39):.1f} °C.")
    if eleccion == 5:
        return f"Diagnóstico: {r.choice(DIAGNOSTICOS)}."
    if eleccion == 6:
        return (f"Se solicita {r.choice(ESTUDIOS)[0].lower()} y se cita a revisión en "
                f"{r.randint(1, 6)} semanas.")
    return ("Se explican al paciente el pronóstico y las señales de alarma; comprende y acepta el "
            "tratamiento.")


def parrafo(r):
    return " ".join(frase(r) for _ in range(r.randint(2, 6)))


def semilla_de(semilla, *partes):
    return random.Random("-".join(str(p) for p in (semilla, *partes)))


# --- PDF mínimo ---------------------------------------------------------------------------------


def escribir_pdf(ruta, objetos, info=None):
    """Escribe un PDF con su tabla xref; objetos[i] es el objeto i + 1 (el 1 es el catálogo): bytes
    de un diccionario o (diccionario sin <<>>, datos) de un flujo."""
    with open(ruta, "wb") as f:
        f.write(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
        desplazamientos = []
        for i, obj in enumerate(objetos, 1):
            desplazamientos.append(f.tell())
            f.write(b"%d 0 obj\n" % i)
            if isinstance(obj, tuple):
                dic, datos = obj
                f.write(b"<<" + dic + b"/Length %d>>\nstream\n" % len(datos))
                f.write(datos)
                f.write(b"\nendstream")
            else:
                f.write(obj)
            f.write(b"\nendobj\n")
        xref = f.tell()
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objetos) + 1))
        for d in desplazamientos:
            f.write(b"%010d 00000 n \n" % d)
        f.write(b"trailer\n<</Size %d/Root 1 0 R" % (len(objetos) + 1))
        if info:
            f.write(b"/Info %d 0 R" % info)
        f.write(b">>\nstartxref\n%d\n%%%%EOF\n" % xref)


def cadena_pdf(s):
    """Cadena literal de PDF en WinAnsi (la codificación de la Helvetica estándar)."""
    b = s.encode("cp1252")
    return b"(" + b.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def cadena_utf16(s):
    return b"<FEFF" + s.encode("utf-16-be").hex().upper().encode() + b">"


FUENTES = (b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
           b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica-Bold/Encoding/WinAnsiEncoding>>")


def texto(x, y, tam, s, negrita=False):
    return b"BT /F%d %g Tf %g %g Td %s Tj ET\n" % (2 if negrita else 1, tam, x, y, cadena_pdf(s))


def lineas(x, y, tam, interlineado, renglones):
    partes = [b"BT /F1 %g Tf %g TL %g %g Td\n" % (tam, interlineado, x, y)]
    partes += [cadena_pdf(s) + b" '\n" for s in renglones]
    return b"".join(partes) + b"ET\n"


def circulo(cx, cy, radio):
    k = 0.5523 * radio
    return (b"%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c "
            b"%g %g %g %g %g %g c f\n" % (
                cx + radio, cy, cx + radio, cy + k, cx + k, cy + radio, cx, cy + radio,
                cx - k, cy + radio, cx - radio, cy + k, cx - radio, cy,
                cx - radio, cy - k, cx - k, cy - radio, cx, cy - radio,
                cx + k, cy - radio, cx + radio, cy - k, cx + radio, cy))


def firma(r, x, y):
    """Trazo a mano de una firma en tinta azul."""
    partes = [b"q 0.1 0.2 0.65 RG 1.1 w 1 J %g %g m\n" % (x, y)]
    for _ in range(r.randint(5, 9)):
        x += r.uniform(12, 28)
        partes.append(b"%g %g %g %g %g %g c\n" % (
            x - r.uniform(5, 20), y + r.uniform(-25, 25), x - r.uniform(0, 8),
            y + r.uniform(-20, 20), x, y + r.uniform(-8, 8)))
    return b"".join(partes) + b"S Q\n"


def encabezado(r, ancho, alto, color, clinica, titulo, paciente):
    """Encabezado de documento: logotipo, clínica, título y datos del paciente. Devuelve las
    operaciones y la altura donde sigue el cuerpo."""
    c = [r.uniform(0.1, 0.8) for _ in range(3)] if color else [0.35] * 3
    ops = [b"q %g %g %g rg %s Q\n" % (*c, circulo(72, alto - 70, 22))]
    ops.append(b"q %g %g %g rg 50 %g %g 3 re f Q\n" % (*c, alto - 105, ancho - 100))
    ops.append(texto(104, alto - 66, 15, clinica, True))
    ops.append(texto(104, alto - 84, 8.5, f"Av. Hidalgo {r.randint(10, 2999)}, col. Centro. "
                     f"Tel. 33 {r.randint(1000, 9999)} {r.randint(1000, 9999)}"))
    ops.append(texto(50, alto - 135, 13, titulo, True))
    ops.append(texto(50, alto - 155, 10, f"Paciente: {paciente}    Fecha: {fecha(r)}    "
                     f"Expediente: {r.randint(1000, 99999)}"))
    return b"".join(ops), alto - 185


def cuerpo_texto(r, n):
    """n renglones de párrafos clínicos cortados a lo ancho de una página."""
    renglones = []
    while len(renglones) < n:
        renglones += textwrap.wrap(parrafo(r), 92) + [""]
    return renglones[:n]


def tabla_laboratorio(r, x, y, filas):
    ops = [texto(x, y, 9.5, "Estudio", True), texto(x + 200, y, 9.5, "Resultado", True),
           texto(x + 290, y, 9.5, "Unidad", True), texto(x + 370, y, 9.5, "Referencia", True)]
    for i in range(filas):
        nombre, unidad, bajo, alto = r.choice(ESTUDIOS)
        yy = y - 16 * (i + 1)
        valor = r.uniform(bajo * 0.8, alto * 1.2)
        ops += [texto(x, yy, 9.5, nombre), texto(x + 200, yy, 9.5, f"{valor:.1f}"),
                texto(x + 290, yy, 9.5, unidad), texto(x + 370, yy, 9.5, f"{bajo} – {alto}")]
    return b"".join(ops), y - 16 * (filas + 2)


# --- Imágenes -----------------------------------------------------------------------------------


def imagen_foto(r, ancho, alto, ruido):
    """RGB crudo de una imagen tipo foto: degradados suaves y figuras con ruido de 0 a `ruido`."""
    tope = 255 - ruido
    tablas = {}

    def desplazada(delta):
        t = tablas.get(delta)
        if t is None:
            t = tablas[delta] = bytes(min(tope, max(0, v + delta)) for v in range(256))
        return t

    def degradado():
        c0 = [r.randint(0, tope) for _ in range(3)]
        c1 = [r.randint(0, tope) for _ in range(3)]
        frecuencia, fase = r.uniform(0.5, 2.5), r.uniform(0, 2 * math.pi)
        fila = bytearray(ancho * 3)
        for x in range(ancho):
            s = 0.5 + 0.5 * math.sin(2 * math.pi * frecuencia * x / ancho + fase)
            for k in range(3):
                fila[3 * x + k] = int(c0[k] + (c1[k] - c0[k]) * s)
        return bytes(fila)

    fondo = degradado()
    caida = r.uniform(-90, 90)
    figuras = []
    for _ in range(r.randint(3, 9)):
        figuras.append((r.uniform(0, ancho), r.uniform(0, alto), r.uniform(0.04, 0.3) * ancho,
                        r.uniform(0.04, 0.3) * alto, degradado(), r.random() < 0.6,
                        r.uniform(-60, 60)))
    filas = []
    for y in range(alto):
        fila = fondo.translate(desplazada(int(caida * (y / alto - 0.5))))
        for cx, cy, rx, ry, colores, elipse, sombra in figuras:
            dy = (y - cy) / ry
            if abs(dy) >= 1:
                continue
            medio = rx * math.sqrt(1 - dy * dy) if elipse else rx
            x0, x1 = max(0, int(cx - medio)), min(ancho, int(cx + medio))
            if x1 > x0:
                tramo = colores[3 * x0:3 * x1].translate(desplazada(int(sombra * dy)))
                fila = fila[:3 * x0] + tramo + fila[3 * x1:]
        filas.append(fila)
    base = b"".join(filas)
    # Ruido triangular en [0, ruido]: la suma de enteros grandes no lleva acarreo entre bytes.
    tabla_ruido = bytes(round(ruido * (math.sqrt(2 * (i + 0.5) / 256) / 2 if i < 128 else
                                       1 - math.sqrt(2 * (1 - (i + 0.5) / 256)) / 2))
                        for i in range(256))
    ruido_bytes = r.randbytes(len(base)).translate(tabla_ruido)
    suma = int.from_bytes(base, "little") + int.from_bytes(ruido_bytes, "little")
    return suma.to_bytes(len(base), "little")


def renderizar(pdf, salida, opciones, programa="pdftoppm"):
    """Dibuja la única página de pdf con pdftoppm (o pdftocairo, que sí escribe JPEG y PNG de un
    solo canal con -gray); devuelve la ruta del JPEG o PNG escrito."""
    subprocess.run([programa, *opciones, "-singlefile", pdf, salida], check=True,
                   capture_output=True)
    ruta = salida + (".png" if "-png" in opciones else ".jpg")
    with open(ruta, "rb") as f:
        inicio = f.read(8)
    esperado = b"\x89PNG\r\n\x1a\n" if "-png" in opciones else b"\xff\xd8\xff"
    if not inicio.startswith(esperado):
        raise RuntimeError(f"pdftoppm no dejó una imagen válida en {ruta}")
    return ruta


def medidas_jpeg(datos):
    """Ancho, alto y componentes del marcador SOF de un JPEG."""
    i = 2
    while i + 9 < len(datos):
        if datos[i] != 0xFF:
            raise ValueError("JPEG sin marcador")
        marca = datos[i + 1]
        largo = int.from_bytes(datos[i + 2:i + 4], "big")
        if 0xC0 <= marca <= 0xCF and marca not in (0xC4, 0xC8, 0xCC):
            return (int.from_bytes(datos[i + 7:i + 9], "big"),
                    int.from_bytes(datos[i + 5:i + 7], "big"), datos[i + 9])
        i += 2 + largo
    raise ValueError("JPEG sin SOF")


def jpeg_de_foto(r, ancho, alto, ruido, trabajo, nombre):
    """Foto JPEG calidad 90: la imagen cruda llena la página de un PDF que dibuja pdftoppm."""
    pdf = os.path.join(trabajo, nombre + ".fuente.pdf")
    datos = imagen_foto(r, ancho, alto, ruido)
    escribir_pdf(pdf, [
        b"<</Type/Catalog/Pages 2 0 R>>", b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 %d %d]/Resources<</XObject<</Im0 4 0 R>>>>"
        b"/Contents 5 0 R>>" % (ancho, alto),
        (b"/Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace/DeviceRGB"
         b"/BitsPerComponent 8" % (ancho, alto), datos),
        (b"", b"q %d 0 0 %d 0 0 cm /Im0 Do Q" % (ancho, alto))])
    del datos
    # A 72 ppp un punto es un píxel: la salida mide lo mismo que la imagen.
    ruta = renderizar(pdf, os.path.join(trabajo, nombre),
                      ["-jpeg", "-jpegopt", "quality=90", "-r", "72"])
    os.remove(pdf)
    return ruta


# --- Juego base ---------------------------------------------------------------------------------


def foto(encargo, trabajo):
    r = semilla_de(encargo["semilla"], "foto", encargo["i"])
    ruido = r.randint(56, 88)
    bits_por_pixel = 0.55 + 0.026 * ruido  # medido con pdftoppm a calidad 90
    pixeles = encargo["objetivo"] * 8 / bits_por_pixel
    lados = r.choice([(4, 3), (3, 2), (16, 9)])
    if r.random() < 0.3:
        lados = lados[::-1]
    ancho = int(math.sqrt(pixeles * lados[0] / lados[1]))
    return jpeg_de_foto(r, ancho, int(pixeles / ancho), ruido, trabajo, f"foto{encargo['i']}")


def escaneo(encargo, trabajo):
    """Página de documento dibujada con Helvetica, algo torcida, como sale de un escáner."""
    r = semilla_de(encargo["semilla"], "escaneo", encargo["i"])
    ancho, alto = r.choice([(612, 792), (595, 842)])
    color, png, dpi = encargo["color"], encargo["png"], encargo["dpi"]
    objetos = [b"<</Type/Catalog/Pages 2 0 R>>", b"<</Type/Pages/Kids[3 0 R]/Count 1>>", None,
               None, FUENTES[0], FUENTES[1]]
    xobjetos, ops = b"", []
    if not png:
        # Grano del papel: índices al azar sobre una paleta clara, a la mitad de la resolución.
        ga, gl = round(ancho * dpi / 144), round(alto * dpi / 144)
        tinte = [r.uniform(0.93, 1.0) for _ in range(3)] if color else [0.97] * 3
        paleta = b"".join(bytes(min(255, int(t * (226 + i))) for t in tinte) for i in range(30))
        indices = r.randbytes(ga * gl).translate(bytes(i * 30 // 256 for i in range(256)))
        objetos.append((b"/Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace[/Indexed"
                        b"/DeviceRGB 29<%s>]/BitsPerComponent 8" % (ga, gl, paleta.hex().encode()),
                        indices))
        xobjetos = b"/XObject<</Im0 7 0 R>>"
        ops.append(b"q %d 0 0 %d 0 0 cm /Im0 Do Q\n" % (ancho, alto))
    angulo = math.radians(r.uniform(-1.2, 1.2))
    ops.append(b"q %f %f %f %f %f %f cm\n" % (math.cos(angulo), math.sin(angulo),
                                               -math.sin(angulo), math.cos(angulo),
                                               r.uniform(-8, 8), r.uniform(-8, 8)))
    tinta = b"0.12 0.12 0.2 rg\n" if color else b"0.1 g\n"
    cabeza, y = encabezado(r, ancho, alto, color, r.choice(CLINICAS), r.choice(TITULOS),
                           nombre_persona(r))
    ops += [tinta, cabeza]
    if r.random() < 0.5:
        tabla, y = tabla_laboratorio(r, 60, y, r.randint(6, 14))
        ops.append(tabla)
    n = int((y - 150) / 13)
    ops.append(lineas(50, y, 10, 13, cuerpo_texto(r, n)))
    ops.append(firma(r, ancho - 230, 110))
    ops.append(texto(ancho - 240, 90, 9, "Firma y cédula profesional"))
    ops.append(b"Q\n")
    contenido = zlib.compress(b"".join(ops), 6)
    objetos[2] = (b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 %d %d]/Resources<</Font<</F1 5 0 R"
                  b"/F2 6 0 R>>%s>>/Contents 4 0 R>>" % (ancho, alto, xobjetos))
    objetos[3] = (b"/Filter/FlateDecode", contenido)
    pdf = os.path.join(trabajo, f"escaneo{encargo['i']}.fuente.pdf")
    escribir_pdf(pdf, objetos)
    opciones = ["-png"] if png else ["-jpeg", "-jpegopt", f"quality={r.randint(85, 92)}"]
    opciones += ["-r", str(dpi)] + ([] if color else ["-gray"])
    ruta = renderizar(pdf, os.path.join(trabajo, f"escaneo{encargo['i']}"), opciones,
                      "pdftoppm" if color else "pdftocairo")
    os.remove(pdf)
    return ruta


TOPE_PDF = 5 * MB - 64 * 1024


def pdf_documento(encargo, trabajo):
    """PDF de varias páginas con contenido Flate; logotipo JPEG en las notas y fotos o escaneos
    JPEG (DCTDecode) en los estudios hasta llegar al tamaño pedido."""
    r = semilla_de(encargo["semilla"], "pdf", encargo["i"])
    ancho, alto = 612, 792
    objetos = [b"<</Type/Catalog/Pages 2 0 R>>", None, FUENTES[0], FUENTES[1]]

    def agregar(obj):
        objetos.append(obj)
        return len(objetos)

    paciente = nombre_persona(r)
    titulo = encargo.get("titulo") or r.choice(TITULOS)
    info = agregar(b"<</Title %s/Author %s/Producer (Sistema de expediente)/CreationDate "
                   b"(D:%d%02d%02d120000)>>" % (cadena_utf16(f"{titulo} – {paciente}"),
                                                cadena_utf16(r.choice(CLINICAS)),
                                                r.randint(2019, 2024), r.randint(1, 12),
                                                r.randint(1, 28)))
    logo = None
    if encargo["tipo"] == "nota":
        ruta = jpeg_de_foto(r, 600, 400, 64, trabajo, f"logo{encargo['i']}")
        with open(ruta, "rb") as f:
            datos = f.read()
        os.remove(ruta)
        logo = agregar((b"/Type/XObject/Subtype/Image/Width 600/Height 400/ColorSpace/DeviceRGB"
                        b"/BitsPerComponent 8/Filter/DCTDecode", datos))
    imagenes = list(encargo.get("imagenes", []))
    r.shuffle(imagenes)
    paginas, tamano, n = [], 0, 0

    def pagina(ops, xobjetos):
        nonlocal tamano
        contenido = zlib.compress(b"".join(ops), 6)
        recursos = b"".join(b"/Im%d %d 0 R" % (k, v) for k, v in xobjetos)
        c = agregar((b"/Filter/FlateDecode", contenido))
        paginas.append(agregar(
            b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 %d %d]/Resources<</Font<</F1 3 0 R/F2 4 0 R>>"
            b"%s>>/Contents %d 0 R>>" % (ancho, alto, b"/XObject<<" + recursos + b">>"
                                         if recursos else b"", c)))
        tamano += len(contenido) + 200

    while tamano < encargo["objetivo"] or not paginas:
        n += 1
        ops, xobjetos = [b"0.1 g\n"], []
        y = alto - 60
        if n == 1:
            cabeza, y = encabezado(r, ancho, alto, True, r.choice(CLINICAS), titulo, paciente)
            ops.append(cabeza)
        if logo:
            ops.append(b"q 60 0 0 40 %d %d cm /Im0 Do Q\n" % (ancho - 110, alto - 90))
            xobjetos.append((0, logo))
        if encargo["tipo"] == "estudio" and n > 1 and imagenes:
            ruta = imagenes[(n - 2) % len(imagenes)]
            with open(ruta, "rb") as f:
                datos = f.read()
            if tamano + len(datos) > TOPE_PDF:
                break
            w, h, comp = medidas_jpeg(datos)
            espacio = b"/DeviceGray" if comp == 1 else b"/DeviceRGB"
            im = agregar((b"/Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace%s"
                          b"/BitsPerComponent 8/Filter/DCTDecode" % (w, h, espacio), datos))
            tamano += len(datos)
            escala = min(500 / w, 560 / h)
            ops.append(b"q %g 0 0 %g %g %g cm /Im1 Do Q\n" % (w * escala, h * escala,
                                                              (ancho - w * escala) / 2,
                                                              y - h * escala))
            xobjetos.append((1, im))
            y -= h * escala + 20
            ops.append(texto(56, y, 9, f"Figura {n - 1}. {r.choice(ZONAS).capitalize()}, "
                           f"{r.choice(['proyección AP', 'vista lateral', 'corte axial'])}."))
            y -= 20
        elif encargo["tipo"] == "estudio" and n == 1:
            tabla, y = tabla_laboratorio(r, 60, y, r.randint(8, 16))
            ops.append(tabla)
        renglones = int((y - 60) / 12.5)
        if renglones > 0:
            ops.append(lineas(50, y, 9.5, 12.5, cuerpo_texto(r, renglones)))
        ops.append(texto(ancho / 2 - 20, 30, 8, f"Página {n}"))
        pagina(ops, xobjetos)
    objetos[1] = b"<</Type/Pages/Kids[%s]/Count %d>>" % (
        b" ".join(b"%d 0 R" % p for p in paginas), len(paginas))
    ruta = os.path.join(trabajo, f"documento{encargo['i']}.pdf")
    escribir_pdf(ruta, objetos, info)
    return ruta


def zip_ooxml(ruta, partes):
    """Contenedor OOXML: cada parte con ZIP_DEFLATED y fecha fija."""
    with zipfile.ZipFile(ruta, "w") as z:
        for nombre, datos in partes:
            info = zipfile.ZipInfo(nombre, date_time=(2023, 5, 17, 9, 30, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, datos)


XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def propiedades(r, titulo):
    return (XML + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/'
            'metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" '
            'xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/'
            f'XMLSchema-instance"><dc:title>{escape(titulo)}</dc:title><dc:creator>'
            f'{escape(nombre_persona(r))}</dc:creator><dcterms:created xsi:type="dcterms:W3CDTF">'
            f'{r.randint(2019, 2024)}-{r.randint(1, 12):02d}-{r.randint(1, 28):02d}T10:00:00Z'
            '</dcterms:created></cp:coreProperties>')


def docx(encargo, trabajo):
    """Documento de Word: párrafos de notas clínicas y, en algunos, una foto en word/media."""
    r = semilla_de(encargo["semilla"], "docx", encargo["i"])
    titulo = r.choice(TITULOS)
    cuerpo = [f'<w:p><w:r><w:rPr><w:b/><w:sz w:val="32"/></w:rPr><w:t>{escape(titulo)}</w:t>'
              f'</w:r></w:p><w:p><w:r><w:t xml:space="preserve">Paciente: '
              f'{escape(nombre_persona(r))}. Fecha: {fecha(r)}.</w:t></w:r></w:p>']
    partes, largo = [], 0
    tipos = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
             'relationships+xml"/>', '<Default Extension="xml" ContentType="application/xml"/>']
    relaciones = ""
    if encargo.get("imagen"):
        with open(encargo["imagen"], "rb") as f:
            datos = f.read()
        w, h, _ = medidas_jpeg(datos)
        cx, cy = 5_400_000, int(5_400_000 * h / w)
        partes.append(("word/media/imagen1.jpeg", datos))
        tipos.append('<Default Extension="jpeg" ContentType="image/jpeg"/>')
        relaciones = (f'<Relationship Id="rId1" Type="{REL}/image" '
                      'Target="media/imagen1.jpeg"/>')
        cuerpo.append(
            f'<w:p><w:r><w:drawing><wp:inline><wp:extent cx="{cx}" cy="{cy}"/><wp:docPr id="1" '
            'name="Imagen 1"/><a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/'
            'main"><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
            '<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">'
            '<pic:nvPicPr><pic:cNvPr id="0" name="imagen1.jpeg"/><pic:cNvPicPr/></pic:nvPicPr>'
            '<pic:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch>'
            f'</pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{cx}" cy="{cy}"/>'
            '</a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>'
            '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>')
    while largo < encargo["objetivo_xml"]:
        p = f'<w:p><w:r><w:t xml:space="preserve">{escape(parrafo(r))}</w:t></w:r></w:p>'
        if r.random() < 0.15:
            p = (f'<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Nota del {fecha(r)}</w:t></w:r></w:p>' + p)
        cuerpo.append(p)
        largo += len(p)
    documento = (XML + f'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/'
                 f'2006/main" xmlns:r="{REL}" xmlns:wp="http://schemas.openxmlformats.org/'
                 'drawingml/2006/wordprocessingDrawing"><w:body>' + "".join(cuerpo) +
                 '<w:sectPr><w:pgSz w:w="12240" w:h="15840"/></w:sectPr></w:body></w:document>')
    tipos += ['<Override PartName="/word/document.xml" ContentType="application/vnd.'
              'openxmlformats-officedocument.wordprocessingml.document.main+xml"/>',
              '<Override PartName="/docProps/core.xml" ContentType="application/vnd.'
              'openxmlformats-package.core-properties+xml"/>']
    ruta = os.path.join(trabajo, f"documento{encargo['i']}.docx")
    zip_ooxml(ruta, [
        ("[Content_Types].xml", XML + '<Types xmlns="http://schemas.openxmlformats.org/package/'
         '2006/content-types">' + "".join(tipos) + "</Types>"),
        ("_rels/.rels", XML + f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
         f'Type="{REL}/officeDocument" Target="word/document.xml"/><Relationship Id="rId2" '
         'Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/'
         'core-properties" Target="docProps/core.xml"/></Relationships>'),
        ("docProps/core.xml", propiedades(r, titulo)),
        ("word/document.xml", documento),
        ("word/_rels/document.xml.rels", XML + f'<Relationships xmlns="{PKG}">{relaciones}'
         '</Relationships>'),
    ] + partes)
    return ruta


def columna(k):
    letras = ""
    k += 1
    while k:
        k, resto = divmod(k - 1, 26)
        letras = chr(65 + resto) + letras
    return letras


def xlsx(encargo, trabajo):
    """Libro de Excel con una hoja de resultados de laboratorio en celdas de texto en línea."""
    r = semilla_de(encargo["semilla"], "xlsx", encargo["i"])
    encabezados = ["Fecha", "Paciente", "Estudio", "Resultado", "Unidad", "Mínimo", "Máximo",
                   "Observaciones"]

    def celda(fila, k, v):
        ref = f"{columna(k)}{fila}"
        if isinstance(v, (int, float)):
            return f'<c r="{ref}"><v>{v}</v></c>'
        return f'<c r="{ref}" t="inlineStr"><is><t>{escape(v)}</t></is></c>'

    filas = ['<row r="1">' + "".join(celda(1, k, v) for k, v in enumerate(encabezados)) + "</row>"]
    largo = 0
    while largo < encargo["objetivo_xml"]:
        n = len(filas) + 1
        nombre, unidad, bajo, alto = r.choice(ESTUDIOS)
        valores = [fecha(r), nombre_persona(r), nombre, round(r.uniform(bajo * 0.8, alto * 1.2), 2),
                   unidad, bajo, alto, r.choice(["", "", "Repetir en ayuno", "Valor crítico",
                                                 "Muestra hemolizada", "Sin observaciones"])]
        fila = f'<row r="{n}">' + "".join(celda(n, k, v) for k, v in enumerate(valores)) + "</row>"
        filas.append(fila)
        largo += len(fila)
    hoja = (XML + '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            "<sheetData>" + "".join(filas) + "</sheetData></worksheet>")
    ruta = os.path.join(trabajo, f"libro{encargo['i']}.xlsx")
    principal = "application/vnd.openxmlformats-officedocument.spreadsheetml"
    zip_ooxml(ruta, [
        ("[Content_Types].xml", XML + '<Types xmlns="http://schemas.openxmlformats.org/package/'
         '2006/content-types"><Default Extension="rels" ContentType="application/vnd.'
         'openxmlformats-package.relationships+xml"/><Default Extension="xml" '
         'ContentType="application/xml"/>'
         f'<Override PartName="/xl/workbook.xml" ContentType="{principal}.sheet.main+xml"/>'
         f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{principal}.worksheet+xml"/>'
         '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-'
         'package.core-properties+xml"/></Types>'),
        ("_rels/.rels", XML + f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
         f'Type="{REL}/officeDocument" Target="xl/workbook.xml"/><Relationship Id="rId2" '
         'Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/'
         'core-properties" Target="docProps/core.xml"/></Relationships>'),
        ("docProps/core.xml", propiedades(r, "Resultados de laboratorio")),
        ("xl/workbook.xml", XML + '<workbook xmlns="http://schemas.openxmlformats.org/'
         f'spreadsheetml/2006/main" xmlns:r="{REL}"><sheets><sheet name="Resultados" sheetId="1" '
         'r:id="rId1"/></sheets></workbook>'),
        ("xl/_rels/workbook.xml.rels", XML + f'<Relationships xmlns="{PKG}"><Relationship '
         f'Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>'),
        ("xl/worksheets/sheet1.xml", hoja),
    ])
    return ruta


def escapar_rtf(s):
    """Escapa texto para RTF: acentos en cp1252 como \\'xx y el resto como \\uN?."""
    salida = []
    for ch in s:
        if ch in "\\{}":
            salida.append("\\" + ch)
        elif ord(ch) < 128:
            salida.append(ch)
        else:
            try:
                salida.append("\\'%02x" % ch.encode("cp1252")[0])
            except UnicodeEncodeError:
                salida.append("\\u%d?" % ord(ch))
    return "".join(salida)


def texto_plano(encargo, trabajo):
    """Notas .txt, tablas .csv o cartas .rtf en español, del tamaño pedido."""
    r = semilla_de(encargo["semilla"], "texto", encargo["i"])
    ext = encargo["ext"]
    partes, largo = [], 0
    if ext == ".csv":
        salida = io.StringIO()
        escritor = csv.writer(salida, lineterminator="\r\n")
        escritor.writerow(["fecha", "paciente", "estudio", "resultado", "unidad", "observaciones"])
        while salida.tell() < encargo["objetivo"]:
            nombre, unidad, bajo, alto = r.choice(ESTUDIOS)
            escritor.writerow([fecha(r), nombre_persona(r), nombre,
                               f"{r.uniform(bajo * 0.8, alto * 1.2):.2f}", unidad,
                               r.choice(["", "Sin observaciones", frase(r)])])
        datos = salida.getvalue().encode("utf-8")
    elif ext == ".rtf":
        partes.append("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}"
                      "\\f0\\fs22\n{\\b\\fs28 " + escapar_rtf(r.choice(TITULOS)) + "}\\par\n")
        while largo < encargo["objetivo"]:
            p = escapar_rtf(parrafo(r)) + "\\par\n"
            partes.append(p)
            largo += len(p)
        datos = ("".join(partes) + "}\n").encode("ascii")
    else:
        while largo < encargo["objetivo"]:
            p = f"Nota del {fecha(r)} – {nombre_persona(r)}\n{textwrap.fill(parrafo(r), 90)}\n\n"
            partes.append(p)
            largo += len(p.encode("utf-8"))
        datos = "".join(partes).encode("utf-8")
    ruta = os.path.join(trabajo, f"texto{encargo['i']}{ext}")
    with open(ruta, "wb") as f:
        f.write(datos)
    return ruta


def juego_base(semilla):
    """Encargos del juego base por clase, con el tamaño que se espera de cada archivo.
    Las fotos van de 1 a 6 MB; los PDF de 50 KB a 5 MB."""
    r = semilla_de(semilla, "juego")
    encargos = {c: [] for c in PARTES}
    for i in range(18):
        objetivo = int(r.uniform(1.15, 5.2) * MB)
        encargos["fotos"].append({"hacer": "foto", "i": i, "objetivo": objetivo, "estimado": objetivo})
    for i in range(14):
        png, dpi = i % 4 == 3, r.choice([200, 300])
        estimado = (0.55 if png else (1.1 if dpi == 200 else 2.1)) * MB
        encargos["escaneos"].append({"hacer": "escaneo", "i": i, "png": png, "color": i % 3 != 1,
                                  "dpi": dpi, "estimado": estimado})
    for i, tipo in enumerate(["nota", "estudio", "historia", "nota", "estudio", "nota", "estudio",
                              "historia", "estudio", "nota"]):
        objetivo = {"nota": int(r.uniform(0, 6000)), "historia": int(r.uniform(0.1, 0.4) * MB),
                    "estudio": int(r.uniform(1, 5) * MB)}[tipo]
        encargos["pdf"].append({"hacer": "pdf", "i": i, "tipo": tipo, "objetivo": objetivo,
                             "estimado": max(objetivo, 60_000), "titulo": {
                                 "historia": "Historia clínica", "estudio":
                                 "Interpretación radiológica", "nota": None}[tipo]})
    for i in range(8):
        if i % 3 == 2:
            objetivo = int(r.uniform(0.2, 8) * MB)
            encargos["documentos"].append({"hacer": "xlsx", "i": i, "objetivo_xml": objetivo,
                                        "estimado": objetivo // 9})
        else:
            imagen = i % 3 == 1
            objetivo = int(r.uniform(0.05, 0.6) * MB)
            encargos["documentos"].append({"hacer": "docx", "i": i, "objetivo_xml": objetivo,
                                        "con_imagen": imagen,
                                        "estimado": objetivo // 3 + (2 * MB if imagen else 0)})
    for i, ext in enumerate([".txt", ".csv", ".rtf"] * 3):
        objetivo = int(r.uniform(0.005, 1.5) * MB)
        encargos["texto"].append({"hacer": "texto", "i": i, "ext": ext, "objetivo": objetivo,
                               "estimado": objetivo})
    for lista in encargos.values():
        for s in lista:
            s["semilla"] = semilla
    return encargos


HACEDORES = {"foto": foto, "escaneo": escaneo, "pdf": pdf_documento, "docx": docx, "xlsx": xlsx,
             "texto": texto_plano}


def hacer(encargo, trabajo):
    ruta = HACEDORES[encargo["hacer"]](encargo, trabajo)
    return ruta, os.path.getsize(ruta)


def elegir(encargos, total):
    """Toma de cada clase los primeros archivos base que caben en su parte del total (uno al
    menos), para que una carpeta chica no pague el juego completo."""
    elegidos = {}
    for clase, lista in encargos.items():
        objetivo, suma = PARTES[clase] * total, 0
        elegidos[clase] = []
        for s in lista:
            if elegidos[clase] and suma >= objetivo:
                break
            elegidos[clase].append(s)
            suma += s["estimado"]
    return elegidos


def generar_base(encargos, trabajo, hilos):
    """Genera en paralelo el juego base; las fotos primero porque los PDF de estudios y algunos
    .docx las llevan adentro. Devuelve {clase: [(ruta, bytes)]}."""
    base = {c: [] for c in encargos}
    with concurrent.futures.ProcessPoolExecutor(hilos) as grupo:
        futuros = {c: [grupo.submit(hacer, s, trabajo) for s in encargos[c]]
                   for c in ("fotos", "escaneos")}
        futuros["texto"] = [grupo.submit(hacer, s, trabajo) for s in encargos["texto"]]
        fotos = [f.result() for f in futuros["fotos"]]
        escaneos_jpeg = [f.result()[0] for f, s in zip(futuros["escaneos"], encargos["escaneos"])
                         if not s["png"]]
        chicas = sorted(fotos, key=lambda x: x[1])[:max(1, len(fotos) // 2)]
        for s in encargos["pdf"]:
            if s["tipo"] == "estudio":
                s["imagenes"] = [ruta for ruta, _ in chicas] + escaneos_jpeg
        for k, s in enumerate(encargos["documentos"]):
            if s.get("con_imagen"):
                s["imagen"] = chicas[k % len(chicas)][0]
        futuros["pdf"] = [grupo.submit(hacer, s, trabajo) for s in encargos["pdf"]]
        futuros["documentos"] = [grupo.submit(hacer, s, trabajo) for s in encargos["documentos"]]
        for c, lista in futuros.items():
            base[c] = [f.result() for f in lista]
    return base


# --- Carpeta del cliente ------------------------------------------------------------------------

PLANTILLAS = {
    ("fotos", ".jpg"): ["Radiografía {zona} {paciente} {n:04d}.jpg",
                        "Foto clínica {zona} {paciente} {n:04d}.jpg", "IMG {n:04d} {fecha}.jpg",
                        "Fotografía de herida – {paciente} {n:04d}.JPG",
                        "Lesión en {zona} ({n:04d}) copia.jpeg"],
    ("escaneos", ".jpg"): ["Escaneo receta {paciente} {n:04d}.jpg",
                           "Identificación oficial {paciente} {n:04d}.jpg",
                           "Resultados de laboratorio {fecha} {n:04d}.jpg"],
    ("escaneos", ".png"): ["Consentimiento firmado {paciente} {n:04d}.png",
                           "Escaneo {n:04d} – órdenes médicas.png"],
    ("pdf", ".pdf"): ["Informe de estudio {paciente} {n:04d}.pdf",
                      "Ultrasonido {zona} {n:04d}.pdf", "Historia clínica {paciente} {n:04d}.pdf",
                      "Interpretación {zona}, {fecha} {n:04d}.pdf"],
    ("documentos", ".docx"): ["Nota de evolución {paciente} {n:04d}.docx",
                              "Carta de referencia {n:04d} {paciente}.docx"],
    ("documentos", ".xlsx"): ["Resultados {paciente} {n:04d}.xlsx",
                              "Control de glucosa {fecha} {n:04d}.xlsx"],
    ("texto", ".txt"): ["Notas {paciente} {n:04d}.txt", "Indicaciones {n:04d}.txt"],
    ("texto", ".csv"): ["Signos vitales {paciente} {n:04d}.csv", "Exportación {fecha} {n:04d}.csv"],
    ("texto", ".rtf"): ["Carta médica {paciente} {n:04d}.rtf", "Receta {n:04d} {paciente}.rtf"],
}
SUBCARPETAS = {
    "fotos": ["Fotografías clínicas", "Estudios de imagen", "Estudios de imagen/{anio}", ""],
    "escaneos": ["Escaneos", "Laboratorio", "Recetas y órdenes", ""],
    "pdf": ["Estudios de imagen", "Laboratorio", "Documentos", ""],
    "documentos": ["Documentos", "Documentos/Cartas y constancias", ""],
    "texto": ["Notas", "Documentos", ""],
}
RAICES_ADMINISTRATIVAS = ["Administración", "Formatos y plantillas/Versión 2023"]


def plan(r, base, total):
    """Reparte copias del juego base en carpetas de pacientes hasta el tamaño de cada clase.
    Devuelve [(clase, ruta base, ruta relativa, bytes)] y las carpetas vacías."""
    copias = []
    for clase, archivos in base.items():
        objetivo, suma = PARTES[clase] * total, 0
        while archivos and (suma < objetivo or not any(c[0] == clase for c in copias)):
            orden = list(archivos)
            r.shuffle(orden)
            for ruta, tam in orden:
                copias.append((clase, ruta, tam))
                suma += tam
                if suma >= objetivo:
                    break
    r.shuffle(copias)
    pacientes = [f"Paciente {k + 1:04d} - {nombre_persona(r)}"
                 for k in range(max(2, len(copias) // 10))]
    salida = []
    for n, (clase, ruta, tam) in enumerate(copias, 1):
        paciente = r.choice(pacientes)
        if r.random() < 0.04:
            carpeta = r.choice(RAICES_ADMINISTRATIVAS)
        else:
            sub = r.choice(SUBCARPETAS[clase]).format(anio=r.randint(2019, 2024))
            carpeta = os.path.join("Pacientes", paciente, sub)
        plantilla = r.choice(PLANTILLAS[(clase, os.path.splitext(ruta)[1])])
        nombre = plantilla.format(zona=r.choice(ZONAS), paciente=paciente.split(" - ", 1)[1], n=n,
                                  fecha=fecha(r).replace("/", "-"))
        # Cada plantilla lleva el número de copia: los nombres no se repiten.
        salida.append((clase, ruta, os.path.normpath(os.path.join(carpeta, nombre)), tam))
    vacio = os.path.join("Pacientes", r.choice(pacientes), "Notas", "Nota vacía.txt")
    salida.append(("vacíos", None, vacio, 0))
    vacias = [os.path.join("Pacientes", r.choice(pacientes), "Pendientes por clasificar"),
              os.path.join("Pacientes", r.choice(pacientes), "Estudios de imagen", "Sin revisar"),
              os.path.join("Pacientes", f"Paciente {len(pacientes) + 1:04d} - "
                           f"{nombre_persona(r)}"),
              os.path.join("Respaldos", "Respaldo 2019 (vacío)")]
    return salida, sorted(set(vacias))


def escribir_carpeta(r, semilla, carpeta, copias, vacias):
    """Copia los archivos del plan, crea las carpetas vacías y fija fechas de 2019 a 2024."""
    inicio, fin = 1546300800, 1735603200  # 2019-01-01 y 2024-12-31
    carpetas = set()
    for _, origen, relativa, _ in copias:
        destino = os.path.join(carpeta, relativa)
        padre = os.path.dirname(destino)
        if padre not in carpetas:
            os.makedirs(padre, exist_ok=True)
            carpetas.add(padre)
        if origen is None:
            open(destino, "wb").close()
        else:
            shutil.copyfile(origen, destino)
        t = r.randint(inicio, fin)
        os.utime(destino, (t, t))
    for v in vacias:
        os.makedirs(os.path.join(carpeta, v), exist_ok=True)
    # La fecha de cada carpeta sale de su nombre: no depende del orden en que la lista el disco.
    for raiz, subcarpetas, _ in os.walk(carpeta, topdown=False):
        for s in subcarpetas:
            ruta = os.path.join(raiz, s)
            t = inicio + zlib.crc32(f"{semilla}/{os.path.relpath(ruta, carpeta)}".encode()) % (
                fin - inicio)
            os.utime(ruta, (t, t))
    os.utime(carpeta, (fin, fin))


def compresion(copias):
    """Ahorro de zlib nivel 5 sobre los primeros 64 KiB de hasta 12 archivos distintos por clase
    de los que quedaron en la carpeta."""
    salida = {}
    for clase in PARTES:
        crudo = comprimido = 0
        muestra = sorted({c[1] for c in copias if c[0] == clase})[:12]
        for ruta in muestra:
            with open(ruta, "rb") as f:
                datos = f.read(64 * 1024)
            crudo += len(datos)
            comprimido += len(zlib.compress(datos, 5))
        if crudo:
            salida[clase] = (100 * (1 - comprimido / crudo), len(muestra))
    return salida


# --- Revisión -----------------------------------------------------------------------------------


def revisar_pdf(ruta):
    p = subprocess.run(["qpdf", "--check", ruta], capture_output=True, text=True)
    if p.returncode != 0 or "No syntax or stream encoding errors" not in p.stdout:
        return f"qpdf --check {ruta}: {p.stdout.strip()} {p.stderr.strip()}"
    return None


def revisar_zip(ruta):
    p = subprocess.run([sys.executable, "-m", "zipfile", "-t", ruta], capture_output=True,
                       text=True)
    # zipfile -t termina con 0 y "Done testing" aunque encuentre una parte dañada.
    if p.returncode != 0 or "Done testing" not in p.stdout or "corrupted" in p.stdout:
        return f"zipfile -t {ruta}: {p.stdout.strip()} {p.stderr.strip()}"
    return None


def revisar_texto_pdf(ruta):
    """La primera página trae los datos del paciente con acentos, leídos por pdftotext."""
    p = subprocess.run(["pdftotext", "-l", "1", ruta, "-"], capture_output=True, text=True)
    if p.returncode != 0 or "Paciente:" not in p.stdout or not any(
            a in p.stdout for a in APELLIDOS + NOMBRES if not a.isascii()):
        return f"pdftotext {ruta}: sin los datos acentuados del paciente"
    return None


def revisar_imagen(ruta):
    with open(ruta, "rb") as f:
        inicio = f.read(8)
    if not (inicio.startswith(b"\xff\xd8\xff") or inicio == b"\x89PNG\r\n\x1a\n"):
        return f"{ruta}: no empieza como JPEG ni PNG"
    return None


def revisar_base(base, hilos):
    """qpdf --check en cada PDF base, pdftotext en el primero, zipfile -t en cada .docx y .xlsx y
    la firma de cada imagen. Devuelve la lista de fallas."""
    tareas = [(revisar_pdf, ruta) for ruta, _ in base["pdf"]]
    tareas += [(revisar_texto_pdf, ruta) for ruta, _ in base["pdf"][:1]]
    tareas += [(revisar_zip, ruta) for ruta, _ in base["documentos"]]
    tareas += [(revisar_imagen, ruta) for ruta, _ in base["fotos"] + base["escaneos"]]
    with concurrent.futures.ThreadPoolExecutor(hilos) as grupo:
        return [f for f in grupo.map(lambda t: t[0](t[1]), tareas) if f]


def revisar_carpeta(carpeta, copias, vacias):
    """Recorre la carpeta terminada y la compara con el plan: archivos, bytes y carpetas vacías."""
    archivos, total, vacias_vistas = 0, 0, set()
    for raiz, subcarpetas, nombres in os.walk(carpeta):
        for nombre in nombres:
            archivos += 1
            total += os.path.getsize(os.path.join(raiz, nombre))
        if not subcarpetas and not nombres:
            vacias_vistas.add(os.path.relpath(raiz, carpeta))
    fallas = []
    if archivos != len(copias) or total != sum(c[3] for c in copias):
        fallas.append(f"la carpeta tiene {archivos} archivos y {total} bytes; el plan, "
                      f"{len(copias)} y {sum(c[3] for c in copias)}")
    if vacias_vistas != set(vacias):
        fallas.append(f"carpetas vacías distintas del plan: {sorted(vacias_vistas ^ set(vacias))}")
    return fallas


def main():
    args = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    args.add_argument("carpeta")
    args.add_argument("--mb", type=float, required=True, help="tamaño total en MB")
    args.add_argument("--semilla", type=int, default=1)
    args.add_argument("--hilos", type=int, default=min(2, os.cpu_count() or 1))
    args.add_argument("--revisar", action="store_true",
                      help="qpdf, pdftotext y zipfile sobre el juego base y recorrido final")
    a = args.parse_args()
    if a.mb <= 0:
        args.error("--mb debe ser positivo")
    if os.path.exists(a.carpeta) and (not os.path.isdir(a.carpeta) or os.listdir(a.carpeta)):
        args.error(f"{a.carpeta} ya existe y no es una carpeta vacía")
    os.makedirs(a.carpeta, exist_ok=True)
    t0 = time.monotonic()
    total = a.mb * MB
    encargos = elegir(juego_base(a.semilla), total)
    with tempfile.TemporaryDirectory(prefix="base-", dir=os.path.dirname(
            os.path.abspath(a.carpeta))) as trabajo:
        try:
            base = generar_base(encargos, trabajo, a.hilos)
        except subprocess.CalledProcessError as e:
            sys.exit(f"falló {' '.join(e.cmd)}: {e.stderr.decode(errors='replace')}")
        except FileNotFoundError as e:
            sys.exit(f"falta {e.filename}: se instala con poppler-utils")
        t_base = time.monotonic() - t0
        fallas = revisar_base(base, a.hilos) if a.revisar else []
        r = semilla_de(a.semilla, "carpeta")
        copias, vacias = plan(r, base, total)
        escribir_carpeta(r, a.semilla, a.carpeta, copias, vacias)
        ahorro = compresion(copias)
    if a.revisar:
        fallas += revisar_carpeta(a.carpeta, copias, vacias)
    duracion = time.monotonic() - t0

    for clase in list(PARTES) + ["vacíos"]:
        de_clase = [c for c in copias if c[0] == clase]
        distintos = len({c[1] for c in de_clase if c[1]})
        print(f"{clase:<11} {len(de_clase):6d} archivo{'s' if len(de_clase) != 1 else ' '} "
              f"{sum(c[3] for c in de_clase) / MB:9.1f} MB"
              + (f"  ({distintos} distinto{'s' if distintos != 1 else ''})" if distintos else ""))
    suma = sum(c[3] for c in copias)
    print(f"{'total':<11} {len(copias):6d} archivos {suma / MB:9.1f} MB  ({len(vacias)} carpetas "
          f"vacías; juego base en {t_base:.1f} s, todo en {duracion:.1f} s)")
    print("compresión con zlib nivel 5 de los primeros 64 KiB:")
    for clase, (porcentaje, n) in ahorro.items():
        print(f"  {clase:<11} {porcentaje:5.1f} % ahorrado  ({n} muestra{'s' if n != 1 else ''})")
    if a.revisar:
        for f in fallas:
            print("FALLA:", f, file=sys.stderr)
        print("revisión:", "sin fallas" if not fallas else f"{len(fallas)} fallas")
        if fallas:
            sys.exit(1)


if __name__ == "__main__":
    main()
