# cmake --install: the program, its generated and hand-written content, and a
# desktop entry with its icon where Linux desktops look for them.
install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/Content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/Content
        PATTERN ".stamp" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/app/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/Content/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME velmora.png)

# AppStream metainfo, so software centres list the game with a screenshot and
# its content rating. The id and the screenshot's address are the publisher's
# to set; the defaults are placeholders in the reserved .invalid domain.
set(VELMORA_APPSTREAM_ID "invalid.velmora.Dominoes" CACHE STRING "AppStream component id (reverse domain name)")
set(VELMORA_SCREENSHOT_URL "https://velmora.invalid/screenshots/board.png"
    CACHE STRING "Address of the board screenshot named in the AppStream metainfo")
configure_file(${CMAKE_SOURCE_DIR}/app/velmora.metainfo.xml.in ${CMAKE_BINARY_DIR}/${VELMORA_APPSTREAM_ID}.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${VELMORA_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
