/*
 * Opens a listening IPv4 TCP socket; the caller owns the returned descriptor and has to close it.
 */
#include "ayuda/escucha_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

int escucharTcp(const std::string& ip, int puerto) {
  // Close-on-exec keeps programs launched by the test from inheriting the socket and holding the
  // port open after it is closed here.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int uno = 1;
  // Lets the port be bound again while connections from an earlier run are still in TIME_WAIT.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(static_cast<std::uint16_t>(puerto));
  if (inet_pton(AF_INET, ip.c_str(), &dir.sin_addr) != 1 ||
      bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 || listen(s, 16) != 0) {
    close(s);
    return -1;
  }
  return s;
}
