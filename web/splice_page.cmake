# Makes the one-file web player: the page's HTML (TEMPLATE) with its script, its sound worklet
# and the machine's module (emscripten's JavaScript with the WebAssembly inside) put in place
# of @PAGE_SCRIPT@, @SOUND_WORKLET@ and @MACHINE_SCRIPT@.
foreach(part PAGE_SCRIPT SOUND_WORKLET MACHINE_SCRIPT)
  file(READ "${${part}}" content)
  # Inline in a <script> element, the text must not close it, nor open an HTML comment (in
  # which a "<script" would change where the element ends).
  string(TOLOWER "${content}" lower_case)
  foreach(marker "</script" "<!--")
    string(FIND "${lower_case}" "${marker}" found)
    if(NOT found EQUAL -1)
      message(FATAL_ERROR "${${part}} contains ${marker} and cannot be inlined")
    endif()
  endforeach()
  set(${part} "${content}")
endforeach()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
