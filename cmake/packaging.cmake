# Installing Kivomar the way Linux desktop programs are installed, and its Debian package.
#
#   <prefix>/bin/kivomar, kivomar-capture, kivomar-mcp   the programs (they find their resources
#   <prefix>/share/kivomar/...                           in ../share/kivomar beside bin/)
#   <prefix>/share/applications/kivomar.desktop         the desktop's menu entry
#   <prefix>/share/icons/hicolor/<n>x<n>/apps/kivomar.png the icon
#
# The resources are installed by resources/CMakeLists.txt. `cpack -G DEB` in a build folder makes
# kivomar_<version>_<arch>.deb, whose dependencies are the shared libraries the programs link
# (found by dpkg-shlibdeps) and the data packages they use at run time.
if(NOT TARGET kivomar)
  return()
endif()

foreach(program kivomar kivomar-capture kivomar-mcp)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

# The menu entry and the icon; the build tree holds them where the installed tree does.
configure_file(${CMAKE_SOURCE_DIR}/resources/kivomar.desktop ${CMAKE_BINARY_DIR}/share/applications/kivomar.desktop
               COPYONLY)
install(FILES ${CMAKE_BINARY_DIR}/share/applications/kivomar.desktop DESTINATION share/applications)
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/icons/hicolor DESTINATION share/icons)

set(CPACK_PACKAGE_NAME kivomar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kivomar")
set(CPACK_PACKAGE_CONTACT "Kivomar <kivomar@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese and English popup dictionary")
set(CPACK_PACKAGE_DESCRIPTION
    "Tap Shift over any Japanese or English text on the X11 desktop and Kivomar shows the word's\n\
entry beside it: reading with furigana, pitch accent, inflection, meanings, levels and examples.\n\
Lookups go into a study history with a words window and a word-relation map; kivomar-mcp serves\n\
the history to AI clients.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs open or start at run time, beyond the libraries they link: the fonts, MeCab's
# IPADIC, the text recognition data, the accessibility bus, the speech service with its voices
# and Qt's plug-in for it, and Qt's Traditional Chinese texts (its dialogs).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk, fonts-noto-color-emoji, mecab-ipadic-utf8, tesseract-ocr-jpn, tesseract-ocr-eng, \
at-spi2-core, speech-dispatcher, speech-dispatcher-espeak-ng, qt6-speech-speechd-plugin, qt6-translations-l10n")
# On GTK desktops (GNOME, Cinnamon, MATE, Xfce) Qt's GTK platform theme gives the desktop's own file
# dialogs; without it Qt shows its own, in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-gtk-platformtheme")
set(CPACK_GENERATOR DEB)
include(CPack)
