#!/usr/bin/env python3
"""Genera el SQL de una clínica de muestra con registros de todas las clases por paciente.

Uso: generar_clinica.py --pacientes N [--central CENTRAL] [--semilla 1] [--citas 2] [--controles 1]
     [--no-laborables 10] > clinica.sql
Se carga con el cliente en una base con el esquema de tests/db/esquema_clinica.sql; los catálogos
compartidos van a la base --central (INSERT IGNORE, se puede cargar varias veces).
"""
import argparse
import datetime
import random
import sys

FILAS_POR_INSERT = 1000


def literal(v):
    if v is None:
        return "NULL"
    if isinstance(v, (int, float)):
        return repr(v)
    return "'" + str(v).replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n").replace("\t", "\\t") + "'"


class Salida:
    """Acumula filas por tabla y las escribe en INSERT de muchas filas."""

    def __init__(self, destino):
        self.destino = destino
        self.tablas = {}

    def fila(self, tabla, columnas, valores, ignorar=False):
        clave = (tabla, columnas, ignorar)
        filas = self.tablas.setdefault(clave, [])
        filas.append("(" + ",".join(literal(v) for v in valores) + ")")
        if len(filas) >= FILAS_POR_INSERT:
            self.vaciar(clave)

    def vaciar(self, clave):
        tabla, columnas, ignorar = clave
        filas = self.tablas.get(clave)
        if filas:
            verbo = "INSERT IGNORE INTO" if ignorar else "INSERT INTO"
            self.destino.write(f"{verbo} {tabla} ({columnas}) VALUES\n" + ",\n".join(filas) + ";\n")
            self.tablas[clave] = []

    def cerrar(self):
        for clave in list(self.tablas):
            self.vaciar(clave)


NOMBRES = ["Ana", "Luis", "María", "José", "Sofía", "Pedro", "Lucía", "Jorge", "Elena", "Raúl"]
APELLIDOS = ["Pérez", "López", "García", "Hernández", "Martínez", "Ruiz", "Díaz", "Núñez", None]
CIE10 = ["A00", "J00", "E11", "I10", "K21", "M54", "R51", "Z00"]


def fecha(r, anio=2023):
    return f"{anio}-{r.randint(1, 12):02d}-{r.randint(1, 28):02d} {r.randint(7, 20):02d}:{r.choice([0, 15, 30, 45]):02d}:00"


def catalogos(s, central):
    c = central + "."
    s.fila(c + "PAISES", "ID_PAIS,DESCRIPCION", (1, "México"), True)
    s.fila(c + "ESTADOS", "ID_PAIS,ID_ESTADO,DESCRIPCION", (1, 14, "Jalisco"), True)
    s.fila(c + "CIUDADES", "ID_PAIS,ID_ESTADO,ID_CIUDAD,DESCRIPCION", (1, 14, 39, "Guadalajara"), True)
    s.fila(c + "C_LOCALIDADES", "ID_PAIS,ID_ESTADO,ID_CIUDAD,ID_LOCALIDAD,DESCRIPCION", (1, 14, 39, 1, "Centro"), True)
    s.fila(c + "C_ESTADO_CIVIL", "CODIGO,DESCRIPCION", (1, "Soltero"), True)
    s.fila(c + "C_ESTADO_CIVIL", "CODIGO,DESCRIPCION", (2, "Casado"), True)
    s.fila(c + "C_CARTILLAS", "ID_CARTILLA,NOMBRE", (1, "Cartilla nacional de vacunación"), True)
    for i, (v, e) in enumerate([("BCG", "Tuberculosis"), ("Hepatitis B", "Hepatitis B"), ("Pentavalente", "Difteria, tos ferina")], 1):
        s.fila(c + "C_VACUNAS", "ID_VACUNA,NOMBRE,ENFERMEDAD", (i, v, e), True)
        s.fila(c + "C_DOSIS", "ID_DOSIS,ID_CARTILLA,ID_VACUNA,DESCRIPCION,EDAD", (i, 1, i, "Primera", "Al nacer"), True)
    for codigo in CIE10:
        s.fila(c + "DIAGNOSTICOS_2024", "CODIGO,DESCRIPCION", (codigo, "Diagnóstico " + codigo), True)
    for i, d in enumerate(["Efectivo", "Tarjeta", "Transferencia"], 1):
        s.fila(c + "C_FORMASDEPAGO", "IDFORMAPAGO,DESCRIPCION", (i, d), True)


