// Consultas del catálogo contra las fixtures de tests/db: etiquetas, celdas, filas y orden.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ayuda/base_prueba.h"
#include "ayuda/proceso.h"
#include "db/catalogo.h"
#include "db/ejecutor.h"

namespace {

// SetUpTestSuite creates both databases and TearDownTestSuite drops them, so neither name may
// match a database that another suite uses on the same server; the batch suite has its own pair,
// consulta_lote and consulta_lote_central.
const char* const kBase = "consultas_prueba";
const char* const kCentral = "central_consultas";

// Celda legible: tabulador y salto de línea escritos como \t y \n.
std::string escapar(const std::string& texto) {
  // The expected rows in kCasos are raw string literals, where \t is a backslash and a letter, so
  // a real tab in a cell has to become those two characters to match. Other characters pass
  // through as they are, including the "|" that comoTabla uses as separator.
  std::string r;
  for (char c : texto) {
    if (c == '\t') {
      r += "\\t";
    } else if (c == '\n') {
      r += "\\n";
    } else {
      r += c;
    }
  }
  return r;
}

// Etiquetas y luego cada fila, celdas separadas por "|".
std::vector<std::string> comoTabla(const ResultadoConsulta& r) {
  // The header is pushed before any row, so a query that finds nothing still gives one line, which
  // is what the cases for patient 999 expect. Rows keep the order in which the server sent them,
  // so a comparison of the lines also checks the ORDER BY of the query.
  std::vector<std::string> lineas;
  std::string encabezado;
  // The bar goes before each label except the first, so n columns give n-1 bars and empty cells at
  // the end of a row stay visible as trailing bars.
  for (std::size_t i = 0; i < r.cols.size(); i++) encabezado += (i ? "|" : "") + r.cols[i];
  lineas.push_back(encabezado);
  for (const Fila& f : r.rows) {
    std::string linea;
    // The walk follows r.cols and looks each cell up by its label, so a label removed from cols
    // hides that column even though the cell is still in the Fila. The test over kCasos relies on
    // this to leave out "_codigo".
    for (std::size_t i = 0; i < r.cols.size(); i++) {
      linea += (i ? "|" : "") + escapar(f.at(r.cols[i]));
    }
    lineas.push_back(linea);
  }
  return lineas;
}

// One entry of kCasos. The table is compared as text, so a change to a label, a cell format or the
// row order of a catalogue query has to be copied here.
struct Caso {
  // The name under which textoQuery finds the statement, not the SQL itself.
  std::string query;
  // One text for each "?" of the statement, in order; obtenerVacunas has two and takes the same
  // code twice. When the list is not empty, its first element is also the code that "_codigo" must
  // hold in each row.
  std::vector<std::string> args;
  // Lines in the form comoTabla produces: the labels first, then the rows in server order. The
  // header is there even when no rows are expected.
  std::vector<std::string> esperado;
};

// The databases are built once for the suite and shared by its tests, while each test gets its own
// connection. Rows that a test inserts therefore stay visible to the tests that run after it.
class ConsultasDB : public ::testing::Test {
 protected:
  // googletest runs this once, before it builds the first fixture object, so kBase already exists
  // when the db member connects to it. Both databases are created before the fixtures are loaded,
  // and the catalogue is filled by initQueries before aplicarCentral is given the central name;
  // the batch suite keeps the same order for those two calls.
  static void SetUpTestSuite() {
    crearClinicaPrueba(kBase);
    crearCentralPrueba(kCentral);
    ConexionDB central = conectarPrueba(kCentral);
    cargarArchivoSQL(central, dirFuente() + "/tests/db/fixtures_central.sql");
    ConexionDB clinica = conectarPrueba(kBase);
    cargarArchivoSQL(clinica, dirFuente() + "/tests/db/fixtures_consultas.sql");
    initQueries();
    aplicarCentral(kCentral);
  }
  // Runs after the last test, when the fixture objects and their db members are already destroyed,
  // so the databases are dropped with no test connection of this suite left open.
  static void TearDownTestSuite() {
    borrarBasePrueba(kBase);
    borrarBasePrueba(kCentral);
  }

  // Runs a catalogue query by name. A failed query is recorded as a test failure with its message
  // and comes back as an empty result, so the loop over kCasos goes on to the next case; a caller
  // that indexes rows has to check their number first.
  ResultadoConsulta correr(const std::string& nombre, const std::vector<std::string>& args) {
    // The range constructor turns each text into an ArgumentoSQL and keeps the order, which is the
    // order of the "?" marks in the statement.
    std::vector<ArgumentoSQL> argumentos(args.begin(), args.end());
    auto r = ejecutarQueryResultado(db, textoQuery(nombre), argumentos);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one. The conditional asks for mensaje() just when there is an error to
    // describe.
    EXPECT_TRUE(r) << nombre << ": " << (r ? "" : r.mensaje());
    return r ? std::move(r).valor() : ResultadoConsulta{};
  }

