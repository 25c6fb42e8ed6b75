// Cifras del escritor PDF: tabla de 1,000 filas y documento de expediente de tres páginas.
// Uso: pdf_bench [carpeta]  (con carpeta, además escribe reportes de muestra en ella)
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "reportes/parrafos.h"
#include "reportes/reporte.h"
#include "reportes/secciones_hc.h"
#include "reportes/tabla.h"
#include "util/formato.h"

namespace {

using Reloj = std::chrono::steady_clock;

ConfigPDF configuracion() {
  ConfigPDF cfg;
  cfg.FontDir = DIR_FUENTE;
  return cfg;
}

// Every report built here starts from this one, with its first page already added, so callers can
// draw at once.
Reporte abrir(const std::string& subtitulo) {
  Reporte r = nuevoReporte(configuracion(), Empresa{"Tembrel - clinica_demo", subtitulo, ""});
  r.pdf.agregarPagina();
  return r;
}

// The rows depend only on n and the row index, with no database or random source, so each
// repetition lays out the same data. The column list also carries _id, which the printed summary
// leaves out when it speaks of five columns.
ResultadoConsulta pacientes(int n) {
  ResultadoConsulta rc;
  rc.cols = {"_id", "Código", "Nombre", "Fecha de nacimiento", "Teléfono", "Correo"};
  const char* nombres[] = {"María José Peña Ibáñez", "Íñigo Núñez", "Sofía Gutiérrez Ávila",
                           "José Ángel Muñoz", "Zoë Castañeda"};
  for (int i = 0; i < n; ++i) {
    Fila f;
    f["_id"] = std::to_string(i);
    f["Código"] = formatear("P%d", 10000 + i);
    f["Nombre"] = nombres[i % 5];
    char fecha[16];
    // The moduli keep the year within 1950 to 1999 and the month within 01 to 09, so the text is
    // 10 characters and fits the buffer. Row 123 gives 50 + 23 and 1 + 6, that is 1973-07-15.
    std::snprintf(fecha, sizeof fecha, "19%02d-%02d-15", 50 + i % 50, 1 + i % 9);
    f["Fecha de nacimiento"] = fecha;
    // The product is taken before the modulo, and adding 10000000 to a remainder below 90000000
    // keeps the number at eight digits. Row 3 gives 23757 and so 55 10023757.
    f["Teléfono"] = "55 " + std::to_string(10000000 + i * 7919 % 90000000);
    f["Correo"] = "paciente" + std::to_string(i) + "@correo.mx";
    rc.rows.push_back(std::move(f));
  }
  return rc;
}

Reporte listaPacientes(int n) {
  Reporte r = abrir("");
  tituloGeneral(r, "Pacientes");
  ResultadoConsulta rc = pacientes(n);
  crearTablaPdf(r, rc.cols, rc.rows);
  return r;
}

// The record holds only a pointer to its row, so the row must outlive this call. The static deque
// owns the rows until the process ends, and appending to a deque leaves references to earlier
// elements valid, whereas a vector could move them when it grows.
registroExpediente respuesta(const std::string& s, const std::string& p, const std::string& v) {
  registroExpediente e;
  e.cols = {"Sección", "Pregunta", "Respuesta"};
  static std::deque<Fila> filas;
  e.row = &filas.emplace_back(Fila{{"Sección", s}, {"Pregunta", p}, {"Respuesta", v}});
  return e;
}

Reporte expediente() {
  Reporte r = abrir("P10023 - María José Peña Ibáñez");
  crearParrafosPdf(r, "Paciente", {"_id", "Código", "Nombre", "Sexo", "Dirección", "Alergias"},
                   {{{"Código", "P10023"},
                     {"Nombre", "María José Peña Ibáñez"},
                     {"Sexo", "Femenino"},
                     {"Dirección",
                      "Av. Insurgentes Sur 1234, Col. Del Valle, Benito Juárez, "
                      "Ciudad de México, C.P. 03100"},
                     {"Alergias", "Penicilina; ácido acetilsalicílico"}}});
  std::string nota =
      "Paciente femenina de 34 años que acude por cefalea de tres días de evolución, "
      "acompañada de náusea. Niega fiebre. A la exploración: TA 120/80 mmHg, FC 72 lpm, "
      "T 36.5 °C, SpO₂ 98 %. Se indica paracetamol 500 mg cada 8 horas y reposo. "
      "¿Mejoría? ¡Acudir a urgencias si hay datos de alarma! — Dr. Núñez.";
  // The month is a fixed 0 plus i, so the dates are well formed only while i stays at 9 or below.
  for (int i = 1; i <= 4; ++i) {
    renderizarRegistro(r, "Nota de evolución #" + std::to_string(i),
                       {"_id", "_sort", "Fecha", "Motivo", "Nota", "Diagnósticos"},
                       {{"Fecha", "2024-0" + std::to_string(i) + "-12 10:30"},
                        {"Motivo", "Cefalea"},
                        {"Nota", nota},
                        {"Diagnósticos", "R51 - Cefalea\nR11 - Náusea y vómito"}});
  }
  // The Archivos value packs a small table into one string: newlines separate rows, tabs separate
  // columns and the first row holds the headings.
  renderizarRegistro(r, "Documentos #7", {"Descripción", "Archivos"},
                     {{"Descripción", "Estudios de gabinete"},
                      {"Archivos",
                       "Fecha\tDescripción\tArchivo\n2024-01-02\tRadiografía de tórax\trx.png\n"
                       "2024-02-03\tEcografía abdominal\teco.pdf"}});
  renderizarRegistro(r, "Historia clínica #3", {"Fecha", "Formulario"},
                     {{"Fecha", "2024-03-01"}, {"Formulario", "Historia clínica general"}});
  // The first section name comes back after a different one, and the last answer has an empty
  // section, so the input covers both cases.
  registrosHCySecciones(
      r, {respuesta("Antecedentes heredofamiliares", "¿Diabetes en la familia?", "Sí, madre"),
          respuesta("Antecedentes personales", "¿Fuma?", "No"),
          respuesta("Antecedentes heredofamiliares", "¿Hipertensión?", "Padre"),
          respuesta("Signos vitales", "Medidas", "TA 120/80\nFC 72\nT 36.5 °C\nSpO₂ 98 %"),
          respuesta("", "Observaciones", "Sin comentarios adicionales.")});
  return r;
}

// The first data row holds a cell of 30 lines and the table starts at y = 200, so the long row is
// laid out from low on the page, with a short row after it.
Reporte tablaQueCruza() {
  Reporte r = abrir("");
  tituloGeneral(r, "Citas de control");
  std::string larga;
  for (int i = 1; i <= 30; ++i) larga += "Indicación " + std::to_string(i) + ".\n";
  r.pdf.fijarXY(15, 200);
  drawTable(r, {{"Fecha", "Paciente", "Indicaciones"},
                {"2024-05-01", "Íñigo Núñez", larga},
                {"2024-05-02", "Zoë Castañeda", "Control en 15 días"}});
  return r;
}

double milisegundos(Reloj::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::string dir = argv[1];
    // The three samples are built in full by the initializer, before the first one is written.
    struct Muestra {
      const char* nombre;
      Reporte r;
    } muestras[] = {{"Pacientes.pdf", listaPacientes(300)},
                    {"Expediente.pdf", expediente()},
                    {"TablaCruza.pdf", tablaQueCruza()}};
    for (auto& m : muestras) {
      // A failed write is only printed; the remaining samples and the measurements still run.
      Estado e = escribirReporte(m.r, dir + "/" + m.nombre);
      std::printf("%s: %s\n", m.nombre, e.ok() ? "escrito" : e.mensaje().c_str());
    }
  }

