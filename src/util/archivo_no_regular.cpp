#include "util/archivo_no_regular.h"

bool esModoNoRegular(mode_t modo) {
  return S_ISFIFO(modo) || S_ISSOCK(modo) || S_ISCHR(modo) || S_ISBLK(modo);
}

bool esEntradaNoRegular(const std::string& ruta, const struct stat& st) {
  if (!S_ISLNK(st.st_mode)) return esModoNoRegular(st.st_mode);
  struct stat destino;
  return stat(ruta.c_str(), &destino) == 0 && esModoNoRegular(destino.st_mode);
}
