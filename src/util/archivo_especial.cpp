/*
 * Classifies a mode by its type bits, following a symbolic link with one stat before judging its
 * target.
 */
#include "util/archivo_especial.h"

bool esModoEspecial(mode_t modo) {
  return S_ISFIFO(modo) || S_ISSOCK(modo) || S_ISCHR(modo) || S_ISBLK(modo);
}

bool esEntradaEspecial(const std::string& ruta, const struct stat& st) {
  if (!S_ISLNK(st.st_mode)) return esModoEspecial(st.st_mode);
  struct stat destino;
  return stat(ruta.c_str(), &destino) == 0 && esModoEspecial(destino.st_mode);
}
