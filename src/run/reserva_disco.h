// Reserva de disco para escribir el estatus de error aunque el disco se llene.
#pragma once

// Crea la reserva en exportaciones; si no hay lugar, sigue sin ella.
void reservarEspacio();

// Borra la reserva y libera su lugar; sin reserva no hace nada. Segura desde cualquier hilo.
void liberarReserva();
