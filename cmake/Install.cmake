# Installation for any prefix (DESTDIR honoured): the program in bin/, its own shared library and PDFium in
# a private lib/vellumark/ folder that the program finds relative to itself, what it reads at run time in
# share/vellumark/, and what the desktop reads (entry, icon, AppStream metainfo) where the desktop looks.

# Installing copies what is built; it never builds the test suite first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The program looks for them at ../lib/vellumark and ../share/vellumark from its own folder, as in the build
# tree, so the layout below is fixed; a private folder under lib/ is where Debian keeps such libraries.
set(VMK_INSTALL_PRIVATE_LIB_DIR lib/vellumark)
set_target_properties(vellumark PROPERTIES INSTALL_RPATH "\$ORIGIN/../lib/vellumark")
set_target_properties(vmk_platform PROPERTIES INSTALL_RPATH "\$ORIGIN")

install(TARGETS vellumark RUNTIME DESTINATION bin)
install(TARGETS vmk_platform LIBRARY DESTINATION ${VMK_INSTALL_PRIVATE_LIB_DIR} NAMELINK_SKIP)
if(VMK_HAVE_PDFIUM)
  install(FILES ${VMK_PRIVATE_LIB_DIR}/libpdfium.so DESTINATION ${VMK_INSTALL_PRIVATE_LIB_DIR})
endif()
if(EXISTS ${VMK_DATA_DIR}/icons)
  install(DIRECTORY ${VMK_DATA_DIR}/icons DESTINATION share/vellumark)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/licenses DESTINATION share/vellumark)
install(FILES ${PROJECT_SOURCE_DIR}/resources/LICENSE DESTINATION share/vellumark)
install(FILES ${PROJECT_SOURCE_DIR}/resources/LICENSE DESTINATION share/doc/vellumark RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/resources/vellumark.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/vellumark.svg
  DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/org.vellumark.Vellumark.metainfo.xml DESTINATION share/metainfo)

# A Debian package: `make package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumark)
set(CPACK_PACKAGE_VENDOR "Vellumark")
set(CPACK_PACKAGE_CONTACT "Vellumark developers <developers@vellumark.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Read, annotate, sign, organize, redact and edit PDF files")
set(CPACK_PACKAGE_DESCRIPTION "A desktop application for PDF files: read, mark up, sign, organize pages,
 redact, recognise text, compress, protect and edit page text in place.
 Everything stays on the computer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${VMK_INSTALL_PRIVATE_LIB_DIR})
# What the program reads or runs without linking it: recognition data and the faces it draws and edits with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-eng, tesseract-ocr-osd, fonts-dejavu-core, fonts-liberation2, fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-lmodern, fonts-texgyre, fonts-crosextra-carlito, fonts-crosextra-caladea, fonts-dancingscript, fonts-kaushanscript, fonts-kristi, tesseract-ocr-deu, tesseract-ocr-fra, tesseract-ocr-spa")
include(CPack)
