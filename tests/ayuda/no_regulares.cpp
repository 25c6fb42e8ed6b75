/*
 * Creates special files through system calls and reads permission bits, reporting failures with
 * the path and the errno text.
 */
#include "ayuda/no_regulares.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

void crearFifo(const std::string& ruta) {
  EXPECT_EQ(mkfifo(ruta.c_str(), 0644), 0) << ruta << ": " << std::strerror(errno);
}

void crearSocket(const std::string& ruta) {
  sockaddr_un dir{};
  dir.sun_family = AF_UNIX;
  // The strict comparison leaves room for the terminating zero copied below.
  ASSERT_LT(ruta.size(), sizeof dir.sun_path) << ruta;
  std::memcpy(dir.sun_path, ruta.c_str(), ruta.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  int r = bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
  // Saved first because close may change errno. Closing the descriptor leaves the socket's file on
  // disk.
  int err = errno;
  close(fd);
  EXPECT_EQ(r, 0) << ruta << ": " << std::strerror(err);
}

int permisos(const std::string& ruta) {
  struct stat st;
  if (lstat(ruta.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}
