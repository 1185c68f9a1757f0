# Widget code lives only in ui/ folders, src/shared/layouts, src/shared/widgets and the files
# directly under src/. Everything else is the core library, which must build without QtWidgets:
# the core target does not link it, and this check names the offending file at configure time.
set(VELMORA_WIDGET_PATH_REGEX "(/ui/|/src/shared/extensions/|/src/shared/layouts/|/src/shared/widgets/|/src/[^/]+\\.(cpp|h)$)")

function(velmora_check_core_sources)
  foreach(f IN LISTS ARGN)
    file(STRINGS "${f}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*<(QtWidgets|QtCharts|QtPrintSupport|QWidget|QApplication|QMainWindow|QDialog|QLabel|QPushButton|QLayout|QVBoxLayout|QHBoxLayout)")
    if(hits)
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${f}")
      message(FATAL_ERROR "${rel} is core code but includes widget headers (${hits}). Move it under a ui/ folder.")
    endif()
  endforeach()
endfunction()
