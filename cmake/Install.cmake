# make install: the application folder under lib/tavelin/Tavelin, a launcher
# link bin/tavelin, a desktop entry and its icon.
set(TAVELIN_INSTALL_APPDIR lib/tavelin/Tavelin)

install(DIRECTORY ${TAVELIN_APPDIR}/ DESTINATION ${TAVELIN_INSTALL_APPDIR} USE_SOURCE_PERMISSIONS)
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${_bin}\")
  file(REMOVE \"\${_bin}/tavelin\")
  file(CREATE_LINK ../${TAVELIN_INSTALL_APPDIR}/bin/tavelin \"\${_bin}/tavelin\" SYMBOLIC)
  message(STATUS \"Installing: \${_bin}/tavelin -> ../${TAVELIN_INSTALL_APPDIR}/bin/tavelin\")
")
install(FILES ${CMAKE_SOURCE_DIR}/resources/tavelin.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/generated/tavelin.png DESTINATION share/icons/hicolor/256x256/apps)
