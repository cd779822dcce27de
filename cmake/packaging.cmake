# Installing and packaging. Two packages: tilewall (the single-process wall)
# and, where MPI was found, tilewall-cluster (the six-process wall and its
# launcher, which need Open MPI). Manual pages and the package's changelog are
# installed compressed, as Debian wants them.
include(GNUInstallDirs)
set(docs ${CMAKE_INSTALL_DATAROOTDIR}/doc)
set(compressed ${CMAKE_CURRENT_BINARY_DIR}/compressed)
set(pages tilewall.1)
if(TILEWALL_CLUSTER)
  list(APPEND pages tilewall_cluster.1 tilewall-launch.1)
endif()
foreach(file ${pages} changelog)
  if(file STREQUAL changelog)
    set(source packaging/changelog)
  else()
    set(source man/${file})
  endif()
  add_custom_command(OUTPUT ${compressed}/${file}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${compressed}/${file}.gz
    DEPENDS ${source})
  list(APPEND compressed_files ${compressed}/${file}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})

install(TARGETS tilewall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tilewall)
# The model importer, which tilewall and tilewall_cluster start, where they
# look for it from their own folder.
set(importer_dir ${CMAKE_INSTALL_LIBEXECDIR}/tilewall)
install(TARGETS tilewall_importer RUNTIME DESTINATION ${importer_dir} COMPONENT tilewall)
file(RELATIVE_PATH importer_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/tilewall)
target_compile_definitions(tilewall_import PRIVATE TILEWALL_IMPORTER_FROM_BIN="${importer_from_bin}")
install(FILES ${compressed}/tilewall.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tilewall)
install(FILES README.md packaging/copyright ${compressed}/changelog.gz DESTINATION ${docs}/tilewall COMPONENT tilewall)
# Where the README's pictures and pages point, and the pictures of those pages.
install(FILES docs/models.md docs/walls.md docs/controls.md docs/cluster.md docs/console.md docs/benchmarks.md
  docs/tests.md docs/layout.md docs/history.md docs/rooms.md docs/tours.md
  docs/wall.png docs/model.png docs/console.png docs/model-sides.png docs/detail.png docs/textured.png
  docs/cloud.png docs/grid.png docs/monitors.png docs/hosts-picture.png docs/cluster-hosts.png
  docs/scan.png docs/truck.png docs/engine.png docs/cave.png docs/arc.png docs/walk-past.png docs/tour.png
  DESTINATION ${docs}/tilewall/docs COMPONENT tilewall)
# Rooms to start from with --room.
install(FILES examples/rooms/cave.json examples/rooms/arc12.json examples/rooms/seed-3x2.json
  DESTINATION ${docs}/tilewall/examples/rooms COMPONENT tilewall)
# A tracker's path to try --track with.
install(FILES examples/tracks/walk-past.csv DESTINATION ${docs}/tilewall/examples/tracks COMPONENT tilewall)
# A tour of a model's sides, to play with --tour (or record with --movie).
install(FILES examples/tours/all-sides.json DESTINATION ${docs}/tilewall/examples/tours COMPONENT tilewall)

set(CPACK_COMPONENTS_ALL tilewall)
if(TILEWALL_CLUSTER)
  install(TARGETS tilewall_cluster RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cluster)
  install(PROGRAMS scripts/wall DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tilewall-launch COMPONENT cluster)
  install(FILES ${compressed}/tilewall_cluster.1.gz ${compressed}/tilewall-launch.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cluster)
  install(FILES packaging/copyright ${compressed}/changelog.gz DESTINATION ${docs}/tilewall-cluster COMPONENT cluster)
  list(APPEND CPACK_COMPONENTS_ALL cluster)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tilewall developers <tilewall@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The packages of the libraries the programs link (liblo7, FFmpeg's libavcodec59
# and the others of the movie, ...) are found from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TILEWALL_PACKAGE_NAME tilewall)
set(CPACK_DEBIAN_CLUSTER_PACKAGE_NAME tilewall-cluster)
set(CPACK_DEBIAN_CLUSTER_PACKAGE_DEPENDS "tilewall (= ${PROJECT_VERSION}), openmpi-bin")
set(CPACK_COMPONENT_TILEWALL_DESCRIPTION "3-D view of two turning cubes on a display wall of six tiles
tilewall opens six windows in three columns and two rows; each shows its own
off-axis tile of one shared perspective view, so that side by side they form
one continuous picture of two lit, turning cubes. Keys widen or narrow the
view, move the observer, make a window full screen and quit. OpenGL 1.1,
GLU and freeglut.")
set(CPACK_COMPONENT_CLUSTER_DESCRIPTION "tilewall display wall as six MPI processes, one per screen
tilewall_cluster runs the wall of tilewall as six Open MPI processes, one
tile each, so that a wall of several hosts with one screen each shows one
moment on every screen: the six buffer swaps of a pass happen together.
tilewall-launch starts it with mpirun, with the wall's own settings.")
include(CPack)
