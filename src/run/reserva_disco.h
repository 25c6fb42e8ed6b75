// Reserva de disco para escribir el estatus de error aunque el disco se llene.
#pragma once

// Crea la reserva en exportaciones; si no hay lugar, sigue sin ella.
void reservarEspacio();

// Borra la reserva y libera su lugar; verdadero si había una. Segura desde cualquier hilo.
bool liberarReserva();
