/*
 * Turns a failed OpenSSL call into message text for the caller's error.
 */
#include "zip/cifrado/error_openssl.h"

#include <openssl/err.h>

std::string errorOpenSSL(const char* que) {
  unsigned long codigo = ERR_get_error();
  std::string msg = std::string("zip: ") + que;
  if (codigo != 0) {
    char buf[256];
    ERR_error_string_n(codigo, buf, sizeof buf);
    msg += ": ";
    msg += buf;
  }
  // Entries left behind would surface in a later, unrelated message.
  ERR_clear_error();
  return msg;
}
