# The page's files, in the order they are put together: style sheets into the document's
# <style>, scripts after the text catalogue (testi.tsv) into the one page script. Each script is
# a module that hands one namespace to the page; the others bind the frame's helpers from quadro.js
# when they load, so it comes first, and avvio.js starts the page and must stay last.
set(VORN_PAGE_STYLES stile.css banco.css scheda.css)
set(VORN_PAGE_SCRIPTS quadro.js state.js ciclo.js moduli.js albero.js tela.js azioni.js posti.js blocchi.js
    colori.js scheda.js dichiara.js casella.js completa.js approva.js avvio.js)

set(VORN_PAGE_OUT ${CMAKE_CURRENT_BINARY_DIR}/page)
set(VORN_PAGE_CPP ${VORN_PAGE_OUT}/edpagina_dati.cpp)
set(_page_inputs ${CMAKE_CURRENT_LIST_DIR}/index.html ${CMAKE_CURRENT_LIST_DIR}/testi.tsv
                 ${CMAKE_CURRENT_LIST_DIR}/ponte.js)
foreach(f ${VORN_PAGE_STYLES} ${VORN_PAGE_SCRIPTS})
  list(APPEND _page_inputs ${CMAKE_CURRENT_LIST_DIR}/${f})
endforeach()
add_custom_command(
  OUTPUT ${VORN_PAGE_CPP} ${VORN_PAGE_OUT}/index.html ${VORN_PAGE_OUT}/pagina.js ${VORN_PAGE_OUT}/ponte.js
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_pagina.py ${VORN_PAGE_OUT}
          ${CMAKE_CURRENT_LIST_DIR} --styles ${VORN_PAGE_STYLES} --scripts ${VORN_PAGE_SCRIPTS}
  DEPENDS ${_page_inputs} ${CMAKE_SOURCE_DIR}/tools/gen_pagina.py ${CMAKE_CURRENT_LIST_DIR}/pagina.cmake
  COMMENT "Putting the editor's page together")
