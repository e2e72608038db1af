# Tonekiln installed as a desktop program (`cmake --install`), and the same
# tree as a Debian package (`cpack`, see scripts/package.sh). Everything that
# is installed is first made in ${TK_SHARE}, under the names it gets.
set(TK_SHARE ${CMAKE_BINARY_DIR}/share)
set(TK_ICON_SIZES 16 24 32 48 64 128 256 512)
option(TK_MAN_GZIP "Install the man page compressed (as Debian packages do)" OFF)

# The icons: the editor's own logo, drawn by the editor's own code.
add_executable(make_icons ${CMAKE_SOURCE_DIR}/src/app/tools/make_icons.cpp)
target_link_libraries(make_icons PRIVATE ${TK_LINK})
set(icon_files)
foreach(size ${TK_ICON_SIZES})
  list(APPEND icon_files ${TK_SHARE}/icons/hicolor/${size}x${size}/apps/${TK_APP_ID}.png)
endforeach()
list(APPEND icon_files ${TK_SHARE}/icons/hicolor/scalable/apps/${TK_APP_ID}.svg)
add_custom_command(OUTPUT ${icon_files}
  COMMAND make_icons ${TK_SHARE}/icons/hicolor ${TK_APP_ID} ${TK_ICON_SIZES}
  DEPENDS make_icons VERBATIM)
add_custom_target(tk_icons ALL DEPENDS ${icon_files})

configure_file(${CMAKE_SOURCE_DIR}/data/tonekiln.desktop.in
               ${TK_SHARE}/applications/${TK_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/tonekiln.metainfo.xml.in
               ${TK_SHARE}/metainfo/${TK_APP_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/tonekiln.1.in ${TK_SHARE}/man/man1/tonekiln.1 @ONLY)
set(man_page ${TK_SHARE}/man/man1/tonekiln.1)
if(TK_MAN_GZIP)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${man_page}.gz
    COMMAND ${GZIP} -9nkf ${man_page}
    DEPENDS ${man_page} VERBATIM)
  add_custom_target(tk_man ALL DEPENDS ${man_page}.gz)
  set(man_page ${man_page}.gz)
endif()

install(TARGETS tonekiln RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TK_SHARE}/applications/${TK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TK_SHARE}/metainfo/${TK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${TK_SHARE}/icons DESTINATION ${CMAKE_INSTALL_DATADIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonekiln)
set(CPACK_PACKAGE_VENDOR "Tonekiln")
set(CPACK_PACKAGE_CONTACT "Tonekiln developers <tonekiln@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for one 8-bit mono sound sample")
set(CPACK_PACKAGE_DESCRIPTION
    "Tonekiln edits one 8-bit mono sound sample held in the memory of an emulated\n"
    "wavetable sound card: waveform view, block editing, playback with a scope,\n"
    "recording, freehand drawing, effects and a formula evaluator. It is a DOS\n"
    "program that brings its own emulated PC, shown in an SDL2 window.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/tonekiln/tonekiln")
# The runtime libraries (SDL2, libsndfile, libpng, the C++ library) as
# dpkg-shlibdeps finds them in the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
