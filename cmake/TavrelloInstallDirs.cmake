# Where an installation puts what the programs load at run time, and how the programs
# find it: relative to their own folder, by paths fixed here, so that an installation
# works under any prefix (`cmake --install --prefix`, DESTDIR) without LD_LIBRARY_PATH
# or a setting. The build tree has the same shape below its bin folder.
include(GNUInstallDirs)

function(tavrello_path_from_programs out_var installed_dir)
  file(RELATIVE_PATH relative ${CMAKE_INSTALL_FULL_BINDIR} ${installed_dir})
  if(relative STREQUAL "")
    set(relative ".")
  endif()
  # The build tree's copy must stay inside the build tree.
  cmake_path(ABSOLUTE_PATH relative BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} NORMALIZE
    OUTPUT_VARIABLE in_build_tree)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${in_build_tree} NORMALIZE inside)
  if(NOT inside)
    message(FATAL_ERROR "Tavrello: ${installed_dir} is ${relative} from the programs' folder "
      "${CMAKE_INSTALL_FULL_BINDIR}; the build tree cannot have that shape below ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}. "
      "Choose CMAKE_INSTALL_BINDIR, LIBDIR and DATADIR below one prefix, BINDIR one folder deep.")
  endif()
  set(${out_var} ${relative} PARENT_SCOPE)
  set(${out_var}_IN_BUILD_TREE ${in_build_tree} PARENT_SCOPE)
endfunction()

# The format modules (libtavrello_pdf.so, ...) and the string tables (lang/).
set(TAVRELLO_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/tavrello)
set(TAVRELLO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tavrello)
tavrello_path_from_programs(TAVRELLO_MODULES_FROM_PROGRAMS ${CMAKE_INSTALL_FULL_LIBDIR}/tavrello)
tavrello_path_from_programs(TAVRELLO_DATA_FROM_PROGRAMS ${CMAKE_INSTALL_FULL_DATADIR}/tavrello)
configure_file(${CMAKE_SOURCE_DIR}/platform/system/InstallLayout.h.in
  ${CMAKE_BINARY_DIR}/generated/platform/system/InstallLayout.h @ONLY)

# The automation server's bus name, for its D-Bus activation file (dist/) and the
# tests of the installation: read from the server's source, so it has one home.
file(STRINGS ${CMAKE_SOURCE_DIR}/server/DBusNames.h bus_name_line REGEX "Service = QStringLiteral")
string(REGEX REPLACE ".*QStringLiteral\\(\"([^\"]+)\"\\).*" "\\1" TAVRELLO_BUS_NAME "${bus_name_line}")
if(NOT TAVRELLO_BUS_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$")
  message(FATAL_ERROR "Tavrello: no bus name found in server/DBusNames.h (got '${TAVRELLO_BUS_NAME}')")
endif()

# Where `make deb` leaves the Debian package, which tests/install unpacks.
set(TAVRELLO_DEB_DIR ${CMAKE_SOURCE_DIR}/build/deb CACHE PATH "Folder of the Debian package that the package test unpacks")
