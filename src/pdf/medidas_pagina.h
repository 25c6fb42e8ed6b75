// Medidas de una página PDF: tamaño del papel, orientación y unidad de las posiciones.
#pragma once

// Tamaño del papel en puntos PDF (1/72 de pulgada), en orientación vertical.
struct TamanoPagina {
  double ancho = 0, alto = 0;
};

inline constexpr TamanoPagina kCarta{612, 792};
inline constexpr TamanoPagina kLegal{612, 1008};
inline constexpr TamanoPagina kTabloide{792, 1224};
inline constexpr TamanoPagina kA3{841.89, 1190.55};
inline constexpr TamanoPagina kA4{595.28, 841.89};
inline constexpr TamanoPagina kA5{420.94, 595.28};
inline constexpr TamanoPagina kA6{297.64, 420.94};

// Orientación del papel: la horizontal intercambia su ancho y su alto.
enum class OrientacionPagina { vertical, horizontal };

// Unidad de las posiciones y medidas de un documento: cuántos puntos PDF mide.
struct UnidadMedida {
  double puntos = 1;
};

inline constexpr UnidadMedida kPunto{1};
inline constexpr UnidadMedida kMilimetro{72.0 / 25.4};
inline constexpr UnidadMedida kCentimetro{72.0 / 2.54};
inline constexpr UnidadMedida kPulgada{72};
