/*
 * Keeps the first error under a mutex, then raises an atomic flag readable without the lock.
 */
#include "util/primer_error.h"

bool PrimerError::registrar(Error e) {
  std::lock_guard<std::mutex> c(mu_);
  if (error_) return false;
  error_ = std::move(e);
  hay_.store(true, std::memory_order_release);
  return true;
}

Estado PrimerError::estado() const {
  std::lock_guard<std::mutex> c(mu_);
  if (error_) return *error_;
  return exito();
}
