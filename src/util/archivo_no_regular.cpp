/*
 * Tests the file type bits of a mode; directories and symbolic links yield false.
 */
#include "util/archivo_no_regular.h"

bool esModoNoRegular(mode_t modo) {
  return S_ISFIFO(modo) || S_ISSOCK(modo) || S_ISCHR(modo) || S_ISBLK(modo);
}
