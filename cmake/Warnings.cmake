add_library(velmora_options INTERFACE)
target_compile_options(velmora_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
target_compile_definitions(velmora_options INTERFACE
  QT_NO_KEYWORDS_FOR_SLOTS
  QT_NO_CAST_FROM_BYTEARRAY
  QT_USE_QSTRINGBUILDER
  VELMORA_BASE_DOMAIN="${VELMORA_BASE_DOMAIN}")
