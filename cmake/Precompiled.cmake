# Precompiled headers for the outside headers nearly every file includes. Parsing Qt, QCoro and
# nlohmann json again in each file was most of the compile time. Only headers that change with the
# installed packages belong here: a project header in these lists would rebuild everything on each
# edit of it.
#
# A precompiled header is only used with the exact flags it was made with, so there is one per kind
# of target: the core library, the widgets library, the core tests and the widget tests (the tests
# of one kind all reuse one, made by a small holder executable).
option(VELMORA_PCH "Precompile the common Qt, QCoro and JSON headers" ON)

set(VELMORA_PCH_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QEventLoop> <QHash> <QList> <QLocale> <QMap>
  <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVariantMap>
  <QColor> <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>
  <QCoroTask> <nlohmann/json.hpp>
  <algorithm> <chrono> <functional> <map> <memory> <optional> <stdexcept> <vector>)
set(VELMORA_PCH_WIDGETS ${VELMORA_PCH_CORE}
  <QAbstractButton> <QApplication> <QBoxLayout> <QEvent> <QFont> <QFontMetricsF> <QIcon> <QImage>
  <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent> <QPainter> <QPainterPath> <QPushButton>
  <QScrollArea> <QVariantAnimation> <QWidget>)
set(VELMORA_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

if(VELMORA_PCH)
  # A header that cannot be used says so instead of silently costing the full parse again.
  target_compile_options(velmora_options INTERFACE -Winvalid-pch)
endif()

# velmora_precompile(<target> <headers...>)
function(velmora_precompile target)
  if(VELMORA_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# velmora_pch_holder(<holder> LINK <libraries...> HEADERS <headers...>): an executable that only
# makes the precompiled header other executables reuse with velmora_reuse_pch.
function(velmora_pch_holder holder)
  cmake_parse_arguments(arg "" "" "LINK;HEADERS" ${ARGN})
  if(NOT VELMORA_PCH)
    return()
  endif()
  set(src "${CMAKE_CURRENT_BINARY_DIR}/${holder}.cpp")
  if(NOT EXISTS "${src}")
    file(WRITE "${src}" "int main() { return 0; }\n")
  endif()
  add_executable(${holder} "${src}")
  target_link_libraries(${holder} PRIVATE ${arg_LINK})
  target_precompile_headers(${holder} PRIVATE ${arg_HEADERS})
endfunction()

function(velmora_reuse_pch target holder)
  if(VELMORA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${holder})
  endif()
endfunction()
