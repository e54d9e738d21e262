# Page scripts are real .js files; the build writes them into the program as text, with the
# tool built from tools/embed_page_scripts.cpp.
#
#   ruvo_embed_page_scripts(<header> <C++ namespace> SCRIPTS <name>... [SET NAME=VALUE...]
#                           COMMENT <text>)
#
# Each name stands for <name>.js in the calling folder and becomes a string of that name in the
# header; SET fills in each __NAME_JSON__ placeholder with VALUE as a JSON string literal.
function(ruvo_embed_page_scripts header namespace)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "COMMENT" "SCRIPTS;SET")
  set(files)
  set(scripts)
  foreach(name IN LISTS arg_SCRIPTS)
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${name}.js)
    list(APPEND scripts ${name}=${CMAKE_CURRENT_SOURCE_DIR}/${name}.js)
  endforeach()
  set(settings)
  foreach(setting IN LISTS arg_SET)
    list(APPEND settings --set ${setting})
  endforeach()
  get_filename_component(header_dir ${header} DIRECTORY)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${header_dir}
    COMMAND embed_page_scripts ${header} ${namespace} ${settings} ${scripts}
    DEPENDS embed_page_scripts ${files}
    COMMENT ${arg_COMMENT}
    VERBATIM)
endfunction()