  // Carga de fuentes (una vez por proceso), fuera de la medición.
  {
    Reporte r = listaPacientes(10);
    (void)r.pdf.generarPDF();
  }

  const int kRepTabla = 20;
  std::size_t bytes = 0;
  int paginas = 0;
  // The timed span covers making the rows, laying out the table and generating the PDF, not just
  // the last step.
  auto t0 = Reloj::now();
  for (int i = 0; i < kRepTabla; ++i) {
    Reporte r = listaPacientes(1000);
    auto pdf = r.pdf.generarPDF();
    if (!pdf) {
      std::printf("error: %s\n", pdf.mensaje().c_str());
      return 1;
    }
    bytes += pdf.valor().size();
    // The page number reached at the end of the document is added up as its page count.
    paginas += r.pdf.pagina();
  }
  double ms = milisegundos(Reloj::now() - t0);
  // ms is the total for all repetitions. With 500 pages in 250 ms, the rate is 500 / 0.25 = 2000
  // pages/s and each of the 20 documents takes 12.5 ms.
  std::printf(
      "tabla de 1,000 filas x 5 columnas: %d páginas por documento, %.0f páginas/s, "
      "%.0f bytes/página, %.2f ms por documento\n",
      paginas / kRepTabla, paginas / (ms / 1000), static_cast<double>(bytes) / paginas,
      ms / kRepTabla);

  const int kRepExp = 200;
  // The counters and the start time are reused, so they must be reset here or the table figures
  // would leak into the expediente averages.
  bytes = 0;
  paginas = 0;
  t0 = Reloj::now();
  for (int i = 0; i < kRepExp; ++i) {
    Reporte r = expediente();
    auto pdf = r.pdf.generarPDF();
    if (!pdf) {
      std::printf("error: %s\n", pdf.mensaje().c_str());
      return 1;
    }
    bytes += pdf.valor().size();
    paginas += r.pdf.pagina();
  }
  ms = milisegundos(Reloj::now() - t0);
  std::printf(
      "expediente de %d páginas: %.3f ms por documento, %.0f bytes por documento "
      "(fuentes incluidas)\n",
      paginas / kRepExp, ms / kRepExp, static_cast<double>(bytes) / kRepExp);
  return 0;
}
