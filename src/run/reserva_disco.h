// Reserva de disco para escribir el estatus de error aunque el disco se llene.
#pragma once

#include "util/resultado.h"

// Crea la reserva en exportaciones; si no hay lugar o no se puede crear, sigue sin ella. Error si
// en su ruta hay algo que no es un archivo regular o un archivo que no se puede abrir para
// escribir (el error nombra la ruta y, si es de otro usuario, a su dueño).
Estado reservarEspacio();

// Borra la reserva y libera su lugar; verdadero si había una. Segura desde cualquier hilo.
bool liberarReserva();
