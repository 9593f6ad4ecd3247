# cmake --install: the program, its generated and hand-written content, and a
# desktop entry with its icon where Linux desktops look for them.
install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/Content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/Content
        PATTERN ".stamp" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/app/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/Content/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME velmora.png)
