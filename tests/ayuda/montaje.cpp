/*
 * Ties a tmpfs mount to the life of an object; only a mount that succeeded is remounted or
 * unmounted.
 */
#include "ayuda/montaje.h"

#include <sys/mount.h>
#include <sys/stat.h>

MontajeTmpfs::MontajeTmpfs(const std::string& ruta, int kb) : ruta_(ruta) {
  mkdir(ruta.c_str(), 0755);
  std::string opciones = "size=" + std::to_string(kb) + "k";
  ok_ = mount("tmpfs", ruta.c_str(), "tmpfs", 0, opciones.c_str()) == 0;
}

MontajeTmpfs::~MontajeTmpfs() {
  // MNT_DETACH removes the mount from the tree even if files there are still open.
  if (ok_) umount2(ruta_.c_str(), MNT_DETACH);
}

bool MontajeTmpfs::soloLectura() {
  return ok_ && mount("tmpfs", ruta_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
