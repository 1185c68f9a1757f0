if(VELMORA_SANITIZE)
  # Every sanitizer finding must fail the run, so nothing is allowed to recover.
  set(_velmora_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang's check of the type behind a function pointer stores data before each function that its
    # assembler cannot write for coroutines; GCC has no such check at all.
    list(APPEND _velmora_san -fno-sanitize=function)
    # The check of a stack frame used after its function returned is off at run time (ASAN_OPTIONS
    # does not turn it on), yet by default every function with an addressed local asks at entry
    # whether it is on and carries the code of both answers.
    list(APPEND _velmora_san -fsanitize-address-use-after-return=never)
  endif()
  target_compile_options(velmora_options INTERFACE ${_velmora_san})
  target_link_options(velmora_options INTERFACE ${_velmora_san})
endif()
