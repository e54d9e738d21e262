# Lays out the bundle folder that a release package carries: `cmake --install` into a scratch
# prefix, its program folder as the bundle and its share/ tree inside it, with the scripts that
# install the bundle for one person and remove it again, and the bundle marker. Its programs are
# stripped, as every update downloads them; their debugging information goes to DEBUG_DIR
# (beside the bundle, so never packed), and each names its file there (.gnu_debuglink).
# Run as: cmake -DBUILD_DIR=... -DBUNDLE=... -DDEBUG_DIR=... -DOBJCOPY=... -DIDENTIFIER=...
#   -DLIBDIR=... -DDATADIR=... -DSCRIPTS_DIR=... -P make_bundle.cmake
set(staging ${BUNDLE}.staging)
file(REMOVE_RECURSE ${BUNDLE} ${staging} ${DEBUG_DIR})
# The bundle is built during cpack's own installation too, which sets DESTDIR for the package's
# tree: the scratch installation must land in the staging folder, not under that tree.
unset(ENV{DESTDIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staging}
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed while laying out ${BUNDLE}")
endif()
file(RENAME ${staging}/${LIBDIR}/${IDENTIFIER} ${BUNDLE})
foreach(program IN ITEMS ruvo_app ruvo_shell lib/ruvo_update_helper)
  set(debug_file ${DEBUG_DIR}/${program}.debug)
  get_filename_component(debug_folder ${debug_file} DIRECTORY)
  file(MAKE_DIRECTORY ${debug_folder})
  execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${BUNDLE}/${program} ${debug_file}
                  RESULT_VARIABLE kept)
  execute_process(COMMAND ${OBJCOPY} --strip-all --add-gnu-debuglink=${debug_file}
                          ${BUNDLE}/${program} RESULT_VARIABLE stripped)
  if(NOT kept EQUAL 0 OR NOT stripped EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} could not strip ${BUNDLE}/${program}")
  endif()
endforeach()
# The copyright and changelog are the Debian package's; a person's installation has no use
# for them under ~/.local/share.
file(REMOVE_RECURSE ${staging}/${DATADIR}/doc)
# The polkit action names a system-wide program; polkit reads no action from a person's home.
file(REMOVE_RECURSE ${staging}/${DATADIR}/polkit-1)
file(RENAME ${staging}/${DATADIR} ${BUNDLE}/share)
file(REMOVE_RECURSE ${staging})
file(COPY ${SCRIPTS_DIR}/install.sh ${SCRIPTS_DIR}/uninstall.sh DESTINATION ${BUNDLE}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
# As updates/bundle_folder.h writes it: the identifier and a line feed.
file(WRITE ${BUNDLE}/.ruvo-bundle "${IDENTIFIER}\n")
# The entry's Exec named the scratch prefix; install.sh writes the installed path. Until then
# it names the program by its file name.
file(GLOB entries ${BUNDLE}/share/applications/*.desktop)
foreach(entry IN LISTS entries)
  file(READ ${entry} text)
  string(REPLACE "${staging}/${LIBDIR}/${IDENTIFIER}/" "" text "${text}")
  file(WRITE ${entry} "${text}")
endforeach()
