# The fuzz targets, one line each: name, sources (from the source tree's top), the
# libraries they link, and CORE for those the sanitizer build without Qt replays too,
# BUS for those that need a session bus of their own. fuzz/CMakeLists.txt builds them
# with libFuzzer (clang); tests/fuzz/CMakeLists.txt builds each as a replay of the
# inputs that once found a fault. Both define tavrello_fuzz_target before including
# this file. tests/dxf/fuzz_dxf.cpp is built for libFuzzer in tests/dxf.
tavrello_fuzz_target(fuzz_bmp_reader SOURCES fuzz/fuzz_bmp_reader.cpp LIBS tavrello_engine CORE)
tavrello_fuzz_target(fuzz_cbf_reader SOURCES fuzz/fuzz_cbf_reader.cpp LIBS tavrello_engine CORE)
tavrello_fuzz_target(fuzz_dxf SOURCES tests/dxf/fuzz_dxf.cpp LIBS tavrello_dxf REPLAY_ONLY)
tavrello_fuzz_target(fuzz_svg_render SOURCES fuzz/fuzz_svg_render.cpp drawhost/SvgDrawing.cpp
  LIBS tavrello_drawing PkgConfig::FUZZ_RSVG)
tavrello_fuzz_target(fuzz_pdf_render SOURCES fuzz/fuzz_pdf_render.cpp drawhost/PdfDrawing.cpp
  LIBS tavrello_drawing PkgConfig::FUZZ_POPPLER)
tavrello_fuzz_target(fuzz_string_table SOURCES fuzz/fuzz_string_table.cpp LIBS tavrello_system)
tavrello_fuzz_target(fuzz_dbus_arguments SOURCES fuzz/fuzz_dbus_arguments.cpp LIBS tavrello_server BUS)
