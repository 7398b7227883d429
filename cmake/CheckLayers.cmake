# Keeps every include of src/ pointing down the layers of docs/architecture.md: a file may
# include headers of its own folder and of the folders before it, never of a later one.
# Fails naming each file and include that breaks the order, and each folder that has no
# place in it.
#
#   cmake -DLAYER_ROOT=<folder holding the layer folders> -P CheckLayers.cmake
#
# Also included by src/CMakeLists.txt, with LAYER_ROOT set, so that configuring checks the tree.

set(CORVANE_LAYERS platform ecc disc archive extract backup verify restore cli app)

function(corvane_check_layers root)
  get_filename_component(root "${root}" ABSOLUTE)
  set(problems "")
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${root}/${folder}")
      list(FIND CORVANE_LAYERS "${folder}" rank)
      if(rank EQUAL -1)
        string(APPEND problems "\n  ${folder}/ has no place in the layer order")
      endif()
    endif()
  endforeach()

  file(GLOB_RECURSE files RELATIVE "${root}" "${root}/*.h" "${root}/*.cpp")
  list(SORT files)
  foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" layer "${file}")
    list(FIND CORVANE_LAYERS "${layer}" rank)
    if(rank EQUAL -1)
      continue()
    endif()
    file(STRINGS "${root}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^/>\"]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "[<\"]([^/>\"]+)/[^>\"]*[>\"]" header "${line}")
      list(FIND CORVANE_LAYERS "${CMAKE_MATCH_1}" included)
      if(included GREATER rank)
        string(APPEND problems "\n  ${file} includes ${header}: ${CMAKE_MATCH_1} comes after ${layer}")
      endif()
    endforeach()
  endforeach()

  if(problems)
    list(JOIN CORVANE_LAYERS " > " order)
    message(FATAL_ERROR "Includes against the layer order (${order}):${problems}")
  endif()
endfunction()

if(NOT LAYER_ROOT)
  message(FATAL_ERROR "CheckLayers.cmake needs LAYER_ROOT")
endif()
corvane_check_layers("${LAYER_ROOT}")
