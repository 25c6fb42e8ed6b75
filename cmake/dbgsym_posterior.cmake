# Después de CPack: cada .ddeb armado se rehace como los dbgsym de Debian (cmake/dbgsym_debian.sh).
foreach(archivo IN LISTS CPACK_PACKAGE_FILES)
  if(archivo MATCHES "\\.ddeb$")
    execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dbgsym_debian.sh ${archivo}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
