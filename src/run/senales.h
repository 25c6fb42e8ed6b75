// Señales del proceso: SIGPIPE ignorada, y SIGTERM, SIGINT y SIGHUP como un error fatal de la
// exportación.
#pragma once

// Ignora SIGPIPE y bloquea SIGTERM, SIGINT y SIGHUP en este hilo y en los que cree después. Se
// llama al comienzo del proceso, antes de crear hilos.
void prepararSenales();

// Devuelve SIGTERM, SIGINT y SIGHUP a su efecto de siempre (una que llegó mientras tanto termina el
// proceso ahora).
void soltarSenalesDeTerminacion();

// Atiende SIGTERM, SIGINT y SIGHUP en un hilo propio: cada una termina la exportación por
// logFatal con un mensaje que la nombra, salvo si el registro ya está completado.
void atenderSenalesDeTerminacion();

// "SIGTERM", "SIGINT", "SIGHUP", o "desconocida" para otra.
const char* nombreSenal(int sig);
