# Makes the one-file web player: the page's HTML (TEMPLATE) with its script, its sound worklet
# and the machine's module (emscripten's JavaScript with the WebAssembly inside) put in place
# of @PAGE_SCRIPT@, @SOUND_WORKLET@ and @MACHINE_SCRIPT@.
foreach(part PAGE_SCRIPT SOUND_WORKLET MACHINE_SCRIPT)
  file(READ "${${part}}" content)
  # Inline in a <script> element, the text must not close it.
  string(TOLOWER "${content}" lower_case)
  string(FIND "${lower_case}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${${part}} contains </script and cannot be inlined")
  endif()
  set(${part} "${content}")
endforeach()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