def clinica(s, r, medicos, no_laborables=10):
    for i in (1, 2):
        s.fila("CLINICA", "CODIGOCLINICA,NOMBRECLINICA,TELEFONO1,EMAIL,DIRECCION,ID_PAIS,ID_ESTADO,ID_CIUDAD,MUNICIPIO,ACTIVO",
               (i, f"Clínica {i}", "33-0000", f"clinica{i}@ejemplo.mx", "Av. Vallarta 100", 1, 14, 39, 1, 1))
    for m in range(1, medicos + 1):
        s.fila("MEDICOS", "CODIGOMEDICO,NOMBRE,APELLIDO_PATERNO,APELLIDO_MATERNO,SEXO,PAIS,ESTADO,CIUDAD,LOCALIDAD,ESPECIALIDADES,ACTIVO",
               (m, r.choice(NOMBRES), "Médico", str(m), r.choice("MF"), 1, 14, 39, 1, "Medicina general", 1))
    s.fila("C_USUARIO", "CODIGOUSUARIO,NOMBRE,APEPAT,APEMAT", (1, "Recepción", "Uno", None))
    s.fila("C_TIPOS_DOCUMENTOS", "ID_TIPO_DOCUMENTO,DESCRIPCION", (1, "INE"))
    s.fila("RECOMENDADOR", "CODIGO,NOMBRE", (1, "Internet"))
    s.fila("C_EMPRESA", "CODIGOEMPRESA,NOMBRE", (1, "Aseguradora del Centro"))
    for i, d in enumerate(["Consulta", "Curación", "Estudio"], 1):
        s.fila("C_CONCEPTOS_INGRESOS", "CODIGO,DESCRIPCION", (i, d))
    s.fila("C_DIAGNOSTICOS", "CODIGO,DESCRIPCION", ("DX1", "Diagnóstico propio"))
    s.fila("C_ETIQUETAS_AGENDA", "ID,NOMBRE", (1, "Primera vez"))
    for g in (1, 2):
        s.fila("C_ANALISIS_CLINICOS_GRUPOS", "ID,NOMBRE", (g, f"Grupo {g}"))
        s.fila("C_ESTUDIOS_GABINETE_GRUPOS", "ID,NOMBRE", (g, f"Gabinete {g}"))
    for a in range(1, 7):
        s.fila("C_ANALISIS_CLINICOS", "ID,ID_GRUPO,NOMBRE,UNIDAD,REFERENCIA,TIPO_RESPUESTA",
               (a, 1 + a % 2, f"Análisis {a}", "mg/dL", "10-20", "B" if a % 3 == 0 else "N"))
        s.fila("C_ESTUDIOS_GABINETE", "ID,ID_GRUPO,NOMBRE,INDICACIONES", (a, 1 + a % 2, f"Estudio {a}", "Ayuno"))
    s.fila("C_HISTORIACLINICA", "CODIGOHC,DESCRIPCION", (1, "Historia general"))
    for sec in (1, 2):
        s.fila("SECCIONESHISTORIACLINICA", "CODIGOSECCION,DESCRIPCION", (sec, f"Sección {sec}"))
    for p, tipo in enumerate("TBDGXS", 1):
        s.fila("PREGUNTASHISTORIACLINICA", "CODIGOPREGUNTA,CODIGOHC,CODIGOSECCIONHC,DESCRIPCION,TIPO_RESPUESTA,ORDEN,ACTIVO",
               (p, 1, 1 + p % 2, f"Pregunta {p}", tipo, p, 1))
    s.fila("C_FORMATOS", "ID,NOMBRE", (1, "Consentimiento"))
    for d in range(1, no_laborables + 1):
        dia = (datetime.date(2023, 12, 1) + datetime.timedelta(days=d - 1)).isoformat()
        s.fila("A_MEDICOFECHANOLABORABLE", "CODIGOMEDICO,SUCURSAL,F_EXCLUIDA,MOTIVO,HORAINICIAL,HORAFINAL,TIPO",
               (d % (medicos + 1), 1, f"{dia} 00:00:00", "Vacaciones", f"{dia} 08:00:00", f"{dia} 14:00:00", d % 2))


