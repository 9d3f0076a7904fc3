# Run by cpack for the .deb after the install into the staging folder, where it then runs
# dpkg-shlibdeps: the library's symbols file asks only for the version the plugin's symbols came
# in, while varnok-shm needs the very version it was built on. Debian's package-local override,
# which cpack removes with the rest of debian/ before it makes the archive.
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/debian/shlibs.local"
     "libQt6WaylandClient 6 libqt6waylandclient6 (>= ${CPACK_VARNOK_WAYLAND_SHM_QT})\n")
