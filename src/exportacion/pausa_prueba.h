// Pausa para las pruebas que cambian la base mientras una exportación corre.
#pragma once

// Si EXPORTADOR_PAUSA_PRUEBA nombra un archivo, espera mientras ese archivo exista.
void pausaDePrueba();
