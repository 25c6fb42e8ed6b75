// Señales del proceso: SIGPIPE ignorada, y SIGTERM, SIGINT y SIGHUP como un error fatal de la
// exportación, salvo las que ya venían ignoradas al arrancar (nohup, "sh -c 'cmd &'").
#pragma once

// Ignora SIGPIPE y bloquea, en este hilo y en los que cree después, las de SIGTERM, SIGINT y SIGHUP
// que no venían ignoradas; esas siguen ignoradas. Se llama al comienzo del proceso, antes de crear
// hilos.
void prepararSenales();

// Devuelve las señales bloqueadas por prepararSenales a su efecto de siempre (una que llegó
// mientras tanto termina el proceso ahora).
void soltarSenalesDeTerminacion();

// Atiende en un hilo propio las señales bloqueadas por prepararSenales: cada una termina la
// exportación por logFatal con un mensaje que la nombra, salvo si el registro ya está completado.
// Sin ninguna que atender no crea el hilo.
void atenderSenalesDeTerminacion();

// "SIGTERM", "SIGINT", "SIGHUP", o "desconocida" para otra.
const char* nombreSenal(int sig);
