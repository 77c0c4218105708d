# Packaging.cmake: what cpack makes from a build folder: on Linux the Debian package. The
# Windows packages are made from the install components, program and rehearsal, by
# packaging/assemble, which signs tarvik.exe once for all of them.
if(NOT WIN32)
  set(CPACK_PACKAGE_NAME tarvik)
  set(CPACK_PACKAGE_VENDOR Velmont)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Writes the Reference Board sentinel into a Zonbrel board")
  set(CPACK_STRIP_FILES ON)
  # cpack -G DEB in the default build folder: tarvik, zonbrel-sim and the stand-in library.
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvik developers <tarvik@velmont.example>")
  set(CPACK_PACKAGE_DESCRIPTION "Tarvik writes a few bytes, by default the sentinel that marks a
Reference Board, into the custom EEPROM of one connected Velmont Zonbrel board.
This package carries a stand-in for the maker's device library that simulates
boards as files, and zonbrel-sim to manage them.")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/sim)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # What Debian asks of every package: its copyright, and a changelog compressed to the max.
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/tarvik)
  configure_file(packaging/changelog changelog COPYONLY)
  execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/changelog)
  install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${doc})
  include(CPack)
endif()
