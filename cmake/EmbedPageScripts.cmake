# Page scripts are real .js files; the build writes them into the program as text, with the
# tool built from tools/embed_page_scripts.cpp.
#
#   ruvo_embed_page_scripts(<header> <C++ namespace> SCRIPTS <name>... [SET NAME=VALUE...]
#                           COMMENT <text>)
#
# Each name stands for <name>.js under the calling folder (a name may start with a subfolder,
# and a name with an extension of its own, such as D-Bus introspection XML, stands for that
# file) and becomes a string named after the file, without its extension, in the header; SET fills in each __NAME_JSON__ placeholder with VALUE as a JSON string literal.
function(ruvo_embed_page_scripts header namespace)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "COMMENT" "SCRIPTS;SET")
  set(files)
  set(scripts)
  foreach(name IN LISTS arg_SCRIPTS)
    get_filename_component(extension ${name} LAST_EXT)
    if(extension STREQUAL "")
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${name}.js)
    else()
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    endif()
    get_filename_component(constant ${file} NAME_WE)
    list(APPEND files ${file})
    list(APPEND scripts ${constant}=${file})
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