class Ids:
    def __init__(self):
        self.n = {}

    def __call__(self, tabla):
        self.n[tabla] = self.n.get(tabla, 0) + 1
        return self.n[tabla]


def paciente(s, r, ids, p, medicos, citas=2, controles=1):
    med = lambda: r.randint(1, medicos)
    s.fila("PACIENTE", "CODIGOPACIENTE,NOMBRE,APELLIDO_PATERNO,APELLIDO_MATERNO,FECHAALTA,FECHA_NACIMIENTO,SEXO,id_pais,id_estado,id_ciudad,id_localidad,TELEFONO1,TCELULAR,MAIL,TIPOPACIENTE,CODIGOEMPRESA,NUMEROSEGURO,ALERGIAS,ACTIVO",
           (p, r.choice(NOMBRES), r.choice(APELLIDOS[:-1]), r.choice(APELLIDOS), fecha(r, 2020), f"{r.randint(1940, 2020)}-{r.randint(1, 12):02d}-{r.randint(1, 28):02d}",
            r.choice("MF"), 1, 14, 39, 1, "33-1234", "33-9876", f"p{p}@ejemplo.mx", r.choice("PE"), 1, f"S-{p}", "Ninguna", 1))
    s.fila("PAC_ADICIONALES", "CODIGOPACIENTE,ESTADOCIVIL,RECRFC,CODIGOMEDICO,NOMBRECORTO,OCUPACION,TIPOSANGRE",
           (p, r.randint(1, 2), "XAXX010101000", med(), f"P{p}", "Empleado", "O+"))
    for _ in range(2):
        s.fila("RECETAS", "CONSECUTIVO,CODIGOPACIENTE,FECHA,MEDICAMENTO,DETALLE", (ids("RECETAS"), p, fecha(r), "Paracetamol 500 mg", "Cada 8 horas por 3 días"))
    for _ in range(3):
        nota = ids("NOTAS_EVOLUCION")
        s.fila("NOTAS_EVOLUCION", "CONSECUTIVO,CODIGOPACIENTE,CODIGOMEDICO,FECHA,CERRADA,NOTA", (nota, p, med(), fecha(r), 1, "Paciente estable. " * 5))
        for c in r.sample(CIE10, 2):
            s.fila("NOTAS_EVOLUCION_DIAGNOSTICOS", "CONSECUTIVO_NOTA,CODIGOPACIENTE,CODIGO_CIE10", (nota, p, c))
        s.fila("SIGNOS_VITALES", "CONSECUTIVO_NOTA,TIPO,CODIGOPACIENTE,PESO,TALLA,IMC,TENSION_ARTERIAL,TEMPERATURA,FRECUENCIA_CARDIACA",
               (nota, "N", p, 70.5, 170, 24.4, "120/80", 36.5, 72))
        s.fila("NOTAS_ADICIONALES", "CODIGOPACIENTE,CONSECUTIVO_NOTA,CODIGOMEDICO,FECHA,NOTA", (p, nota, med(), fecha(r), "Nota adicional"))
    orden = ids("ANALISIS_CLINICOS_ENC")
    s.fila("ANALISIS_CLINICOS_ENC", "ID_ORDEN,CODIGOPACIENTE,CODIGOMEDICO,SUCURSAL,FECHA,INDICACIONES", (orden, p, med(), 1, fecha(r), "Ayuno de 8 horas"))
    for a in r.sample(range(1, 7), 3):
        s.fila("ANALISIS_CLINICOS_DET", "ID_ORDEN,ID_ANALISIS", (orden, a))
        s.fila("ANALISIS_CLINICOS_GRAF", "ID_ORDEN_DET,ID_ANALISIS,RESULTADO,FECHA", (orden, a, r.choice(["1", "0", "15.2"]), fecha(r)))
    for k in range(2):
        s.fila("ANALISIS_CLINICOS_RES", "ID_ORDEN,FECHA,DESCRIPCION,ARCHIVO", (orden, fecha(r), "Resultados", f"res_{orden}_{k}.pdf"))
    orden = ids("ESTUDIOS_GABINETE_ENC")
    s.fila("ESTUDIOS_GABINETE_ENC", "ID_ORDEN,CODIGOPACIENTE,CODIGOMEDICO,SUCURSAL,FECHA,INDICACIONES", (orden, p, med(), 2, fecha(r), "Sin metal"))
    for e in r.sample(range(1, 7), 2):
        s.fila("ESTUDIOS_GABINETE_DET", "ID_ORDEN,ID_ESTUDIO", (orden, e))
    s.fila("ESTUDIOS_GABINETE_RES", "ID_ORDEN,FECHA,DESCRIPCION,ARCHIVO", (orden, fecha(r), "Placa", f"rx_{orden}.jpg"))
    for m in (3, 6):
        s.fila("REGISTROS_CRECIMIENTO", "CODIGOPACIENTE,CODIGOMEDICO,SUCURSAL,FECHA,EDAD,MESES,PESO,TALLA", (p, med(), 1, fecha(r), 1, m, 9.5, 75))
    reg = ids("REGISTROS_PRENATAL")
    s.fila("REGISTROS_PRENATAL", "ID,CODIGOPACIENTE,CODIGOMEDICO,SUCURSAL,FECHA,F_ULTIMA_MENSTRUACION,PESO,TENSION_ARTERIAL,DIAGNOSTICOS_CIE10",
           (reg, p, med(), 1, fecha(r), "2023-01-10", 62.5, "110/70", "Z00,DX1"))
    for k in range(2):
        s.fila("REGISTROS_PRENATAL_IMAGENES", "ID_REGISTRO,FECHA,DESCRIPCION,IMAGEN", (reg, fecha(r), "Ecografía", f"eco_{reg}_{k}.jpg"))
    for d in r.sample(range(1, 4), 2):
        s.fila("REGISTROS_VACUNAS", "CODIGOPACIENTE,ID_DOSIS,FECHA,LOTE,CODIGOUSUARIO,SUCURSAL", (p, d, fecha(r), "L-1", 1, 1))
    s.fila("OTRAS_VACUNAS", "CODIGOPACIENTE,NOMBRE,ENFERMEDAD,DOSIS,FECHA,LOTE,CODIGOUSUARIO,SUCURSAL", (p, "Influenza", "Gripe", "Anual", "2023-10-01", "L-9", 1, 2))
    s.fila("FOTOS_CARPETAS", "CODIGOPACIENTE,CODIGOCARPETA,DESCRIPCION", (p, 1, "Fotos"))
    for k in range(2):
        foto = ids("FOTOS")
        s.fila("FOTOS", "CONTADOR,CODIGOPACIENTE,CODIGOCARPETA,CODIGOUSUARIO,SUCURSAL,DESCRIPCION,FOTO,FECHA", (foto, p, 1, 1, 1, "Foto", f"foto_{foto}.jpg", fecha(r)))
        s.fila("ANALISIS_ARCHIVOS_RELACION", "CODIGOPACIENTE,ID_ARCHIVO,TIPO", (p, foto, "imagenes"))
        if k == 0:
            s.fila("IMAGENES_EDITADAS", "CODIGOPACIENTE,ORIGINAL,EDITADA", (p, f"foto_{foto}.jpg", f"foto_{foto}_ed.jpg"))
    doc = ids("DOCUMENTOS")
    s.fila("DOCUMENTOS_CARPETAS", "CODIGOPACIENTE,CODIGOCARPETA,DESCRIPCION", (p, 1, "Documentos"))
    s.fila("DOCUMENTOS", "CONTADOR,CODIGOPACIENTE,CODIGOCARPETA,CODIGOUSUARIO,SUCURSAL,DESCRIPCION,DOCUMENTO,FECHA", (doc, p, 1, 1, 1, "Consentimiento", f"doc_{doc}.pdf", fecha(r)))
    s.fila("ANALISIS_ARCHIVOS_RELACION", "CODIGOPACIENTE,ID_ARCHIVO,TIPO", (p, doc, "documentos"))
    s.fila("ENLACES_EXTERNOS", "CODIGOPACIENTE,CODIGOMEDICO,SUCURSAL,FECHA,DESCRIPCION,ENLACE", (p, med(), 1, fecha(r), "Video", "https://ejemplo.mx/v"))
    hc = ids("HC_POR_FECHA")
    s.fila("HC_POR_FECHA", "CONSECUTIVO,CODIGOPACIENTE,CODIGOHC,CODIGOMEDICO,SUCURSAL,FECHA,FIRMA", (hc, p, 1, med(), 1, fecha(r), "firma.png"))
    signos = 100000000 + hc
    respuestas = {1: "Sin antecedentes", 2: "1", 3: "2019-05-04", 4: "polen,polvo", 5: "A00,DX1", 6: str(signos)}
    for preg, resp in respuestas.items():
        s.fila("HISTORIACLINICA", "CONSECUTIVO,CODIGOPACIENTE,CODIGOPREGUNTA,RESPUESTA", (hc, p, preg, resp))
    s.fila("SIGNOS_VITALES", "CONSECUTIVO_NOTA,TIPO,CODIGOPACIENTE,PESO,TALLA,TENSION_ARTERIAL", (signos, "H", p, 68, 165, "115/75"))
    s.fila("DOC_FORMATOS", "CODIGOPACIENTE,ID_FORMATO,CODIGOMEDICO,SUCURSAL,FECHA,ACTIVO", (p, 1, med(), 1, fecha(r), 1))
    for k in range(3):
        s.fila("CARGOS", "CODIGOPACIENTE,CODIGOTRABAJO,FECHA,CANTIDAD,IMPORTEUNITARIO,DESCUENTO,IMPORTE,ABONOS,SALDO,CANCELADO",
               (p, 1 + k, fecha(r), 1, 500, 0, 500, 300, 200, "SI" if k == 2 else None))
    s.fila("SALDOAFAVOR", "CODIGOPACIENTE,SALDO", (p, 50))
    for _ in range(2):
        recibo = ids("ABONOSENC")
        s.fila("ABONOSENC", "FOLIORECIBO,CODIGOPACIENTE,FECHA,TIPO_ABONO,TOTAL,REFERENCIA", (recibo, p, fecha(r), r.choice("RF"), 300, "Pago"))
        for fp in (0, r.randint(1, 3)):
            s.fila("ABONOFORMAPAGO", "FOLIORECIBO,FORMAPAGO,IMPORTE", (recibo, fp, 150))
    folio = ids("COTIZACIONES")
    for k in range(2):
        s.fila("COTIZACIONES", "FOLIOCOTIZACION,CODIGOPACIENTE,CODIGOTRABAJO,FECHA,CANTIDAD,IMPORTEUNITARIO,DESCUENTO,IMPORTE",
               (folio, p, 1 + k, fecha(r), 1, 800, 0, 800))
    for _ in range(citas):
        cita = ids("D_AGENDA")
        inicio = fecha(r, 2024)
        s.fila("D_AGENDA", "N_CITA,CODIGOPACIENTE,CODIGOMEDICO,CODIGOUSUARIO,SUCURSAL,ETIQUETAS,HORAINICIAL,HORAFINAL,C_ESTATUS,TIPO_CITA",
               (cita, p, med(), 1, 1, 1, inicio, inicio, r.randint(0, 6), r.randint(0, 1)))
    for _ in range(controles):
        s.fila("CITAS_CONTROL", "CODIGOPACIENTE,CODIGOMEDICO,SUCURSAL,FECHA,MOTIVO", (p, med(), 1, fecha(r, 2024), "Control"))


def main():
    a = argparse.ArgumentParser(description="SQL de una clínica de muestra")
    a.add_argument("--pacientes", type=int, default=30)
    a.add_argument("--medicos", type=int, default=5)
    a.add_argument("--central", default="CENTRAL")
    a.add_argument("--semilla", type=int, default=1)
    a.add_argument("--citas", type=int, default=2, help="citas de agenda por paciente")
    a.add_argument("--controles", type=int, default=1, help="citas de control por paciente")
    a.add_argument("--no-laborables", type=int, default=10, help="días no laborables, uno por día desde 2023-12-01")
    op = a.parse_args()
    r = random.Random(op.semilla)
    s = Salida(sys.stdout)
    sys.stdout.write("SET NAMES utf8mb4;\nSET autocommit = 0;\n")
    catalogos(s, op.central)
    clinica(s, r, op.medicos, op.no_laborables)
    ids = Ids()
    for p in range(1, op.pacientes + 1):
        paciente(s, r, ids, p, op.medicos, op.citas, op.controles)
    s.cerrar()
    sys.stdout.write("COMMIT;\n")


if __name__ == "__main__":
    main()