  // googletest builds a new fixture object for each test, so this initializer opens a fresh
  // connection each time and session settings changed by one test do not reach the next.
  ConexionDB db = conectarPrueba(kBase);
};

// Casos verificados a mano contra las fixtures; NULL se lee como texto vacío.
const std::vector<Caso> kCasos =
    {
        {"obtenerDatosClinica",
         {},
         {
             R"(_id_clinica|Nombre clínica|Teléfono 1|Teléfono 2|Email|Calle|Número interior|Número exterior|Colonia|Código postal|País|Estado|Ciudad|Localidad|Tipo|Estatus)",
             R"(1|Clínica Centro|33-1||centro@x.mx|Av. Uno|A|10|Centro|44100|México|Jalisco|Guadalajara|Centro|Matriz|Sí)",
             R"(2|Clínica Norte||33-2||Calle Dos||20|Norte|44200|||||Sucursal|No)",
         }},
        {"obtenerListaMedicos",
         {},
         {
             R"(_id_medico|Nombre completo|Sexo|Fecha de nacimiento|Rfc|Curp|Calle|Colonia|Código postal|País|Estado|Ciudad|Localidad|Teléfono 1|Teléfono 2|Celular|Email|Universidad|Cédula profesional|Especialidades|Observaciones|Estatus)",
             R"(1|Ana Ruiz Paz|Femenino|03/02/1980|RUPA800203|RUPA800203MJCZZN01|Av. Uno 1|Centro|44100|México|Jalisco|Guadalajara|Centro|33-10||33-11|ana@x.mx|UdeG|123456|Pediatría|Turno matutino|Sí)",
             R"(2|Luis  |X|||||||||||||||||||No)",
         }},
        {"obtenerListaPacientes",
         {},
         {
             R"(_codigo|Paciente|Sexo|Fecha de nacimiento|Contacto|Activo)",
             R"(10|Juan Pérez López|Masculino|06/05/1990|555-1, 555-3, j@x.mx|Sí)",
             R"(11||Femenino||555-9, r@x.mx|No)",
             R"(12|Pedro Sala ||31/12/2001||No)",
         }},
        {"obtenerDatosPaciente",
         {"10"},
         {
             R"(Nombre|Apellido paterno|Apellido materno|Foto|Fecha de registro|Fecha de nacimiento|Sexo|Tipo documento|Documento|País|Estado|Municipio|Localidad|Calle|No. exterior|No. interior|Colonia|Código postal|Nacionalidad|Telefonos|Email|Rfc|CP Facturación|Email facturación|Origen|Recomendado por|Tipo de paciente|Contacto de emergencia|Alerta 1|Alerta 2|Alergias|Notas|Estado civil|Titular|Nombre corto|Ocupación|Tipo de sangre|Idioma|Observaciones)",
             R"(Juan|Pérez|López|juan.jpg|02/01/2020|06/05/1990|Masculino|INE|PELJ900506|México|Jalisco|Guadalajara|Centro|Calle 3|12|B|Centro|44100|Mexicana|555-1, 555-3|j@x.mx|PELJ900506XX|44150|fact@x.mx|Internet|Dra. Paz|Aseguradora Seguros MX S-1|María|Diabético||Penicilina|Notas viejas|Casado|Ana Ruiz Paz|Juanito|Ingeniero|O+|Español|Sin obs)",
         }},
        {"obtenerDatosPaciente",
         {"11"},
         {
             R"(Nombre|Apellido paterno|Apellido materno|Foto|Fecha de registro|Fecha de nacimiento|Sexo|Tipo documento|Documento|País|Estado|Municipio|Localidad|Calle|No. exterior|No. interior|Colonia|Código postal|Nacionalidad|Telefonos|Email|Rfc|CP Facturación|Email facturación|Origen|Recomendado por|Tipo de paciente|Contacto de emergencia|Alerta 1|Alerta 2|Alergias|Notas|Estado civil|Titular|Nombre corto|Ocupación|Tipo de sangre|Idioma|Observaciones)",
             R"(Rosa||Gil||||Femenino||||Estado sin país|Ciudad sin país|Localidad sin país|||||||555-9|r@x.mx||||||Particular|Tío Vecino|||||||||||)",
         }},
        {"obtenerDatosPaciente",
         {"999"},
         {
             R"(Nombre|Apellido paterno|Apellido materno|Foto|Fecha de registro|Fecha de nacimiento|Sexo|Tipo documento|Documento|País|Estado|Municipio|Localidad|Calle|No. exterior|No. interior|Colonia|Código postal|Nacionalidad|Telefonos|Email|Rfc|CP Facturación|Email facturación|Origen|Recomendado por|Tipo de paciente|Contacto de emergencia|Alerta 1|Alerta 2|Alergias|Notas|Estado civil|Titular|Nombre corto|Ocupación|Tipo de sangre|Idioma|Observaciones)",
         }},
        {"obtenerCitas",
         {},
         {
             R"(ID|Paciente|Fecha inicial|Fecha final|Estatus|Etiqueta|Tipo cita|Sucursal|Médico)",
             R"(2|11 - Rosa Gil|2024-03-02 10:00:00|2024-03-02 10:30:00|||Videoconsulta|Clínica Norte|Luis)",
             R"(2|11 - Rosa Gil|2024-03-02 10:00:00|2024-03-02 10:30:00|||Videoconsulta|Clínica Norte|Luis)",
             R"(1|10 - Juan Pérez López|2024-03-01 09:00:00|2024-03-01 09:30:00|NO ASISTIÓ|Primera vez|Presencial|Clínica Centro|Ana Ruiz Paz)",
             R"(4|12 - Pedro Sala|2024-02-20 08:00:00||EN SALA DE ESPERA||Presencial|Clínica Centro|Luis)",
             R"(3|99 - |2024-02-10 08:00:00||||||)",
         }},
        {"obtenerNoLaborables",
         {},
         {
             R"(Médico|Fecha|Motivo|Hora inicial|Hora final|Tipo|Sucursal)",
             R"(1 - Ana Ruiz Paz|2024-04-05 00:00:00|Congreso|09:00:00|13:30:00|Tipo 7|Clínica Norte)",
             R"(2 - Luis  |2024-04-03 00:00:00|Curso|||Evento|)",
             R"(TODOS|2024-04-01 00:00:00|Feriado|08:00:00|20:00:00|No laborable|Clínica Centro)",
             R"(9 -  |2024-03-20 00:00:00|Sin médico||||Clínica Centro)",
         }},
        {"obtenerCitasdeControl",
         {},
         {
             R"(ID|Paciente|Médico|Fecha|Motivo|Sucursal)",
             R"(3|10 - Juan Pérez López|1 - Ana Ruiz Paz|2024-06-01 10:00:00|Retiro de puntos|)",
             R"(2|11 - Rosa Gil|2 - Luis  |2024-05-01 09:00:00|Control|Clínica Norte)",
             R"(1|10 - Juan Pérez López|TODOS|2024-05-01 09:00:00|Revisión|Clínica Centro)",
         }},
        {"obtenerRecetas",
         {"10"},
         {
             R"(_id|Fecha|Medicamento|Alergias|Detalle|_sort)",
             R"(2|05/02/2024 04:30 PM|Ibuprofeno||Cada 12 h|2024-02-05 16:30:00)",
             R"(1|20/01/2024 08:05 AM|Paracetamol|Ninguna|Cada 8 h|2024-01-20 08:05:00)",
         }},
        {"obtenerRecetas",
         {"12"},
         {
             R"(_id|Fecha|Medicamento|Alergias|Detalle|_sort)",
         }},
        {"obtenerNotasEvolucion",
         {"10"},
         {
             R"(_id|Fecha|Médico|Cerrada|Diagnósticos|Peso (kg)|Talla (cm)|IMC|Tensión arterial|Temperatura (°C)|Frecuencia cardíaca (lpm)|Frecuencia respiratoria (rpm)|Saturación de oxígeno (%)|Presión arterial media|Glucemia capilar (mg/dL)|Perímetro cintura (cm)|Perímetro cadera (cm)|Perímetro brazo (cm)|Perímetro tórax (cm)|Grasa corporal (%)|Masa muscular (%)|Masa muscular (kg)|Grasa visceral|Peso ideal (kg)|Exceso de peso (kg)|Exceso de peso (%)|Detalle|_sort)",
             R"(2|05/02/2024 10:00 AM|  |No|||||||||||||||||||||||Nota dos|2024-02-05 10:00:00)",
             R"(1|20/01/2024 09:00 AM|Ana Ruiz Paz|Sí|J00,A00|70.50|170.00|24.39|120/80|36.5|72||97.00|||||||||||||1.50|Nota uno|2024-01-20 09:00:00)",
         }},
        {"obtenerNotasAdicionales",
         {"10"},
         {
             R"(_id|Fecha|Médico|_id_nota|Detalle|_sort)",
             R"(2|22/01/2024 10:00 AM|  |1|Adicional B|2024-01-22 10:00:00)",
             R"(1|21/01/2024 10:00 AM|Ana Ruiz Paz|1|Adicional A|2024-01-21 10:00:00)",
             R"(3|06/02/2024 10:00 AM|Ana Ruiz Paz|2|Adicional C|2024-02-06 10:00:00)",
         }},
        {"obtenerAnalisisClinicos",
         {"10"},
         {
             R"(_id_orden|Fecha|Médico|Sucursal|Indicaciones para el paciente|Observaciones|Otros análisis|Documentos de resultados|_detalle|Grupo|Análisis|Indicaciones|Unidad|Referencia|Resultado|Fecha resultado|_sort)",
             R"(2|05/02/2024 12:00 PM|Luis  |Clínica Norte|||||||||||||2024-02-05 12:00:00)",
             R"(1|20/01/2024 11:00 AM|Ana Ruiz Paz|Clínica Centro|Ayuno 8 h|Urgente|Perfil tiroideo|Fecha\tDescripción\tArchivo\n23/01/2024 10:00 AM\t\tres2.pdf\n22/01/2024 09:00 AM\tResultados\tres1.pdf||Hematología|Biometría||||||2024-01-20 11:00:00)",
             R"(1|20/01/2024 11:00 AM|Ana Ruiz Paz|Clínica Centro|Ayuno 8 h|Urgente|Perfil tiroideo|Fecha\tDescripción\tArchivo\n23/01/2024 10:00 AM\t\tres2.pdf\n22/01/2024 09:00 AM\tResultados\tres1.pdf||Hematología|Hemoglobina|Ayuno|g/dL|12-16|13.5|22/01/2024 09:00 AM|2024-01-20 11:00:00)",
             R"(1|20/01/2024 11:00 AM|Ana Ruiz Paz|Clínica Centro|Ayuno 8 h|Urgente|Perfil tiroideo|Fecha\tDescripción\tArchivo\n23/01/2024 10:00 AM\t\tres2.pdf\n22/01/2024 09:00 AM\tResultados\tres1.pdf||Serología|Antígeno||||||2024-01-20 11:00:00)",
             R"(1|20/01/2024 11:00 AM|Ana Ruiz Paz|Clínica Centro|Ayuno 8 h|Urgente|Perfil tiroideo|Fecha\tDescripción\tArchivo\n23/01/2024 10:00 AM\t\tres2.pdf\n22/01/2024 09:00 AM\tResultados\tres1.pdf||Serología|Prueba de embarazo||||Positivo|22/01/2024 09:00 AM|2024-01-20 11:00:00)",
             R"(1|20/01/2024 11:00 AM|Ana Ruiz Paz|Clínica Centro|Ayuno 8 h|Urgente|Perfil tiroideo|Fecha\tDescripción\tArchivo\n23/01/2024 10:00 AM\t\tres2.pdf\n22/01/2024 09:00 AM\tResultados\tres1.pdf||Serología|VIH||||Negativo|23/01/2024 09:00 AM|2024-01-20 11:00:00)",
         }},
        {"obtenerEstudiosGabinete",
         {"10"},
         {
             R"(_id_orden|Fecha|Médico|Sucursal|Indicaciones para el paciente|Observaciones|Otros estudios|Documentos de resultados|_detalle|Estudio|Indicaciones|Grupo|_sort)",
             R"(2|05/02/2024 01:00 PM|||||||||||2024-02-05 13:00:00)",
             R"(1|20/01/2024 12:00 PM|Ana Ruiz Paz|Clínica Centro|Sin ayuno||Tomografía|Fecha\tDescripción\tArchivo\n25/01/2024 08:00 AM\tPlaca\trx.jpg||Ecografía||Imagenología|2024-01-20 12:00:00)",
             R"(1|20/01/2024 12:00 PM|Ana Ruiz Paz|Clínica Centro|Sin ayuno||Tomografía|Fecha\tDescripción\tArchivo\n25/01/2024 08:00 AM\tPlaca\trx.jpg||Rayos X tórax|Sin metal|Imagenología|2024-01-20 12:00:00)",
         }},
        {"obtenerRegistrosCrecimiento",
         {"10"},
         {
             R"(_id|Fecha|Edad|Meses|Peso (kg)|Talla (cm)|Perímetro Cefálico (cm)|Peso para la edad (p)|Talla para la edad (p)|Peso para la talla (p)|IMC para la edad (p)|P. Cefálico para la edad (p)|Médico|Sucursal|_sort)",
             R"(3|05/02/2024 10:00 AM|2|6|||||||||||2024-02-05 10:00:00)",
             R"(2|20/01/2024 10:00 AM|2|5|13.00|89.00|||||||Ana Ruiz Paz|Clínica Centro|2024-01-20 10:00:00)",
             R"(1|20/01/2024 10:00 AM|2|3|12.50|88.00|47.00|50.00|||||Ana Ruiz Paz|Clínica Centro|2024-01-20 10:00:00)",
         }},
        {"obtenerRegistrosPrenatal",
         {"10"},
         {
             R"(_id|Fecha|Fecha última menstruación|Edad gestacional por ecografía|Diámetro biparietal (mm)|Diámetro biparietal (semanas)|Perímetro cefálico (mm)|Perímetro cefálico (semanas)|Perímetro abdominal (mm)|Perímetro abdominal (semanas)|Longitud del fémur (mm)|Longitud del fémur (semanas)|Longitud cráneo caudal (mm)|Longitud cráneo caudal (semanas)|Saco gestacional (mm)|Saco gestacional (semanas)|Placenta|Líquido amniótico|Cordón umbilical|Peso fetal (g)|Frecuencia cardíaca fetal (lpm)|Sexo|Peso (kg)|Talla (cm)|Aumento ponderal (kg)|Altura uterina (cm)|Tensión arterial (mmHg)|Embarazos|Partos|Cesáreas|Abortos|Menarca|Otros antecedentes|Laboratorio|Motivo|Exploración|Diagnóstico|Diagnósticos|Plan de tratamiento|Observaciones|Fecha de término del embarazo|Médico|Sucursal|Resultados|_sort)",
             R"(1|05/02/2024 09:00 AM|01/11/2023|13 semanas|22.50||||||||||||Anterior||||150|Femenino|61.20||||110/70|2|||||||||Embarazo normal|A00,DX1|||08/08/2024|Ana Ruiz Paz|Clínica Centro|Fecha\tDescripción\tImagen\n05/02/2024 09:10 AM\t\teco1.jpg\n05/02/2024 09:30 AM\tEco 2\teco2.jpg|2024-02-05 09:00:00)",
             R"(2|20/01/2024 09:00 AM||||||||||||||||||||||||||||||||||||||||Luis  |||2024-01-20 09:00:00)",
         }},
        {"obtenerVacunas",
         {"10", "10"},
         {
             R"(_id_orden|_id|Cartilla|_sort|_detalle|Vacuna|Enfermedad|Dosis|Edad recomendada|Fecha de aplicación|Lote|Aplicó|Sucursal)",
             R"(1|4|Cartilla infantil|2024-02-05 17:45:00||BCG|Tuberculosis|Refuerzo|6 años|05/02/2024 05:45 PM|||)",
             R"(OTRAS|O7|Otras vacunas|2024-01-25 00:00:00||Influenza|Gripe|Anual||25/01/2024|L9|Eva Mora |Clínica Norte)",
             R"(1|1|Cartilla infantil|2024-01-20 09:15:00||BCG|Tuberculosis|Única|Al nacer|20/01/2024 09:15 AM|L1|Eva Mora |Clínica Centro)",
         }},
        {"obtenerImagenes",
         {"10"},
         {
             R"(_id|Nombre de la imágen|Imágen|Fecha|Usuario|Sucursal|Carpeta|Imágen editada|_sort)",
             R"(2|Lunar|lunar.jpg|05/02/2024 10:00 AM|||||2024-02-05 10:00:00)",
             R"(1|Rx mano|mano.jpg|20/01/2024 10:00 AM|Eva Mora |Clínica Centro|Radiografías|mano_editada.jpg|2024-01-20 10:00:00)",
         }},
        {"obtenerDocumentos",
         {"10"},
         {
             R"(_id|Nombre del documento|Documento|Fecha|Usuario|Sucursal|Carpeta|_sort)",
             R"(2|Receta externa|rx.pdf|05/02/2024 11:00 AM||||2024-02-05 11:00:00)",
             R"(1|Consentimiento|cons.pdf|20/01/2024 11:00 AM|Eva Mora |Clínica Centro|Legales|2024-01-20 11:00:00)",
         }},
        {"obtenerEnlaces",
         {"10"},
         {
             R"(_id|Fecha|Descripcion|Enlace|Medico|Sucursal|_sort)",
             R"(2|05/02/2024 03:00 PM|Otro|https://x.mx/o|Luis  ||2024-02-05 15:00:00)",
             R"(1|20/01/2024 03:00 PM|Video|https://x.mx/v|Ana Ruiz Paz|Clínica Centro|2024-01-20 15:00:00)",
         }},
        {"obtenerHistoriasClinicas",
         {"10"},
         {
             R"(_id_orden|Fecha|Medico|Sucursal|Firmado|_sort|_detalle|_tipo_respuesta|Sección|Pregunta|Respuesta)",
             R"(1|20/01/2024 01:00 PM|Ana Ruiz Paz|Clínica Centro|Sí|2024-01-20 13:00:00||G||Alergias|polen, polvo)",
             R"(1|20/01/2024 01:00 PM|Ana Ruiz Paz|Clínica Centro|Sí|2024-01-20 13:00:00||B|Antecedentes familiares|Diabetes|No)",
             R"(1|20/01/2024 01:00 PM|Ana Ruiz Paz|Clínica Centro|Sí|2024-01-20 13:00:00||D|Antecedentes familiares|Fecha de cirugía|04/03/2020)",
             R"(1|20/01/2024 01:00 PM|Ana Ruiz Paz|Clínica Centro|Sí|2024-01-20 13:00:00||B|Antecedentes familiares|Fumador|Sí)",
             R"(1|20/01/2024 01:00 PM|Ana Ruiz Paz|Clínica Centro|Sí|2024-01-20 13:00:00||X|Antecedentes familiares|Diagnóstico|A00,DX1)",
             R"(1|20/01/2024 01:00 PM|Ana Ruiz Paz|Clínica Centro|Sí|2024-01-20 13:00:00||T|Antecedentes familiares|Texto libre|línea uno línea dos)",
             R"(1|20/01/2024 01:00 PM|Ana Ruiz Paz|Clínica Centro|Sí|2024-01-20 13:00:00||S|Signos|Signos vacíos|)",
             R"(1|20/01/2024 01:00 PM|Ana Ruiz Paz|Clínica Centro|Sí|2024-01-20 13:00:00||S|Signos|Signos vitales|Peso (kg): 80.25\nTensión arterial: 130/85\nTemperatura (°C): 37.0\nSaturación O₂ (%): 98.00)",
         }},
        {"obtenerFormatos",
         {"10"},
         {
             R"(_id|Fecha|Formato|Medico|Sucursal|Activo|_sort)",
             R"(2|05/02/2024 02:00 PM||||No|2024-02-05 14:00:00)",
             R"(1|20/01/2024 02:00 PM|Consentimiento informado|Ana Ruiz Paz|Clínica Centro|Sí|2024-01-20 14:00:00)",
         }},
        {"obtenerCargosGenerales",
         {"12"},
         {
             R"(Total Cargos|Total Abonos|Saldo|Saldo a Favor)",
             R"($2,184.50|$1,000.00|$1,184.50|$150.00)",
         }},
        {"obtenerCargosGenerales",
         {"11"},
         {
             R"(Total Cargos|Total Abonos|Saldo|Saldo a Favor)",
             R"($0.00|$0.00|$0.00|$0.00)",
         }},
        {"obtenerCargosGenerales",
         {"999"},
         {
             R"(Total Cargos|Total Abonos|Saldo|Saldo a Favor)",
         }},
        {"obtenerCargos",
         {"12"},
         {
             R"(Folio cargo|Fecha|Concepto|Cantidad|P. unitario|Descuento|Importe|Abono|Saldo|Referencia)",
             R"(3|2024-02-05 10:00:00|Consulta|1.00|$300.00|$0.00|$300.00|$300.00|$0.00|)",
             R"(2|2024-02-05 10:00:00|Estudio|2.00|$500.00|$100.00|$900.00|$0.00|$900.00|)",
             R"(1|2024-01-20 10:00:00|Consulta|1.00|$1,234.50||$1,234.50|$1,000.00|$234.50|Ref 1)",
         }},
        {"obtenerAbonos",
         {"12"},
         {
             R"(Fecha|Folio|Tipo|Total|Referencia|Formas de pago)",
             R"(2024-02-07 09:00:00|3|X|$1,234,567.89||)",
             R"(2024-02-06 09:00:00|2|Factura|$250.75||Tarjeta)",
             R"(2024-01-21 09:00:00|1|Recibo|$1,000.00|Pago 1|Efectivo, SALDO A FAVOR USADO)",
         }},
        {"obtenerCotizaciones",
         {"12"},
         {
             R"(Folio cotización|Fecha|Concepto|Cantidad|P. unitario|Descuento|Importe|Nota)",
             R"(6|2024-01-10 10:00:00|Estudio|2.00|$100.00|$10.00|$190.00|)",
             R"(5|2024-01-10 10:00:00|Consulta|1.00|$1,234.50||$1,234.50|Nota)",
         }},

};

// Without ONLY_FULL_GROUP_BY, MySQL accepts a selected column that is neither grouped nor
// aggregated and takes its value from an arbitrary row of the group. A catalogue query with that
// mistake could then pass here and be rejected by a stricter server, so the other results of this
// suite mean more when this mode is on.
TEST_F(ConsultasDB, ElServidorExigeGroupByCompleto) {
  auto r = ejecutarQueryResultado(db, "SELECT @@SESSION.sql_mode AS modo");
  ASSERT_TRUE(r);
  // sql_mode is a comma-separated list of modes, hence the search for a substring instead of an
  // equality.
  EXPECT_NE(r.valor().rows.at(0).at("modo").find("ONLY_FULL_GROUP_BY"), std::string::npos);
}

// Runs each entry of kCasos and compares the whole table. The checks are EXPECT, so one wrong
// query does not hide the differences in the queries after it.
TEST_F(ConsultasDB, CadaConsultaDevuelveLaTablaEsperada) {
  for (const Caso& c : kCasos) {
    // The arguments become part of the trace because several queries appear more than once:
    // "obtenerDatosPaciente 10", "obtenerDatosPaciente 11" and "obtenerDatosPaciente 999" would
    // otherwise look the same in a failure. The trace also covers a failure recorded inside
    // correr.
    std::string args;
    for (const auto& a : c.args) args += " " + a;
    SCOPED_TRACE(c.query + args);
    ResultadoConsulta r = correr(c.query, c.args);
    // Una consulta por paciente devuelve el código de cada fila en "_codigo", que no se imprime.
    auto oculta = std::find(r.cols.begin(), r.cols.end(), "_codigo");
    // The condition on the arguments matters for obtenerListaPacientes: it also has a "_codigo"
    // column, but it takes no patient, and its expected header starts with "_codigo". There the
    // column must stay and be compared like the others.
    if (oculta != r.cols.end() && !c.args.empty()) {
      // The code is checked in each row before the column is hidden, since the comparison below no
      // longer sees it. With no rows, as for patient 999, there is nothing to check here and the
      // header alone is compared.
      for (const Fila& f : r.rows) EXPECT_EQ(f.at("_codigo"), c.args.at(0));
      // This removes the label but not the cells, which is enough because comoTabla reads just the
      // columns named in cols.
      r.cols.erase(oculta);
    }
    EXPECT_EQ(comoTabla(r), c.esperado);
  }
}

// These texts are a contract with the batch code: consultaDeLote widens the exact text "IN (?)",
// so for three patients it becomes "IN (?,?,?)", while a list written as "IN (?, ?)" is left as it
// is. A different spacing would still run for one patient but would not grow with the batch.
TEST_F(ConsultasDB, ConsultasPorPacienteTienenUnParametroYVacunasDos) {
  for (const char* nombre :
       {"obtenerDatosPaciente", "obtenerRecetas", "obtenerNotasEvolucion",
        "obtenerNotasAdicionales", "obtenerAnalisisClinicos", "obtenerEstudiosGabinete",
        "obtenerRegistrosCrecimiento", "obtenerRegistrosPrenatal", "obtenerImagenes",
        "obtenerDocumentos", "obtenerEnlaces", "obtenerHistoriasClinicas", "obtenerFormatos",
        "obtenerCargosGenerales", "obtenerCargos", "obtenerAbonos", "obtenerCotizaciones"}) {
    std::string q = textoQuery(nombre);
    // The count covers the whole text, so a question mark inside an SQL comment or a quoted label
    // would also make it fail.
    EXPECT_EQ(std::count(q.begin(), q.end(), '?'), 1) << nombre;
    EXPECT_NE(q.find("CODIGOPACIENTE IN (?)"), std::string::npos) << nombre;
    // The alias carries the code of the patient that each row belongs to; without it the rows of
    // several patients in one result could not be told apart.
    EXPECT_NE(q.find("AS `_codigo`"), std::string::npos) << nombre;
  }
  // Two marks need two arguments, which is why its entry in kCasos passes "10" twice and why the
  // batch test repeats the code listasDeLote(base) times.
  std::string vacunas = textoQuery("obtenerVacunas");
  EXPECT_EQ(std::count(vacunas.begin(), vacunas.end(), '?'), 2);
  // These queries take no patient. The server skips the comment, so the text runs as it stands,
  // which is how kCasos uses it. The check includes both line breaks and the ORDER BY, because a
  // condition put in that place has to come before the sort.
  for (const char* nombre : {"obtenerCitas", "obtenerNoLaborables", "obtenerCitasdeControl"}) {
    std::string q = textoQuery(nombre);
    EXPECT_EQ(std::count(q.begin(), q.end(), '?'), 0) << nombre;
    EXPECT_NE(q.find("\n/* filtroMedico */\nORDER BY"), std::string::npos) << nombre;
  }
}

// El texto termina en "IN"; el llamador agrega la lista de marcadores.
TEST_F(ConsultasDB, DiagnosticosSeCompletanConUnMarcadorPorCodigo) {
  struct CasoDx {
    // The name of a catalogue text that is not a full statement until its list is added.
    std::string query;
    std::vector<std::string> codigos;
    // Rows without the header, written in sorted order because the result is sorted before it is
    // compared.
    std::vector<std::string> esperado;
  };
  // Z99 and dx9 bring back no row, so the cases also show that an unknown code is left out without
  // an error: three codes give two rows in the first case, and two codes give one in the second.
  const std::vector<CasoDx> casos = {
      {"diagnosticosCIE10", {"A00", "Z99", "J00"}, {"A00|Cólera", "J00|Rinofaringitis"}},
      {"diagnosticosPersonalizados", {"DX1", "dx9"}, {"DX1|Personalizado uno"}},
  };
  for (const CasoDx& c : casos) {
    std::string q = textoQuery(c.query);
    // This has to stop the test for a shorter text: size() - 3 is unsigned, so for a length of 2
    // it would wrap to a huge position and substr would throw.
    ASSERT_GE(q.size(), 3u);
    EXPECT_EQ(q.substr(q.size() - 3), " IN") << c.query;
    std::string marcas;
    // Three codes give "?,?,?", and the statement then ends in "IN (?,?,?)". Each case needs at
    // least one code, because MySQL rejects an empty "IN ()".
    for (std::size_t i = 0; i < c.codigos.size(); i++) marcas += i ? ",?" : "?";
    std::vector<ArgumentoSQL> args(c.codigos.begin(), c.codigos.end());
    auto r = ejecutarQueryResultado(db, q + " (" + marcas + ")", args);
    ASSERT_TRUE(r) << r.mensaje();
    // The extra parentheses keep the preprocessor from taking the comma between the two names as a
    // separator of macro arguments.
    EXPECT_EQ(r.valor().cols, (std::vector<std::string>{"CODIGO", "DESCRIPCION"}));
    std::vector<std::string> filas = comoTabla(r.valor());
    // The header was compared above through cols. comoTabla puts it there even when there are no
    // rows, so begin() is valid to erase.
    filas.erase(filas.begin());
    // The text ends in "IN", so it has no ORDER BY after the list and the server may return the
    // rows in any order; sorting makes the comparison stable.
    std::sort(filas.begin(), filas.end());
    EXPECT_EQ(filas, c.esperado) << c.query;
  }
}

// Una lista de documentos más larga que el límite de 1024 bytes del servidor llega entera.
TEST_F(ConsultasDB, ListaDeDocumentosLargaNoSeCorta) {
  // This patient stays in the shared database, and the obtenerListaPacientes case expects just
  // patients 10, 11 and 12. The test therefore has to run after
  // CadaConsultaDevuelveLaTablaEsperada, as it does in the order of definition.
  sqlPrueba(db, "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE) VALUES (13, 'Largo')");
  // The order gets documents but no analyses of its own, and the query is still expected to return
  // one row for it.
  sqlPrueba(db,
            "INSERT INTO ANALISIS_CLINICOS_ENC (ID_ORDEN, CODIGOPACIENTE, FECHA) "
            "VALUES (50, 13, '2024-01-01 10:00:00')");
  // Each document line takes 55 bytes plus its line break, so sixty of them come to about 3,360
  // bytes, while a list cut at 1,024 would end at around the eighteenth. The minutes run from 0 to
  // 59, which gives each document a different time, from 10:00 to 10:59, and leaves no ties in the
  // order.
  for (int i = 0; i < 60; i++) {
    sqlPrueba(
        db,
        "INSERT INTO ANALISIS_CLINICOS_RES (ID_ORDEN, FECHA, DESCRIPCION, ARCHIVO) VALUES (50, "
        "'2024-01-01 10:00:00' + INTERVAL " +
            std::to_string(i) + " MINUTE, 'Documento de resultados', 'archivo.pdf')");
  }
  ResultadoConsulta r = correr("obtenerAnalisisClinicos", {"13"});
  // The test must stop here if the query failed or found nothing, because rows[0] on an empty
  // vector is undefined behaviour.
  ASSERT_EQ(r.rows.size(), 1u);
  const std::string& lista = r.rows[0].at("Documentos de resultados");
  // size() counts bytes, the same unit as the limit, so the accented letter in the header does not
  // distort the comparison.
  EXPECT_GT(lista.size(), 1024u);
  // Passing 1,024 bytes would not by itself prove that the end arrived. The list is a header and
  // sixty lines with a break before each and none at the end, so a cut that lost a line would
  // lower the count.
  EXPECT_EQ(std::count(lista.begin(), lista.end(), '\n'), 60);
  // La más reciente primero.
  EXPECT_NE(lista.find("Archivo\n01/01/2024 10:59 AM\t"), std::string::npos);
}

}  // namespace
