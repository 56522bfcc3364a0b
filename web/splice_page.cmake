# Makes the one-file web player: the page's HTML (TEMPLATE) with its script, its sound worklet
# and the machine's module (emscripten's JavaScript) put in place of @PAGE_SCRIPT@,
# @SOUND_WORKLET@ and @MACHINE_SCRIPT@, and the module's WebAssembly (MACHINE_CODE) in place of
# @MACHINE_CODE@, gzip-compressed and in base64: the page inflates it with the browser's
# DecompressionStream. Compressed without a name or a time stamp, the same build makes the
# same page.
foreach(part PAGE_SCRIPT CRT_LOOK_SCRIPT SOUND_WORKLET MACHINE_SCRIPT)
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

# Base64 has no character that could end the element it stands in.
execute_process(
  COMMAND gzip -9 --no-name --stdout "${MACHINE_CODE}"
  COMMAND base64 --wrap=0
  OUTPUT_VARIABLE MACHINE_CODE
  RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0" OR MACHINE_CODE STREQUAL "")
  message(FATAL_ERROR "could not compress the WebAssembly (gzip, base64: ${results})")
endif()

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
