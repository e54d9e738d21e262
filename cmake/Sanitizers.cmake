# Sanitized builds. RUVO_SANITIZE builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/sanitize); RUVO_FUZZ builds the fuzz targets with the same
# sanitizers and libFuzzer's coverage (clang only). Undefined behaviour stops the program at the
# first report, so a test or a fuzz run cannot pass over one.
if(RUVO_SANITIZE OR RUVO_FUZZ)
  set(ruvo_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${ruvo_sanitizers})
  add_link_options(-fsanitize=address,undefined)
endif()
if(RUVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "RUVO_FUZZ needs clang's libFuzzer: configure with CC=clang-14 CXX=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
