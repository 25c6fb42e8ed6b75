// Sistema de archivos tmpfs de prueba (disco lleno, solo lectura).
#pragma once

#include <string>

class MontajeTmpfs {
 public:
  // Monta un tmpfs de kb kilobytes en ruta (que se crea); ok() dice si se pudo.
  MontajeTmpfs(const std::string& ruta, int kb);
  ~MontajeTmpfs();
  MontajeTmpfs(const MontajeTmpfs&) = delete;
  MontajeTmpfs& operator=(const MontajeTmpfs&) = delete;
  bool ok() const { return ok_; }
  // Vuelve a montar en solo lectura.
  bool soloLectura();

 private:
  std::string ruta_;
  bool ok_ = false;
};
